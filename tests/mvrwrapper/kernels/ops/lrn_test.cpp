// LRN: the across-channel running sum against a per-channel oracle, the
// within-channel composition against its parts, at several thread counts.
#include <cmath>
#include <vector>

#include "mvr_op_eltwise.h"
#include "mvr_op_lrn.h"
#include "mvr_op_pooling.h"
#include "mvr_op_power.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

// Computes s to the power -beta. For beta = 0.75 it takes reciprocals and square roots instead of
// powf, because the two can round differently and the results are compared by bits. With s = 16, t
// = 1/4096 and the nested roots give 1/8. A sum near zero returns 1 rather than dividing by it.
float pow_oracle(float s, float beta) {
  if (std::fabs(-beta + 0.75f) < 1e-30f) {
    if (std::fabs(s) < 1e-30f) return 1.0f;
    const float r = 1.0f / s, t = r * (r * r);
    return 1.0f / std::sqrt(1.0f / std::sqrt(t));
  }
  return powf(s, -beta);
}

std::vector<float> across_oracle(const std::vector<float>& x, int N, int C, int plane, int n, float alpha, float beta,
                                 float k) {
  const float a = alpha / static_cast<float>(n);
  // Channels in the window before the current one. An even n leans forward: n = 4 gives pre = 1,
  // so channel c sums c - 1 to c + 2.
  const int pre = (n - 1) >> 1;
  std::vector<float> y(x.size());
  // Channels outside the image count as zero, so the window keeps n terms and alpha is divided by
  // n at the edges too.
  const auto sq = [&](int img, int c, int i) {
    if (c < 0 || c >= C) return 0.0f;
    const float v = x[(static_cast<size_t>(img) * C + c) * plane + i];
    return v * v;
  };
  for (int img = 0; img < N; ++img)
    for (int i = 0; i < plane; ++i) {
      // The sum starts at k and is carried from channel to channel. Summing each window afresh
      // would round differently and no longer match bit for bit.
      float s = k;
      for (int j = 0; j < n; ++j) s = s + sq(img, j - pre, i) * a;
      for (int c = 0; c < C; ++c) {
        if (c > 0) {
          // The entering channel is added before the leaving one is taken off; the order affects
          // rounding. With n = 5, moving to c = 3 adds channel 5 and removes channel 0.
          s = s + sq(img, c + n - 1 - pre, i) * a;
          s = s + sq(img, c - 1 - pre, i) * -a;
        }
        const size_t at = (static_cast<size_t>(img) * C + c) * plane + i;
        y[at] = pow_oracle(s, beta) * x[at];
      }
    }
  return y;
}

}  // namespace

TEST(MvrLrn, AcrossChannelsRunningSum) {
  Context one(1);
  // Covers a window wider than the channel count (3, 5), an even window (7, 4), a single channel,
  // and exponents that go through powf (0.6 and 1.25).
  const struct {
    int C, n;
    float beta;
  } cases[] = {{3, 5, 0.75f}, {7, 4, 0.75f}, {6, 3, 0.6f}, {1, 1, 0.75f}, {9, 5, 1.25f}};
  for (const auto& c : cases) {
    for (int W : {1, 3, 4, 5, 17, 67}) {
      const int N = 2, H = 2;
      mvr_lrn_param p{};
      ASSERT_EQ(mvr_lrn_param_init(&p, 0, c.n, 0.3f, c.beta, 1.5f), 0);
      const mvr_tensor_desc d = desc4(W, H, c.C, N);
      std::vector<float> x(d.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.7f * static_cast<float>(i)) * 2.0f;
      size_t a = 0, b = 0;
      ASSERT_EQ(mvr_lrn_workspace_size(one.ctx, &p, &d, &d, &a, &b), 0);
      EXPECT_EQ(a, 4 * d.count);
      // One image of C + n - 1 planes plus a whole tensor. For C = 3, n = 5, W = 4 that is 4 * (8
      // * 7 + 48) = 416 bytes.
      EXPECT_EQ(b, 4 * (static_cast<size_t>(W * H) * (c.C + c.n - 1) + d.count));
      // Workspaces arrive holding NaNs: the kernel zeroes what it reads.
      std::vector<unsigned char> bufa(a, 0xFF), bufb(b, 0xFF);
      auto y = exact(std::vector<float>(d.count, NAN));
      // The output arrives full of NaN and NaN * 0 is still NaN, so a zero blend factor has to
      // mean overwrite, not multiply and add.
      const float one_f = 1.0f, zero = 0.0f;
      ASSERT_EQ(mvr_lrn_forward(one.ctx, &p, &one_f, &d, x.data(), &zero, &d, y.get(), bufa.data(), bufb.data()), 0);
      const std::vector<float> want = across_oracle(x, N, c.C, W * H, c.n, 0.3f, c.beta, 1.5f);
      for (size_t i = 0; i < d.count; ++i)
        ASSERT_TRUE(same_bits(y[i], want[i])) << "C " << c.C << " n " << c.n << " W " << W << " at " << i;
      // Blend into the previous output.
      const float two = 2.0f, half = 0.5f;
      // Here y still holds the first result, so the old output is want itself, and the workspaces
      // are reused with whatever the first call left in them.
      ASSERT_EQ(mvr_lrn_forward(one.ctx, &p, &two, &d, x.data(), &half, &d, y.get(), bufa.data(), bufb.data()), 0);
      for (size_t i = 0; i < d.count; ++i) ASSERT_TRUE(same_bits(y[i], want[i] * half + want[i] * two));
    }
  }
}

TEST(MvrLrn, WithinChannelComposesPowerPoolingEltwiseOnAnyThreadCount) {
  for (int threads : {1, 2, 3, 4, 7}) {
    Context ctx(threads);
    for (int W : {1, 2, 5, 9, 33}) {
      const mvr_tensor_desc d = desc4(W, 4, 3, 1);
      mvr_lrn_param p{};
      ASSERT_EQ(mvr_lrn_param_init(&p, 1, 3, 0.5f, 0.75f, 2.0f), 0);
      std::vector<float> x(d.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(1.3f * static_cast<float>(i)) * 3.0f;
      size_t a = 0, b = 0;
      ASSERT_EQ(mvr_lrn_workspace_size(ctx.ctx, &p, &d, &d, &a, &b), 0);
      // Seven floats per cell, and no second workspace, which is why the forward below gets null
      // for it.
      EXPECT_EQ(a, 28 * d.count);
      EXPECT_EQ(b, 0u);
      std::vector<float> bufa(a / 4);
      auto y = exact(std::vector<float>(d.count));
      ASSERT_EQ(mvr_lrn_forward(ctx.ctx, &p, nullptr, &d, x.data(), nullptr, &d, y.get(), bufa.data(), nullptr), 0);
      // The parts, one by one on one thread.
      Context one(1);
      mvr_power_param sq{}, pw{};
      mvr_power_param_init(&sq, 2.0f, 1.0f, 0.0f);
      // Computes (1 + 0.5 * m) to the power -0.75. The added constant is 1 although the LRN
      // parameters were given 2.0, and alpha is not divided by n because the pooling already
      // averages.
      mvr_power_param_init(&pw, -0.75f, 0.5f, 1.0f);
      mvr_pooling_param pool{};
      // Method 1 counts padded cells, so a border window is still divided by 9.
      mvr_pooling_param_init(&pool, 1, 3, 3, 1, 1, 1, 1, 1);
      std::vector<float> s(d.count), m(d.count), q(d.count), want(d.count);
      ASSERT_EQ(mvr_power_forward(one.ctx, &sq, nullptr, &d, x.data(), nullptr, nullptr, s.data()), 0);
      ASSERT_EQ(mvr_pooling_forward_avg(one.ctx, &pool, &d, s.data(), &d, m.data()), 0);
      ASSERT_EQ(mvr_power_forward(one.ctx, &pw, nullptr, &d, m.data(), nullptr, nullptr, q.data()), 0);
      for (size_t i = 0; i < d.count; ++i) {
        want[i] = (1.0f * x[i]) * q[i];
        ASSERT_TRUE(same_bits(y[i], want[i])) << threads << " W " << W << " at " << i;
      }
    }
  }
  // n = 3 at a corner: four cells summed, divided by 9.
  Context one(1);
  const mvr_tensor_desc d = desc4(3, 3, 1, 1);
  mvr_lrn_param p{};
  mvr_lrn_param_init(&p, 1, 3, 1.0f, 1.0f, 0.0f);
  std::vector<float> x(9, 3.0f), bufa(9 * 7), y(9);
  ASSERT_EQ(mvr_lrn_forward(one.ctx, &p, nullptr, &d, x.data(), nullptr, &d, y.data(), bufa.data(), nullptr), 0);
  // The mean of squares is 4 * 9 / 9 = 4, so y is 3 / (1 + 4) = 0.6.
  EXPECT_NEAR(y[0], 3.0f / (1.0f + 4.0f * 9.0f / 9.0f), 1e-6f);
}

TEST(MvrLrn, Statuses) {
  Context one(1);
  const mvr_tensor_desc d = desc4(2, 2, 2, 1), f16 = desc4(2, 2, 2, 1, MVR_FLOAT16);
  mvr_lrn_param p{};
  mvr_lrn_param_init(&p, 0, 3, 1.0f, 0.75f, 1.0f);
  size_t a = 0, b = 0;
  EXPECT_EQ(mvr_lrn_workspace_size(nullptr, &p, &d, &d, &a, &b), 7);
  EXPECT_EQ(mvr_lrn_workspace_size(one.ctx, &p, &f16, &d, &a, &b), 1);
  std::vector<float> buf(200), y(8), x(8, 1.0f);
  // The same half-precision input gives 2 across channels and 1 within a channel, so the two paths
  // must keep separate status codes.
  EXPECT_EQ(mvr_lrn_forward(one.ctx, &p, nullptr, &f16, x.data(), nullptr, &d, y.data(), buf.data(), buf.data()), 2);
  p.norm_region = 1;
  EXPECT_EQ(mvr_lrn_forward(one.ctx, &p, nullptr, &f16, x.data(), nullptr, &d, y.data(), buf.data(), buf.data()), 1);
  // Neither known region: refused with 1 even though the data is float32.
  p.norm_region = 2;
  EXPECT_EQ(mvr_lrn_forward(one.ctx, &p, nullptr, &d, x.data(), nullptr, &d, y.data(), buf.data(), buf.data()), 1);
  p.norm_region = 0;
  // A window of zero channels would make alpha / n a division by zero; it is refused with 7.
  p.local_size = 0;
  EXPECT_EQ(mvr_lrn_forward(one.ctx, &p, nullptr, &d, x.data(), nullptr, &d, y.data(), buf.data(), buf.data()), 7);
  EXPECT_EQ(mvr_lrn_across_channels_f32(MVR_FLOAT16, 1, 2, 4, x.data(), 3, buf.data(), buf.data(), y.data(), nullptr,
                                        nullptr, 1.0f, 0.75f),
            2);
}
