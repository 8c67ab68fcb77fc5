/*
 * Checks the exponential and PReLU kernels against plain C++ that repeats their arithmetic one
 * value at a time. The exponential has two methods that round differently, so there are two
 * references, and an element's position in the call decides which one applies. Exponential results
 * are compared by bits, which makes the order and precision of each step in the references part of
 * the expected answer. PReLU is first compared with its formula, then with mvr_prelu_f32_neon on
 * special values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mvr_exp.h"

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Builds a power of two by adding t to the exponent field of 1.0f, so t must hold a whole number.
// For t = 3 the sum is 0x41000000, which is 8.0f. For t = -127 the unsigned sum wraps to 0 and the
// result is 0.0f, so the smallest results become zero instead of subnormal.
float two_to(float t) {
  const int32_t e = static_cast<int32_t>(t);
  const uint32_t b = (static_cast<uint32_t>(e) << 23) + 0x3F800000u;
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Bounds x so that the later conversion to int32_t stays in range and the exponent tops out at
// 127. Infinities become the finite limits here. A NaN would pass both comparisons unchanged, so
// callers return it beforehand.
float clamp_exp(float x) {
  if (x > 88.3762589f) x = 88.3762589f;
  if (x < -88.3762589f) x = -88.3762589f;
  return x;
}

// The four-lane method, written out one lane at a time.
float reference_vector(float x) {
  if (std::isnan(x)) return x;
  x = clamp_exp(x);
  const float f = x * 1.44269502f + 0.5f;
  // The cast truncates toward zero, which is one too high for negative fractions. With f = -1.5 it
  // gives -1, and the next step lowers that to -2, the floor.
  float t = static_cast<float>(static_cast<int32_t>(f));
  if (t > f) t = t - 1.0f;
  // ln 2 is subtracted in two pieces, 0.693359375 - 0.000212194442. The first has few significant
  // bits, so its product with t is exact and little precision is lost when x and t * ln 2 nearly
  // cancel.
  x = x + t * -0.693359375f;
  x = x + t * 0.000212194442f;
  const float z = x * x;
  float p = 0.000198756912f * x + 0.00139819994f;
  p = p * x + 0.00833345205f;
  p = p * x + 0.0416657962f;
  p = p * x + 0.166666657f;
  p = p * x + 0.5f;
  // The sum has to be grouped this way: adding 1.0f earlier would round differently and break the
  // bit comparison.
  const float y = (x + z * p) + 1.0f;
  return y * two_to(t);
}

// The scalar method with its double-precision polynomial.
float reference_scalar(float x) {
  if (std::isnan(x)) return x;
  x = clamp_exp(x);
  // The product is rounded to float before 0.5 is added in double. Doing it all in one precision
  // could choose another t near a boundary.
  const float t = static_cast<float>(std::floor(static_cast<double>(x * 1.44269502f) + 0.5));
  x = x + t * -0.693359375f;
  x = t * 0.000212194442f + x;
  const float z = x * x;
  const double xd = x;
  const double p = ((((0.000198756915 * xd + 0.0013981999507) * xd + 0.0083334519073) * xd +
                     0.041665795894) * xd + 0.16666665459) * xd + 0.50000001201;
  // Everything is summed in double and rounded to float once, so the last bit can differ from the
  // four-lane result.
  const float y = static_cast<float>(p * static_cast<double>(z) + xd + 1.0);
  return y * two_to(t);
}

// Any NaN matches any NaN. Other values must agree in every bit, so 0.0f and -0.0f count as
// different.
void expect_same(float got, float want, const char* what, float x) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " x=" << x;
  } else {
    EXPECT_EQ(bits_of(got), bits_of(want)) << what << " x=" << x << " got " << got << " want " << want;
  }
}

}  // namespace

TEST(MvrExp, VectorAndScalarMethodsBitExactOverRange) {
  std::vector<float> xs;
  for (float x = -100.0f; x <= 100.0f; x += 0.37f) xs.push_back(x);
  const float inf = std::numeric_limits<float>::infinity();
  // -87 and -88 lie on either side of the step to zero: they give t = -126, the smallest normal
  // power, and t = -127, which two_to turns into 0.
  xs.insert(xs.end(), {0.0f, -0.0f, 88.3762589f, -87.0f, -88.0f, inf, -inf,
                       std::numeric_limits<float>::quiet_NaN(), 1e-30f, 0.5f, -0.5f, 1.0f});
  // Every n = 1..9 over a sliding window: the leading groups of four take the
  // vector method, the last n mod 4 elements the scalar one.
  for (int n = 1; n <= 9; ++n) {
    std::vector<float> out(n);
    for (size_t start = 0; start + n <= xs.size(); start += 3) {
      mvr_vec_exp_f32(n, xs.data() + start, out.data());
      // For n = 7 this is 4, so elements 4 to 6 are held to the scalar reference. For n below 4 it
      // is 0 and the whole call is scalar.
      const int vec = n / 4 * 4;
      for (int i = 0; i < n; ++i) {
        const float x = xs[start + i];
        expect_same(out[i], i < vec ? reference_vector(x) : reference_scalar(x), "vec_exp", x);
        // The single-value function has to give the same bits as the tail of the array function.
        if (i >= vec) expect_same(mvr_exp_f32(x), out[i], "mvr_exp_f32", x);
      }
    }
  }
}

TEST(MvrExp, KnownValuesAndInPlace) {
  EXPECT_EQ(mvr_exp_f32(0.0f), 1.0f);
  EXPECT_EQ(mvr_exp_f32(100.0f), mvr_exp_f32(88.3762589f));
  EXPECT_NEAR(mvr_exp_f32(100.0f), 2.40614e38f, 1e33f);
  // -88 * 1.44269502 + 0.5 is about -126.46, whose floor is -127, so the scale factor and the
  // result are exactly zero.
  EXPECT_EQ(mvr_exp_f32(-88.0f), 0.0f);
  EXPECT_EQ(mvr_exp_f32(-100.0f), 0.0f);
  EXPECT_NEAR(mvr_exp_f32(-87.0f), 1.64581e-38f, 1e-42f);
  EXPECT_TRUE(std::isfinite(mvr_exp_f32(std::numeric_limits<float>::infinity())));
  float v[5] = {0.0f, 1.0f, -1.0f, 2.0f, 0.0f};
  // Source and destination are the same array. With five values, v[0] goes through the four-lane
  // method and v[4] through the scalar one, and both must turn 0 into exactly 1.
  mvr_vec_exp_f32(5, v, v);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_NEAR(v[1], std::exp(1.0f), 1e-6f);
  EXPECT_EQ(v[4], 1.0f);
}

TEST(MvrPrelu, SharedAndPerChannelSlopesWithTails) {
  // With flags 0 each channel has its own slope; with flags 1 they share slopes[0]. None of the
  // inner lengths is a multiple of four, so rows end in a partial group.
  const struct { int flags, inner; } cases[] = {{0, 3}, {0, 6}, {1, 6}, {1, 3}, {0, 9}};
  for (const auto& c : cases) {
    // Strides count floats. The source and destination gaps differ, 2 and 1, so mixing up the two
    // strides would shift the second outer row.
    const int channels = 3, outer = 2, src_stride = channels * c.inner + 2, dst_stride = channels * c.inner + 1;
    std::vector<float> src(static_cast<size_t>(outer) * src_stride);
    for (size_t i = 0; i < src.size(); ++i) src[i] = (static_cast<float>(i % 7) - 3.5f) * 0.75f;
    src[1] = std::numeric_limits<float>::quiet_NaN();
    const float slopes[3] = {0.25f, -0.5f, 2.0f};
    std::vector<float> dst(static_cast<size_t>(outer) * dst_stride, 123.0f);
    mvr_prelu_f32(c.flags, c.inner, channels, outer, src.data(), src_stride, slopes, dst_stride, dst.data());
    for (int o = 0; o < outer; ++o) {
      for (int ch = 0; ch < channels; ++ch) {
        const float slope = c.flags ? slopes[0] : slopes[ch];
        for (int i = 0; i < c.inner; ++i) {
          const float x = src[o * src_stride + ch * c.inner + i];
          const float got = dst[o * dst_stride + ch * c.inner + i];
          if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(got));
            continue;
          }
          const float want = slope * std::min(x, 0.0f) + std::max(x, 0.0f);
          EXPECT_EQ(got, want) << "flags " << c.flags << " inner " << c.inner << " o " << o << " c " << ch << " i " << i;
        }
      }
      // Gaps between outer rows are untouched.
      EXPECT_EQ(dst[o * dst_stride + channels * c.inner], 123.0f);
    }
  }
  float untouched = 5.0f;
  const float one = 1.0f, slope = 1.0f;
  // Zero channels, then zero outer rows, must write nothing. A stray write of this input would
  // store 1 over the 5.
  mvr_prelu_f32(0, 1, 0, 1, &one, 1, &slope, 1, &untouched);
  mvr_prelu_f32(0, 1, 1, 0, &one, 1, &slope, 1, &untouched);
  EXPECT_EQ(untouched, 5.0f);
}

// The native row form against the 4-float one, bit for bit but for NaN
// payloads: NaNs of either
// sign and payload, signed zeros, infinities, subnormals and ordinary values
// under slopes that are negative, zero, a NaN and an infinity, rows of 1..37
// values with strides that leave the vectors unaligned.
TEST(MvrPrelu, NativeRowsMatchTheFourFloatForm) {
  auto bits = [](uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  };
  const float specials[] = {bits(0x7FC00000u), bits(0xFFC00001u), bits(0x7F800001u), -0.0f, 0.0f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            bits(0x00000001u), bits(0x80000003u), 1e-30f, -3.5f, 2.25f, -1e30f};
  const float slopes[] = {0.25f, -0.5f, 0.0f, bits(0x7FC01234u), -std::numeric_limits<float>::infinity()};
  constexpr int kChannels = 5, kOuter = 2;
  for (int inner = 1; inner <= 37; ++inner)
    for (int flags : {0, 1}) {
      const int src_stride = kChannels * inner + 3, dst_stride = kChannels * inner + 1;
      std::vector<float> src(static_cast<size_t>(kOuter) * src_stride);
      // There are 13 specials and 7 shares no factor with 13, so 13 consecutive elements meet each
      // of them once. Adding inner shifts which value falls in which lane.
      for (size_t i = 0; i < src.size(); ++i) src[i] = specials[(i * 7 + inner) % (sizeof specials / 4)];
      // Both outputs start with the same fill, so the full comparison below also catches a write
      // into a gap by just one of the forms.
      std::vector<float> got(static_cast<size_t>(kOuter) * dst_stride, 9.0f), want = got;
      // The source starts one float in. The gap of 3 leaves room for that: the last index read is
      // 10 * inner + 3 in a buffer of 10 * inner + 6.
      mvr_prelu_f32(flags, inner, kChannels, kOuter, src.data() + 1, src_stride, slopes, dst_stride, got.data());
      mvr_prelu_f32_neon(flags, inner, kChannels, kOuter, src.data() + 1, src_stride, slopes, dst_stride,
                         want.data());
      // Which NaN a sum or product of two NaNs keeps is the compiler's choice
      // of operand order on either path: NaNs match as NaNs.
      for (size_t i = 0; i < got.size(); ++i)
        if (!(std::isnan(got[i]) && std::isnan(want[i]))) {
          ASSERT_EQ(bits_of(got[i]), bits_of(want[i]))
              << "inner " << inner << " flags " << flags << " at " << i;
        }
    }
}
