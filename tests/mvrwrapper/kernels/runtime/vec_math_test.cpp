/*
 * Checks the vector math kernels against plain scalar formulas, in most places bit for bit rather
 * than within a tolerance. A test fills small buffers, works out the expected values from the old
 * contents, runs the kernel and compares; the order matters because many kernels blend into their
 * destination. Markers such as 9, 42, 99 and NaN stand where a kernel must not read or write.
 * Lengths and ranges are chosen to hit whole groups of eight, leftovers and empty input. The
 * expected formulas fix the order of rounding too, so regrouping a sum in a kernel can fail a test
 * without being wrong mathematically.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "mvr_exp.h"
#include "mvr_vec_math.h"

namespace {

// Serves both as an input and as a poison: a destination filled with it shows any read, since even
// 0 x NaN is NaN.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exactly-sized heap buffers, so AddressSanitizer catches any step past n.
std::unique_ptr<float[]> buffer(size_t n, float start, float step) {
  // A length of 0 still gets one float, left unset because the loop below does not run.
  std::unique_ptr<float[]> b(new float[n == 0 ? 1 : n]);
  for (size_t i = 0; i < n; ++i) b[i] = start + step * static_cast<float>(i);
  return b;
}

// Stricter than comparing floats: memcmp tells -0 from +0, which == treats as equal. A wanted NaN
// is met by any NaN, whatever its sign or payload.
void expect_bits(const float* got, const float* want, size_t n, const char* what) {
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " " << i;
    } else {
      EXPECT_EQ(std::memcmp(&got[i], &want[i], 4), 0) << what << " " << i << ": " << got[i] << " vs " << want[i];
    }
  }
}

}  // namespace

// Every element-wise routine against its plain loop, for lengths that take
// the 8-wide path with tails, in place and disjoint.
TEST(MvrVecMath, ElementWiseMatchesPlainLoop) {
  // Gives every routine one signature. The third argument of ref is the value the destination held
  // before the run, which mla, mls, axpy, axpby and relu blend in.
  struct Case {
    const char* name;
    void (*run)(size_t, const float*, const float*, float*);
    float (*ref)(float, float, float);
  };
  // Scalars must agree between run and ref, and ref must round in the same steps, because the
  // results are compared by bits. For axpby at i = 0 the out-of-place value is -2 x 2 + 0.1 x 0.3
  // = -3.97. The inputs in a and b are all positive, so sqrt and div stay finite; negative inputs
  // to relu come in a later test.
  const Case cases[] = {
      {"add", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_add_f32(n, a, b, c); },
       [](float a, float b, float) { return a + b; }},
      {"sub", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_sub_f32(n, a, b, c); },
       [](float a, float b, float) { return a - b; }},
      {"mul", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_mul_f32(n, a, b, c); },
       [](float a, float b, float) { return a * b; }},
      {"div", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_div_f32((int)n, a, b, c); },
       [](float a, float b, float) { return a / b; }},
      {"mla", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_mla_f32(n, a, b, c); },
       [](float a, float b, float c) { return c + a * b; }},
      {"mls", [](size_t n, const float* a, const float* b, float* c) { mvr_vec_mls_f32(n, a, b, c); },
       [](float a, float b, float c) { return c - a * b; }},
      {"add_scalar", [](size_t n, const float* a, const float*, float* c) { mvr_vec_add_scalar_f32(n, a, c, 0.3f); },
       [](float a, float, float) { return a + 0.3f; }},
      {"scale", [](size_t n, const float* a, const float*, float* c) { mvr_vec_scale_f32(n, a, c, 1.7f); },
       [](float a, float, float) { return a * 1.7f; }},
      {"axpy", [](size_t n, const float* a, const float*, float* c) { mvr_vec_axpy_f32(n, a, c, 0.3f); },
       [](float a, float, float c) { return c + a * 0.3f; }},
      {"affine", [](size_t n, const float* a, const float*, float* c) { mvr_vec_affine_f32(n, a, c, 1.1f, 0.7f); },
       [](float a, float, float) { return a * 1.1f + 0.7f; }},
      {"axpby", [](size_t n, const float* a, const float*, float* c) { mvr_vec_axpby_f32(n, a, c, 0.3f, 2.0f); },
       [](float a, float, float c) { return c * 2.0f + a * 0.3f; }},
      {"square", [](size_t n, const float* a, const float*, float* c) { mvr_vec_square_f32(n, a, c); },
       [](float a, float, float) { return a * a; }},
      {"sqrt", [](size_t n, const float* a, const float*, float* c) { mvr_vec_sqrt_f32((int)n, a, c); },
       [](float a, float, float) { return std::sqrt(a); }},
      {"relu", [](size_t n, const float* a, const float*, float* c) { mvr_vec_relu_f32(n, a, c, 0.5f, 1.5f); },
       [](float a, float, float c) { return c * 1.5f + std::max(a, 0.0f) * 0.5f; }},
  };
  for (const Case& c : cases) {
    // 0 must do nothing, 1, 3 and 7 are shorter than a group, 8 is exactly one, and 11 and 19 are
    // one and two groups with three left over.
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{11}, size_t{19}}) {
      auto a = buffer(n, 0.1f, 0.77f), b = buffer(n, 1.3f, 0.31f), out = buffer(n, -2.0f, 0.13f);
      std::vector<float> want(n);
      // Worked out before the run, which overwrites the old out values that some references need.
      for (size_t i = 0; i < n; ++i) want[i] = c.ref(a[i], b[i], out[i]);
      c.run(n, a.get(), b.get(), out.get());
      expect_bits(out.get(), want.data(), n, c.name);
      // In place on the first source: every element singly, same values.
      std::vector<float> want_in_place(n);
      // Here a is source and destination at once, so it is also the old destination value: mla
      // gives a + a x b. The first run wrote to out only, so a still holds its starting values.
      for (size_t i = 0; i < n; ++i) want_in_place[i] = c.ref(a[i], b[i], a[i]);
      c.run(n, a.get(), b.get(), a.get());
      expect_bits(a.get(), want_in_place.data(), n, c.name);
    }
  }
}

TEST(MvrVecMath, BetaZeroNeverReadsTheDestination) {
  const size_t n = 13;
  auto x = buffer(n, -3.0f, 0.5f);
  // Multiplying the old value by a zero beta would keep the NaN; the kernel has to skip the
  // destination altogether.
  auto y = buffer(n, kNaN, 0.0f);
  mvr_vec_axpby_f32(n, x.get(), y.get(), 0.5f, 0.0f);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(y[i], x[i] * 0.5f) << i;
  // A single value with a beta that does count: 1 x 2 + 3 x 0.5 = 3.5, exact in binary.
  float y1 = 1.0f;
  const float x1 = 3.0f;
  mvr_vec_axpby_f32(1, &x1, &y1, 0.5f, 2.0f);
  EXPECT_EQ(y1, 3.5f);

  struct Run {
    const char* name;
    void (*fn)(size_t, const float*, float*);
  };
  // Each entry writes m results from m inputs: row_sum gets m rows of one value, column_sum one
  // row of m. All pass a beta of 0 except relu, whose 1e-31 must be treated as zero as well, since
  // 1e-31 x NaN would still be NaN.
  const Run runs[] = {
      {"relu", [](size_t m, const float* a, float* b) { mvr_vec_relu_f32(m, a, b, 2.0f, 1e-31f); }},
      {"sigmoid", [](size_t m, const float* a, float* b) { mvr_vec_sigmoid_f32(m, a, b, 1.0f, 0.0f); }},
      {"tanh", [](size_t m, const float* a, float* b) { mvr_vec_tanh_f32(m, a, b, 1.0f, 0.0f); }},
      {"masked", [](size_t m, const float* a, float* b) { mvr_vec_masked_scale_f32(m, a, a, b, 1.0f, 0.0f, 2.0f, 0.0f); }},
      {"prelu_axpby", [](size_t m, const float* a, float* b) {
         // One channel and one outer item hold all m values, so strides of 0 do no harm.
         const float slope = 0.5f;
         mvr_prelu_axpby_f32(1, 0, (int)m, 1, 1, a, 0, &slope, 2.0f, 0.0f, 0, b);
       }},
      {"row_sum", [](size_t m, const float* a, float* b) { mvr_row_sum_f32(0, (int)m, 1, 1, a, b, 1.0f, 0.0f); }},
      {"column_sum", [](size_t m, const float* a, float* b) { mvr_column_sum_f32(0, 1, (int)m, 0, a, b, 1.0f, 0.0f); }},
      {"softmax_general", [](size_t m, const float* a, float* b) { mvr_row_softmax_f32(0, 1, (int)m, 0, a, b, 2.0f, 0.0f); }},
      {"eltwise_max", [](size_t m, const float* a, float* b) {
         // With a single source the combination is just that source, which keeps the check on the
         // destination alone.
         const float* srcs[1] = {a};
         mvr_eltwise_max_axpby_f32(1, 0, (int64_t)m, srcs, b, 1.0f, 0.0f);
       }},
      {"eltwise_sum", [](size_t m, const float* a, float* b) {
         const float* srcs[1] = {a};
         const float coeff[1] = {1.0f};
         mvr_eltwise_sum_axpby_f32(1, 0, (int64_t)m, srcs, b, coeff, 1.0f, 0.0f);
       }},
      {"eltwise_prod", [](size_t m, const float* a, float* b) {
         const float* srcs[1] = {a};
         mvr_eltwise_prod_axpby_f32(1, 0, (int64_t)m, srcs, b, 1.0f, 0.0f);
       }},
  };
  for (const Run& r : runs) {
    auto out = buffer(n, kNaN, 0.0f);
    r.fn(n, x.get(), out.get());
    // The inputs are finite, so a NaN here can only have come from the old destination.
    for (size_t i = 0; i < n; ++i) EXPECT_FALSE(std::isnan(out[i])) << r.name << " " << i;
  }
}

// The sigmoid's vector path computes expf itself: bit for bit the scalar
// formula with the library's expf, over a sweep of every 2^16 + 1-th float
// (both signs, every magnitude) and the library's edges (|x| around 88,
// overflow, underflow to subnormals and to zero), infinities and NaNs, with
// and without beta, in runs of 8 and their tails.
TEST(MvrVecMath, SigmoidMatchesTheLibraryExpBitForBit) {
  std::vector<float> x;
  // The step of 65537 gives bit patterns whose upper and lower halves are equal, k x 65537 for k =
  // 0 to 65535, so every sign, exponent and leading mantissa pattern comes up once. The last one
  // is exactly 2^32 - 1. The counter needs 64 bits: a 32-bit one would wrap and never reach the
  // limit.
  for (uint64_t u = 0; u < (uint64_t{1} << 32); u += 65537) {
    const uint32_t bits = static_cast<uint32_t>(u);
    float v;
    // Copies the bits; a conversion from the integer would change the value instead.
    std::memcpy(&v, &bits, 4);
    x.push_back(v);
  }
  for (float edge : {88.0f, 87.99999f, 88.72283f, 88.72284f, 103.27893f, 103.97208f, 0.0f, 1e-40f,
                     std::numeric_limits<float>::infinity(), kNaN}) {
    x.push_back(edge);
    x.push_back(-edge);
  }
  // The full run has 65536 + 20 = 65556 values, which leaves four after the groups of eight: both
  // infinities and both NaNs. The run of 13 covers zero and the first subnormals, five of them in
  // the tail.
  for (size_t n : {x.size(), size_t{13}}) {
    for (float beta : {0.0f, 0.5f}) {
      // The old destination is 2, so a beta of 0.5 adds 1. For x = 0 the result is 1.5 / 2 = 0.75
      // without beta and 1.75 with it.
      std::vector<float> got(n, 2.0f), want(n);
      for (size_t i = 0; i < n; ++i) {
        const float v = 1.5f / (expf(-x[i]) + 1.0f);
        want[i] = beta != 0.0f ? v + 2.0f * beta : v;
      }
      mvr_vec_sigmoid_f32(n, x.data(), got.data(), 1.5f, beta);
      // Mismatches are counted so that a broken path yields one message per run, not tens of
      // thousands.
      size_t differing = 0;
      for (size_t i = 0; i < n; ++i)
        differing += std::isnan(want[i]) ? !std::isnan(got[i]) : std::memcmp(&got[i], &want[i], 4) != 0;
      EXPECT_EQ(differing, 0u) << "n " << n << " beta " << beta;
    }
  }
}

TEST(MvrVecMath, ActivationsAndPower) {
  // Six values never fill a group of eight. The NaN is last, which lets a check leave it out by
  // comparing only five.
  const float x[6] = {-2.0f, -0.5f, 0.0f, 0.25f, 3.0f, kNaN};
  float y[6], want[6];
  mvr_vec_sigmoid_f32(6, x, y, 2.0f, 0.0f);
  for (int i = 0; i < 6; ++i) want[i] = 2.0f / (expf(-x[i]) + 1.0f);
  expect_bits(y, want, 6, "sigmoid");
  // Gives beta something known to scale: tanh at x = 0 becomes 0 x 0.5 + 1 x 3 = 3.
  for (int i = 0; i < 6; ++i) y[i] = 1.0f;
  mvr_vec_tanh_f32(6, x, y, 0.5f, 3.0f);
  for (int i = 0; i < 6; ++i) want[i] = tanhf(x[i]) * 0.5f + 1.0f * 3.0f;
  expect_bits(y, want, 6, "tanh");
  // The old values must vanish under a beta of 0: -2 gives 0 and 3 gives 3 x 2 = 6.
  mvr_vec_relu_f32(6, x, y, 2.0f, 0.0f);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[4], 6.0f);
  EXPECT_TRUE(std::isnan(y[5]));
  // A small beta still blends (1e4 x 1e-4 = 1 on top).
  for (int i = 0; i < 6; ++i) y[i] = 1e4f;
  mvr_vec_relu_f32(6, x, y, 2.0f, 1e-4f);
  // Stops before the NaN, because std::max(x, 0) in this argument order would pass it through and
  // the point here is beta. For x = 3 the value is about 1 + 6 = 7.
  for (int i = 0; i < 5; ++i) want[i] = 1e4f * 1e-4f + std::max(x[i], 0.0f) * 2.0f;
  expect_bits(y, want, 5, "relu, small beta");
  // The plain ReLU keeps a NaN in its single-value tail too.
  mvr_relu_f32(x, 6, y);
  EXPECT_EQ(y[3], 0.25f);
  EXPECT_TRUE(std::isnan(y[5]));

  // 16 to the -0.75 is 1/8. Zero and 1e-31 lie below the 1e-30 cut-off, where the routine returns
  // 1 instead of a huge or infinite value.
  const float p[4] = {16.0f, 0.0f, 1e-31f, 2.0f};
  float q[4];
  mvr_vec_pow_f32(4, p, q, -0.75f);
  EXPECT_EQ(q[0], 0.125f);
  EXPECT_EQ(q[1], 1.0f);
  EXPECT_EQ(q[2], 1.0f);
  // Any other exponent has to agree with powf, here 256 and 4.
  mvr_vec_pow_f32(4, p, q, 2.0f);
  EXPECT_EQ(q[0], powf(16.0f, 2.0f));
  EXPECT_EQ(q[3], powf(2.0f, 2.0f));

  // PReLU with alpha and beta: vector groups and tails alike, beta
  // accumulates; two outer items, each at its own stride in the source and
  // the destination (the gaps between them untouched).
  const int inner = 7, src_stride = 2 * inner + 3, dst_stride = 2 * inner + 1;
  // The strides are 17 in the source and 15 in the destination. Item 0 reads -3 to 0.25 and so
  // exercises the slopes; item 1 starts at index 17 with 1.25 and is positive throughout.
  auto src = buffer(2 * src_stride, -3.0f, 0.25f);
  const float slopes[2] = {0.1f, 0.2f};
  auto dst = buffer(2 * dst_stride, 1.0f, 0.0f);
  mvr_prelu_axpby_f32(0, 0, inner, 2, 2, src.get(), src_stride, slopes, 2.0f, 0.5f, dst_stride, dst.get());
  for (int o = 0; o < 2; ++o) {
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < inner; ++i) {
        const float v = src[o * src_stride + c * inner + i];
        // For item 0, channel 1, i = 0: v = -1.25 and slope 0.2 give -0.25 x 2 + 0.5 = 0.
        const float w = (std::max(v, 0.0f) + slopes[c] * std::min(v, 0.0f)) * 2.0f + 1.0f * 0.5f;
        EXPECT_EQ(dst[o * dst_stride + c * inner + i], w) << o << " " << c << " " << i;
      }
    }
    // The one float between destination items, at index 14 and 29, must keep its 1.
    EXPECT_EQ(dst[o * dst_stride + 2 * inner], 1.0f) << o;
  }
  // With the shared-slope flag every channel takes the first slope.
  auto shared = buffer(2 * dst_stride, 1.0f, 0.0f);
  mvr_prelu_axpby_f32(MVR_PRELU_SHARED_SLOPE, 0, inner, 2, 2, src.get(), src_stride, slopes, 2.0f, 0.5f,
                      dst_stride, shared.get());
  for (int o = 0; o < 2; ++o) {
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < inner; ++i) {
        const float v = src[o * src_stride + c * inner + i];
        // The same element as above, v = -1.25, now takes slope 0.1: -0.125 x 2 + 0.5 = 0.25
        // instead of 0.
        const float w = (std::max(v, 0.0f) + slopes[0] * std::min(v, 0.0f)) * 2.0f + 1.0f * 0.5f;
        EXPECT_EQ(shared[o * dst_stride + c * inner + i], w) << o << " " << c << " " << i;
      }
    }
  }
}

TEST(MvrVecMath, ReductionsAndRows) {
  // Both values are negative, so a maximum that started from 0 would be wrong.
  const float v[2] = {-3.0f, -5.0f};
  EXPECT_EQ(mvr_vec_max_f32(2, v), -3.0f);
  // An empty input returns the starting value of the search, and the minimum below does the same
  // with +FLT_MAX.
  EXPECT_EQ(mvr_vec_max_f32(0, v), -FLT_MAX);
  float lo, hi;
  mvr_vec_min_max_f32(0, v, &lo, &hi);
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, -FLT_MAX);
  mvr_vec_min_max_f32(2, v, &lo, &hi);
  EXPECT_EQ(lo, -5.0f);
  EXPECT_EQ(hi, -3.0f);
  // Tells the order of addition apart. Floats near 1e8 are 8 apart, so 1e8 + 1 stays 1e8 and
  // adding from left to right gives 1. Cancelling the large values first would give 2, and adding
  // neighbours in pairs would give 0.
  const float s[4] = {1e8f, 1.0f, -1e8f, 1.0f};
  EXPECT_EQ(mvr_vec_sum_f32(4, s), ((1e8f + 1.0f) + -1e8f) + 1.0f);
  EXPECT_EQ(mvr_vec_sum_squares_f32(2, v), 34.0f);

  // 2 rows of 3, stride 4.
  const float m[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  // Row 0 is (1 + 2 + 3) x 2 + 10 x 0.5 = 17. The 99s sit in the gap that the stride skips and
  // would show in any sum that read them.
  float rows[2] = {10, 10};
  mvr_row_sum_f32(0, 2, 3, 4, m, rows, 2.0f, 0.5f);
  EXPECT_EQ(rows[0], 12.0f + 5.0f);
  EXPECT_EQ(rows[1], 30.0f + 5.0f);
  float cols[3] = {1, 1, 1};
  // Column 0 is 1 x 2 + 1 + 4 = 7; beta applies once per column, not once per row.
  mvr_column_sum_f32(0, 2, 3, 4, m, cols, 1.0f, 2.0f);
  EXPECT_EQ(cols[0], 2.0f + 1 + 4);
  EXPECT_EQ(cols[2], 2.0f + 3 + 6);
  // Batched: two blocks of 2 rows x 2, beta on the first block only.
  const float blocks[8] = {1, 2, 3, 4, 10, 20, 30, 40};
  float sums[2] = {100, 100};
  // The zero beta drops the old 100 at the first block, and the second block must then add on: 3 +
  // 30 = 33. Applying beta to both blocks would leave 30.
  mvr_row_sum_batched_f32(0, 2, 2, 2, 2, blocks, sums, 1.0f, 0.0f);
  EXPECT_EQ(sums[0], 3.0f + 30.0f);
  EXPECT_EQ(sums[1], 7.0f + 70.0f);
  float sub[8];
  // The output keeps the input's stride of 4, so index 6 is row 1, column 2: 6 - 6 = 0.
  mvr_row_sub_max_f32(0, 2, 3, 4, m, sub);
  EXPECT_EQ(sub[0], -2.0f);
  EXPECT_EQ(sub[6], 0.0f);
  const float nan_first[3] = {1.0f, kNaN, 3.0f};
  float nf[3];
  // The maximum of the row is 3 although a NaN comes before it, hence 1 - 3 = -2.
  mvr_row_sub_max_f32(0, 1, 3, 3, nan_first, nf);
  EXPECT_EQ(nf[0], -2.0f);  // NaN skipped
  const float three[3] = {1.0f, 2.0f, 4.0f};
  float mean[3];
  mvr_row_sub_mean_f32(0, 1, 3, 3, three, mean);
  // The mean is the sum times a rounded 1/3, not the sum divided by 3. The two can differ in the
  // last bit, so the expected value is built the same way.
  EXPECT_EQ(mean[0], 1.0f - 7.0f * static_cast<float>(1.0 / 3));

  const float zz[2] = {0.0f, 0.0f};
  float sm[2];
  // Equal inputs share the weight equally, 1/2 each, and the scale of 2 in the next call brings
  // both to 1.
  mvr_row_softmax_f32(0, 1, 2, 2, zz, sm, 1.0f, 0.0f);
  EXPECT_EQ(sm[0], 0.5f);
  EXPECT_EQ(sm[1], 0.5f);
  mvr_row_softmax_f32(0, 1, 2, 2, zz, sm, 2.0f, 0.0f);
  EXPECT_EQ(sm[0], 1.0f);
  EXPECT_EQ(sm[1], 1.0f);
  // With beta the destination adds in: 2 x 0.5 + 0.5 x (3, 5).
  float acc[2] = {3.0f, 5.0f};
  mvr_row_softmax_f32(0, 1, 2, 2, zz, acc, 2.0f, 0.5f);
  EXPECT_EQ(acc[0], 2.5f);
  EXPECT_EQ(acc[1], 3.5f);
  // Fast path on 6 elements: four lanes over the first four, then in order.
  const float six[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  float e[6], got[6];
  // The exponentials come from the library's own routine, so only the summing and scaling are
  // under test here.
  mvr_vec_exp_f32(6, six, e);
  const float sum = ((((e[0] + e[1]) + e[2]) + e[3]) + e[4]) + e[5];
  mvr_row_softmax_f32(0, 1, 6, 6, six, got, 1.0f, 0.0f);
  // Scaling is by the reciprocal of the sum; writing e[i] / sum would round once instead of twice
  // and could miss the exact match.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], e[i] * (1.0f / sum)) << i;
}

TEST(MvrVecMath, CombinationsOfKInputs) {
  const int64_t n = 11;
  auto a = buffer(n, -2.0f, 0.5f), b = buffer(n, 3.0f, -0.4f), c = buffer(n, 0.7f, 0.1f);
  // Index 9 is the last element of the range [1, 10) and lies beyond its first eight.
  a[9] = kNaN;
  const float* srcs[3] = {a.get(), b.get(), c.get()};
  const float coeff[3] = {0.5f, -1.0f, 2.0f};
  auto out = buffer(n, 7.0f, 0.0f);
  // Range [1, 10): untouched outside it.
  mvr_eltwise_sum_f32(3, 1, 10, srcs, out.get(), coeff);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[10], 7.0f);
  for (int64_t i = 1; i < 10; ++i) {
    // Inputs are added in order onto a zero. At i = 1 this is -0.75 - 2.6 + 1.6 = -1.75.
    const float w = ((0.0f + a[i] * 0.5f) + b[i] * -1.0f) + c[i] * 2.0f;
    // NaN compares unequal to everything, itself included, so it needs its own check.
    if (i == 9) {
      EXPECT_TRUE(std::isnan(out[i]));
    } else {
      EXPECT_EQ(out[i], w) << i;
    }
  }
  mvr_eltwise_max_f32(3, 0, n, srcs, out.get());
  for (int64_t i = 0; i < n; ++i) {
    if (i == 9) {
      EXPECT_TRUE(std::isnan(out[i]));  // every lane propagates NaN alike
    } else {
      EXPECT_EQ(out[i], std::max(std::max(a[i], b[i]), c[i])) << i;
    }
  }
  mvr_eltwise_prod_axpby_f32(3, 0, n, srcs, out.get(), 2.0f, 0.5f);
  // With no inputs the result is the neutral value of the operation: -FLT_MAX for max and 1 for
  // the product.
  mvr_eltwise_max_f32(0, 0, n, srcs, out.get());
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(out[i], -FLT_MAX);
  mvr_eltwise_prod_f32(0, 0, n, srcs, out.get());
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(out[i], 1.0f);
  // Builds on the ones left by the empty product: at i = 0 it is 2 x (-2 x 0.5) + 3 x 1 = 1.
  mvr_eltwise_sum_axpby_f32(1, 0, n, srcs, out.get(), coeff, 2.0f, 3.0f);
  for (int64_t i = 0; i < n; ++i) {
    if (i != 9) {
      EXPECT_EQ(out[i], 2.0f * (0.0f + a[i] * 0.5f) + 3.0f * 1.0f) << i;
    }
  }
}

// The rectified sum runs whole groups of eight from first and returns where
// it stopped: fewer than eight elements before end, none past it touched;
// each element it wrote is max(s, 0) (ReLU, -0 as +0) or
// slope min(s, 0) + max(s, 0) (PReLU), a NaN sum staying NaN.
TEST(MvrVecMath, RectifiedSumStopsBeforeAPartialGroup) {
  const int64_t n = 26;
  // The weighted sum is about -3 + 0.26 i: negative up to i = 11 and positive from 13, so the
  // second group, 9 to 16, holds both signs.
  auto a = buffer(n, -3.0f, 0.31f), b = buffer(n, 1.0f, -0.07f);
  a[5] = kNaN;
  a[12] = 0.0f;
  b[12] = 0.0f;  // s = +0
  const float* srcs[2] = {a.get(), b.get()};
  const float coeff[2] = {0.5f, -1.5f}, slope = 0.25f;
  // A null slope selects ReLU and a pointer to one selects PReLU. The cast gives both list entries
  // one type.
  for (const float* sl : {static_cast<const float*>(nullptr), &slope}) {
    // From 1, an end of 16 leaves room for one group, so it stops at 9; 24 allows two and stops at
    // 17; 8 allows none and must return first.
    for (const int64_t end : {int64_t{16}, int64_t{24}, int64_t{8}}) {
      const int64_t first = 1;
      auto out = buffer(n, 9.0f, 0.0f);
      const int64_t rest = mvr_eltwise_sum_rectify8_f32(2, first, end, srcs, out.get(), coeff, sl);
      ASSERT_GE(rest, first);
      ASSERT_LE(rest, end);
      EXPECT_EQ((rest - first) % 8, 0);
      // Returning first without writing anything is accepted for every end; once a group is
      // written, all whole groups must be.
      if (rest != first) {
        EXPECT_LT(end - rest, 8) << end;
      }
      for (int64_t i = 0; i < n; ++i) {
        if (i < first || i >= rest) {
          EXPECT_EQ(out[i], 9.0f) << i;
          continue;
        }
        const float sum = (0.0f + a[i] * 0.5f) + b[i] * -1.5f;
        // NaN is handled first because sum > 0 is false for it and would turn it into 0. For a sum
        // of -2.74 ReLU gives 0 and PReLU -0.685.
        const float want = std::isnan(sum) ? sum
                           : sl == nullptr ? (sum > 0.0f ? sum : 0.0f)
                                           : slope * std::min(sum, 0.0f) + std::max(sum, 0.0f);
        expect_bits(&out[i], &want, 1, sl == nullptr ? "relu" : "prelu");
      }
    }
  }
}

// The build's eight-lane weighted sum against the 4-float reference, byte
// for byte, for one to three inputs over ranges that start and end off the
// vector grid, on NaNs, infinities, -0 and subnormals.
TEST(MvrVecMath, NativeSumMatchesTheReference) {
  const int64_t n = 45;
  // c begins below the smallest normal float and passes it at i = 2, so a path that flushes
  // subnormals to zero would differ from one that does not.
  auto a = buffer(n, -3.0f, 0.37f), b = buffer(n, 2.0f, -0.11f), c = buffer(n, 1e-38f, 1e-39f);
  a[3] = kNaN;
  b[12] = -std::numeric_limits<float>::infinity();
  a[20] = -0.0f;
  b[20] = -0.0f;
  c[21] = std::numeric_limits<float>::infinity();
  const float* srcs[3] = {a.get(), b.get(), c.get()};
  const float coeff[3] = {0.5f, -1.25f, 3.0f};
  for (int k = 1; k <= 3; ++k) {
    for (const int64_t first : {int64_t{0}, int64_t{3}}) {
      // The ranges hold from 4 to 45 elements: 0 to 7 has no whole group, 0 to 40 exactly five,
      // and 3 to 40 four with five left over.
      for (const int64_t end : {int64_t{7}, int64_t{40}, n}) {
        auto build = buffer(n, 9.0f, 0.0f), neon = buffer(n, 9.0f, 0.0f);
        mvr_eltwise_sum_f32(k, first, end, srcs, build.get(), coeff);
        mvr_eltwise_sum_f32_neon(k, first, end, srcs, neon.get(), coeff);
        // Compares the whole buffers, so the 9s outside the range must survive in both, and NaNs
        // must match in payload too.
        EXPECT_EQ(std::memcmp(build.get(), neon.get(), n * 4), 0)
            << k << " " << first << " " << end;
      }
    }
  }
}

TEST(MvrVecMath, FillsCopiesPacksAndRandom) {
  int32_t pat[7];
  const int32_t p3[3] = {1, 2, 3};
  // Seven is no multiple of three: the pattern has to break off partway, after its first value.
  mvr_fill_pattern3_i32(7, p3, pat);
  EXPECT_EQ(std::vector<int32_t>(pat, pat + 7), (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 1}));
  const int32_t p2[2] = {8, 9}, p4[4] = {4, 5, 6, 7};
  mvr_fill_pattern2_i32(3, p2, pat);
  EXPECT_EQ(pat[2], 8);
  mvr_fill_pattern4_i32(6, p4, pat);
  EXPECT_EQ(pat[5], 5);
  unsigned char bytes[5] = {1, 1, 1, 1, 1};
  // Only the low byte of the value is used, as with memset; the fifth byte guards the end.
  mvr_fill_bytes(4, 0x1FF, bytes);
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[4], 1);
  // A length of zero must not touch the pointer, which may be null.
  mvr_fill_bytes(0, 0, nullptr);
  float f[3];
  mvr_vec_fill_f32(3, f, 2.5f);
  float g[3];
  mvr_vec_copy_f32(3, f, g);
  EXPECT_EQ(g[2], 2.5f);

  // cols = 6, rows = 2: one full panel of 8 values and two entries per row
  // of the second panel; the rest of that panel keeps its values.
  const float src[12] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
  float packed[16];
  for (float& v : packed) v = -1.0f;
  // Source row r, column c lands at (c / 4) x 8 + r x 4 + c % 4. The value 15, at row 1, column 5,
  // goes to 8 + 4 + 1 = 13.
  mvr_pack_panels4_f32(2, 6, 6, src, 8, packed);
  const float want[16] = {0, 1, 2, 3, 10, 11, 12, 13, 4, 5, -1, -1, 14, 15, -1, -1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(packed[i], want[i]) << i;

  std::vector<float> r1(64), r2(64);
  mvr_vec_random_uniform_f32(64, r1.data());
  mvr_vec_random_uniform_f32(64, r2.data());
  for (float v : r1) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // The second call must carry on from the generator's state instead of starting again.
  EXPECT_NE(r1, r2);

  float x[3] = {1, 2, 3}, y[3] = {4, 5, 6};
  // x[0] receives the old y[0] times the second factor: 4 x 3 = 12.
  mvr_vec_scaled_swap_f32(3, x, y, 2.0f, 3.0f);
  EXPECT_EQ(x[0], 12.0f);
  EXPECT_EQ(y[2], 6.0f);
  // Index 2 appears twice and both additions must count: (1 + 3) x 2 = 8. Loading several targets
  // at once and storing them back would lose one.
  const int32_t idx[3] = {2, 0, 2};
  const float add[3] = {1, 2, 3};
  float target[3] = {0, 0, 0};
  mvr_vec_scatter_axpy_f32(3, idx, add, target, 2.0f);
  EXPECT_EQ(target[2], 8.0f);
  EXPECT_EQ(target[0], 4.0f);
}

// The -0.75 power in vector lanes against the one-value formula, bit for bit,
// over every length up to 67 (blocks and tails) and the values where lanes
// could part ways: zeros of both signs, the 1e-30 cut-off, denormals,
// negatives, infinities, NaN, and results that overflow or vanish.
TEST(MvrVecMath, PowerMinusThreeQuartersLanesMatchFormula) {
  // 1e-30 is not below the cut-off, so it takes the formula, overflows and gives infinity, while
  // 9.9e-31 gives 1. At the other end 1e30 vanishes to 0. The list has 16 entries, the number used
  // below to pick one.
  const float specials[] = {0.0f, -0.0f, 1e-30f, 9.9e-31f, -1e-30f, 1e-38f, 1e-45f, -2.0f, 1e30f,
                            3e38f, INFINITY, -INFINITY, NAN, 1.0f, 7.25f, 1e-20f};
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(39);
  std::uniform_real_distribution<float> mag(-30.0f, 30.0f);
  for (size_t n = 1; n <= 67; ++n) {
    std::vector<float> x(n), y(n + 1, 42.0f);
    for (size_t i = 0; i < n; ++i)
      x[i] = (rng() % 4 == 0) ? specials[rng() % 16] : std::pow(10.0f, mag(rng) / 10.0f);
    mvr_vec_pow_f32(n, x.data(), y.data(), -0.75f);
    for (size_t i = 0; i < n; ++i) {
      float want = 1.0f;
      // Written as a negated "less than" so that a NaN goes through the formula and stays NaN; it
      // must not turn into 1.
      if (!(std::fabs(x[i]) < 1e-30f)) {
        const float r = 1.0f / x[i];
        const float t = r * (r * r);
        // t is x to the -3, and its fourth root is taken by two square roots. For x = 16: t =
        // 1/4096, the inner root is 1/64, the outer one 8, and the result 0.125.
        want = 1.0f / std::sqrt(1.0f / std::sqrt(t));
      }
      uint32_t a, b;
      std::memcpy(&a, &y[i], 4);
      std::memcpy(&b, &want, 4);
      ASSERT_EQ(a, b) << "n " << n << " i " << i << " x " << x[i];
    }
    EXPECT_EQ(y[n], 42.0f);  // nothing written past the end
  }
}
