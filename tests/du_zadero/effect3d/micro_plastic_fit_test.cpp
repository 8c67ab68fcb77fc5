// The micro-reshape fit over plain arrays against a double-precision
// transcription: the frame matrices, the fitted face positions, the draw
// arrays and the key-point triangles.
#include "effect3d/micro_plastic_fit.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "../human_action/log_capture.h"
#include "effect3d_test_kit.h"

namespace micro_fit_test {

using namespace dovoradad::ar::effect;

constexpr float kW = 64.0f;
constexpr float kH = 80.0f;
constexpr float kDepth = 2.5f;

// Model to image: scale 50, 10 degrees about z, a small tilt about x, moved
// to (32, 40, 7). A (image to model) is its inverse, stored row by row as the
// face-mesh record does.
Eigen::Matrix4d ModelToImage() {
  const double a = 10.0 * M_PI / 180.0;
  const double b = 4.0 * M_PI / 180.0;
  Eigen::Matrix3d rz, rx;
  rz << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  rx << 1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b);
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.topLeftCorner<3, 3>() = 50.0 * rz * rx;
  m.col(3).head<3>() = Eigen::Vector3d(32, 40, 7);
  return m;
}

struct Record {
  float rowMajorA[16];
  Eigen::Matrix4d a;  // the float A, widened
};

Record MakeRecord() {
  Record r{};
  const Eigen::Matrix4d a = ModelToImage().inverse();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.rowMajorA[i * 4 + j] = static_cast<float>(a(i, j));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.a(i, j) = r.rowMajorA[i * 4 + j];
  return r;
}

// Mesh points: images of a few model points.
std::vector<gx_point3f_t> MeshPoints() {
  const Eigen::Matrix4d m = ModelToImage();
  std::vector<gx_point3f_t> points;
  for (const Eigen::Vector3d& p :
       {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.3, -0.2, 0.1),
        Eigen::Vector3d(-0.25, 0.4, -0.05), Eigen::Vector3d(0.1, 0.1, 0.2)}) {
    const Eigen::Vector4d q = m * p.homogeneous();
    points.push_back(
        {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z())});
  }
  return points;
}

Eigen::Vector3d ToModel(const Eigen::Matrix4d& a, const gx_point3f_t& p) {
  const Eigen::Vector4d q = a * Eigen::Vector4d(p.x, p.y, p.z, 1.0);
  return q.head<3>() / q.w();
}

TEST(MicroPlasticFit, MatricesAgainstDoubleTranscription) {
  const Record record = MakeRecord();
  std::array<float, 16> a{}, inverse{};
  ASSERT_TRUE(MicroFitMatrices(record.rowMajorA, kW, kH, kDepth, a, inverse));
  Eigen::Matrix4d r;
  r << -2, 0, 0, 1, 0, -2, 0, 1, 0, 0, -1, 0, 0, 0, 0, 1;
  const Eigen::Matrix4d s = Eigen::Vector4d(1 / kW, 1 / kH, 1 / kDepth, 1).asDiagonal();
  const Eigen::Matrix4d expected = r * s * record.a.inverse();
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      EXPECT_FLOAT_EQ(a[c * 4 + row], record.rowMajorA[row * 4 + c]);
      EXPECT_NEAR(inverse[c * 4 + row], expected(row, c),
                  1e-6 + 1e-5 * std::fabs(expected(row, c)));
    }
  // The inverse takes a model point back to its image point.
  for (const gx_point3f_t& p : MeshPoints()) {
    const Eigen::Vector3d m = ToModel(record.a, p);
    float x = 0, y = 0;
    for (int k = 0; k < 3; ++k) {
      x += inverse[k * 4 + 0] * static_cast<float>(m[k]);
      y += inverse[k * 4 + 1] * static_cast<float>(m[k]);
    }
    x += inverse[12], y += inverse[13];
    EXPECT_NEAR(kW / 2 * (1 - x), p.x, 1e-3);
    EXPECT_NEAR(kH / 2 * (1 - y), p.y, 1e-3);
  }
}

TEST(MicroPlasticFit, UnusableFramesAreRefused) {
  const Record good = MakeRecord();
  float singular[16] = {1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1};
  float notFinite[16];
  std::copy(good.rowMajorA, good.rowMajorA + 16, notFinite);
  notFinite[5] = std::nanf("");
  struct Case {
    const char* name;
    const float* a;
    float w, h, d;
  } cases[] = {
      {"singular A", singular, kW, kH, kDepth},
      {"A not finite", notFinite, kW, kH, kDepth},
      {"depth scale 0", good.rowMajorA, kW, kH, 0.0f},
      {"depth scale NaN", good.rowMajorA, kW, kH, std::nanf("")},
      {"width below 1", good.rowMajorA, 0.5f, kH, kDepth},
      {"height 0", good.rowMajorA, kW, 0.0f, kDepth},
      {"height below 1", good.rowMajorA, kW, 0.5f, kDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<float, 16> a{}, inverse{};
    a[0] = inverse[0] = 42.0f;
    EXPECT_FALSE(MicroFitMatrices(c.a, c.w, c.h, c.d, a, inverse));
    EXPECT_EQ(a[0], 42.0f);
    EXPECT_EQ(inverse[0], 42.0f);
  }
}

TEST(MicroPlasticFit, FacePositionsFollowTheDictionary) {
  const Record record = MakeRecord();
  std::array<float, 16> a{}, inverse{};
  ASSERT_TRUE(MicroFitMatrices(record.rowMajorA, kW, kH, kDepth, a, inverse));
  const std::vector<gx_point3f_t> points = MeshPoints();
  // FBX vertex -> mesh point; 7 lies past the 5 entries and mesh point 4 is
  // one past the 4 points: both skipped and logged.
  const std::map<int32_t, int32_t> fbxToObj{{-1, 0}, {0, 2}, {1, 0}, {2, 3}, {3, 4}, {7, 1}};
  std::vector<float> positions(18, -7.0f), texcoords;
  dztest::LogCapture log(3);
  ASSERT_EQ(MicroFitFacePositions(a, points.data(), 4, kW, kH, fbxToObj, positions, texcoords), 0);
  ASSERT_EQ(positions.size(), 18u);
  ASSERT_EQ(texcoords.size(), 12u);
  for (const auto& [k, j] : fbxToObj) {
    if (k < 0 || k >= 3) continue;
    const Eigen::Vector3d m = ToModel(record.a, points[j]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(positions[3 * k + i], m[i], 1e-5);
    EXPECT_FLOAT_EQ(texcoords[2 * k], points[j].x / kW);
    EXPECT_FLOAT_EQ(texcoords[2 * k + 1], points[j].y / kH);
  }
  EXPECT_EQ(positions[9], -7.0f);  // vertex 3's point is missing: left as it was
  EXPECT_TRUE(
      e3d_test::HasLine(log.Lines(), "size miss match for fbx 1 with index 3 and obj 4 index 4"));
  EXPECT_TRUE(
      e3d_test::HasLine(log.Lines(), "size miss match for fbx 1 with index 7 and obj 4 index 1"));
  EXPECT_TRUE(
      e3d_test::HasLine(log.Lines(), "size miss match for fbx 1 with index -1 and obj 4 index 0"));

  // A point on the plane that A sends to infinity (q.w = 0) fails the frame.
  std::array<float, 16> projective{};
  projective[0] = projective[5] = projective[10] = 1.0f;
  projective[3] = 1.0f, projective[15] = -5.0f;  // w = x - 5
  const gx_point3f_t atInfinity[] = {{5, 1, 1}};
  EXPECT_EQ(
      MicroFitFacePositions(projective, atInfinity, 1, kW, kH, {{0, 0}}, positions, texcoords), -4);
}

TEST(MicroPlasticFit, DrawArraysStayInMeshOrder) {
  const Record record = MakeRecord();
  std::array<float, 16> a{}, inverse{};
  ASSERT_TRUE(MicroFitMatrices(record.rowMajorA, kW, kH, kDepth, a, inverse));
  const std::vector<gx_point3f_t> points = MeshPoints();
  const std::vector<float> face{1, 2, 3, 4, 5, 6};  // two deformed FBX vertices
  // Point 0 -> FBX 1; point 1 has an empty list; point 2 none; point 3 the
  // FBX vertex one past the face positions.
  const std::map<int32_t, std::vector<int32_t>> objToFbx{{0, {1}}, {1, {}}, {3, {2}}};
  std::vector<float> draw, uv;
  int32_t first = 0;
  EXPECT_EQ(MicroBuildDrawArrays(a, points.data(), 4, kW, kH, objToFbx, face, draw, uv, &first), 3);
  EXPECT_EQ(first, 1);
  ASSERT_EQ(draw.size(), 12u);
  ASSERT_EQ(uv.size(), 8u);
  EXPECT_EQ(draw[0], 4.0f);
  EXPECT_EQ(draw[2], 6.0f);
  for (int j = 1; j < 4; ++j) {
    const Eigen::Vector3d m = ToModel(record.a, points[j]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(draw[3 * j + i], m[i], 1e-5) << j;
  }
  for (int j = 0; j < 4; ++j) {
    EXPECT_FLOAT_EQ(uv[2 * j], points[j].x / kW);
    EXPECT_FLOAT_EQ(uv[2 * j + 1], points[j].y / kH);
  }
  // A point without a deformed vertex that A sends to infinity fails the
  // frame.
  std::array<float, 16> projective{};
  projective[0] = projective[5] = projective[10] = 1.0f;
  projective[3] = 1.0f, projective[15] = -5.0f;  // w = x - 5
  const gx_point3f_t atInfinity[] = {{5, 1, 1}};
  EXPECT_EQ(MicroBuildDrawArrays(projective, atInfinity, 1, kW, kH, {}, face, draw, uv, &first), -4);
  // A mesh of one point is drawn; one of none or fewer is empty.
  EXPECT_EQ(MicroBuildDrawArrays(a, points.data(), 1, kW, kH, objToFbx, face, draw, uv, &first), 0);
  ASSERT_EQ(draw.size(), 3u);
  EXPECT_EQ(draw[1], 5.0f);
  EXPECT_FLOAT_EQ(uv[1], points[0].y / kH);
  for (const int32_t none : {0, -2}) {
    EXPECT_EQ(MicroBuildDrawArrays(a, points.data(), none, kW, kH, objToFbx, face, draw, uv, &first), 0);
    EXPECT_TRUE(draw.empty() && uv.empty()) << none;
  }
}

TEST(MicroPlasticFit, KeyPointTriangles) {
  // A square split along B-C, and a collinear (zero-area) triangle through
  // the point tested first.
  const gx_point3f_t points[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {20, 0, 0}};
  const std::vector<int32_t> list{0, 1, 4, 0, 1, 2, 1, 3, 2};
  const MicroTriangleLocator locator(points, list);
  GXMicroKeypointTriangle found;
  // On the shared edge: the first of the two in list order.
  ASSERT_TRUE(locator.locate(5.0f, 5.0f, found));
  EXPECT_EQ(found.triangle, 1);
  EXPECT_FLOAT_EQ(found.wa, 0.0f);
  EXPECT_FLOAT_EQ(found.wb, 0.5f);
  EXPECT_FLOAT_EQ(found.wc, 0.5f);
  const std::vector<int32_t> swapped{1, 3, 2, 0, 1, 2};
  ASSERT_TRUE(MicroTriangleLocator(points, swapped).locate(5.0f, 5.0f, found));
  EXPECT_EQ(found.triangle, 0);
  // On the zero-area triangle's line: it is skipped, the square's holds it.
  ASSERT_TRUE(locator.locate(5.0f, 0.0f, found));
  EXPECT_EQ(found.triangle, 1);
  // Inside the second triangle, against the transcription of the areas.
  ASSERT_TRUE(locator.locate(8.0f, 7.0f, found));
  EXPECT_EQ(found.triangle, 2);
  const double px = 8, py = 7, ax = 10, ay = 0, bx = 10, by = 10, cx = 0, cy = 10;
  const double t = std::fabs((ax - bx) * (ay - cy) - (ay - by) * (ax - cx));
  EXPECT_NEAR(found.wa, std::fabs((by - cy) * (px - bx) - (bx - cx) * (py - by)) / t, 1e-7);
  EXPECT_NEAR(found.wb, std::fabs((ay - cy) * (px - cx) - (ax - cx) * (py - cy)) / t, 1e-7);
  EXPECT_NEAR(found.wc, std::fabs((ay - by) * (px - ax) - (ax - bx) * (py - ay)) / t, 1e-7);
  EXPECT_NEAR(found.wa + found.wb + found.wc, 1.0, 1e-6);
  // Outside every triangle, also by a hundredth of a pixel past an edge.
  EXPECT_FALSE(locator.locate(12.0f, 5.0f, found));
  EXPECT_FALSE(locator.locate(10.01f, 5.0f, found));

  // Across blocks of the search: 70 triangles elsewhere, then two holding
  // the point; the earlier one wins.
  const gx_point3f_t far[] = {{500, 500, 0}, {510, 500, 0}, {500, 510, 0}};
  std::vector<gx_point3f_t> many(points, points + 5);
  many.insert(many.end(), far, far + 3);
  std::vector<int32_t> long_list;
  for (int t = 0; t < 70; ++t) long_list.insert(long_list.end(), {5, 6, 7});
  long_list.insert(long_list.end(), {1, 3, 2});
  for (int t = 0; t < 60; ++t) long_list.insert(long_list.end(), {5, 6, 7});
  long_list.insert(long_list.end(), {0, 1, 2});
  const MicroTriangleLocator blocks(many.data(), long_list);
  ASSERT_TRUE(blocks.locate(8.0f, 7.0f, found));
  EXPECT_EQ(found.triangle, 70);
  ASSERT_TRUE(blocks.locate(2.0f, 2.0f, found));
  EXPECT_EQ(found.triangle, 131);
  ASSERT_TRUE(blocks.locate(501.0f, 501.0f, found));
  EXPECT_EQ(found.triangle, 0);

  EXPECT_EQ(MicroFirstBadTriangleIndex(list, 5), -1);
  EXPECT_EQ(MicroFirstBadTriangleIndex(list, 4), 2);
  EXPECT_EQ(MicroFirstBadTriangleIndex({0, -1, 2}, 4), 1);
}

}  // namespace micro_fit_test
