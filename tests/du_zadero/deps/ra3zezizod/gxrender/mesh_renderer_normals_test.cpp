// Welded-vertex normals of the mesh renderers: a cube with split corners
// (hand values), a random closed mesh against an Eigen reference, the cache,
// the split rule, the malformed inputs and the normalisation kernels.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gxrender/scene_components.h"
#include "gxrender/welded_normal_kernels.h"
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

// The cached grouping with other triangles over the same vertices (and new
// positions): the sums follow the triangles given now, as a fresh renderer
// computes them.
TEST(MeshRendererNormals, CachedGroupingFollowsNewTriangles) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> bump(-0.2f, 0.2f);
  const int w = 7;
  auto grid = [&] {
    std::vector<float> p;
    for (int v = 0; v < w * w; ++v) p.insert(p.end(), {float(v % w), float(v / w), bump(rng)});
    return p;
  };
  std::vector<uint32_t> all, half;
  for (int y = 0; y + 1 < w; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      const uint32_t a = uint32_t(y * w + x), b = a + 1, c = a + uint32_t(w) + 1, d = a + uint32_t(w);
      all.insert(all.end(), {a, b, c, a, c, d});
      if ((x + y) % 2 == 0) half.insert(half.end(), {a, b, c, a, c, d});
    }
  half.insert(half.end(), {0, 1, uint32_t(w * w)});  // names a vertex past the positions: left out
  MeshRenderer cached(nullptr);
  std::vector<float> n, fresh;
  ASSERT_TRUE(cached.CalculateFaceMeshNormal(grid(), all, n));
  const std::vector<float> p = grid();
  for (const std::vector<uint32_t>* tris : {&half, &all}) {
    ASSERT_TRUE(cached.CalculateFaceMeshNormal(p, *tris, n));
    MeshRenderer once(nullptr);
    ASSERT_TRUE(once.CalculateFaceMeshNormal(p, *tris, fresh));
    EXPECT_EQ(n, fresh) << tris->size();
  }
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

namespace {

// The normalisation and group-sum kernels: the native path against the
// scalar reference, bit for bit, over random lanes, the edge lanes of both
// rules and a length that leaves a scalar tail.
TEST(MeshRendererNormals, NormalisationKernelsMatchTheScalarFormBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  const float nan = std::nanf(""), inf = INFINITY;
  const float edges[][3] = {{0, 0, 0},   {nan, 0, 0},       {1e-7f, 0, 0},  {4e-7f, 3e-7f, 0},
                            {1e-20f, 1e-20f, 1e-20f}, {inf, 1, 0}, {1e19f, 1e19f, 0}, {-0.0f, 0, 0},
                            {1.4e-45f, 0, 0}, {0, 0, -2}};
  std::vector<float> x, y, z;
  for (const auto& e : edges) {
    x.push_back(e[0]);
    y.push_back(e[1]);
    z.push_back(e[2]);
  }
  while (x.size() < 61) {
    x.push_back(u(rng));
    y.push_back(u(rng) * 1e-3f);
    z.push_back(u(rng));
  }
  using Kernel = void (*)(float*, float*, float*, size_t);
  const struct {
    Kernel native, scalar;
  } kernels[] = {{NormalizeFaceNormals, NormalizeFaceNormalsScalar},
                 {NormalizeGroupNormals, NormalizeGroupNormalsScalar}};
  for (const auto& k : kernels) {
    std::vector<float> ax = x, ay = y, az = z, bx = x, by = y, bz = z;
    k.native(ax.data(), ay.data(), az.data(), ax.size());
    k.scalar(bx.data(), by.data(), bz.data(), bx.size());
    EXPECT_EQ(std::memcmp(ax.data(), bx.data(), 4 * x.size()), 0);
    EXPECT_EQ(std::memcmp(ay.data(), by.data(), 4 * x.size()), 0);
    EXPECT_EQ(std::memcmp(az.data(), bz.data(), 4 * x.size()), 0);
  }
  // Gathered group sums: two blocks (the second with a short group and a
  // padding row naming the zero normal at the end).
  const uint32_t zero = uint32_t(x.size());
  x.push_back(0.0f);
  y.push_back(0.0f);
  z.push_back(0.0f);
  std::vector<uint32_t> terms, start = {0};
  std::uniform_int_distribution<uint32_t> pick(0, zero - 1);
  for (int rows : {3, 5}) {
    for (int r = 0; r < rows; ++r)
      for (size_t lane = 0; lane < kWeldBlock; ++lane) terms.push_back(r == rows - 1 && lane == 2 ? zero : pick(rng));
    start.push_back(uint32_t(terms.size()));
  }
  std::vector<float> native(3 * 2 * kWeldBlock), scalar(native.size());
  SumGroupTerms(x.data(), y.data(), z.data(), terms.data(), start.data(), 2, native.data(), native.data() + 16,
                native.data() + 32);
  SumGroupTermsScalar(x.data(), y.data(), z.data(), terms.data(), start.data(), 2, scalar.data(), scalar.data() + 16,
                      scalar.data() + 32);
  EXPECT_EQ(std::memcmp(native.data(), scalar.data(), 4 * native.size()), 0);
  float expected = 0.0f;
  for (int r = 0; r < 3; ++r) expected += x[terms[size_t(r) * kWeldBlock]];
  EXPECT_EQ(scalar[0], expected) << "each group adds its rows in order from +0";

  // The scalar rules themselves on the edge lanes.
  float fx[] = {0, nan, 3}, fy[] = {0, 0, 0}, fz[] = {0, 0, 4};
  NormalizeFaceNormalsScalar(fx, fy, fz, 3);
  EXPECT_EQ(fx[0], 0.0f);
  EXPECT_TRUE(std::isnan(fx[1])) << "a NaN lane is left as it is";
  EXPECT_EQ(fx[2], 0.6f);
  EXPECT_EQ(fz[2], 0.8f);
  float gx[] = {4e-7f, 3, nan}, gy[] = {3e-7f, 0, 0}, gz[] = {0, 4, 0};
  NormalizeGroupNormalsScalar(gx, gy, gz, 3);
  EXPECT_EQ(gx[0], 0.0f);
  EXPECT_EQ(gz[0], 1.0f) << "a length below 1e-6 gives (0, 0, 1)";
  EXPECT_EQ(gx[1], 0.6f);
  EXPECT_TRUE(std::isnan(gx[2]));
}

}  // namespace
