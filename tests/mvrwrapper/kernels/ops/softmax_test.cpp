// Softmax, Normalize and MovingAvg against oracles from their formulas.
#include <cfloat>
#include <cmath>
#include <vector>

#include "mvr_kernel_context.h"
#include "mvr_op_softmax.h"
#include "mvr_vec_math.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

// Softmax of each line of n values lying inner apart. Results are compared bit for bit, so the
// order counts: the maximum comes off first, the exponentials are added from k = 0 upward, and
// alpha multiplies before the division. Multiplying by 1 / s, as row_oracle does, would round
// differently.
std::vector<float> axis_oracle(const std::vector<float>& x, int inner, int n, int outer, bool subtract, float alpha) {
  std::vector<float> y(x.size());
  for (int o = 0; o < outer; ++o)
    for (int i = 0; i < inner; ++i) {
      // Neighbours along the axis are inner elements apart and one outer index spans n * inner.
      // With inner = 4, n = 5, o = 1, k = 2, i = 3 the offset is (5 + 2) * 4 + 3 = 31.
      const auto at = [&](int k) { return (static_cast<size_t>(o) * n + k) * inner + i; };
      float m = x[at(0)];
      for (int k = 1; k < n; ++k) m = x[at(k)] > m ? x[at(k)] : m;
      std::vector<float> v(n);
      for (int k = 0; k < n; ++k) v[k] = subtract ? x[at(k)] - m : x[at(k)];
      float s = 0.0f;
      for (int k = 0; k < n; ++k) s += expf(v[k]);
      for (int k = 0; k < n; ++k) y[at(k)] = (alpha * expf(v[k])) / s;
    }
  return y;
}

// Over a whole row cut into T chunks (T = 1: one chunk).
std::vector<float> row_oracle(const std::vector<float>& x, int L, int outer, bool subtract, int T) {
  // Every row of L values is normalised by itself. The exponentials go into the output, are summed
  // chunk by chunk and then scaled in place, so T changes the grouping of the additions and with
  // it the last bits.
  std::vector<float> y(x.size());
  for (int o = 0; o < outer; ++o) {
    const float* r = x.data() + static_cast<size_t>(o) * L;
    float* d = y.data() + static_cast<size_t>(o) * L;
    float m = -FLT_MAX;
    for (int i = 0; i < L; ++i) m = r[i] > m ? r[i] : m;
    if (T == 1) m = r[0] > m ? r[0] : m;
    std::vector<float> v(L);
    for (int i = 0; i < L; ++i) v[i] = subtract ? r[i] - m : r[i];
    float total = 0.0f;
    for (int t = 0; t < T; ++t) {
      int64_t a, b;
      // The bounds come from the library's own splitter; the lanes below restart at a, not at a
      // multiple of 4 in the row.
      mvr_split_range(L, T, t, &a, &b);
      // The vector routine takes the place of expf because its last bits need not agree with expf.
      mvr_vec_exp_f32(static_cast<int>(b - a), v.data() + a, d + a);
      // Four partial sums, one for each position modulo 4 in the chunk, because float addition is
      // not associative. With 9 values lane 0 gets values 0 and 4, and value 8 is added only after
      // the lanes are joined.
      float lane[4] = {0, 0, 0, 0};
      int64_t i = a;
      if (T > 1 || b - a >= 4)
        for (; i + 4 <= b; i += 4)
          for (int l = 0; l < 4; ++l) lane[l] += d[i + l];
      float s = ((lane[0] + lane[1]) + lane[2]) + lane[3];
      if (T == 1 && b - a < 4) s = 0.0f;
      for (; i < b; ++i) s += d[i];
      // Chunk sums join in the order of t. A chunk with no values adds 0, as happens when L = 1
      // and T = 7.
      total += s;
    }
    const float q = 1.0f / total;
    for (int i = 0; i < L; ++i) d[i] = d[i] * q;
  }
  return y;
}

}  // namespace

// The axis has 5 entries, with W * 2 values between neighbours. Each sum belongs to one position,
// so the expected bits do not depend on how positions are shared between threads.
TEST(MvrSoftmax, AlongTheAxisOnAnyThreadCount) {
  for (int threads : {1, 2, 3, 4, 7}) {
    Context ctx(threads);
    for (int W : {1, 2, 3, 5, 8, 13, 67}) {
      if (threads != 1 && threads != 4 && W % 2 == 0) continue;
      const mvr_tensor_desc d = desc4(W, 2, 5, 3);
      std::vector<float> x(d.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3f * static_cast<float>(i)) * 4.0f;
      size_t bytes = 0;
      ASSERT_EQ(mvr_softmax_workspace_size(ctx.ctx, 1, 1, &d, &d, &bytes), 0);
      EXPECT_GE(bytes, 4 * d.count);
      std::vector<unsigned char> ws(bytes);
      for (int subtract : {0, 1}) {
        // The oracle is finite here, so a NaN the kernel failed to overwrite cannot match. Beta 0
        // must not read the old output either, since 0 * NaN is NaN.
        auto y = exact(std::vector<float>(d.count, NAN));
        const float one = 1.0f, zero = 0.0f;
        ASSERT_EQ(mvr_softmax_forward(ctx.ctx, subtract, 1, &one, &d, x.data(), &zero, &d, y.get(), ws.data()), 0);
        const auto want = axis_oracle(x, W * 2, 5, 3, subtract == 1, 1.0f);
        for (size_t i = 0; i < d.count; ++i)
          ASSERT_TRUE(same_bits(y[i], want[i])) << threads << " W " << W << " sub " << subtract << " at " << i;
      }
    }
  }
}

// Classes of many prior boxes: one position per outer index, the outer
// indices split over the threads; every value as on one thread.
TEST(MvrSoftmax, InnermostAxisSplitsTheOuterIndices) {
  const mvr_tensor_desc d = desc4(1, 1, 21, 1917);
  std::vector<float> x(d.count);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.7f * static_cast<float>(i)) * 6.0f;
  for (int threads : {1, 4}) {
    Context ctx(threads);
    size_t bytes = 0;
    ASSERT_EQ(mvr_softmax_workspace_size(ctx.ctx, 1, 1, &d, &d, &bytes), 0);
    std::vector<unsigned char> ws(bytes);
    for (int subtract : {0, 1}) {
      auto y = exact(std::vector<float>(d.count, NAN));
      const float one = 1.0f, zero = 0.0f;
      // Without the subtraction the call gets no workspace and must still succeed.
      ASSERT_EQ(mvr_softmax_forward(ctx.ctx, subtract, 1, &one, &d, x.data(), &zero, &d, y.get(),
                                    subtract == 1 ? ws.data() : nullptr),
                0);
      const auto want = axis_oracle(x, 1, 21, 1917, subtract == 1, 1.0f);
      for (size_t i = 0; i < d.count; ++i)
        ASSERT_TRUE(same_bits(y[i], want[i])) << threads << " sub " << subtract << " at " << i;
    }
  }
}

// The second argument 0 normalises all W values of an outer index together. Here the thread count
// does change the expected bits, so the oracle is cut into as many chunks as there are threads.
// Null alpha and beta act as 1 and 0.
TEST(MvrSoftmax, WholeVectorSplitsIntoChunks) {
  for (int threads : {1, 2, 3, 4, 7}) {
    Context ctx(threads);
    for (int W : {1, 3, 4, 9, 30, 67}) {
      const mvr_tensor_desc d = desc4(W, 1, 1, 2);
      std::vector<float> x(d.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.9f * static_cast<float>(i)) * 6.0f;
      std::vector<float> ws(d.count + 64);
      auto y = exact(std::vector<float>(d.count, NAN));
      ASSERT_EQ(mvr_softmax_forward(ctx.ctx, 1, 0, nullptr, &d, x.data(), nullptr, &d, y.get(), ws.data()), 0);
      const auto want = row_oracle(x, W, 2, true, threads);
      for (size_t i = 0; i < d.count; ++i)
        ASSERT_TRUE(same_bits(y[i], want[i])) << threads << " W " << W << " at " << i << " " << y[i] << " " << want[i];
    }
  }
}

TEST(MvrSoftmax, WorkedValuesAndStatuses) {
  Context one(1);
  const mvr_tensor_desc d = desc4(1, 1, 4, 1);
  // exp(1000) is infinite in float. With the maximum taken off, the four exponentials are 1 and
  // each result is 1 / 4; the second call skips that step and gets infinity / infinity, a NaN.
  std::vector<float> x(4, 1000.0f), ws(8);
  std::vector<float> y(4);
  ASSERT_EQ(mvr_softmax_forward(one.ctx, 1, 1, nullptr, &d, x.data(), nullptr, &d, y.data(), ws.data()), 0);
  for (float v : y) EXPECT_EQ(v, 0.25f);
  ASSERT_EQ(mvr_softmax_forward(one.ctx, 0, 1, nullptr, &d, x.data(), nullptr, &d, y.data(), nullptr), 0);
  for (float v : y) EXPECT_TRUE(std::isnan(v));
  // beta: the previous output takes part.
  std::vector<float> small(4, 0.0f), prev(4, 1.0f);
  const float two = 2.0f, half = 0.5f;
  // Four equal inputs give 1 / 4 each, so the blend is 2 * 0.25 + 0.5 * 1 = 1.
  ASSERT_EQ(mvr_softmax_forward(one.ctx, 0, 1, &two, &d, small.data(), &half, &d, prev.data(), nullptr), 0);
  for (float v : prev) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(mvr_softmax_forward(one.ctx, 2, 1, nullptr, &d, x.data(), nullptr, &d, y.data(), ws.data()), 1);
  const mvr_tensor_desc f16 = desc4(1, 1, 4, 1, MVR_FLOAT16), other = desc4(1, 1, 5, 1);
  EXPECT_EQ(mvr_softmax_forward(one.ctx, 1, 1, nullptr, &f16, x.data(), nullptr, &d, y.data(), ws.data()), 2);
  EXPECT_EQ(mvr_softmax_forward(one.ctx, 1, 1, nullptr, &d, x.data(), nullptr, &d, y.data(), nullptr), 7);
  size_t bytes = 0;
  EXPECT_EQ(mvr_softmax_workspace_size(one.ctx, 1, 1, &d, &other, &bytes), 7);
  const mvr_tensor_desc batch = desc4(1, 1, 4, 2);  // differs in the last dim only
  EXPECT_EQ(mvr_softmax_workspace_size(one.ctx, 1, 1, &d, &batch, &bytes), 7);
  EXPECT_EQ(mvr_softmax_workspace_size(nullptr, 1, 1, &d, &d, &bytes), 7);
  // Four values of 2 bytes: the size follows the element type, and half floats pass here though
  // the forward call above refuses them.
  ASSERT_EQ(mvr_softmax_workspace_size(one.ctx, 1, 1, &f16, &f16, &bytes), 0);
  EXPECT_EQ(bytes, 8u);
  // One task record per thread from two threads on.
  Context pair(2), three(3);
  size_t b1 = 0, b2 = 0, b3 = 0;
  ASSERT_EQ(mvr_softmax_workspace_size(one.ctx, 1, 0, &d, &d, &b1), 0);
  ASSERT_EQ(mvr_softmax_workspace_size(pair.ctx, 1, 0, &d, &d, &b2), 0);
  ASSERT_EQ(mvr_softmax_workspace_size(three.ctx, 1, 0, &d, &d, &b3), 0);
  EXPECT_EQ(b1, 16u);
  EXPECT_GT(b2, b1);
  // The extra bytes for three and two threads stand as 3 to 2. Cross-multiplying checks that
  // without fixing the size of a record.
  EXPECT_EQ((b3 - b1) * 2, (b2 - b1) * 3);
  // alpha and beta over the whole vector on any thread count: four equal
  // inputs give alpha / 4 each, plus beta times the previous 1.
  const struct {
    float alpha, beta;
  } blends[] = {{1.0f, 0.5f}, {2.0f, 0.5f}, {2.0f, 0.0f}};
  for (Context* c : {&one, &pair, &three})
    for (const auto& b : blends) {
      // Refilled for each run because the output is also an input when beta is not 0. Alpha 2 and
      // beta 0.5 give 2 / 4 + 0.5 = 1.
      std::vector<float> blended(4, 1.0f);
      ASSERT_EQ(mvr_softmax_forward(c->ctx, 1, 0, &b.alpha, &d, x.data(), &b.beta, &d, blended.data(), ws.data()), 0);
      for (float v : blended) EXPECT_EQ(v, b.alpha / 4 + b.beta) << c->ctx->threads << " alpha " << b.alpha;
    }
}

// Mode 1 scales each position by the sum of magnitudes over its 3 channels, mode 2 a whole image
// by one factor. Both multiply by a precomputed factor, since dividing each value would round
// differently.
TEST(MvrNormalize, L1AndL2) {
  // On four threads as well: the positions of L1 and the scaling of L2 are
  // split over the pool once there are enough of them (the widest case).
  Context one(1), four(4);
  for (const Context* ctx : {&one, &four}) {
    for (int W : {1, 3, 4, 5, 16, 17, 67, 8193}) {
      const mvr_tensor_desc d = desc4(W, 2, 3, 2);
      std::vector<float> x(d.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(1.1f * static_cast<float>(i)) * 2.0f;
      // L1 across channels, no coefficient.
      mvr_normalize_param p{};
      p.norm_mode = 1;
      // Would show in the L1 result if it were applied there; the L2 factor below starts from it.
      p.coeff = 3.0f;
      auto y = exact(std::vector<float>(d.count));
      ASSERT_EQ(mvr_normalize_forward(ctx->ctx, &p, &d, x.data(), &d, y.get()), 0);
      const int plane = W * 2;
      for (int n = 0; n < 2; ++n)
        for (int i = 0; i < plane; ++i) {
          float s = 0.0f;
          for (int c = 0; c < 3; ++c) s += std::fabs(x[(n * 3 + c) * plane + i]);
          for (int c = 0; c < 3; ++c) {
            const size_t at = (n * 3 + c) * plane + i;
            ASSERT_TRUE(same_bits(y[at], (1.0f / s) * x[at])) << W << " " << at;
          }
        }
      // L2 over each image: four interleaved lanes, then 1e-12 and the tail in double.
      p.norm_mode = 2;
      ASSERT_EQ(mvr_normalize_forward(ctx->ctx, &p, &d, x.data(), &d, y.get()), 0);
      const size_t n = d.count / 2;
      for (int img = 0; img < 2; ++img) {
        const float* xi = x.data() + img * n;
        float lane[4] = {0, 0, 0, 0}, tail = 0.0f;
        // An image has 6 * W values: W = 3 gives 18, of which 16 go through the lanes and 2 into
        // the tail.
        const size_t body = n / 4 * 4;
        for (size_t i = 0; i < body; ++i) lane[i % 4] += xi[i] * xi[i];
        for (size_t i = body; i < n; ++i) tail += xi[i] * xi[i];
        const float t = ((lane[0] + lane[1]) + lane[2]) + lane[3];
        // The lane sum is widened before 1e-12 goes on and the tail joins in double too, so the
        // total is rounded to float once, just before the root. In float the small term would
        // vanish next to a sum near 1.
        const float f = 3.0f / std::sqrt(static_cast<float>((static_cast<double>(t) + 1e-12) + tail));
        for (size_t i = 0; i < n; ++i) ASSERT_TRUE(same_bits(y[img * n + i], f * xi[i])) << W << " " << i;
      }
    }
  }
  // An all-zero L1 position gives zeros, not NaN; an all-zero L2 image gives 0.
  const mvr_tensor_desc d = desc4(2, 1, 2, 1);
  // Position 0 holds 0 and 0 in its two channels, position 1 holds 1 and -3; the latter's sum is
  // 4, which gives 0.25 and -0.75.
  const std::vector<float> x = {0.0f, 1.0f, 0.0f, -3.0f};
  std::vector<float> y(4);
  mvr_normalize_param p{};
  p.norm_mode = 1;
  ASSERT_EQ(mvr_normalize_forward(one.ctx, &p, &d, x.data(), &d, y.data()), 0);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[2], 0.0f);
  EXPECT_EQ(y[1], 0.25f);
  EXPECT_EQ(y[3], -0.75f);
  p.norm_mode = 2;
  p.coeff = 1.0f;
  const std::vector<float> zeros(4, 0.0f);
  // The 1e-12 under the root keeps the factor finite, about 1e6, and 0 times it is 0.
  ASSERT_EQ(mvr_normalize_forward(one.ctx, &p, &d, zeros.data(), &d, y.data()), 0);
  for (float v : y) EXPECT_EQ(v, 0.0f);
  p.norm_mode = 3;
  EXPECT_EQ(mvr_normalize_forward(one.ctx, &p, &d, x.data(), &d, y.data()), 1);
  p.norm_mode = 1;
  const mvr_tensor_desc f16 = desc4(2, 1, 2, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_normalize_forward(one.ctx, &p, &f16, x.data(), &d, y.data()), 2);
  EXPECT_EQ(mvr_normalize_check(one.ctx, &p, &f16, &d), 1);
  EXPECT_EQ(mvr_normalize_check(one.ctx, nullptr, &d, &d), 7);
  // No images: nothing to scale, in either mode.
  const mvr_tensor_desc empty = desc4(2, 1, 2, 0);
  for (int mode : {1, 2}) {
    p.norm_mode = mode;
    EXPECT_EQ(mvr_normalize_forward(one.ctx, &p, &empty, nullptr, &empty, nullptr), 0) << mode;
  }
}

// The flag after the decay selects the first step, a plain copy, or a later one, which blends in
// place: y is the running average and keeps its value between the calls.
TEST(MvrMovingAvg, CopiesFirstThenBlends) {
  Context one(1);
  const mvr_tensor_desc d = desc4(3, 1, 1, 1);
  const std::vector<float> a = {1.0f, 2.0f, 3.0f}, b = {11.0f, -2.0f, 0.5f};
  // NaN would survive a blend, so equality with a shows that the first step does not use the old
  // output.
  std::vector<float> y(3, NAN);
  const float decay = 0.9f;
  ASSERT_EQ(mvr_moving_avg_forward(one.ctx, &d, a.data(), &decay, 1, &d, y.data()), 0);
  EXPECT_EQ(y, a);
  ASSERT_EQ(mvr_moving_avg_forward(one.ctx, &d, b.data(), &decay, 0, &d, y.data()), 0);
  // Computed in float from decay, because 1.0f - 0.9f is not the same float as 0.1f. For element 0
  // the blend is about 0.9 * 1 + 0.1 * 11 = 2.
  const float rest = 1.0f - decay;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(y[i], decay * a[i] + rest * b[i]));
  const mvr_tensor_desc f16 = desc4(3, 1, 1, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_moving_avg_forward(one.ctx, &f16, b.data(), &decay, 0, &d, y.data()), 2);
}
