// Point lists for the makeup mesh tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "makeup/dense_mesh_points.h"

namespace mesh_kit {

using dovoradad::DensePoints;

inline DensePoints Zeros(int points) { return DensePoints(2 * static_cast<size_t>(points), 0.0f); }
inline void Put(DensePoints& a, int i, float x, float y) {
  a[2 * i] = x;
  a[2 * i + 1] = y;
}
inline gx_pointf_t At(const DensePoints& a, int i) { return {a[2 * i], a[2 * i + 1]}; }

inline ::testing::AssertionResult PointNear(gx_pointf_t p, float x, float y, float tol) {
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is not (" << x << ", " << y
                                       << ") within " << tol;
}
#define EXPECT_POINT_NEAR(actual, ex, ey, tol) \
  EXPECT_TRUE(::mesh_kit::PointNear((actual), (ex), (ey), (tol)))

inline bool AllFinite(const DensePoints& a) {
  for (float v : a)
    if (!std::isfinite(v)) return false;
  return true;
}

// The standard face's 240 record points in pixels.
inline std::vector<float> StandardPixels() {
  std::vector<float> points;
  std::vector<uint16_t> t1, t2;
  EXPECT_TRUE(dovoradad::getFaceKeypoints(points, t1, t2));
  points.resize(480);
  return points;
}

// The standard face as the live list of a 750 x 1334 frame (NDC), built the
// way the renderer builds a face: 360 points, or 462 when dense.
inline DensePoints StandardLive(bool dense) {
  const std::vector<float> px = StandardPixels();
  DensePoints a(px.size());
  for (size_t i = 0; i < px.size(); i += 2) {
    a[i] = (px[i] - 375.0f) / 375.0f;
    a[i + 1] = (px[i + 1] - 667.0f) / 667.0f;
  }
  a.insert(a.end(), 16, 0.0f);
  if (dense)
    a.insert(a.end(), 80, 0.0f);
  else
    dovoradad::append_lip_contour_points(a);
  dovoradad::append_forehead_points(a, 750, 1334, 1);
  dovoradad::append_face_outer_ring(a, nullptr, dense ? 1 : 0, 750, 1334, 1, 0.5f);
  if (dense) {
    dovoradad::appendMouthRingPoints(a);
    dovoradad::appendEyeRegionPoints(a, 750, 1334);
  }
  return a;
}

// A triangle list over `points` that is a proper mesh: indices in range,
// every directed edge at most once, every triangle of one (non-zero)
// orientation, and no point inside a triangle lies inside another one.
inline void ExpectProperMesh(const DensePoints& points, const std::vector<uint16_t>& list) {
  ASSERT_EQ(list.size() % 3, 0u);
  const size_t n = points.size() / 2;
  for (uint16_t i : list) ASSERT_LT(i, n);
  std::set<std::pair<int, int>> edges;
  int positive = 0, negative = 0;
  const size_t T = list.size() / 3;
  std::vector<double> area(T);
  auto X = [&](int i) { return static_cast<double>(points[2 * i]); };
  auto Y = [&](int i) { return static_cast<double>(points[2 * i + 1]); };
  for (size_t t = 0; t < T; ++t) {
    const int a = list[3 * t], b = list[3 * t + 1], c = list[3 * t + 2];
    for (auto e : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
      EXPECT_TRUE(edges.insert(e).second) << "edge " << e.first << "-" << e.second << " twice";
    area[t] = (X(b) - X(a)) * (Y(c) - Y(a)) - (Y(b) - Y(a)) * (X(c) - X(a));
    (area[t] > 0 ? positive : negative)++;
    EXPECT_NE(area[t], 0.0) << "triangle " << a << " " << b << " " << c;
  }
  EXPECT_TRUE(positive == 0 || negative == 0) << positive << " one way, " << negative << " the other";
  // Points well inside each triangle must lie in no other triangle.
  auto inside = [&](size_t t, double x, double y) {
    const int v[3] = {list[3 * t], list[3 * t + 1], list[3 * t + 2]};
    const double sign = area[t] > 0 ? 1.0 : -1.0;
    for (int e = 0; e < 3; ++e) {
      const int i = v[e], j = v[(e + 1) % 3];
      const double s = (X(j) - X(i)) * (y - Y(i)) - (Y(j) - Y(i)) * (x - X(i));
      if (sign * s <= 1e-12) return false;
    }
    return true;
  };
  int overlaps = 0;
  for (size_t t = 0; t < T; ++t) {
    const int a = list[3 * t], b = list[3 * t + 1], c = list[3 * t + 2];
    const double w[4][3] = {{1 / 3.0, 1 / 3.0, 1 / 3.0}, {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}};
    for (const auto& k : w) {
      const double x = k[0] * X(a) + k[1] * X(b) + k[2] * X(c), y = k[0] * Y(a) + k[1] * Y(b) + k[2] * Y(c);
      for (size_t u = 0; u < T; ++u)
        if (u != t && inside(u, x, y)) {
          ++overlaps;
          ADD_FAILURE() << "triangle " << a << " " << b << " " << c << " overlaps " << list[3 * u] << " "
                        << list[3 * u + 1] << " " << list[3 * u + 2];
        }
    }
  }
  EXPECT_EQ(overlaps, 0);
}

}  // namespace mesh_kit
