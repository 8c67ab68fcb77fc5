// Tables, neighbour smoothing, reference fit (against Eigen's umeyama), seam
// blend, extension rings, contour shrink, normals and the remap.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "dz/eigen_svd.h"
#include "human_action/mesh_tables.h"
#include "log_capture.h"
#include "mesh_test_kit.h"

namespace mesh_geometry_test {
namespace {

namespace mt = dovoradad::mesh_tables;
using dovoradad::GXMesh;

// Row k of kReference is where vertex kAnchor[k] must land after the fit. Index 2085 is the
// highest, so 2086 vertices are the least the fit can work with.
const int kAnchor[9] = {1, 51, 42, 805, 607, 1764, 2085, 866, 2023};
const float kReference[9][3] = {
    {0, 0.2853f, 1.087f},         {0, 0.1331f, 1.1872f},        {0, 0.04f, 1.2416f},
    {-0.4172f, 0.3342f, 0.9148f}, {-0.1884f, 0.3321f, 0.9522f}, {0.1884f, 0.3321f, 0.9522f},
    {0.4196f, 0.3303f, 0.9118f},  {-0.1863f, -0.315f, 1.0108f}, {0.1863f, -0.315f, 1.0108f}};

// Coordinates reach 50 either way, far from the reference head's size, so a step that reads a
// wrong vertex gives a clearly wrong result. The seed makes a mesh repeatable.
std::vector<gx_point3f_t> RandomMesh(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-50.f, 50.f);
  std::vector<gx_point3f_t> v(static_cast<size_t>(n));
  for (auto& p : v) p = {u(rng), u(rng), u(rng)};
  return v;
}

TEST(MeshTables, InvariantsHold) {
  // Staying below 2396 lets the same tables serve both model sizes; the 26 extra vertices of the
  // 2422 model are never smoothed.
  for (int f : {0, 1, 2})
    for (const auto& row : mt::smooth_rows(f)) {
      EXPECT_LT(row.vertex, 2396);
      for (int j = 0; j < row.count; ++j) EXPECT_LT(row.neighbours[static_cast<size_t>(j)], 2396);
    }
  EXPECT_EQ(mt::smooth_rows(0).size(), 11u);
  EXPECT_EQ(mt::smooth_rows(2).size(), 19u);
  EXPECT_EQ(mt::smooth_function_index(360), 2);
  EXPECT_EQ(mt::smooth_function_index(282), 1);
  EXPECT_EQ(mt::smooth_function_index(106), 0);

  // The highest seam vertex is 2272, so a blend needs at least 2273 vertices. The set has the same
  // size as the list, so no vertex is listed twice, which would move it into the reference frame
  // twice.
  const std::vector<int>& seam = mt::seam_vertices();
  ASSERT_EQ(seam.size(), 156u);
  EXPECT_EQ(*std::min_element(seam.begin(), seam.end()), 573);
  EXPECT_EQ(*std::max_element(seam.begin(), seam.end()), 2272);
  const std::set<int> in_seam(seam.begin(), seam.end());
  EXPECT_EQ(in_seam.size(), 156u);
  const auto& rows = mt::seam_rows();
  ASSERT_EQ(rows.size(), 138u);
  // The order of the rows is part of the table. Row 0 writes 573 from 912 and 574, and row 1 then
  // writes 912 from the new 573; swapping them would change both results.
  const mt::SeamRow first[6] = {{573, 912, 574, 0.453667f, 0.545377f}, {912, 573, 911, 0.562332f, 0.433341f},
                                {574, 573, 1115, 0.34244f, 0.651444f}, {910, 940, 941, 0.557476f, 0.438332f},
                                {940, 910, 939, 0.412604f, 0.585739f}, {911, 943, 912, 0.48974f, 0.508674f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].target, first[i].target);
    EXPECT_EQ(rows[i].a, first[i].a);
    EXPECT_EQ(rows[i].b, first[i].b);
    EXPECT_EQ(rows[i].wa, first[i].wa);
    EXPECT_EQ(rows[i].wb, first[i].wb);
  }
  std::set<int> targets;
  for (const auto& r : rows) {
    // A target may be written once only, and both sources must be seam vertices, since no others
    // are taken into the reference frame. With 138 distinct targets among 156 vertices, 18 serve
    // as sources or stay as they are.
    EXPECT_TRUE(targets.insert(r.target).second) << r.target;
    EXPECT_TRUE(in_seam.count(r.target) && in_seam.count(r.a) && in_seam.count(r.b)) << r.target;
    EXPECT_GE(r.wa, 0.222f);
    EXPECT_LE(r.wa, 0.769f);
    EXPECT_GE(r.wb, 0.222f);
    EXPECT_LE(r.wb, 0.769f);
    // The two weights sum to about 1 but not exactly: the first row gives 0.453667 + 0.545377 =
    // 0.999044.
    EXPECT_GE(r.wa + r.wb, 0.983f);
    EXPECT_LE(r.wa + r.wb, 1.022f);
  }

  EXPECT_EQ(mt::forward_list().size(), 37u);
  EXPECT_EQ(mt::backward_list().size(), 145u);
  // 108 distinct positions below 2504 leave exactly 2396 free for the detected vertices.
  const std::set<int> placed(mt::kPlacement.begin(), mt::kPlacement.end());
  EXPECT_EQ(placed.size(), 108u);
  EXPECT_LT(*placed.rbegin(), 2504);
  std::vector<int> order = mt::placement_order();
  ASSERT_EQ(order.size(), 2504u);
  std::sort(order.begin(), order.end());
  // Sorted, the order must read 0 to 2503. A repeated position would overwrite one vertex and
  // leave another position unfilled.
  for (int i = 0; i < 2504; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  // The eyebrow groups carry the 282-point layout's eyebrow points.
  EXPECT_EQ(mt::feature_groups_282()[3].back(), 268);
  EXPECT_EQ(mt::feature_groups_282()[4].back(), 281);
}

TEST(MeshSmoothing, RowsApplyInTableOrder) {
  std::vector<gx_point3f_t> v = RandomMesh(2396, 1);
  std::vector<gx_point3f_t> before = v;
  GXMesh::smoothByNeighbours(v.data(), 2396, 106);
  // The vertex itself counts with weight 1 and the sum is divided by the total weight: 3 here, and
  // 1 + 1.8 + 1 = 3.8 for vertex 775 below.
  EXPECT_FLOAT_EQ(v[7].x, (before[7].x + before[123].x + before[1280].x) / 3);
  EXPECT_FLOAT_EQ(v[775].y, (before[775].y + 1.8f * before[307].y + before[246].y) / 3.8f);
  EXPECT_EQ(v[1].x, before[1].x);  // only the 360-point table lists vertex 1

  // Smoothing works in place, so the second table needs a fresh copy of the input.
  v = before;
  GXMesh::smoothByNeighbours(v.data(), 2396, 360);
  // 320 is rewritten before it serves 789.
  const float v320 = (before[320].z + before[319].z + before[593].z) / 3;
  EXPECT_FLOAT_EQ(v[320].z, v320);
  EXPECT_FLOAT_EQ(v[789].z, (before[789].z + before[791].z + v320) / 3);
  // The total weight is 1 + 1 + 0.7 + 0.7 = 3.4.
  EXPECT_FLOAT_EQ(v[311].x, (before[311].x + before[245].x + 0.7f * before[326].x + 0.7f * before[803].x) / 3.4f);
}

// Mesh whose anchors are the reference points under the inverse of
// (s, R, t): the fit must find s R and t.
struct Similarity {
  double s;
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
};

// Solves ref = s R p + t for p, using that a rotation's transpose is its inverse. With s = 0.5, no
// rotation and t = 0, the reference y 0.2853 becomes 0.5706. The other vertices stay random, so a
// fit that read any of them would miss the similarity.
std::vector<gx_point3f_t> MeshFor(const Similarity& sim, int n) {
  std::vector<gx_point3f_t> v = RandomMesh(n, 3);
  for (int k = 0; k < 9; ++k) {
    const Eigen::Vector3d ref(kReference[k][0], kReference[k][1], kReference[k][2]);
    const Eigen::Vector3d p = sim.R.transpose() * (ref - sim.t) / sim.s;
    v[static_cast<size_t>(kAnchor[k])] = {static_cast<float>(p.x()), static_cast<float>(p.y()),
                                          static_cast<float>(p.z())};
  }
  return v;
}

TEST(MeshReferenceFit, MatchesUmeyamaOnExactSimilarities) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int round = 0; round < 20; ++round) {
    Similarity sim;
    // The exponent 2.5 * u - 1.5 runs from -4 to 1, so the scales cover several orders of
    // magnitude. The tolerances below are relative for that reason.
    sim.s = std::pow(10.0, 2.5 * u(rng) - 1.5);  // 0.001 ... 10
    sim.R = Eigen::AngleAxisd(3 * u(rng), Eigen::Vector3d(u(rng), u(rng), u(rng)).normalized())
                .toRotationMatrix();
    sim.t = Eigen::Vector3d(u(rng), u(rng), u(rng));
    const std::vector<gx_point3f_t> v = MeshFor(sim, round % 2 ? 2422 : 2396);
    float ref[16], inv[16], m2[16], m3[16];
    const float s = GXMesh::fitReferencePose(v.data(), static_cast<int>(v.size()), ref, inv, m2, m3);

    // Sizes known at run time only: on a fixed 3 x 9 pair GCC 12 warns inside
    // Eigen's vectorised copy of the mean (-Warray-bounds).
    Eigen::MatrixXd src(3, 9), dst(3, 9);
    for (int k = 0; k < 9; ++k) {
      const gx_point3f_t& p = v[static_cast<size_t>(kAnchor[k])];
      src.col(k) << p.x, p.y, p.z;
      dst.col(k) << kReference[k][0], kReference[k][1], kReference[k][2];
    }
    // An independent solution of the same least-squares problem; `true` asks for the scale as
    // well. The fit's matrices are row-major, so entry (r, c) is compared with ref[4 * r + c].
    const Eigen::Matrix4d peer = Eigen::umeyama(src, dst, true);
    EXPECT_NEAR(s, sim.s, 1e-5 * sim.s) << round;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(ref[4 * r + c], peer(r, c), 1e-5 * std::max(1.0, std::fabs(peer(r, c)))) << round;
        EXPECT_EQ(m2[4 * r + c], r == c ? 1.f : 0.f);
        EXPECT_EQ(m3[4 * r + c], r == c ? 1.f : 0.f);
      }
    const Eigen::Matrix4d inverse = peer.inverse();
    // k / 4 is the row and k % 4 the column, so k = 6 is entry (1, 2). A small scale makes the
    // inverse's entries large, hence the looser bound that grows with the entry.
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(inv[k], inverse(k / 4, k % 4), 1e-4 * std::max(1.0, std::fabs(inverse(k / 4, k % 4))));
  }
}

TEST(MeshReferenceFit, ReferenceShapeScaleAndDegenerateAnchors) {
  Similarity same{1.0, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()};
  std::vector<gx_point3f_t> v = MeshFor(same, 2396);
  float ref[16], inv[16], m2[16], m3[16];
  EXPECT_NEAR(GXMesh::fitReferencePose(v.data(), 2396, ref, inv, m2, m3), 1.f, 1e-5);
  // In a 4 x 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(ref[k], k % 5 == 0 ? 1.f : 0.f, 1e-5);
  for (auto& p : v) p = {2 * p.x, 2 * p.y, 2 * p.z};
  // The returned scale leads from the mesh to the reference, so doubling the mesh halves it.
  EXPECT_NEAR(GXMesh::fitReferencePose(v.data(), 2396, ref, inv, m2, m3), 0.5f, 1e-6);
  // All anchors in one place: no scale.
  for (int k : kAnchor) v[static_cast<size_t>(k)] = {3, 4, 5};
  EXPECT_EQ(GXMesh::fitReferencePose(v.data(), 2396, ref, inv, m2, m3), 0.f);
  // A non-finite anchor: no fit, whatever the others are.
  v = MeshFor(same, 2396);
  // One bad coordinate has to be caught before it spreads through the sums over the nine anchors.
  v[static_cast<size_t>(kAnchor[4])].y = std::nanf("");
  EXPECT_EQ(GXMesh::fitReferencePose(v.data(), 2396, ref, inv, m2, m3), 0.f);
  v[static_cast<size_t>(kAnchor[4])].y = INFINITY;
  EXPECT_EQ(GXMesh::fitReferencePose(v.data(), 2396, ref, inv, m2, m3), 0.f);
  // Too few vertices: nothing is written.
  float untouched[16] = {7};
  // 2085 vertices end at index 2084, one short of the last anchor. The 7 in `untouched` shows that
  // the matrix is not even cleared.
  EXPECT_EQ(GXMesh::fitReferencePose(v.data(), 2085, untouched, inv, m2, m3), 0.f);
  EXPECT_EQ(untouched[0], 7);
}

// Row-major similarity (s R | t) with R about z.
void Matrix(double s, double angle, const Eigen::Vector3d& t, float m[16]) {
  const Eigen::Matrix3d R = Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  // The translation goes into m[3], m[7] and m[11], the last column, and the bottom row is set
  // below.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * r + c] = static_cast<float>(s * R(r, c));
    m[4 * r + 3] = static_cast<float>(t(r));
  }
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

TEST(MeshSeamBlend, BlendsInTheReferenceFrame) {
  const std::vector<gx_point3f_t> before = RandomMesh(2504, 11);
  for (double angle : {0.0, 0.7}) {
    float m[16];
    Matrix(0.01, angle, Eigen::Vector3d(0.1, -0.2, 1.0), m);
    std::vector<gx_point3f_t> v = before;
    ASSERT_EQ(GXMesh::blendSeamVertices(v.data(), 2504, 0.01f, m), 0);
    // The same in double: into the frame, rows in order, back.
    Eigen::Matrix4d M;
    for (int k = 0; k < 16; ++k) M(k / 4, k % 4) = m[k];
    std::vector<Eigen::Vector3d> w(2504);
    // Only seam vertices are filled in, which is enough because the rows name no others.
    for (int i : mt::seam_vertices()) {
      const gx_point3f_t& p = before[static_cast<size_t>(i)];
      w[static_cast<size_t>(i)] = (M * Eigen::Vector4d(p.x, p.y, p.z, 1)).head<3>();
    }
    // Blends x and y and leaves the target's own z. The rows run in table order on one array, so a
    // later row reads what an earlier one wrote.
    for (const auto& r : mt::seam_rows())
      w[static_cast<size_t>(r.target)].head<2>() =
          double(r.wa) * w[static_cast<size_t>(r.a)].head<2>() + double(r.wb) * w[static_cast<size_t>(r.b)].head<2>();
    const Eigen::Matrix3d A = M.topLeftCorner<3, 3>();
    for (int i : mt::seam_vertices()) {
      // The translation comes off first, then the inverse removes rotation and scale together. At
      // a scale of 0.01 the way back enlarges errors a hundredfold, so 2e-3 here is 2e-5 in the
      // reference frame.
      const Eigen::Vector3d back = A.inverse() * (w[static_cast<size_t>(i)] - M.topRightCorner<3, 1>());
      EXPECT_NEAR(v[static_cast<size_t>(i)].x, back.x(), 2e-3) << i;
      EXPECT_NEAR(v[static_cast<size_t>(i)].y, back.y(), 2e-3) << i;
      EXPECT_NEAR(v[static_cast<size_t>(i)].z, back.z(), 2e-3) << i;
    }
    // Vertex 100 lies below the lowest seam index, 573.
    EXPECT_EQ(v[100].x, before[100].x);  // not a seam vertex
  }
  std::vector<gx_point3f_t> small(2000);
  float id[16];
  Matrix(1, 0, Eigen::Vector3d::Zero(), id);
  // 2000 vertices cannot hold seam vertex 2272, so the call is refused with -1, as it is for a
  // null array.
  EXPECT_EQ(GXMesh::blendSeamVertices(small.data(), 2000, 1, id), -1);
  EXPECT_EQ(GXMesh::blendSeamVertices(nullptr, 2504, 1, id), -1);
}

TEST(MeshExtension, RingsPlacementAndTail) {
  float id[16];
  Matrix(1, 0, Eigen::Vector3d::Zero(), id);
  struct Case {
    float p3_offset;  // P3 = P2 + this on every axis
    float I;
  };
  for (const Case& c : {Case{0, 0}, Case{0.04f, 0.5f}, Case{0.2f, 1}}) {
    for (int n : {2396, 2422}) {
      std::vector<gx_point3f_t> v = RandomMesh(n + 108, 5);
      // These three vertices control the shape of the rings. With the identity matrix the mesh
      // axes are the reference axes, so the expected offsets can be worked out by hand: u = 1.5 *
      // 0.2 = 0.3 and h = 0.4.
      v[68] = {0, 1.0f, 2.0f};   // P1
      v[69] = {0, 0.6f, 1.8f};   // P2: u = 1.5 * 0.2, h = 0.4
      v[73] = {v[69].x + c.p3_offset, v[69].y + c.p3_offset, v[69].z + c.p3_offset};
      // Copied after the control vertices are set, because the rings must be compared with the
      // sources as extendMesh found them.
      const std::vector<gx_point3f_t> before = v;
      GXMesh::extendMesh(v, n, id);
      ASSERT_EQ(v.size(), static_cast<size_t>(n + 108));
      const double u = 1.5 * std::fabs(double(1.8f) - double(2.0f)), h = std::fabs(double(1.0f) - double(0.6f));
      // Created vertices are numbered from 2396 for both model sizes, and kPlacement says where
      // each one ends up: at(2430) reads kPlacement[34].
      auto at = [&](int created) { return v[static_cast<size_t>(mt::kPlacement[static_cast<size_t>(created - 2396)])]; };
      for (int i = 0; i < 17; ++i) {
        const gx_point3f_t S = before[static_cast<size_t>(mt::kUpperSources[static_cast<size_t>(i)])];
        const double f = mt::kUpperFactors[static_cast<size_t>(i)];
        EXPECT_NEAR(at(2396 + i).z, S.z - u, 1e-5);
        // With h = 0.4 the upper ring rises by 0.6 times its factor.
        EXPECT_NEAR(at(2430 + i).y, S.y + h * 1.5 * f, 1e-5);
        const gx_point3f_t L = before[static_cast<size_t>(mt::kLowerSources[static_cast<size_t>(i)])];
        // Mixes a flat profile of 1 with the open one: offset 0 uses the flat profile, 0.04 the
        // halfway mix and 0.2 the open profile alone.
        const double q = (1 - c.I) * 1.0 + c.I * mt::kOpenProfile[static_cast<size_t>(i)];
        EXPECT_NEAR(at(2453 + i).y, L.y + h * 0.8 * q, 1e-5) << c.I << " " << i;
        EXPECT_NEAR(at(2487 + i).x, L.x + h * 0.5 * mt::kLowerLateral[static_cast<size_t>(i)], 1e-5);
      }
      EXPECT_NEAR(at(2451).z, before[866].z - 3 * u, 1e-5);
      // Detected vertices keep their relative order in the free positions.
      const std::set<int> placed(mt::kPlacement.begin(), mt::kPlacement.end());
      int next = 0;
      // Walks the 2504 positions and skips the 108 taken ones, so `next` counts through the 2396
      // detected vertices without a gap.
      for (int pos = 0; pos < 2504; ++pos) {
        if (placed.count(pos)) continue;
        EXPECT_EQ(v[static_cast<size_t>(pos)].x, before[static_cast<size_t>(next)].x);
        ++next;
      }
      // The 2422-vertex model's last 26 vertices stay last, untouched.
      for (int i = 2396; i < n; ++i)
        EXPECT_EQ(v[static_cast<size_t>(2504 + i - 2396)].y, before[static_cast<size_t>(i)].y);
    }
  }
  std::vector<gx_point3f_t> odd(1000 + 108);
  // Any count other than the two model sizes is logged, and the vector keeps its size.
  const std::string log = dz_test::CapturedLog([&] { GXMesh::extendMesh(odd, 1000, id); });
  EXPECT_EQ(log, dz_test::ErrorLine("face mesh count 1000, not equal to or 2396 or 2422\n"));
  EXPECT_EQ(odd.size(), 1108u);
}

TEST(MeshContourShrink, ContourAndOutlyingGroups) {
  std::vector<float> p(282 * 3, 0.f);
  // The angle runs from 0 to pi, so x goes from 300 to 100 symmetrically and the mean is 200.
  // Narrowed by 0.96, the right end comes to 200 + 96 = 296.
  for (int i = 0; i < 33; ++i) {  // contour on a circle of radius 100 around (200, 150, 10)
    const double a = M_PI * i / 32;
    p[3 * i] = static_cast<float>(200 + 100 * std::cos(a));
    p[3 * i + 1] = static_cast<float>(150 + 100 * std::sin(a));
    p[3 * i + 2] = 10;
  }
  for (int i = 33; i < 282; ++i) {
    p[3 * i] = 200;
    p[3 * i + 1] = 150;
  }
  p[3 * 260] = 299.f;  // an eyebrow point beyond the narrowed contour (max x 296)
  p[3 * 220] = 299.f;  // an iris point: not in any group
  std::vector<float> q = p;
  cv_landmarks_extra_t record{};
  record.extra_points = q.data();
  record.extra_point_count = 282;
  GXMesh::shrinkContour(&record);
  float cx = 0;
  for (int i = 0; i < 33; ++i) cx += p[3 * i];
  cx /= 33;
  EXPECT_NEAR(q[0], cx + 0.96f * (p[0] - cx), 1e-3);
  // Point 260 sticks out beyond 296, so its whole group is narrowed by 0.92: 200 + 0.92 * 99 =
  // 291.08. The iris point at the same x belongs to no group and keeps 299.
  EXPECT_NEAR(q[3 * 260], cx + 0.92f * (299.f - cx), 1e-3);  // its group (left eyebrow) narrowed
  EXPECT_NEAR(q[3 * 33], cx + 0.92f * (200.f - cx), 1e-3);
  EXPECT_EQ(q[3 * 220], 299.f);
  EXPECT_EQ(q[3 * 84], 200.f);  // the mouth lies inside: unchanged
  // The group is narrowed in x; its y stays where it was.
  EXPECT_EQ(q[3 * 260 + 1], 150.f);

  record.extra_point_count = 106;  // other layouts are left alone
  std::vector<float> r = p;
  record.extra_points = r.data();
  GXMesh::shrinkContour(&record);
  EXPECT_EQ(r, p);
}

TEST(MeshNormals, FlatGridFacesOutsideAndRemap) {
  mesh_test::TestMesh mesh;
  mesh.SetModel(2396);
  // 3 x 3 grid in the z = 0 plane, counter-clockwise faces, plus faces
  // naming vertices that do not exist.
  std::vector<gx_point3f_t> v;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) v.push_back({float(x), float(y), 0});
  // The corners map texture indices 0 to 3 to grid vertices 0, 1, 3 and 4. "99/4" names texture 4
  // again with a vertex the grid lacks, but the earlier "5/4" stands, as the remap below shows.
  const char obj7[] =
      "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
      "f 1/1 2/2 4/3\nf 2/2 5/4 4/3\nf 1/1 2/2 99/4\n#head_regions [3,0,0,0,0,0,0]\n";
  ASSERT_EQ(mesh.loadStandardObj(obj7, sizeof obj7 - 1), 0);
  std::vector<gx_point3f_t> normals;
  mesh.computeNormals(v, normals);
  // Normals depend on the faces that getMeshList prepares, so before the first call they are zero.
  for (const auto& n : normals) EXPECT_EQ(n.z, 0.f);  // no mesh list yet: all zero
  du_zadero_mesh_list_t l1{}, l2{};
  ASSERT_EQ(mesh.getMeshList(&l1, &l2), 0);
  ASSERT_EQ(l1.face_count, 3);
  // The faces index texture order (0, 1, 2, 3): vertices 0, 1, 3, 4 of the grid.
  std::vector<gx_point3f_t> tex = {v[0], v[1], v[3], v[4]};
  mesh.computeNormals(tex, normals);
  for (const auto& n : normals) {
    // For the first face the edges are (1, 0, 0) and, from the last corner back to the first, (0,
    // -1, 0); their cross product has z = -1.
    EXPECT_FLOAT_EQ(n.z, -1.f);  // e1 x e3 of a counter-clockwise face
    EXPECT_EQ(n.x, 0.f);
  }
  // Three vertices: faces naming vertex 3 are skipped.
  std::vector<gx_point3f_t> few = {v[0], v[1], v[3]};
  // With three vertices only the face (0, 1, 2) can be used. The other two name vertex 3, and
  // reading it would run past the array.
  mesh.computeNormals(few, normals);
  ASSERT_EQ(normals.size(), 3u);
  for (const auto& n : normals) EXPECT_FLOAT_EQ(n.z, -1.f);

  // The remap takes map entries in order; a -1 entry abandons it.
  std::vector<gx_point3f_t> grid = v;
  mesh.remapToTexcoords(grid);
  ASSERT_EQ(grid.size(), 4u);
  EXPECT_EQ(grid[3].x, v[4].x);
  EXPECT_EQ(grid[3].y, v[4].y);
  const char gap[] = "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/3 3/3\n";  // index 1 never named
  ASSERT_EQ(mesh.loadStandardObj(gap, sizeof gap - 1), 0);
  // The successful remap cut the grid to four vertices, so it is restored first. The 9 in the
  // message is the size of the array passed in, and an abandoned remap leaves that size unchanged.
  grid = v;
  const std::string log = dz_test::CapturedLog([&] { mesh.remapToTexcoords(grid); });
  EXPECT_EQ(log, dz_test::ErrorLine("remap source index -1 out of range: 9"));
  EXPECT_EQ(grid.size(), 9u);
}

}  // namespace
}  // namespace mesh_geometry_test
