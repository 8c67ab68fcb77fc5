// The matrices that take a frame texture coordinate into a placed mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "gl/mask_placement.h"

namespace {

using namespace dovoradad;

TEST(MaskPlacement, QuarterTurnsRotateAboutTheCentre) {
  struct Case {
    int turns;
    float x, y, ex, ey;
  } cases[] = {{0, 0.2f, 0.7f, 0.2f, 0.7f}, {1, 0.0f, 0.0f, 1.0f, 0.0f}, {1, 0.2f, 0.7f, 0.3f, 0.2f},
               {2, 0.2f, 0.7f, 0.8f, 0.3f}, {3, 0.2f, 0.7f, 0.7f, 0.8f}};
  for (const Case& c : cases) {
    float m[9];
    QuarterTurnMatrix(c.turns, m);
    EXPECT_NEAR(m[0] * c.x + m[3] * c.y + m[6], c.ex, 1e-6) << c.turns;
    EXPECT_NEAR(m[1] * c.x + m[4] * c.y + m[7], c.ey, 1e-6) << c.turns;
    EXPECT_EQ(m[8], 1.0f);
  }
}

// A 40 x 30 frame against the turn worked out in pixels: frame point (x, y)
// lies in the upright frame (turned clockwise) at (30 - y, x), (40 - x,
// 30 - y) or (y, 40 - x), and a 5 x 4 mask placed at (3, 2) with 2 x 3 pixels
// each has it at ((X - 3) / 10, (Y - 2) / 12). A whole-frame placement keeps
// the turn bit for bit; an unusable one is refused and keeps it too.
TEST(MaskPlacement, PlacedMaskFollowsTheUprightFrame) {
  const int W = 40, H = 30;
  const float points[][2] = {{0, 0}, {7, 21}, {33, 4}, {40, 30}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    float m[9], turn[9];
    QuarterTurnMatrix(rotation, m);
    std::memcpy(turn, m, sizeof(m));
    ASSERT_TRUE(PlaceMaskMatrix(rotation, W, H, 3.0f, 2.0f, 2.0f, 3.0f, 5, 4, m)) << rotation;
    EXPECT_EQ(m[8], 1.0f);
    for (const auto& p : points) {
      const float x = p[0], y = p[1];
      const float upright[4][2] = {{x, y}, {H - y, x}, {W - x, H - y}, {y, W - x}};
      const float X = upright[rotation][0], Y = upright[rotation][1];
      const float u = x / W, v = y / H;
      EXPECT_NEAR(m[0] * u + m[3] * v + m[6], (X - 3.0f) / 10.0f, 1e-5) << rotation << " " << x << "," << y;
      EXPECT_NEAR(m[1] * u + m[4] * v + m[7], (Y - 2.0f) / 12.0f, 1e-5) << rotation << " " << x << "," << y;
    }
    const bool turned = rotation % 2 == 1;
    const float whole[2] = {(turned ? H : W) / 10.0f, (turned ? W : H) / 6.0f};
    std::memcpy(m, turn, sizeof(m));
    ASSERT_TRUE(PlaceMaskMatrix(rotation, W, H, 0.0f, 0.0f, whole[0], whole[1], 10, 6, m));
    EXPECT_EQ(std::memcmp(m, turn, sizeof(m)), 0) << rotation;
  }
  const float bad[][4] = {{0, 0, 0, 1}, {0, 0, 1, -1}, {NAN, 0, 1, 1}, {0, INFINITY, 1, 1}};
  for (const auto& b : bad) {
    float m[9];
    QuarterTurnMatrix(1, m);
    float turn[9];
    std::memcpy(turn, m, sizeof(m));
    EXPECT_FALSE(PlaceMaskMatrix(1, W, H, b[0], b[1], b[2], b[3], 5, 4, m));
    EXPECT_EQ(std::memcmp(m, turn, sizeof(m)), 0);
  }
  float m[9];
  QuarterTurnMatrix(0, m);
  EXPECT_FALSE(PlaceMaskMatrix(4, W, H, 3.0f, 2.0f, 2.0f, 3.0f, 5, 4, m));
  EXPECT_FALSE(PlaceMaskMatrix(0, W, H, 3.0f, 2.0f, 2.0f, 3.0f, 0, 4, m));
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[6], 0.0f);
}

// A 3 x 2 mask (rows 1 2 3 / 4 5 6, two bytes of padding a row) with its
// own turn q stood upright: one clockwise quarter turn per q, worked out by
// hand. A turn outside 1 to 3 gives the mask as it is, and its placement is
// refused unchanged.
TEST(MaskPlacement, AMaskWithItsOwnTurnStandsUpright) {
  const uint8_t rows[] = {1, 2, 3, 0, 0, 4, 5, 6, 0, 0};
  GreyMaskView mask;
  mask.data = rows, mask.width = 3, mask.height = 2, mask.stride = 5;
  struct Case {
    int q, width, height;
    uint8_t pixels[6];
  } cases[] = {{1, 2, 3, {4, 1, 5, 2, 6, 3}},
               {2, 3, 2, {6, 5, 4, 3, 2, 1}},
               {3, 2, 3, {3, 6, 2, 5, 1, 4}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> packed;
    const GreyMaskView upright = UprightGreyMask(c.q, mask, packed);
    ASSERT_EQ(upright.width, c.width) << c.q;
    ASSERT_EQ(upright.height, c.height) << c.q;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(upright.data[(k / c.width) * upright.stride + k % c.width], c.pixels[k])
          << c.q << " pixel " << k;
  }
  // A 5 x 4 mask at (3, 2), 2 x 3 frame pixels per mask pixel: its box
  // x 3..13, y 2..14 in the frame it lies in, turned q quarters clockwise.
  const struct {
    int q, rotation;
    float offsetX, offsetY, scaleX, scaleY;
    int width, height;
  } placed[] = {
      // 30 x 40 (a 40 x 30 frame turned by -1): x' = 40 - y, y' = x.
      {1, 0, 26, 3, 3, 2, 4, 5},
      // 40 x 30: x' = 40 - x, y' = 30 - y.
      {2, 0, 27, 16, 2, 3, 5, 4},
      // 40 x 30 (turned by 1 - 3): x' = y, y' = 40 - x.
      {3, 1, 2, 27, 3, 2, 4, 5},
  };
  for (const auto& c : placed) {
    MaskPlacement p;
    p.offsetX = 3.0f, p.offsetY = 2.0f, p.scaleX = 2.0f, p.scaleY = 3.0f, p.width = 5, p.height = 4;
    ASSERT_TRUE(UprightMaskPlacement(c.q, c.rotation, 40, 30, &p)) << c.q;
    EXPECT_EQ(std::make_tuple(p.offsetX, p.offsetY, p.scaleX, p.scaleY, p.width, p.height),
              std::make_tuple(c.offsetX, c.offsetY, c.scaleX, c.scaleY, c.width, c.height))
        << c.q;
  }
  EXPECT_TRUE(UsableMaskPlacement(0, 0, 1, 1, 3));
  EXPECT_FALSE(UsableMaskPlacement(0, 0, 1, 1, 4));
  for (int q : {0, 4, -1}) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(UprightGreyMask(q, mask, packed).data, rows) << q;
    MaskPlacement p;
    p.offsetX = 3.0f, p.offsetY = 2.0f, p.scaleX = 2.0f, p.scaleY = 3.0f, p.width = 5, p.height = 4;
    EXPECT_FALSE(UprightMaskPlacement(q, 1, 40, 30, &p)) << q;
    EXPECT_EQ(p.offsetX, 3.0f);
    EXPECT_EQ(p.offsetY, 2.0f);
    EXPECT_EQ(p.width, 5);
    EXPECT_EQ(p.scaleX, 2.0f);
  }
}

}  // namespace
