/*
 * Checks the activation kernels against scalar formulas written out in the tests, mostly by
 * comparing bits so that NaN payloads and the sign of zero count too. The first test instead
 * compares two ReLU entry points with each other on raw bit patterns. The others describe a small
 * tensor, run a kernel through a context of one or more threads, and recompute the expected
 * element from the saved input. Refusals are checked by status code, which differs from operator
 * to operator, and in places by an output that must keep its old values.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mvr_kernels.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

const float kInf = std::numeric_limits<float>::infinity();

// A NaN is returned as it came, so its payload survives. Because -0 > 0 is false, -0 takes the
// last branch and becomes +0.
float relu_ref(float x) { return std::isnan(x) ? x : (x > 0.0f ? x : 0.0f); }
// The negative half that a slope multiplies. Adding s * min0(x) to relu_ref(x) gives the leaky
// forms: with s = 0.2, -5 gives 0 + 0.2 * -5 = -1.
float min0(float x) { return std::isnan(x) ? x : (x < 0.0f ? x : 0.0f); }

}  // namespace

// The build's eight-lane ReLU against the 4-float reference, byte for byte,
// on the values whose handling differs between max instructions (NaNs of
// both signs, a signalling NaN, -0, infinities, subnormals) at every
// position of a vector and in the tails, in place too; the patterns next to
// -inf's (the native path compares bits), -FLT_MAX and the all-ones NaN.
TEST(MvrReluFamily, NativePathMatchesTheReference) {
  const uint32_t specials[] = {0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0x80000000u, 0x00000000u,
                               0xFF800000u, 0x7F800000u, 0x00000001u, 0x80000001u, 0x3F800000u,
                               0xBF800000u, 0xFF800001u, 0xFF7FFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu,
                               0x7F7FFFFFu, 0x807FFFFFu};
  constexpr size_t kSpecials = sizeof(specials) / sizeof(specials[0]);
  // With eight lanes, 7 is all tail, 8 and 64 are whole vectors, 29 is three vectors and 5 left,
  // and 150 is eighteen and 6 left.
  for (size_t n : {size_t{0}, size_t{7}, size_t{8}, size_t{29}, size_t{64}, size_t{150}}) {
    std::vector<float> xv(n);
    for (size_t i = 0; i < n; ++i) {
      // The 17 patterns share no factor with the step 7, so any 17 consecutive elements hold each
      // pattern once. Since 17 and 8 share none either, 136 elements bring each pattern to each
      // lane, which the length 150 covers.
      const uint32_t bits = specials[(i * 7) % kSpecials];
      // Copying the bytes keeps the pattern as written; going through a float conversion could
      // quiet the signalling NaN.
      std::memcpy(&xv[i], &bits, 4);
    }
    auto x = exact(xv);
    auto build = exact(std::vector<float>(n, 5.0f)), neon = exact(std::vector<float>(n, 5.0f));
    mvr_relu_f32(x.get(), n, build.get());
    mvr_relu_f32_neon(x.get(), n, neon.get());
    // Bytes are compared because == would reject equal NaNs and accept -0 for +0.
    EXPECT_EQ(std::memcmp(build.get(), neon.get(), n * 4), 0) << n;
    // This overwrites the input, so it has to follow both out-of-place runs.
    mvr_relu_f32(x.get(), n, x.get());
    EXPECT_EQ(std::memcmp(x.get(), neon.get(), n * 4), 0) << n << " in place";
  }
}

TEST(MvrReluFamily, ModesThreadsAndRefusals) {
  // N 2, C 3, H 2, W 3: 36 values; odd sizes leave scalar tails.
  const mvr_tensor_desc d = desc4(3, 2, 3, 2), f16 = desc4(3, 2, 3, 2, MVR_FLOAT16);
  auto xv = ramp(36, -5.0f, 0.31f);
  // Element 5 lies in channel 0 and element 6 in channel 1, whose slope is -0.5: mode 2 turns that
  // -inf into +inf, while mode 1 with 0.2 leaves it -inf.
  xv[5] = NAN;
  xv[6] = -kInf;
  const float slopes[3] = {0.2f, -0.5f, 1.5f};
  for (int threads : {1, 2, 4}) {
    Context ctx(threads);
    auto x = exact(xv);
    for (int mode = 0; mode < 3; ++mode) {
      auto y = exact(std::vector<float>(36, -77.0f));
      ASSERT_EQ(mvr_relu_forward(ctx.ctx, mode, &d, x.get(), &d, slopes, &d, y.get()), 0);
      for (size_t i = 0; i < 36; ++i) {
        // Mode 1 shares one slope; mode 2 takes one per channel. Planes hold 6 values, so element
        // 20 is in plane 3, which is channel 0 of the second image.
        const float s = mode == 1 ? slopes[0] : slopes[(i / 6) % 3];
        const float want = mode == 0 ? relu_ref(xv[i]) : relu_ref(xv[i]) + s * min0(xv[i]);
        EXPECT_TRUE(same_bits(y[i], want)) << "mode " << mode << " threads " << threads << " i " << i;
      }
    }
    float y[36];
    EXPECT_EQ(mvr_relu_forward(ctx.ctx, 3, &d, x.get(), &d, slopes, &d, y), 2);  // no kernel: not success
    EXPECT_EQ(mvr_relu_forward(ctx.ctx, 0, &f16, x.get(), &d, slopes, &d, y), 2);
    // In place.
    ASSERT_EQ(mvr_relu_forward(ctx.ctx, 1, &d, x.get(), &d, slopes, &d, x.get()), 0);
    EXPECT_EQ(x[0], -1.0f);  // -5 * 0.2
  }
  Context ctx(1);
  EXPECT_EQ(mvr_relu_forward_check(ctx.ctx, &d, nullptr, &d), 7);
  EXPECT_EQ(mvr_relu_forward_check(ctx.ctx, &d, &d, &d), 0);
}

TEST(MvrActivations, Relu6HswishSigmoidTanhClip) {
  Context ctx(1);
  const mvr_tensor_desc u8 = desc4(3, 1, 1, 1, MVR_UINT8);

  // ReLU6: slope 0.1 on -10 gives -1, on 7 gives 6; no slope on -10 gives 0.
  const std::vector<float> rv = {-10.0f, 7.0f, 3.0f, -kInf, 0.5f};
  const mvr_tensor_desc rd = desc4(5, 1, 1, 1);
  auto rx = exact(rv);
  auto ry = exact(std::vector<float>(5));
  const float slope = 0.1f;
  ASSERT_EQ(mvr_relu6_forward(ctx.ctx, &rd, rx.get(), nullptr, &slope, &rd, ry.get()), 0);
  EXPECT_EQ(ry[0], -1.0f);
  EXPECT_EQ(ry[1], 6.0f);
  EXPECT_EQ(ry[3], -kInf);
  ASSERT_EQ(mvr_relu6_forward(ctx.ctx, &rd, rx.get(), nullptr, nullptr, &rd, ry.get()), 0);
  EXPECT_EQ(ry[0], 0.0f);
  EXPECT_EQ(ry[3], 0.0f);  // no 0 * -inf term
  EXPECT_EQ(ry[2], 3.0f);
  // On a pool the ranges give the one-thread values.
  {
    Context four(4);
    // The size is not a multiple of 4, so four threads cannot get equal shares. The sine scaled by
    // 9 passes both below 0 and above 6.
    const size_t n = 100003;
    const mvr_tensor_desc big = desc4(static_cast<int>(n), 1, 1, 1);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.01f * static_cast<float>(i)) * 9.0f;
    std::vector<float> one(n), pooled(n);
    for (const float* s : {&slope, static_cast<const float*>(nullptr)}) {
      ASSERT_EQ(mvr_relu6_forward(ctx.ctx, &big, x.data(), nullptr, s, &big, one.data()), 0);
      ASSERT_EQ(mvr_relu6_forward(four.ctx, &big, x.data(), nullptr, s, &big, pooled.data()), 0);
      EXPECT_EQ(one, pooled);
    }
  }
  float untouched[3] = {5, 5, 5};
  const float ux[3] = {1, 2, 3};
  EXPECT_EQ(mvr_relu6_forward(ctx.ctx, &u8, ux, nullptr, nullptr, &u8, untouched), 2);
  EXPECT_EQ(untouched[0], 5.0f);

  // HSwish on 5 elements: 0..3 multiply by 0.16666667, element 4 divides by 6.
  const std::vector<float> hv = {-3.0f, 3.0f, -1.5f, 0.7f, 0.7f, -4.0f, 2.2f};
  // Groups of four use the multiplication and the rest divide: 5 is 4 + 1, 7 is 4 + 3, and 3 is
  // all remainder. Elements 3 and 4 are both 0.7, so the same input goes through both forms.
  for (size_t n : {size_t{5}, size_t{7}, size_t{3}}) {
    auto hx = exact(std::vector<float>(hv.begin(), hv.begin() + n));
    auto hy = exact(std::vector<float>(n));
    const mvr_tensor_desc hd = desc4(n, 1, 1, 1);
    ASSERT_EQ(mvr_hswish_forward(ctx.ctx, &hd, hx.get(), &hd, hy.get()), 0);
    const size_t main_part = n / 4 * 4;
    for (size_t i = 0; i < n; ++i) {
      const float x = hv[i];
      const float c = std::fmin(std::fmax(x + 3.0f, 0.0f), 6.0f);
      // The two forms can round differently, so a comparison on bits has to follow the same split
      // as the kernel.
      const float want = i < main_part ? x * (c * 0.16666667f) : x * (c / 6.0f);
      EXPECT_TRUE(same_bits(hy[i], want)) << n << " " << i;
    }
  }
  // In place: -3 gives -3 * 0 = -0, hence the sign check, and -1.5 gives -1.5 * (1.5 / 6) =
  // -0.375. The NaN sits in the remainder element.
  float h1[5] = {-3.0f, 3.0f, -1.5f, 0.0f, NAN};
  mvr_hswish_f32(h1, 5, h1);
  EXPECT_EQ(h1[0], 0.0f);
  EXPECT_TRUE(std::signbit(h1[0]));
  EXPECT_EQ(h1[1], 3.0f);
  EXPECT_EQ(h1[2], -0.375f);
  EXPECT_TRUE(std::isnan(h1[4]));
  mvr_hswish_f32(h1, 0, h1);
  mvr_hswish_f32(h1, -1, h1);
  EXPECT_EQ(mvr_hswish_forward(ctx.ctx, &u8, ux, &u8, untouched), 7);

  // Sigmoid and TanH through the platform's expf and tanhf, split or not.
  const auto sv = ramp(23, -100.0f, 9.3f);
  const mvr_tensor_desc sd = desc4(23, 1, 1, 1);
  for (int threads : {1, 3}) {
    Context c(threads);
    auto sx = exact(sv);
    // The NaN fill makes an element that no thread wrote fail the comparison.
    auto sy = exact(std::vector<float>(23, NAN));
    ASSERT_EQ(mvr_sigmoid_forward(c.ctx, &sd, sx.get(), &sd, sy.get()), 0);
    for (size_t i = 0; i < 23; ++i) EXPECT_TRUE(same_bits(sy[i], 1.0f / (expf(-sv[i]) + 1.0f))) << i;
    EXPECT_EQ(sy[0], 0.0f);
  }
  const float zero = 0.0f;
  float half;
  const mvr_tensor_desc one = desc4(1, 1, 1, 1);
  ASSERT_EQ(mvr_sigmoid_forward(ctx.ctx, &one, &zero, &one, &half), 0);
  EXPECT_EQ(half, 0.5f);
  EXPECT_EQ(mvr_sigmoid_forward(ctx.ctx, &u8, ux, &u8, untouched), 2);
  EXPECT_EQ(mvr_sigmoid_forward_check(ctx.ctx, nullptr, &one), 7);

  auto tx = exact(sv);
  auto ty = exact(std::vector<float>(23));
  ASSERT_EQ(mvr_tanh_forward(ctx.ctx, &sd, tx.get(), &sd, ty.get()), 0);
  for (size_t i = 0; i < 23; ++i) EXPECT_TRUE(same_bits(ty[i], tanhf(sv[i]))) << i;
  EXPECT_EQ(mvr_tanh_forward(ctx.ctx, &u8, ux, &u8, untouched), 1);  // not silently 0
  EXPECT_EQ(untouched[0], 5.0f);
  EXPECT_EQ(mvr_tanh_forward_check(ctx.ctx, &u8, &u8), 1);
  EXPECT_EQ(mvr_tanh_forward_check(ctx.ctx, &sd, nullptr), 7);

  // Clip: -0.5, 0.5, 1.5 give 0, 0.5, 1 (and a vector group of four).
  const std::vector<float> cv = {-0.5f, 0.5f, 1.5f, 1.0f, -0.0f, 7.0f};
  const mvr_tensor_desc cd = desc4(6, 1, 1, 1);
  auto cx = exact(cv);
  auto cy = exact(std::vector<float>(6));
  ASSERT_EQ(mvr_clip_forward(ctx.ctx, &cd, cx.get(), &cd, cy.get()), 0);
  const float want[6] = {0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f};
  // Compared by value, so either zero is accepted for the -0 input.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cy[i], want[i]) << i;
  EXPECT_EQ(mvr_clip_forward(ctx.ctx, &u8, ux, &u8, untouched), 1);
  EXPECT_EQ(mvr_clip_forward_check(ctx.ctx, &u8, &u8), 1);
  EXPECT_EQ(mvr_clip_forward_check_plain(&cd, &cd, &cd, nullptr), 7);
  EXPECT_EQ(mvr_clip_forward_check_plain(&cd, &cd, &cd, &cd), 0);
}
