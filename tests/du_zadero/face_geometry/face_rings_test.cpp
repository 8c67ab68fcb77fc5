/*
 * Checks the rings of points laid around a dense face outline and the triangles that join them.
 * Each geometry case takes an array from face_kit::Chain, lets the append functions grow it in
 * place and extend a shared index list, then checks both by position. Since new points go at the
 * end, the expected indices follow from the count before the call: a 305-point chain gets its
 * first ring at 305 to 354. Other cases pin down the refusals, where a bad input is logged and
 * adds no triangles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "face_geometry/face_rings.h"
#include "face_kit.h"
#include "log_capture.h"

namespace {

using dovoradad::DensePoints;
using dovoradad::MeshIndices;
using face_kit::kH;
using face_kit::kW;

// Copies count indices starting at first. The range isn't checked, so callers assert the list's
// size beforehand.
std::vector<uint16_t> Slice(const MeshIndices& list, size_t first, size_t count) {
  return {list.begin() + first, list.begin() + first + count};
}

TEST(FaceOuterRing, AppendsRingBrowPointsAndTheirTriangles) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  DensePoints a = face_kit::Chain(pixels, 0, false);
  MeshIndices list;
  dovoradad::append_face_outer_ring(a, &list, 0, kW, kH, 0, 0.5f);
  // 305 chain points, 50 ring points (33 contour, 17 forehead) and 5 brow points make 360.
  EXPECT_EQ(dovoradad::DensePointCount(a), 360u);
  // The ring's 50 quads take 300 indices; the other 96 are the 32 triangles that start at position
  // 300.
  ASSERT_EQ(list.size(), 396u);
  // The diagonal alternates: quad 0 is cut from 305 to 1, quad 1 from 1 to 307.
  EXPECT_EQ(Slice(list, 0, 12), (std::vector<uint16_t>{0, 305, 1, 305, 306, 1, 1, 306, 307, 1, 307, 2}));
  // The last quad joins forehead point 304 and contour point 0 to ring
  // points 354 and 305 (quad 49: odd, diagonal from 304 to 305).
  EXPECT_EQ(Slice(list, 294, 6), (std::vector<uint16_t>{304, 354, 305, 304, 305, 0}));
  EXPECT_EQ(Slice(list, 300, 6), (std::vector<uint16_t>{32, 288, 356, 288, 289, 356}));
  EXPECT_EQ(Slice(list, 306, 3), (std::vector<uint16_t>{356, 289, 290}));
  // The brows' middle (the midpoint of 37 and 38, point 355) meets the
  // forehead's top, 296, between quads 7 and 8.
  EXPECT_EQ(Slice(list, 342, 12),
            (std::vector<uint16_t>{357, 295, 296, 357, 296, 355, 355, 296, 358, 296, 297, 358}));

  // Ring point k = p + 0.5 (p - C) in pixels, C = key point 46.
  const dovoradad::FrameForm unit(kW, kH, 0);
  const gx_pointf_t c = unit.ToPixels(a[92], a[93]);
  // Forehead entries follow the 33 contour ones, so point 296 is entry 33 + (296 - 288) = 41 and
  // its ring point is 305 + 41 = 346.
  const int outline[3] = {0, 16, 296};  // ring entries 0, 16 and 41
  const int ring[3] = {305, 321, 346};
  for (int k = 0; k < 3; ++k) {
    const gx_pointf_t p = unit.ToPixels(a[2 * outline[k]], a[2 * outline[k] + 1]);
    const gx_pointf_t r = unit.ToPixels(a[2 * ring[k]], a[2 * ring[k] + 1]);
    EXPECT_NEAR(r.x, p.x + 0.5f * (p.x - c.x), 1e-3);
    EXPECT_NEAR(r.y, p.y + 0.5f * (p.y - c.y), 1e-3);
  }
  // The brow points: midpoint of 37 and 38, then (32, 42, 0.5) ...
  EXPECT_FLOAT_EQ(a[2 * 355], (a[2 * 37] + a[2 * 38]) / 2);
  EXPECT_FLOAT_EQ(a[2 * 356 + 1], (a[2 * 32 + 1] + a[2 * 42 + 1]) / 2);
  // The third number of a triple is the weight of its second point, so this one is (37, 38, 0.75).
  EXPECT_NEAR(a[2 * 357], 0.25f * a[2 * 37] + 0.75f * a[2 * 38], 1e-6);
  // ... (37, 38, 0.25) and the midpoint of 33 and 0.
  EXPECT_NEAR(a[2 * 358], 0.75f * a[2 * 37] + 0.25f * a[2 * 38], 1e-6);
  EXPECT_NEAR(a[2 * 359], (a[2 * 33] + a[2 * 0]) / 2, 1e-6);
  EXPECT_NEAR(a[2 * 359 + 1], (a[2 * 33 + 1] + a[2 * 0 + 1]) / 2, 1e-6);

  DensePoints e = face_kit::Chain(pixels, 1, true);
  MeshIndices extraList;
  dovoradad::append_face_outer_ring(e, &extraList, 1, kW, kH, 1, 0.5f);
  // With extra points only one point follows the ring, 305 + 50 + 1, yet the triangle count is
  // unchanged: the strip uses points already in the array, such as 163 where the other mode has
  // 356.
  EXPECT_EQ(dovoradad::DensePointCount(e), 356u);
  ASSERT_EQ(extraList.size(), 396u);
  EXPECT_EQ(Slice(extraList, 300, 6), (std::vector<uint16_t>{32, 288, 163, 288, 289, 163}));
}

TEST(FaceOuterRing, FactorZeroPutsTheRingOnTheOutline) {
  DensePoints a = face_kit::Chain(face_kit::StandardPixels(), 1, false);
  // The points-only call adds the 50 ring points and no brow points, hence 355.
  dovoradad::append_face_outer_ring_points(a, kW, kH, 1, 0.0f);
  ASSERT_EQ(dovoradad::DensePointCount(a), 355u);
  for (int k = 0; k < 33; ++k) EXPECT_NEAR(a[2 * (305 + k)], a[2 * k], 1e-6);
  for (int k = 0; k < 17; ++k) EXPECT_NEAR(a[2 * (338 + k) + 1], a[2 * (288 + k) + 1], 1e-6);
}

TEST(FaceOuterRings, TwoWiderRingsWeightedTowardTheForehead) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  DensePoints a = face_kit::Chain(pixels, 1, false);
  MeshIndices list;
  const float amount = 0.3f;
  dovoradad::append_face_outer_rings(a, &list, 0, kW, kH, 1, amount);
  ASSERT_EQ(dovoradad::DensePointCount(a), 460u);
  ASSERT_EQ(list.size(), 996u);
  // The wider rings start after the five brow points, at 360 and 410. Each adds 50 quads, so their
  // triangles begin at 396 and 696.
  EXPECT_EQ(Slice(list, 396, 6), (std::vector<uint16_t>{305, 360, 306, 360, 361, 306}));
  EXPECT_EQ(Slice(list, 696, 6), (std::vector<uint16_t>{360, 410, 361, 410, 411, 361}));

  // Independent double computation of both rings from the first one.
  const dovoradad::FrameForm f(kW, kH, 1);
  const gx_pointf_t c = f.ToPixels(a[92], a[93]);
  // Unit vector from the centre, point 46, towards point 43; the angle to it decides how far a
  // ring point moves.
  double ux = double(a[86]) - a[92], uy = double(a[87]) - a[93];
  const double ul = std::hypot(ux, uy);
  ux /= ul;
  uy /= ul;
  for (int k = 0; k < 50; ++k) {
    const gx_pointf_t p = f.ToPixels(a[2 * (305 + k)], a[2 * (305 + k) + 1]);
    const double dx = p.x - c.x, dy = p.y - c.y, dl = std::hypot(dx, dy);
    const double cosine = (ux * dx + uy * dy) / dl;
    // v runs from 0.15 / 0.85 = 0.176 to 1 / 0.85 = 1.176. The upper limit also catches a cosine
    // that rounding lifts just above 1.
    const double v = cosine < 0.15 ? 0.15 / 0.85 : std::min(cosine, 1.0) / 0.85;
    const double reach[2] = {0.6, 1.2}, gain[2] = {1.6, 1.2}, bump[2] = {0.03, 0.025};
    for (int r = 0; r < 2; ++r) {
      // Entry 41 lies outside the forehead's top, point 296, and is pushed further: 0.33 and 0.325
      // instead of 0.3.
      const double e = k == 41 ? amount + bump[r] : amount;
      // At v = 1 the gain applies in full, so the first wider ring moves by 0.3 * 1.6 * 0.6 =
      // 0.288 of the distance to the centre. At v = 0.176 g drops to 0.365 and the move to 0.066.
      // Both rings are measured from p on the first ring, not from one another.
      const double g = gain[r] * v + 0.1 * (1 - v);
      const int i = 360 + 50 * r + k;
      const gx_pointf_t got = f.ToPixels(a[2 * i], a[2 * i + 1]);
      EXPECT_NEAR(got.x, p.x + e * dx * g * reach[r], 2e-3) << k << " ring " << r;
      EXPECT_NEAR(got.y, p.y + e * dy * g * reach[r], 2e-3) << k << " ring " << r;
    }
  }

  // Without a list only points are appended (the extra-point builder's call).
  DensePoints b = face_kit::Chain(pixels, 1, false);
  // Exact equality holds because the point arithmetic doesn't depend on whether triangles are
  // collected.
  dovoradad::append_face_outer_rings(b, nullptr, 0, kW, kH, 1, amount);
  EXPECT_EQ(b, a);
}

TEST(StitchRingTriangles, RefusesMismatchedListsAndWideIndices) {
  MeshIndices list;
  dovoradad::RingEntries a(51, 1), b(50, 2);
  const std::string log = dz_test::CapturedLog([&] { dovoradad::stitch_ring_triangles(a, b, list); });
  EXPECT_EQ(log, dz_test::ErrorLine("input vertex array size mismatch: [51 - 50]"));
  EXPECT_TRUE(list.empty());
  // A quad needs two neighbouring entries in each list, so single entries match in size but give
  // no triangle.
  dovoradad::stitch_ring_triangles({7}, {8}, list);
  EXPECT_TRUE(list.empty());
  // Mesh indices are 16 bits wide, so 65536 would wrap to 0 and point at an unrelated vertex;
  // 65535 below is the largest that fits.
  const std::string wide =
      dz_test::CapturedLog([&] { dovoradad::stitch_ring_triangles({1, 65536}, {2, 3}, list); });
  EXPECT_NE(wide.find("65536"), std::string::npos);
  EXPECT_TRUE(list.empty());
  dovoradad::stitch_ring_triangles({1, 65535}, {2, 3}, list);
  EXPECT_EQ(list, (MeshIndices{1, 2, 65535, 2, 3, 65535}));
}

TEST(FaceOuterRing, ArraysWithoutTheNeededPointsAreLeftAlone) {
  // 150 points would meet the 106 that the rings call asks for in mode 0, but fall short of the
  // 170 needed in mode 1.
  DensePoints few(2 * 150, 0.1f);
  MeshIndices list;
  const std::string log = dz_test::CapturedLog([&] {
    dovoradad::append_face_outer_ring(few, &list, 1, kW, kH, 0, 0.5f);
    DensePoints none;
    dovoradad::append_face_outer_rings(none, &list, 0, kW, kH, 0, 0.3f);
  });
  // 300 floats are the original 150 points, so the refusal comes before anything is appended.
  EXPECT_EQ(few.size(), 300u);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(log.find("append_face_outer_ring needs 170"), std::string::npos);
  EXPECT_NE(log.find("append_face_outer_rings needs 106"), std::string::npos);
}

}  // namespace
