// Welded-vertex normals of the mesh renderers: a cube with split corners
// (hand values), a random closed mesh against an Eigen reference, the cache,
// the split rule and the malformed inputs.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"

using namespace gxrender;

namespace {

// A unit cube of 30 vertices (per face its 4 corners, repeated per face, and
// its centre) and 24 outward triangles fanned around each centre, so every
// corner occurs twice on each of its three faces.
void SeamedCube(std::vector<float>& p, std::vector<uint32_t>& idx) {
  const float faces[6][4][3] = {
      {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
  for (int f = 0; f < 6; ++f) {
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 3; ++k) p.push_back(faces[f][v][k]);
    for (int k = 0; k < 3; ++k) p.push_back(0.5f * (faces[f][0][k] + faces[f][2][k]));
    const uint32_t b = uint32_t(5 * f), c = b + 4;
    for (uint32_t v = 0; v < 4; ++v) {
      for (uint32_t i : {c, b + v, b + (v + 1) % 4}) idx.push_back(i);
    }
  }
}

TEST(MeshRendererNormals, SeamedCubeCornersShareOneNormal) {
  std::vector<float> p, n;
  std::vector<uint32_t> idx;
  SeamedCube(p, idx);
  MeshRenderer r(nullptr);
  ASSERT_TRUE(r.CalculateFaceMeshNormal(p, idx, n));
  // Corners weld across faces; their three faces are perpendicular, so no
  // split happens and each corner's normal is the diagonal (+-1, +-1, +-1)/sqrt(3).
  // Centres keep their face's normal.
  const float s = 1.0f / std::sqrt(3.0f);
  for (size_t v = 0; v < 30; ++v) {
    for (int k = 0; k < 3; ++k) {
      const float x = p[3 * v + size_t(k)];
      const float expected = v % 5 == 4 ? (x == 1.0f ? 1.0f : x == 0.0f ? -1.0f : 0.0f) : (x > 0.5f ? s : -s);
      EXPECT_NEAR(n[3 * v + size_t(k)], expected, 1e-6f) << "vertex " << v << " axis " << k;
    }
  }
  EXPECT_EQ(r.mGroupNormals.size(), 14u * 3u) << "eight welded corners and six centres";
}

TEST(MeshRendererNormals, OppositeFacesSplitAndTheSplitIsCached) {
  // Two triangles over the same three positions, facing opposite ways.
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<uint32_t> idx = {0, 1, 2, 3, 5, 4};
  MeshRenderer r(nullptr);
  std::vector<float> n;
  ASSERT_TRUE(r.CalculateFaceMeshNormal(p, idx, n));
  for (int v = 0; v < 3; ++v) EXPECT_EQ(n[3 * v + 2], 1.0f);
  for (int v = 3; v < 6; ++v) EXPECT_EQ(n[3 * v + 2], -1.0f) << "split off against its group";
  // Same vertex count: the grouping is reused, the split included.
  ASSERT_TRUE(r.CalculateFaceMeshNormal(p, idx, n));
  for (int v = 3; v < 6; ++v) EXPECT_EQ(n[3 * v + 2], -1.0f);
}

TEST(MeshRendererNormals, RandomClosedMeshMatchesEigen) {
  // A closed mesh: a sphere of rings and segments with jittered radii,
  // every vertex used once (no welding), so the welded normal equals the
  // normalised sum of adjacent unit face normals.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> jitter(0.97f, 1.03f);  // mild: no face turns against its neighbours
  const int rings = 12, segments = 16;
  std::vector<Eigen::Vector3f> verts;
  verts.push_back({0, 0, jitter(rng)});
  for (int i = 1; i < rings; ++i) {
    const float th = float(M_PI) * i / rings;
    for (int j = 0; j < segments; ++j) {
      const float ph = 2.0f * float(M_PI) * j / segments;
      const float rad = jitter(rng);
      verts.push_back({rad * std::sin(th) * std::cos(ph), rad * std::sin(th) * std::sin(ph), rad * std::cos(th)});
    }
  }
  verts.push_back({0, 0, -jitter(rng)});
  const uint32_t last = uint32_t(verts.size() - 1);
  auto at = [&](int i, int j) { return uint32_t(1 + (i - 1) * segments + (j % segments)); };
  std::vector<uint32_t> idx;
  for (int j = 0; j < segments; ++j) {
    for (uint32_t v : {0u, at(1, j), at(1, j + 1)}) idx.push_back(v);
    for (uint32_t v : {last, at(rings - 1, j + 1), at(rings - 1, j)}) idx.push_back(v);
  }
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      for (uint32_t v : {at(i, j), at(i + 1, j), at(i + 1, j + 1)}) idx.push_back(v);
      for (uint32_t v : {at(i, j), at(i + 1, j + 1), at(i, j + 1)}) idx.push_back(v);
    }
  }
  std::vector<float> p;
  for (const auto& v : verts) p.insert(p.end(), {v.x(), v.y(), v.z()});
  std::vector<Eigen::Vector3f> expected(verts.size(), Eigen::Vector3f::Zero());
  for (size_t t = 0; t < idx.size(); t += 3) {
    const Eigen::Vector3f f =
        (verts[idx[t + 1]] - verts[idx[t]]).cross(verts[idx[t + 2]] - verts[idx[t]]).normalized();
    for (int k = 0; k < 3; ++k) expected[idx[t + size_t(k)]] += f;
  }
  MeshRenderer r(nullptr);
  std::vector<float> n;
  ASSERT_TRUE(r.CalculateFaceMeshNormal(p, idx, n));
  for (size_t v = 0; v < verts.size(); ++v) {
    const Eigen::Vector3f e = expected[v].normalized();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[3 * v + size_t(k)], e[k], 2e-5f) << v;
  }
}

TEST(MeshRendererNormals, MalformedInputs) {
  gxtest::ReportCapture capture;
  MeshRenderer r(nullptr);
  std::vector<float> n = {7};
  EXPECT_FALSE(r.CalculateFaceMeshNormal({0, 0}, {0, 0, 0}, n));
  EXPECT_TRUE(capture.Contains("vertices count invalid. 0"));
  EXPECT_FALSE(r.CalculateFaceMeshNormal({0, 0, 0}, {0, 0}, n));
  EXPECT_TRUE(capture.Contains("face indices count invalid. 0"));
  // A triangle naming a vertex past the positions is skipped; a vertex only
  // in degenerate triangles points along +z; a trailing partial index triple
  // is ignored.
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
  ASSERT_TRUE(r.CalculateFaceMeshNormal(p, {0, 2, 1, 0, 1, 99, 3, 3, 3, 1}, n));
  ASSERT_EQ(n.size(), p.size());
  EXPECT_EQ(n[2], -1.0f);
  EXPECT_EQ(n[9], 0.0f);
  EXPECT_EQ(n[11], 1.0f);
  EXPECT_EQ(MeshRenderer::CalculateFaceNormal(Vec3(), Vec3(1, 1, 1), Vec3(2, 2, 2)).x, 0.0f);
}

}  // namespace
