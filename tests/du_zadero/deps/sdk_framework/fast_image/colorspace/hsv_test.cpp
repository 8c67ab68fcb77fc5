#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cs_test_util.h"
#include "dz/simd.h"
#include "reciprocal_estimate.h"
#include "velrix_colorspace.h"

namespace {

using cs_test::expect_table;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::U8;

// (B, G, R) -> (H, S, V) and back, in vector blocks and in the tail. Yellow
// takes the red branch (maximum shared by red and green); magenta has hue -30
// before wrapping and stores 150.
TEST(Hsv, ByteWorkedValues) {
  const std::vector<cs_test::Table> forward = {
      {{0, 0, 0}, {0, 0, 0}},         {{255, 255, 255}, {0, 0, 255}},
      {{0, 0, 255}, {0, 255, 255}},   {{0, 255, 0}, {60, 255, 255}},
      {{255, 0, 0}, {120, 255, 255}}, {{0, 255, 255}, {30, 255, 255}},
      {{255, 255, 0}, {90, 255, 255}}, {{255, 0, 255}, {150, 255, 255}},
      {{10, 20, 30}, {15, 170, 30}},  {{200, 100, 50}, {110, 191, 200}},
      {{77, 77, 77}, {0, 0, 77}},
  };
  expect_table(velrix_bgr24_to_hsv, forward);
  expect_table(velrix_bgra_to_hsv, forward, 4, 3);
  // Red with a trace of blue has a hue just below 0: it rounds to 0, never
  // to 180, which lies outside the byte hue's 0..179. Saturation 255 * 18 / 67
  // is 68.507: the nearest byte is 69.
  const std::vector<cs_test::Table> forward_only = {
      {{1, 0, 255}, {0, 255, 255}}, {{2, 0, 255}, {0, 255, 255}}, {{49, 49, 67}, {0, 69, 67}}};
  expect_table(velrix_bgr24_to_hsv, forward_only);
  expect_table(velrix_bgra_to_hsv, forward_only, 4, 3);
  std::vector<cs_test::Table> back;
  for (const auto& t : forward) back.push_back({t.out, t.in});
  expect_table(velrix_hsv_to_bgr24, back);
  expect_table(velrix_hsv_to_bgra, back, 3, 4);
}

TEST(Hsv, ByteHue180IsHue0) {
  std::vector<cs_test::Px> a, b;
  for (int i = 0; i < 20; ++i) {
    a.push_back({180, 40 + 9 * i, 30 + 10 * i});
    b.push_back({0, 40 + 9 * i, 30 + 10 * i});
  }
  EXPECT_EQ(cs_test::convert_row(velrix_hsv_to_bgr24, a),
            cs_test::convert_row(velrix_hsv_to_bgr24, b));
}

TEST(Hsv, FloatPureRedAndGreyInTheTail) {
  GuardedImage src(F32(3), 2, 1), dst(F32(3), 2, 1);
  src.set_f32(0, 2, 1.0f);  // pure red (0, 0, 1)
  for (int c = 3; c < 6; ++c) src.set_f32(0, c, 0.25f);
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_hsv_f32(src.hdr(), dst.hdr()));
  EXPECT_EQ(dst.f32(0, 0), 0.0f);
  EXPECT_EQ(dst.f32(0, 1), 1.0f / (1.0f + 1.1920929e-7f));
  EXPECT_EQ(dst.f32(0, 2), 1.0f);
  EXPECT_EQ(dst.f32(0, 3), 0.0f);
  EXPECT_EQ(dst.f32(0, 4), 0.0f);
  EXPECT_EQ(dst.f32(0, 5), 0.25f);
}

// What an Arm vector block computes: the reciprocal estimate of the Arm
// table and two fused refinement steps in place of each division.
float arm_reciprocal(float x) {
  float r = dz::frecpe_f32(x);
  r = r * std::fma(-x, r, 2.0f);
  r = r * std::fma(-x, r, 2.0f);
  return r;
}

void block_forward(float b, float g, float r, bool bytes, float* out) {
  const float k_num = bytes ? 30.0f : 60.0f, o1 = bytes ? 60.0f : 120.0f, o2 = bytes ? 120.0f : 240.0f;
  const float v = std::max(std::max(b, g), r), m = std::min(std::min(b, g), r), d = v - m;
  const float s = d * arm_reciprocal(v + 1.1920929e-7f);
  const float k = k_num * arm_reciprocal(d + 1.1920929e-7f);
  float h = v == r ? (g - b) * k : (v == g ? (b - r) * k + o1 : (r - g) * k + o2);
  if (bytes ? h < -0.5f : h < 0.0f) h += bytes ? 180.0f : 360.0f;
  out[0] = h, out[1] = s, out[2] = v;
}

uint8_t block_byte(float v) {
  const uint32_t u = dz::saturate_f32_to_u32(v + 0.5f);
  return static_cast<uint8_t>(u > 255 ? 255 : u);
}

TEST(Hsv, VectorBlocksUseArmReciprocalEstimate) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int rows = 256;  // enough pixels to meet most estimate mantissas
  GuardedImage fsrc(F32(3), 8, rows), fdst(F32(3), 8, rows);
  GuardedImage bsrc(U8(3), 8, rows), bdst(U8(3), 8, rows);
  fsrc.fill([&](int, int) { return unit(rng); });
  // Black, grey, huge and tiny channels take the estimate's other paths.
  for (int c = 0; c < 3; ++c) {
    fsrc.set_f32(0, c, 0.0f);
    fsrc.set_f32(0, 3 + c, 0.5f);
    fsrc.set_f32(0, 6 + c, c == 0 ? 3e38f : 1.0f);
    fsrc.set_f32(0, 9 + c, c == 1 ? 1e-39f : 0.0f);
  }
  bsrc.fill_random(rng);
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_hsv_f32(fsrc.hdr(), fdst.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr24_to_hsv(bsrc.hdr(), bdst.hdr()));
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < 8; ++x) {
      float want[3];
      block_forward(fsrc.f32(r, 3 * x), fsrc.f32(r, 3 * x + 1), fsrc.f32(r, 3 * x + 2), false, want);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(fdst.f32(r, 3 * x + c), want[c]) << r << "," << x;
      const float scale = 0.003921569f;
      block_forward(bsrc.u8(r, 3 * x) * scale, bsrc.u8(r, 3 * x + 1) * scale,
                    bsrc.u8(r, 3 * x + 2) * scale, true, want);
      ASSERT_EQ(bdst.u8(r, 3 * x), block_byte(want[0]));
      ASSERT_EQ(bdst.u8(r, 3 * x + 1), block_byte(want[1] * 255.0f));
      ASSERT_EQ(bdst.u8(r, 3 * x + 2), block_byte(want[2] * 255.0f));
    }
}

// The inverse blocks multiply by 0.016666668 where the tail divides by 60;
// every byte hue still lands within one of the tail's result.
TEST(Hsv, ByteInverseBlocksAndTailAgreeWithinOne) {
  std::vector<cs_test::Px> hsv;
  for (int h = 0; h < 180; ++h) hsv.push_back({h, (h * 37) % 256, 255 - h});
  std::vector<cs_test::Px> row = hsv;  // most pixels in blocks
  const auto blocks = cs_test::convert_row(velrix_hsv_to_bgr24, row);
  for (size_t i = 0; i < hsv.size(); ++i) {
    const auto tail = cs_test::convert_row(velrix_hsv_to_bgr24, {hsv[i]});
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(blocks[i][c] - tail[0][c]), 1) << i;
  }
}

// The inverse float conversion, transcribed per pixel: `block` pixels multiply
// by the single-precision 1/60, the tail divides by 60.
void float_inverse(float h, float s, float v, bool block, float* bgr) {
  const float x = block ? h * 0.016666668f : h / 60.0f;
  const float c = s * v, m = v - c;
  float b, g, r;
  if (x < 1.0f) {
    b = m, g = m + x * c, r = v;
  } else if (x < 2.0f) {
    b = m, g = v, r = m - (x - 2.0f) * c;
  } else if (x < 3.0f) {
    b = m + (x - 2.0f) * c, g = v, r = m;
  } else if (x < 4.0f) {
    b = v, g = m - (x - 4.0f) * c, r = m;
  } else if (x < 5.0f) {
    b = v, g = m, r = m + (x - 4.0f) * c;
  } else {
    b = m - (x - 6.0f) * c, g = m, r = v;
  }
  bgr[0] = b, bgr[1] = g, bgr[2] = r;
}

// Float HSV to BGR and BGRA over rows of one 8-pixel block and a 3-pixel tail,
// hues in every sector; BGRA adds alpha 1.0. BGRA to HSV ignores alpha and
// equals the BGR conversion of the same colours pixel for pixel.
TEST(Hsv, FloatInverseAndBgraKernels) {
  constexpr int kCols = 11, kRows = 12;
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  GuardedImage hsv(F32(3), kCols, kRows), bgr(F32(3), kCols, kRows), bgra(F32(4), kCols, kRows);
  for (int r = 0; r < kRows; ++r)
    for (int x = 0; x < kCols; ++x) {
      // Sector r % 6 (plus the exact sector starts in the first column).
      const float h = x == 0 ? 60.0f * static_cast<float>(r % 6)
                             : 60.0f * (static_cast<float>(r % 6) + unit(rng));
      hsv.set_f32(r, 3 * x, h);
      hsv.set_f32(r, 3 * x + 1, unit(rng));
      hsv.set_f32(r, 3 * x + 2, unit(rng));
    }
  ASSERT_EQ(MVR_SUCCESS, velrix_hsv_to_bgr_f32(hsv.hdr(), bgr.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_hsv_to_bgra_f32(hsv.hdr(), bgra.hdr()));
  ASSERT_TRUE(bgr.guards_intact());
  ASSERT_TRUE(bgra.guards_intact());
  for (int r = 0; r < kRows; ++r)
    for (int x = 0; x < kCols; ++x) {
      float want[3];
      float_inverse(hsv.f32(r, 3 * x), hsv.f32(r, 3 * x + 1), hsv.f32(r, 3 * x + 2), x < 8, want);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(bgr.f32(r, 3 * x + c), want[c]) << r << "," << x << "," << c;
        ASSERT_EQ(bgra.f32(r, 4 * x + c), want[c]) << r << "," << x << "," << c;
      }
      ASSERT_EQ(bgra.f32(r, 4 * x + 3), 1.0f);
    }

  GuardedImage colours(F32(4), kCols, kRows), packed(F32(3), kCols, kRows);
  colours.fill([&](int, int) { return unit(rng); });
  for (int r = 0; r < kRows; ++r)
    for (int x = 0; x < kCols; ++x) {
      colours.set_f32(r, 4 * x + 3, x % 2 ? 1e30f : -5.0f);  // alpha is never read
      for (int c = 0; c < 3; ++c) packed.set_f32(r, 3 * x + c, colours.f32(r, 4 * x + c));
    }
  GuardedImage from_bgra(F32(3), kCols, kRows), from_bgr(F32(3), kCols, kRows);
  ASSERT_EQ(MVR_SUCCESS, velrix_bgra_to_hsv_f32(colours.hdr(), from_bgra.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_hsv_f32(packed.hdr(), from_bgr.hdr()));
  ASSERT_TRUE(from_bgra.guards_intact());
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < 3 * kCols; ++k) ASSERT_EQ(from_bgra.f32(r, k), from_bgr.f32(r, k)) << r;
  // The tail pixels divide exactly as the per-pixel steps say.
  for (int r = 0; r < kRows; ++r)
    for (int x = 8; x < kCols; ++x) {
      const float b = packed.f32(r, 3 * x), g = packed.f32(r, 3 * x + 1),
                  rr = packed.f32(r, 3 * x + 2);
      const float v = std::max(std::max(b, g), rr), m = std::min(std::min(b, g), rr), d = v - m;
      const float k = 60.0f / (d + 1.1920929e-7f);
      float h = v == rr ? (g - b) * k : (v == g ? (b - rr) * k + 120.0f : (rr - g) * k + 240.0f);
      if (h < 0.0f) h += 360.0f;
      EXPECT_EQ(from_bgra.f32(r, 3 * x), h);
      EXPECT_EQ(from_bgra.f32(r, 3 * x + 1), d / (v + 1.1920929e-7f));
      EXPECT_EQ(from_bgra.f32(r, 3 * x + 2), v);
    }
}

}  // namespace

namespace {

// The table-built estimate against dz::frecpe_f32 over every exponent and
// top mantissa byte, both signs, a few low-bit patterns.
TEST(Hsv, ReciprocalEstimateMatchesArmBitForBit) {
  const uint32_t low[4] = {0, 1, 0x7FFF, 0x4321};
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t e = 0; e < 256; ++e)
      for (uint32_t m = 0; m < 256; ++m) {
        uint32_t bits[4];
        for (int i = 0; i < 4; ++i) bits[i] = (sign << 31) | (e << 23) | (m << 15) | low[i];
        uint32_t got[4];
        vst1q_u32(got, vreinterpretq_u32_f32(
                           velrix_cs::reciprocal_estimate(vreinterpretq_f32_u32(vld1q_u32(bits)))));
        for (int i = 0; i < 4; ++i) {
          float x, want;
          std::memcpy(&x, &bits[i], 4);
          want = dz::frecpe_f32(x);
          uint32_t want_bits;
          std::memcpy(&want_bits, &want, 4);
          ASSERT_EQ(got[i], want_bits) << std::hex << bits[i];
        }
      }
}

}  // namespace
