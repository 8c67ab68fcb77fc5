#include "makeup/extra_layer_meshes.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh_kit.h"

namespace {

using namespace mesh_kit;
using dovoradad::buildEyePaintingMesh;
using dovoradad::buildSmallBlushMesh;

// Cheeks: P4-P9 at 10 and more from P82, P24-P28 at 10 and more from P83
// (P29 nearer, but not one of them); B points go straight down.
DensePoints BlushFixture(float eyeWidth) {
  DensePoints a = Zeros(106);
  Put(a, 82, 0, 0);
  Put(a, 81, 0, 10);
  Put(a, 83, 100, 0);
  Put(a, 80, 100, 10);
  for (int j = 4; j <= 9; ++j) Put(a, j, static_cast<float>(6 + j), 0);
  for (int j = 24; j <= 28; ++j) Put(a, j, static_cast<float>(86 + j), 0);
  Put(a, 29, 100, 1);
  Put(a, 52, 0, 50);
  Put(a, 55, eyeWidth, 50);
  Put(a, 58, 200, 50);
  Put(a, 61, 200 + eyeWidth, 50);
  return a;
}

TEST(SmallBlush, CheekRadiiWidenWithPitchUpToOneAndAHalfEyes) {
  const struct {
    float pitch, eyeWidth, radius;
  } cases[] = {{45, 30, 20}, {45, 10, 15}, {22.5f, 30, 15}, {0, 30, 10}, {-30, 30, 10}};
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << t.pitch << " eye " << t.eyeWidth);
    const DensePoints mesh = buildSmallBlushMesh(BlushFixture(t.eyeWidth), t.pitch);
    ASSERT_EQ(mesh.size(), 44u);
    EXPECT_POINT_NEAR(At(mesh, 7), 0, -t.radius, 1e-4);             // B1
    EXPECT_POINT_NEAR(At(mesh, 14), 100, -t.radius, 1e-4);          // B2
    EXPECT_POINT_NEAR(At(mesh, 17), 0, -1.33f * t.radius, 1e-4);    // E1
    EXPECT_POINT_NEAR(At(mesh, 20), 100, -1.33f * t.radius, 1e-4);  // E2 = 1.33 B2 - 0.33 P83
    EXPECT_POINT_NEAR(At(mesh, 5), 0, 50, 0);                       // P52 as it is
    // A = corner + its distance to P0 (P31) along P43 -> corner, P43 at the
    // origin: twice the corner; the outer ring 1.25 A - 0.25 corner.
    const float x61 = 200 + t.eyeWidth;
    EXPECT_POINT_NEAR(At(mesh, 6), 0, 100, 1e-4);                 // A1
    EXPECT_POINT_NEAR(At(mesh, 13), 2 * x61, 100, 1e-3);          // A2
    EXPECT_POINT_NEAR(At(mesh, 16), 0, 112.5f, 1e-4);             // E(A1)
    EXPECT_POINT_NEAR(At(mesh, 19), 2.25f * x61, 112.5f, 1e-3);   // E(A2)
  }
  EXPECT_TRUE(buildSmallBlushMesh(Zeros(105), 0).empty());
}

TEST(SmallBlush, TrianglesFormAProperMeshOnTheStandardFace) {
  const std::vector<uint16_t> list(dovoradad::kSmallBlushIndices,
                                   dovoradad::kSmallBlushIndices + dovoradad::kSmallBlushIndexCount);
  for (float pitch : {0.0f, 45.0f}) ExpectProperMesh(buildSmallBlushMesh(StandardLive(true), pitch), list);
}

TEST(EyePainting, OneHundredEightyFivePointsInOrder) {
  const DensePoints live = StandardLive(true);
  DensePoints out{7, 7};  // appended after what is there
  buildEyePaintingMesh(live, out, 750, 1334, true, false);
  ASSERT_EQ(out.size(), 2u + 2 * 185);
  ASSERT_TRUE(AllFinite(out));
  const DensePoints mesh(out.begin() + 2, out.end());
  for (int k = 0; k < 22; ++k) {
    EXPECT_POINT_NEAR(At(mesh, k), live[2 * (128 + k)], live[2 * (128 + k) + 1], 1e-6);
    EXPECT_POINT_NEAR(At(mesh, 94 + k), live[2 * (106 + k)], live[2 * (106 + k) + 1], 1e-6);
  }
  EXPECT_POINT_NEAR(At(mesh, 89), live[2 * 43], live[2 * 43 + 1], 1e-6);
  EXPECT_POINT_NEAR(At(mesh, 90), live[2 * 49], live[2 * 49 + 1], 1e-6);
  // The standard mode lifts only the three upper curves of each eye.
  DensePoints standard;
  buildEyePaintingMesh(live, standard, 750, 1334, true, true);
  ASSERT_EQ(standard.size(), 2u * 185);
  for (int k = 0; k < 185; ++k) {
    const bool upper = (k >= 22 && k < 55) || (k >= 116 && k < 149);
    if (!upper) {
      EXPECT_POINT_NEAR(At(standard, k), mesh[2 * k], mesh[2 * k + 1], 1e-6) << k;
    }
  }
  EXPECT_NE(At(standard, 40).y, At(mesh, 40).y);

  DensePoints none;
  buildEyePaintingMesh(live, none, 750, 1334, false, false);
  buildEyePaintingMesh(live, none, 0, 1334, true, false);
  buildEyePaintingMesh(Zeros(239), none, 750, 1334, true, false);
  EXPECT_TRUE(none.empty());
}

TEST(EyePainting, SmallEyesShortenTheirOwnCurvesOnly) {
  // A(1.3333) = O + 1.3333 * f1 * (Z - Y) in pixels: f1 = 0.85 + 0.15 s / 20
  // for the first eye of size s under 20 pixels, 1 for the open second eye.
  for (const auto& [size, shortening] : {std::pair<float, float>{0.0f, 0.85f}, {10.0f, 0.925f}}) {
    SCOPED_TRACE(size);
    DensePoints live = StandardLive(true);
    Put(live, 145, live[2 * 133] + size / 375.0f, live[2 * 133 + 1]);
    DensePoints mesh;
    buildEyePaintingMesh(live, mesh, 750, 1334, true, false);
    ASSERT_EQ(mesh.size(), 2u * 185);
    auto px = [&](int i) { return gx_pointf_t{375.0f * (live[2 * i] + 1), 667.0f * (live[2 * i + 1] + 1)}; };
    auto ndc = [](gx_pointf_t p) { return gx_pointf_t{p.x / 375.0f - 1, p.y / 667.0f - 1}; };
    auto far = [&](int O, int Z, int Y, float f1) {
      const gx_pointf_t o = px(O), z = px(Z), y = px(Y);
      return ndc({o.x + 1.3333f * f1 * (z.x - y.x), o.y + 1.3333f * f1 * (z.y - y.y)});
    };
    const gx_pointf_t first = far(61, 77, 79, shortening), second = far(52, 74, 78, 1.0f);
    EXPECT_POINT_NEAR(At(mesh, 92), first.x, first.y, 1e-5);
    EXPECT_POINT_NEAR(At(mesh, 183), second.x, second.y, 1e-5);
  }
}

}  // namespace
