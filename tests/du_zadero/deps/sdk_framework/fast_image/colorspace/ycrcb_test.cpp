/*
 * Checks the YCrCb entry points against worked values, with byte tables shared by the three- and
 * four-channel forms and a float test that covers white, values above 1 and the exact arithmetic
 * of the encoder.
 */
#include <gtest/gtest.h>

#include "cs_test_util.h"
#include "velrix_colorspace.h"

namespace {

using cs_test::expect_table;

// (B, G, R) -> (Y, Cr, Cb) -> (B, G, R), including the saturated colour
// differences of pure red (Cr 255, not 256) and its imperfect way back.
TEST(YCrCb, ByteWorkedValues) {
  const std::vector<cs_test::Table> forward = {
      {{0, 0, 0}, {0, 128, 128}},     {{255, 255, 255}, {255, 128, 128}},
      {{0, 0, 255}, {76, 255, 85}},   {{255, 0, 0}, {29, 107, 255}},
      {{0, 255, 0}, {150, 21, 43}},   {{10, 20, 30}, {22, 134, 121}},
  };
  // In the last row both differences lie 128 below neutral, which drives blue and red under 0,
  // where they clamp, and lifts green to 135.
  const std::vector<cs_test::Table> back = {
      {{0, 128, 128}, {0, 0, 0}},     {{255, 128, 128}, {255, 255, 255}},
      {{76, 255, 85}, {0, 0, 254}},   {{29, 107, 255}, {254, 0, 0}},
      {{150, 21, 43}, {0, 255, 0}},   {{22, 134, 121}, {10, 20, 30}},
      {{0, 0, 0}, {0, 135, 0}},
  };
  expect_table(velrix_bgr24_to_ycrcb, forward);
  expect_table(velrix_bgra_to_ycrcb, forward, 4, 3);
  expect_table(velrix_ycrcb_to_bgr24, back);
  expect_table(velrix_ycrcb_to_bgra, back, 3, 4);
}

TEST(YCrCb, FloatWhiteAndUnclampedValues) {
  velrix_test::GuardedImage src(velrix_test::F32(3), 2, 1), dst(velrix_test::F32(3), 2, 1),
      back(velrix_test::F32(4), 2, 1);
  // The luma weights add up to 1, so equal channels give Y equal to their value and differences at
  // the neutral 0.5.
  for (int c = 0; c < 3; ++c) {
    src.set_f32(0, c, 1.0f);
    src.set_f32(0, 3 + c, 2.0f);
  }
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_ycrcb_f32(src.hdr(), dst.hdr()));
  EXPECT_NEAR(dst.f32(0, 0), 1.0f, 1e-6);
  EXPECT_NEAR(dst.f32(0, 1), 0.5f, 1e-6);
  EXPECT_NEAR(dst.f32(0, 2), 0.5f, 1e-6);
  EXPECT_NEAR(dst.f32(0, 3), 2.0f, 1e-6);  // not clamped
  // The comparison below is exact, so the terms are added in the order B, G, then R; another order
  // may differ in the last bit. Here y is about 0.54625 and Cr about 0.64527.
  const float y = (0.25f * 0.114f + 0.5f * 0.587f) + 0.75f * 0.299f;
  src.set_f32(0, 0, 0.25f);
  src.set_f32(0, 1, 0.5f);
  src.set_f32(0, 2, 0.75f);
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_ycrcb_f32(src.hdr(), dst.hdr()));
  EXPECT_EQ(dst.f32(0, 0), y);
  EXPECT_EQ(dst.f32(0, 1), (0.75f - y) * 0.713f + 0.5f);
  ASSERT_EQ(MVR_SUCCESS, velrix_ycrcb_to_bgra_f32(dst.hdr(), back.hdr()));
  EXPECT_NEAR(back.f32(0, 0), 0.25f, 2e-3);
  EXPECT_NEAR(back.f32(0, 2), 0.75f, 2e-3);
  EXPECT_EQ(back.f32(0, 3), 1.0f);
}

}  // namespace
