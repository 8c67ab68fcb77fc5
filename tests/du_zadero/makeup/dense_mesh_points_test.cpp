#include "makeup/dense_mesh_points.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mesh_kit.h"

namespace {

using namespace mesh_kit;
using dovoradad::appendEyeRegionPoints;
using dovoradad::appendMouthRingPoints;

TEST(MouthRing, MainPointsThenSidePointsByHand) {
  DensePoints a = Zeros(240);
  Put(a, 184, 10, 0);
  Put(a, 232, 10, 20);  // M = (10, 10)
  Put(a, 176, 0, 10);   // o = 193: 1.2*(0,10) - 0.2*M = (-2, 10)
  Put(a, 194, 2, 10);   // o = 194 (wide): v = 177
  Put(a, 177, 1, 8);    //   main 2*P177 - P194 = (0, 6); side 1.5*P194 - 0.5*P177 = (2.5, 11)
  Put(a, 200, 4, 4);    // o = 200 (narrow): v = 183
  Put(a, 183, 6, 2);    //   main 1.5*P183 - 0.5*P200 = (7, 1); side (3, 5)
  Put(a, 215, 3, 1);    // o = 215: v = 230
  Put(a, 230, 5, -1);   //   main (6, -2); side (2, 2)
  Put(a, 192, 20, 10);  // o = 209: v = 192: 1.2*(20,10) - 0.2*M = (22, 10)
  Put(a, 196, 0, 2);    // o = 196, the last wide one of its run: v = 179
  Put(a, 179, 2, 4);    //   main 2*P179 - P196 = (4, 6)
  Put(a, 197, 1, 1);    // o = 197, the first narrow one: v = 180
  Put(a, 180, 3, 5);    //   main 1.5*P180 - 0.5*P197 = (4, 7)
  appendMouthRingPoints(a);
  ASSERT_EQ(dovoradad::DensePointCount(a), 302u);
  const int main0 = 240, side0 = 272;
  EXPECT_POINT_NEAR(At(a, main0 + 0), -2, 10, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 1), 0, 6, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 3), 4, 6, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 4), 4, 7, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 7), 7, 1, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 16), 22, 10, 1e-5);
  EXPECT_POINT_NEAR(At(a, main0 + 22), 6, -2, 1e-5);
  // Side points skip 193 and 209: o = 194 is the first, o = 215 the 21st.
  EXPECT_POINT_NEAR(At(a, side0 + 0), 2.5f, 11, 1e-5);
  EXPECT_POINT_NEAR(At(a, side0 + 6), 3, 5, 1e-5);
  EXPECT_POINT_NEAR(At(a, side0 + 20), 2, 2, 1e-5);
}

// The first eye around (0, 0) with W = H = 2, so list units are pixels.
DensePoints EyeFixture(float s, float reach) {
  DensePoints a = Zeros(240);
  Put(a, 111, 0, 0);
  Put(a, 122, 15 * s, 0);
  Put(a, 117, 7.5f * s, 10);
  Put(a, 116, 7.5f * s - 20, 10);  // h = 10
  Put(a, 0, 7.5f * s + 12 * reach, 10);  // |R - Q| / (1.2 h) = reach
  Put(a, 162, 0, 100);                  // push centre
  for (int k = 0; k < 4; ++k) Put(a, 106 + k, 0, 50 + 10.0f * k);
  Put(a, 110, 5, 5);
  Put(a, 82, 55, 105);
  Put(a, 118, 2, 4);
  Put(a, 150, 4, 8);
  return a;
}

TEST(EyeRegion, PushesFollowSizeAndReach) {
  const struct {
    float s, reach, a, b, c, w;
  } cases[] = {{0.7f, 2, 0.7f, 0.8f, 0.9f, 1},
               {1.0f, 2, 1, 1, 1, 1},
               {0.5f, 2, 0.7f, 0.8f, 0.9f, 1},  // under 10.5 pixels: the floors
               {0.7f, 0, 0.7f, 0.8f, 0.9f, 0},
               {1.0f, 0.5f, 1, 1, 1, 0.5f}};
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << "s " << t.s << " reach " << t.reach);
    DensePoints a = EyeFixture(t.s, t.reach);
    appendEyeRegionPoints(a, 2, 2);
    ASSERT_EQ(dovoradad::DensePointCount(a), 284u);
    ASSERT_TRUE(AllFinite(a));  // the second eye is all zero points
    EXPECT_POINT_NEAR(At(a, 240), 0, 50 - t.b * t.w * 11, 1e-4);
    EXPECT_POINT_NEAR(At(a, 241), 0, 60 - t.c * t.w * 10, 1e-4);
    EXPECT_POINT_NEAR(At(a, 242), 0, 70 - 0.9f * t.w * 10, 1e-4);
    EXPECT_POINT_NEAR(At(a, 243), 0, 80 - 0.8f * t.w * 10, 1e-4);
    EXPECT_POINT_NEAR(At(a, 244), 15, 25, 1e-4);  // 0.8*P110 + 0.2*P82
    EXPECT_POINT_NEAR(At(a, 251), 7.5f * t.s, 10 + t.a * t.w * 12, 1e-4);
    EXPECT_POINT_NEAR(At(a, 252), 3, 6, 1e-4);  // mid(P118, P150)
    // Coincident second-eye points move nothing.
    for (int i = 262; i < 284; ++i) EXPECT_POINT_NEAR(At(a, i), 0, 0, 0);
  }
}

// The eyelash variant holds rows 13-21 at most 0.75, 0.7, 0.65 and then 0.6
// of the eye's half height (h = 10 here) from the eye toward the brow; a
// nearer brow is reached.
TEST(EyeRegion, EyelashRowsStayNearTheEye) {
  const float most[9] = {7.5f, 7, 6.5f, 6, 6, 6, 6, 6, 6};
  for (float gap : {20.0f, 3.0f}) {
    SCOPED_TRACE(gap);
    DensePoints a = EyeFixture(1.0f, 2);
    for (int k = 118; k <= 126; ++k) Put(a, k, 0, 0);
    for (int k : {150, 157, 158, 159, 160, 161, 162}) Put(a, k, 0, -gap);
    appendEyeRegionPoints(a, 2, 2, true);
    ASSERT_EQ(dovoradad::DensePointCount(a), 284u);
    for (int k = 0; k < 9; ++k) EXPECT_POINT_NEAR(At(a, 252 + k), 0, -std::min(gap, most[k]), 1e-5) << k;
  }
}

TEST(EyeRegion, DistancesAreInPixels) {
  // The same eye in NDC of a 40 x 20 frame: x scaled by 1/20, y by 1/10.
  DensePoints pixels = EyeFixture(0.7f, 2), ndc = pixels;
  for (size_t i = 0; i < ndc.size(); i += 2) {
    ndc[i] /= 20.0f;
    ndc[i + 1] /= 10.0f;
  }
  appendEyeRegionPoints(pixels, 2, 2);
  appendEyeRegionPoints(ndc, 40, 20);
  for (int i = 240; i < 284; ++i) {
    EXPECT_NEAR(ndc[2 * i], pixels[2 * i] / 20.0f, 1e-5) << i;
    EXPECT_NEAR(ndc[2 * i + 1], pixels[2 * i + 1] / 10.0f, 1e-5) << i;
  }
}

TEST(DenseExtension, ShortListsAreRefusedAndCountsAddUp) {
  DensePoints shortList = Zeros(239);
  appendMouthRingPoints(shortList);
  appendEyeRegionPoints(shortList, 100, 100);
  EXPECT_EQ(dovoradad::DensePointCount(shortList), 239u);
  // 240 + 8 + 40 + 17 + 51: the dense list before its extension.
  DensePoints dense = Zeros(356);
  appendMouthRingPoints(dense);
  appendEyeRegionPoints(dense, 0, 0);  // zero frame size: nothing divides by it
  EXPECT_EQ(dovoradad::DensePointCount(dense), 462u);
  EXPECT_TRUE(AllFinite(dense));
}

}  // namespace
