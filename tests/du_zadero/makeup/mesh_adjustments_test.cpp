#include "makeup/mesh_adjustments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mesh_kit.h"

namespace {

using namespace mesh_kit;
using dovoradad::adjustContourForPitch;
using dovoradad::applyBrowShape;

// Contour and forehead on one line, so every slide runs along x and the
// moves add up by hand: 297-304 at x = -8 .. -1, contour 0-32 at x = 0 .. 32,
// 288-295 at x = 33 .. 40, the forehead top 296 far right (so 297 slides the
// other way). Eye widths c = 1 and r = 2.
DensePoints PitchFixture() {
  DensePoints a = Zeros(305);
  for (int k = 0; k <= 32; ++k) Put(a, k, static_cast<float>(k), 0);
  for (int k = 297; k <= 304; ++k) Put(a, k, static_cast<float>(k - 305), 0);
  for (int k = 288; k <= 295; ++k) Put(a, k, static_cast<float>(k - 255), 0);
  Put(a, 296, 1000, 0);
  Put(a, 52, 0, 5);
  Put(a, 55, 1, 5);
  Put(a, 58, 0, 6);
  Put(a, 61, 2, 6);
  return a;
}

// x shift of each moved point at full strength (d = 1 or e = 1).
std::vector<std::pair<int, float>> FullMoves(bool down) {
  const float WA[15] = {0.1f, 0.2f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f};
  const float WB[7] = {0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.2f, 0.2f};
  const float WC[7] = {0.4f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  const float WD[15] = {1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
  std::vector<std::pair<int, float>> m;
  const float c = 1, r = 2;
  if (down) {
    for (int k = 1; k <= 15; ++k) m.push_back({k, WA[15 - k] * c});
    m.push_back({0, 0.7f * c});
    m.push_back({304, 0.7f * c});
    for (int k = 297; k <= 303; ++k) m.push_back({k, (k == 297 ? -1 : 1) * WB[303 - k] * c});
    for (int k = 17; k <= 31; ++k) m.push_back({k, -WA[k - 17] * r});
    m.push_back({32, -0.7f * r});
    m.push_back({288, -0.7f * r});
    for (int k = 289; k <= 295; ++k) m.push_back({k, -WB[k - 289] * r});
  } else {
    for (int k = 297; k <= 303; ++k) m.push_back({k, (k == 297 ? 1 : -1) * WC[k - 297] * c});
    m.push_back({304, -1.3f * c});
    m.push_back({0, -1.3f * c});
    for (int k = 1; k <= 15; ++k) m.push_back({k, -WD[k - 1] * c});
    for (int k = 289; k <= 295; ++k) m.push_back({k, WC[295 - k] * r});
    m.push_back({288, 1.3f * r});
    m.push_back({32, 1.3f * r});
    for (int k = 17; k <= 31; ++k) m.push_back({k, WD[31 - k] * r});
  }
  return m;
}

TEST(PitchAdjustment, SlidesContourAndForeheadByHand) {
  const struct {
    float pitch, strength;
  } cases[] = {{45, 1}, {90, 1}, {22.5f, 0.5f}, {-9, 0.2f}, {-30, 2.0f / 3.0f}, {-45, 1}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.pitch);
    const DensePoints before = PitchFixture();
    DensePoints a = before;
    adjustContourForPitch(a, t.pitch);
    DensePoints expected = before;
    for (const auto& [i, dx] : FullMoves(t.pitch > 0)) expected[2 * i] += dx * t.strength;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], expected[i], 1e-4) << "float " << i;
  }
}

TEST(PitchAdjustment, NothingMovesWithoutAUsablePitchOrList) {
  for (float pitch : {0.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
    DensePoints a = PitchFixture();
    adjustContourForPitch(a, pitch);
    EXPECT_EQ(a, PitchFixture()) << pitch;
  }
  DensePoints shortList = Zeros(304);
  adjustContourForPitch(shortList, 30);
  EXPECT_EQ(shortList, Zeros(304));
}

// A lopsided contour and forehead on two arcs (no slide runs along another's
// line) with eyes of different widths, and its mirror image: contour k and
// 32 - k, forehead 288 + j and 304 - j and the eyes' corners trade places, so
// the moved points mirror too.
TEST(PitchAdjustment, MirroredFacesMoveIntoTheMirrorImage) {
  auto mirrorOf = [](int k) {
    if (k <= 32) return 32 - k;
    if (k >= 288) return 592 - k;
    return k == 52 ? 61 : k == 61 ? 52 : k == 55 ? 58 : k == 58 ? 55 : k;
  };
  DensePoints face = Zeros(305);
  const float pi = 3.14159265f;
  for (int k = 0; k <= 32; ++k) {
    const float t = pi * static_cast<float>(k) / 32.0f, r = k < 16 ? 10.0f : 13.0f;
    Put(face, k, -r * std::cos(t) + 0.3f * std::sin(k * 1.7f), 14.0f * std::sin(t));
  }
  for (int j = 0; j <= 16; ++j) {
    const float t = pi * static_cast<float>(j) / 16.0f, r = j < 8 ? 11.0f : 12.0f;
    Put(face, 288 + j, r * std::cos(t), -8.0f - 5.0f * std::sin(t) + 0.2f * std::cos(j * 2.3f));
  }
  Put(face, 52, -6, -2);
  Put(face, 55, -3, -2);
  Put(face, 58, 2, -2);
  Put(face, 61, 7, -2);
  DensePoints mirrored = Zeros(305);
  for (int k = 0; k < 305; ++k) Put(mirrored, mirrorOf(k), -At(face, k).x, At(face, k).y);
  for (float pitch : {30.0f, -30.0f}) {
    SCOPED_TRACE(pitch);
    DensePoints a = face, b = mirrored;
    adjustContourForPitch(a, pitch);
    adjustContourForPitch(b, pitch);
    EXPECT_NE(a, face);
    for (int k = 0; k < 305; ++k) EXPECT_POINT_NEAR(At(b, mirrorOf(k)), -At(a, k).x, At(a, k).y, 1e-4f) << k;
  }
}

// Brow pairs (106 + k, 112 + k) stacked vertically: A = (k, 10), B = (k, 0).
DensePoints BrowFixture() {
  DensePoints a = Zeros(240);
  for (int k : {45, 46, 47, 48, 49, 50, 58, 59, 60, 61, 62, 63}) {
    Put(a, 106 + k, static_cast<float>(k), 10);
    Put(a, 112 + k, static_cast<float>(k), 0);
  }
  Put(a, 150, 0, 5);
  Put(a, 163, 0, 6);
  Put(a, 43, 100, 0);
  Put(a, 49, 100, 10);  // U = (0, -1)
  Put(a, 45, 3, 0);
  Put(a, 51, 0, 4);     // unit(P45 - P51) = (0.6, -0.8)
  return a;
}

TEST(BrowShape, FourShapesByHand) {
  const struct {
    std::string shape;
    std::vector<std::pair<int, gx_pointf_t>> moved;  // point -> expected
  } cases[] = {
      {"thin",
       {{151, {45, 9.2f}}, {157, {45, 0.8f}}, {156, {50, 9.2f}}, {175, {63, 0.8f}}}},
      {"thick", {{151, {45, 11}}, {157, {45, -1}}, {169, {63, 11}}, {175, {63, -1}}}},
      {"straight",
       {{150, {0, 0}}, {151, {45, 8}}, {157, {45, -2}}, {163, {0, 1}}, {164, {58, 8}},
        {170, {58, -2}}, {152, {46, 10}}}},
      {"bridge",
       {{155, {49, 10.6f}}, {161, {49, 0.6f}}, {154, {48, 11.2f}}, {153, {47, 12.2f}},
        {152, {46, 13.6f}}, {151, {45, 13.6f}}, {157, {45, 3.6f}}, {156, {50, 10}},
        {150, {2.88f, 1.16f}}, {168, {62, 10.6f}}, {164, {58, 13.6f}}, {169, {63, 10}},
        {163, {0, 1.2f}}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.shape);
    DensePoints a = BrowFixture();
    applyBrowShape(a, t.shape);
    for (const auto& [i, p] : t.moved) EXPECT_POINT_NEAR(At(a, i), p.x, p.y, 1e-5) << i;
  }
  // Thin and thick move every pair apart (or together) by f of its gap.
  for (const auto& [shape, f] : {std::pair<const char*, float>{"thin", -0.08f}, {"thick", 0.1f}}) {
    DensePoints a = BrowFixture();
    applyBrowShape(a, shape);
    for (int k : {45, 46, 47, 48, 49, 50, 58, 59, 60, 61, 62, 63}) {
      EXPECT_POINT_NEAR(At(a, 106 + k), k, 10 + 10 * f, 1e-5) << shape << " " << k;
      EXPECT_POINT_NEAR(At(a, 112 + k), k, -10 * f, 1e-5) << shape << " " << k;
    }
  }
  for (const std::string shape : {"", "Thin", "round"}) {
    DensePoints a = BrowFixture();
    applyBrowShape(a, shape);
    EXPECT_EQ(a, BrowFixture()) << shape;
  }
  // Each brow of a straight shape moves by its own height: the second one
  // twice as tall (20) moves twice as far, the first keeps its 10.
  DensePoints tall = BrowFixture();
  Put(tall, 169, 63, 20);
  applyBrowShape(tall, "straight");
  for (const auto& [i, p] : std::vector<std::pair<int, gx_pointf_t>>{
           {163, {0, -4}}, {164, {58, 6}}, {170, {58, -4}}, {150, {0, 0}}, {151, {45, 8}}, {157, {45, -2}}})
    EXPECT_POINT_NEAR(At(tall, i), p.x, p.y, 1e-5) << i;
  // So does each brow of a bridge: the second one's pairs lift by weight x 20.
  DensePoints tallBridge = BrowFixture();
  Put(tallBridge, 169, 63, 20);
  applyBrowShape(tallBridge, "bridge");
  for (const auto& [i, p] : std::vector<std::pair<int, gx_pointf_t>>{
           {168, {62, 11.2f}}, {174, {62, 1.2f}}, {164, {58, 17.2f}}, {163, {0, -3.6f}},
           {155, {49, 10.6f}}, {151, {45, 13.6f}}, {150, {2.88f, 1.16f}}})
    EXPECT_POINT_NEAR(At(tallBridge, i), p.x, p.y, 1e-5) << i;
  // Coincident brow points: a straight brow has no length to move by.
  DensePoints flat = Zeros(240);
  Put(flat, 43, 0, 0);
  Put(flat, 49, 0, 1);
  const DensePoints flatBefore = flat;
  applyBrowShape(flat, "straight");
  EXPECT_EQ(flat, flatBefore);
}

TEST(EyeLashAnchors, ClosedEyeLowersItsNineAnchorsOnly) {
  DensePoints a = Zeros(462);
  for (int i = 0; i < 462; ++i) Put(a, i, static_cast<float>(i), static_cast<float>(i % 7));
  Put(a, 43, 0, 0);
  Put(a, 49, 0, 10);  // V = (0, 1)
  Put(a, 116, 0, 0);
  Put(a, 117, 10, 0);   // first eye 10 wide
  Put(a, 110, 5, 3);
  Put(a, 122, 5, 3);    // closed: q = 0 -> anchors move 0.16 * 2.5 * 10 = 4
  Put(a, 138, 0, 0);
  Put(a, 139, 10, 0);
  Put(a, 132, 5, 0);
  Put(a, 144, 5, 1.6f);  // q = 0.16: unchanged
  const DensePoints lashes = dovoradad::EyeLashAnchorPoints(a);
  DensePoints expected = a;
  for (int i = 430; i <= 438; ++i) expected[2 * i + 1] += 4;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(lashes[i], expected[i], 1e-5) << "float " << i;
  // The second eye just under open (q = 0.155): its own nine anchors move
  // 0.005 * 2.5 * 10 = 0.125.
  Put(a, 144, 5, 1.55f);
  const DensePoints nearlyOpen = dovoradad::EyeLashAnchorPoints(a);
  for (int i = 452; i <= 460; ++i) expected[2 * i + 1] += 0.125f;
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(nearlyOpen[i], i == 2 * 144 + 1 ? 1.55f : expected[i], 1e-4) << "float " << i;
  Put(a, 144, 5, 1.6f);

  // An eye with no width has no opening ratio: its anchors stay.
  Put(a, 117, 0, 0);
  EXPECT_EQ(dovoradad::EyeLashAnchorPoints(a), a);
}

}  // namespace
