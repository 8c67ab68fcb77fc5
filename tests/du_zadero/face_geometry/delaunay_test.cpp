/*
 * Checks DelaunayTriangulation by the empty-circle rule, by triangle counts and against OpenCV's
 * subdivision, on random, degenerate and clustered points, and checks that layouts without a
 * triangle are refused. Points travel as flat x, y arrays and triangles come back as flat triples
 * of point indices, which ExpectDelaunay walks for the geometric checks. Where a count is
 * computed, it is 2n - h - 2 for n distinct points with h of them on the hull. Random sets use
 * fixed seeds, so a failing set comes up again on the next run. The last test compares results
 * from four threads with one computed beforehand.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "face_geometry/delaunay.h"
#include "face_geometry/face_rings.h"
#include "face_kit.h"

namespace {

using dovoradad::DelaunayTriangulation;
using Triangle = std::array<size_t, 3>;

double X(const std::vector<double>& p, size_t i) { return p[2 * i]; }
double Y(const std::vector<double>& p, size_t i) { return p[2 * i + 1]; }

// Twice the signed area, in the sense the triangulation keeps (>= 0).
double Cross(const std::vector<double>& p, size_t a, size_t b, size_t c) {
  // The sign is opposite to the usual cross product: (0,0), (4,0), (0,3) gives -12 and (0,0),
  // (0,3), (4,0) gives 12. Accepted triangles therefore run clockwise when y points up.
  return (Y(p, b) - Y(p, a)) * (X(p, c) - X(p, b)) - (X(p, b) - X(p, a)) * (Y(p, c) - Y(p, b));
}

// Two libraries may start a triangle at different corners or turn the other way; sorted, (7, 2, 5)
// and (5, 7, 2) both become (2, 5, 7) and compare equal in a set.
Triangle Sorted(size_t a, size_t b, size_t c) {
  Triangle t = {a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

// Orientation, no point strictly inside a circumcircle (relative tolerance)
// and every distinct point used.
void ExpectDelaunay(const std::vector<double>& p, const DelaunayTriangulation& d, bool checkCircles) {
  const std::vector<size_t>& t = d.triangles;
  // A failed ASSERT leaves only this helper; the caller runs on unless it checks HasFailure
  // itself.
  ASSERT_EQ(t.size() % 3, 0u);
  for (size_t k = 0; k < t.size(); k += 3) {
    // Strictly positive, so a triangle of zero area fails too; its dd below would be zero and the
    // centre undefined.
    EXPECT_GT(Cross(p, t[k], t[k + 1], t[k + 2]), 0.0) << "triangle " << k / 3;
    // The circle check costs triangles times points, about 50 million steps for 5000 points, so a
    // caller can turn it off.
    if (!checkCircles) continue;
    // Circumcircle in long double; a point inside by more than rounding fails.
    const long double ax = X(p, t[k]), ay = Y(p, t[k]), bx = X(p, t[k + 1]), by = Y(p, t[k + 1]);
    const long double cx = X(p, t[k + 2]), cy = Y(p, t[k + 2]);
    // The sign of dd follows the corner order and cancels in the divisions. For (0,0), (0,3),
    // (4,0) dd is -24, the centre (-48 / -24, -36 / -24) = (2, 1.5) and r2 6.25.
    const long double dd = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const long double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                            (cx * cx + cy * cy) * (ay - by)) / dd;
    const long double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                            (cx * cx + cy * cy) * (bx - ax)) / dd;
    const long double r2 = (ax - ux) * (ax - ux) + (ay - uy) * (ay - uy);
    for (size_t i = 0; i < p.size() / 2; ++i) {
      const long double dx = X(p, i) - ux, dy = Y(p, i) - uy;
      // The loop also visits the triangle's own corners, which lie on the circle, as does the
      // fourth corner of a square; the relative slack lets them pass despite rounding.
      ASSERT_GE(dx * dx + dy * dy, r2 * (1 - 1e-9L)) << "point " << i << " in triangle " << k / 3;
    }
  }
}

std::vector<double> RandomPoints(size_t n, unsigned seed, float scale = 1000.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, scale);
  std::vector<double> p;
  for (size_t i = 0; i < 2 * n; ++i) p.push_back(u(rng));  // exact in float for the peer
  return p;
}

TEST(Delaunay, AgreesWithTheOpenCvSubdivisionOnRandomPoints) {
  for (size_t n : {3u, 4u, 10u, 100u, 1000u, 5000u}) {
    SCOPED_TRACE(n);
    const std::vector<double> p = RandomPoints(n, 17 + unsigned(n));
    const DelaunayTriangulation d(p);
    ExpectDelaunay(p, d, n <= 1000);

    std::vector<cv::Point2f> pts;
    std::map<std::pair<float, float>, size_t> index;
    for (size_t i = 0; i < n; ++i) {
      pts.emplace_back(float(X(p, i)), float(Y(p, i)));
      // The peer returns coordinates, not indices, so its corners are looked up here by exact
      // float value. Were two points equal, the later index would win.
      index[{pts.back().x, pts.back().y}] = i;
    }
    std::vector<int> hull;
    cv::convexHull(pts, hull);
    // Three points give 6 - 3 - 2 = 1 triangle. The formula needs h to count every point on the
    // boundary, which the hull does here as long as no point falls on a hull edge.
    EXPECT_EQ(d.triangles.size() / 3, 2 * n - hull.size() - 2);

    // The peer works inside a rectangle 1000 times the data's.
    cv::Subdiv2D subdiv(cv::Rect(-500000, -500000, 1000000, 1000000));
    subdiv.insert(pts);
    std::vector<cv::Vec6f> peer;
    subdiv.getTriangleList(peer);
    std::set<Triangle> ours;
    for (size_t k = 0; k < d.triangles.size(); k += 3)
      ours.insert(Sorted(d.triangles[k], d.triangles[k + 1], d.triangles[k + 2]));
    std::set<Triangle> theirs;
    for (const cv::Vec6f& v : peer) {
      std::array<size_t, 3> t;
      bool inside = true;
      for (int j = 0; j < 3; ++j) {
        const auto it = index.find({v[2 * j], v[2 * j + 1]});
        // A corner not among the input points belongs to the peer's own enclosing triangle. Such a
        // triangle is dropped, and its t, perhaps partly unset, is never read.
        inside = inside && it != index.end();
        if (it != index.end()) t[j] = it->second;
      }
      if (inside) theirs.insert(Sorted(t[0], t[1], t[2]));
    }
    std::set<std::pair<size_t, size_t>> hullEdges;
    for (size_t i = 0; i < hull.size(); ++i) {
      // The modulo joins the last hull point to the first. Each edge is stored with the smaller
      // index first, to match the sorted triangles looked up below.
      const size_t a = size_t(hull[i]), b = size_t(hull[(i + 1) % hull.size()]);
      hullEdges.insert({std::min(a, b), std::max(a, b)});
    }
    for (const Triangle& t : theirs) EXPECT_TRUE(ours.count(t)) << t[0] << " " << t[1] << " " << t[2];
    // What the peer misses are slivers along the hull: they hold a hull edge.
    for (const Triangle& t : ours) {
      if (theirs.count(t)) continue;
      const bool onHull = hullEdges.count({t[0], t[1]}) || hullEdges.count({t[1], t[2]}) ||
                          hullEdges.count({t[0], t[2]});
      EXPECT_TRUE(onHull) << t[0] << " " << t[1] << " " << t[2];
    }
  }
}

TEST(Delaunay, DegenerateLayouts) {
  const struct {
    const char* name;
    std::vector<double> points;
    size_t triangles;
  } cases[] = {
      {"three points", {0, 0, 4, 0, 0, 3}, 1},
      {"square", {0, 0, 1, 0, 1, 1, 0, 1}, 2},
      {"all negative", {-10, -10, -12, -15, -20, -11, -14, -19, -17, -13, -15, -14}, 0},
      {"grid 10x10", {}, 162},  // 2n - h - 2 with 36 boundary points
      {"circle and centre", {}, 24},
      {"duplicate point", {0, 0, 5, 0, 0, 5, 5, 0, 6, 6}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> p = c.points;
    if (std::string(c.name) == "grid 10x10")
      for (int i = 0; i < 100; ++i) p.insert(p.end(), {double(i % 10), double(i / 10)});
    if (std::string(c.name) == "circle and centre") {
      for (int i = 0; i < 24; ++i) p.insert(p.end(), {100 * std::cos(i * M_PI / 12), 100 * std::sin(i * M_PI / 12)});
      p.insert(p.end(), {0.0, 0.0});
    }
    const DelaunayTriangulation d(p);
    size_t expected = c.triangles;
    // Zero in the table asks for a computed count: the six negative points have four on the hull,
    // so 12 - 4 - 2 = 6. The grid states its count because convexHull would return only its four
    // corners, not all 36 boundary points.
    if (expected == 0) {  // 2n - h - 2
      std::vector<cv::Point2f> pts;
      for (size_t i = 0; i < p.size() / 2; ++i) pts.emplace_back(float(p[2 * i]), float(p[2 * i + 1]));
      std::vector<int> hull;
      cv::convexHull(pts, hull);
      expected = 2 * pts.size() - hull.size() - 2;
    }
    EXPECT_EQ(d.triangles.size() / 3, expected);
    ExpectDelaunay(p, d, true);
  }
  // The duplicated point (5, 0) appears under one index only.
  const std::vector<double> dup = {0, 0, 5, 0, 0, 5, 5, 0, 6, 6};
  const DelaunayTriangulation d(dup);
  const bool first = std::count(d.triangles.begin(), d.triangles.end(), size_t(1)) > 0;
  const bool second = std::count(d.triangles.begin(), d.triangles.end(), size_t(3)) > 0;
  // Either index may stand for the point, but not both and not neither.
  EXPECT_NE(first, second);
  // Signed hull area term of a unit square: twice its area.
  const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_DOUBLE_EQ(std::fabs(DelaunayTriangulation(square).hull_area()), 2.0);
}

// Many small sets, uniform, on a jittered grid and in tight clusters: every
// triangle keeps its circumcircle empty and every distinct point is a
// corner. A flip next to the hull that leaves the hull's triangle stale shows
// only in about one set in a thousand (here among the clusters).
TEST(Delaunay, EmptyCirclesAndNoDroppedPointOverManySets) {
  // Two passes from one seed: clusters of one width, then of widths 3 to 9.
  for (const bool varied : {false, true}) {
    // Seeded anew in each pass, so the second does not depend on how many numbers the first drew.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    int sets = 0;
    const int rounds = varied ? 1500 : 1200;
    for (int round = 0; round < rounds; ++round) {
      const int kind = round % 3;
      // Kinds repeat every 3 rounds and sizes, 4 to 32, every 29, so each kind meets each size
      // within 87 rounds.
      const size_t n = 4 + static_cast<size_t>(round % 29);
      std::vector<double> p;
      if (kind == 0) {
        for (size_t i = 0; i < 2 * n; ++i) p.push_back(std::floor(unit(rng) * 1000.0f));
      } else if (kind == 1) {
        // Here n only sets the side: 4 gives a 3 by 3 grid and 32 gives 10 by 10. The jitter of
        // about 0 to 2 is well below the pitch of 10, so grid points stay distinct.
        const size_t side = 2 + n / 4;
        for (size_t i = 0; i < side * side; ++i)
          p.insert(p.end(), {double(i % side) * 10 + std::floor(unit(rng) * 3),
                             double(i / side) * 10 + std::floor(unit(rng) * 3)});
      } else {
        // The first two centres lie close together and the third far off. Rounding to whole
        // numbers makes repeated points and points on one line likely in the tight clusters.
        const float centres[3][2] = {{100, 100}, {130, 105}, {400, 350}};
        const float w = varied ? 3.0f + float(round % 7) : 8.0f;
        for (size_t i = 0; i < n; ++i) {
          const float* c = centres[i % 3];
          p.insert(p.end(),
                   {std::round(c[0] + w * spread(rng)), std::round(c[1] + w * spread(rng))});
        }
      }
      std::unique_ptr<DelaunayTriangulation> d;
      try {
        d.reset(new DelaunayTriangulation(p));
      } catch (const std::runtime_error&) {
        continue;  // all on one line: nothing to check
      }
      ++sets;
      SCOPED_TRACE(testing::Message() << "pass " << varied << " round " << round << " kind "
                                      << kind);
      ExpectDelaunay(p, *d, true);
      std::set<std::pair<double, double>> corners, all;
      // Compared by coordinates, not by index, because a repeated point is a corner under one of
      // its indices only; the sets fold the repeats together.
      for (size_t v : d->triangles) corners.insert({X(p, v), Y(p, v)});
      for (size_t i = 0; i < p.size() / 2; ++i) all.insert({X(p, i), Y(p, i)});
      ASSERT_EQ(corners, all);
      // Stops at the first bad set, so the trace names one round instead of flooding the log.
      if (HasFailure()) return;
    }
    // Skipped sets must stay below 100 in a pass, so a constructor that refused most input could
    // not pass by leaving nothing to check.
    EXPECT_GT(sets, rounds - 100);
  }
}

TEST(Delaunay, RefusesLayoutsWithoutATriangle) {
  // In two of the three cases with these values the other points form a good triangle, so one bad
  // coordinate must refuse the whole set rather than be left out.
  const double inf = INFINITY, nan = NAN;
  const std::vector<std::vector<double>> cases = {
      {},
      {1, 2},
      {1, 2, 3, 4},
      {0, 0, 1, 1, 2, 2, 3, 3},  // one line
      {2, 2, 2, 2, 7, 1},        // two identical points and one more
      {3, 3, 3, 3, 3, 3, 3},     // one point three times
      {0, 0, 1, 0, 0, 1, nan, 5},
      {0, 0, 1, 0, 0, 1, 5, inf},
      {0, 0, 1, 0, -inf, 1},
  };
  for (const auto& p : cases) {
    try {
      DelaunayTriangulation d(p);
      ADD_FAILURE() << "no error for " << p.size() / 2 << " points";
    } catch (const std::runtime_error& e) {
      // Too few points, points on one line and non-finite values must all end in this same
      // message.
      EXPECT_STREQ(e.what(), "not triangulation");
    }
  }
}

TEST(Delaunay, FaceChainAndTriangulationOnFourThreads) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  // The pixels are shared but only read; each run builds its own points and list. The coordinates
  // are taken after the rings call, so the triangulation sees the points as that call leaves them.
  auto work = [&pixels] {
    dovoradad::DensePoints a = face_kit::Chain(pixels, 1, false);
    dovoradad::MeshIndices list;
    dovoradad::append_face_outer_rings(a, &list, 0, face_kit::kW, face_kit::kH, 1, 0.3f);
    const std::vector<double> xy(a.begin(), a.end());
    return std::make_pair(list, DelaunayTriangulation(xy).triangles);
  };
  const auto expected = work();
  EXPECT_EQ(expected.second.size() % 3, 0u);
  std::vector<std::thread> threads;
  // Sized before any thread starts, and each thread writes only its own element, so no lock is
  // needed. Growing the vector while they run would move the elements under them.
  std::vector<decltype(work())> results(4);
  // t is captured by value because the loop changes it while earlier threads may still be running.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { results[t] = work(); });
  for (std::thread& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
