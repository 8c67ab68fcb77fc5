/*
 * Checks the polyline resamplers, the point and line helpers, and the name and version text
 * helpers against values worked out independently. The smooth resampler is compared with a spline
 * built here: the constructor solves for the second derivatives at the control points, At
 * evaluates one piece, and DistanceTo measures a point against the sampled curve. The other
 * expectations come from shapes whose lengths and crossings can be worked out by hand. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "effect/module_version.h"
#include "face_geometry/polyline.h"

namespace {

using dovoradad::Polyline;

// Natural cubic spline over chord lengths, solved as one dense system in
// double: the reference the float tridiagonal solve is checked against.
struct ReferenceSpline {
  // Chord lengths, one per piece, and the second derivatives of x and y, one per control point.
  std::vector<double> h, mx, my;
  Polyline q;
  explicit ReferenceSpline(const Polyline& points) : q(points) {
    const int K = static_cast<int>(q.size()) - 1;
    // Each h[j] is a divisor further down, so neighbouring points of a reference must not
    // coincide.
    for (int j = 0; j < K; ++j) h.push_back(std::hypot(double(q[j + 1].x) - q[j].x, double(q[j + 1].y) - q[j].y));
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(K + 1, K + 1);
    Eigen::VectorXd bx = Eigen::VectorXd::Zero(K + 1), by = bx;
    // The natural end condition: the first and last rows say that the second derivative is 0,
    // since their right sides stay 0.
    A(0, 0) = A(K, K) = 1.0;
    // Each inner row makes the slopes of two neighbouring pieces agree at their shared point. With
    // two points there are no inner rows, all second derivatives are 0 and the curve is a straight
    // line.
    for (int j = 1; j < K; ++j) {
      A(j, j - 1) = h[j - 1];
      A(j, j) = 2.0 * (h[j - 1] + h[j]);
      A(j, j + 1) = h[j];
      bx(j) = 6.0 * ((q[j + 1].x - double(q[j].x)) / h[j] - (q[j].x - double(q[j - 1].x)) / h[j - 1]);
      by(j) = 6.0 * ((q[j + 1].y - double(q[j].y)) / h[j] - (q[j].y - double(q[j - 1].y)) / h[j - 1]);
    }
    const Eigen::VectorXd Mx = A.fullPivLu().solve(bx), My = A.fullPivLu().solve(by);
    mx.assign(Mx.data(), Mx.data() + K + 1);
    my.assign(My.data(), My.data() + K + 1);
  }
  // One coordinate of a piece, with s running from 0 to h. At s = h the terms add up to v1
  // whatever m0 and m1 are, so neighbouring pieces meet at the control points.
  static double Piece(double v0, double v1, double m0, double m1, double h, double s) {
    const double b = (v1 - v0) / h - (2 * h * m0 + h * m1) / 6, c = m0 / 2, d = (m1 - m0) / (6 * h);
    return v0 + b * s + c * s * s + d * s * s * s;
  }
  gx_pointf_t At(int j, double s) const {
    return {float(Piece(q[j].x, q[j + 1].x, mx[j], mx[j + 1], h[j], s)),
            float(Piece(q[j].y, q[j + 1].y, my[j], my[j + 1], h[j], s))};
  }
  // Distance from p to the curve, sampled finely.
  double DistanceTo(gx_pointf_t p) const {
    // The nearest sample is never nearer than the curve itself, so sampling cannot hide a
    // deviation. It can only overstate the distance: the longest chord in use, 85, is cut into
    // steps of about 0.04, which is why the caller's limit is 0.05.
    double best = 1e30;
    for (size_t j = 0; j < h.size(); ++j)
      for (int k = 0; k <= 2000; ++k) {
        const gx_pointf_t c = At(int(j), h[j] * k / 2000.0);
        best = std::min(best, std::hypot(double(c.x) - p.x, double(c.y) - p.y));
      }
    return best;
  }
};

TEST(SmoothResamplePolyline, FollowsTheNaturalSplineThroughTheControlPoints) {
  const Polyline control = {{10, 80}, {60, 20}, {130, 35}, {170, 110}, {230, 90}};
  const ReferenceSpline reference(control);
  for (int count : {10, 11, 40}) {
    SCOPED_TRACE(count);
    const Polyline out = dovoradad::smooth_resample_polyline(control, count);
    ASSERT_EQ(out.size(), size_t(count));
    EXPECT_EQ(out[0].x, control[0].x);
    EXPECT_EQ(out[0].y, control[0].y);
    for (const gx_pointf_t& p : out) EXPECT_LT(reference.DistanceTo(p), 0.05);
    // The last point is the last dense sample: (S - 1)/S of the last chord,
    // S = count*100/K + 1.
    const int K = 4, S = count * 100 / K + 1;
    // For count = 10, S is 251 and the last sample lies at 250/251 of a chord of about 63.2, some
    // 0.25 short of its end. The 1e-3 tolerance below therefore tells this point from the last
    // control point.
    const gx_pointf_t last = reference.At(K - 1, reference.h[K - 1] * (S - 1) / S);
    EXPECT_NEAR(out.back().x, last.x, 1e-3);
    EXPECT_NEAR(out.back().y, last.y, 1e-3);
  }
}

TEST(SmoothResamplePolyline, DropsControlPointsNearTheirInputPredecessor) {
  const Polyline control = {{0, 0}, {40, 30}, {90, 10}, {140, 50}};
  Polyline doubled = control;
  // The extra point lies 0.0005 after {40, 30} and has to be dropped. What remains is the same
  // input, so the two results are compared exactly.
  doubled.insert(doubled.begin() + 2, {40.0005f, 30.0f});
  const Polyline a = dovoradad::smooth_resample_polyline(control, 11);
  const Polyline b = dovoradad::smooth_resample_polyline(doubled, 11);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
  }
  // The test is against the input predecessor: a slow drift of steps of
  // 0.0009 collapses to the first point however far it goes.
  Polyline drift;
  // The drift adds up to 49 * 0.0009 = 0.0441, far more than one step, yet no point differs enough
  // from the one before it to be kept.
  for (int i = 0; i < 50; ++i) drift.push_back({5.0f + 0.0009f * i, 7.0f});
  for (const gx_pointf_t& p : dovoradad::smooth_resample_polyline(drift, 10)) {
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 7.0f);
  }
  // Steps of 0.002, just over the cut, are all kept: the run spans its whole length.
  Polyline steps;
  for (int i = 0; i < 50; ++i) steps.push_back({5.0f + 0.002f * i, 7.0f});
  const Polyline run = dovoradad::smooth_resample_polyline(steps, 10);
  ASSERT_EQ(run.size(), 10u);
  EXPECT_EQ(run.front().x, 5.0f);
  // 50 kept points make 49 chords and S = 1000 / 49 + 1 = 21, so the run stops 1/21 of a 0.002
  // step, about 0.0001, before 5.098. The tolerance covers that.
  EXPECT_NEAR(run.back().x, 5.098f, 1e-3f);
  EXPECT_NEAR(run[5].x - run[4].x, 0.098f / 9.0f, 1e-4f);
}

TEST(SmoothResamplePolyline, TwoPointsGiveAnEvenStraightRunShortOfTheEnd) {
  const Polyline out = dovoradad::smooth_resample_polyline({{0, 0}, {100, 0}}, 10);
  ASSERT_EQ(out.size(), 10u);
  const float last = 100.0f * 1000.0f / 1001.0f;  // S = 1001 samples, the end not sampled
  for (int i = 0; i < 10; ++i) {
    // The dense samples are about 0.1 apart and 1000 / 9 is not whole, so taking the nearest
    // sample would miss the 1e-3 tolerance; the points have to be interpolated between samples.
    EXPECT_NEAR(out[i].x, last * i / 9.0f, 1e-3) << i;
    EXPECT_EQ(out[i].y, 0.0f);
  }
}

TEST(SmoothResamplePolyline, DegenerateRequestsGiveNothing) {
  const Polyline two = {{0, 0}, {1, 1}};
  EXPECT_TRUE(dovoradad::smooth_resample_polyline({}, 10).empty());
  EXPECT_TRUE(dovoradad::smooth_resample_polyline(two, 0).empty());
  EXPECT_TRUE(dovoradad::smooth_resample_polyline(two, -3).empty());
  // count * 100 does not fit an int here, so the request must be turned down before any samples
  // are made.
  EXPECT_TRUE(dovoradad::smooth_resample_polyline(two, std::numeric_limits<int>::max()).empty());
  // A single point has no chord to follow but still yields the full count.
  EXPECT_EQ(dovoradad::smooth_resample_polyline({{3, 4}}, 4).size(), 4u);
}

TEST(ResamplePolylineByLength, SpacesPointsEvenlyAlongTheLength) {
  const Polyline L = {{0, 0}, {30, 0}, {30, 40}};  // length 70
  // Eight points leave seven gaps of 70 / 7 = 10, so point 3 falls exactly on the corner and the
  // later ones climb the second segment.
  const Polyline out = dovoradad::resample_polyline_by_length(L, 8);
  ASSERT_EQ(out.size(), 8u);
  const float expected[8][2] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}, {30, 40}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(out[i].x, expected[i][0], 1e-4) << i;
    EXPECT_NEAR(out[i].y, expected[i][1], 1e-4) << i;
  }
  const Polyline two = dovoradad::resample_polyline_by_length(L, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].y, 40.0f);
  // A request for one point gives the end of the line, not its start.
  const Polyline one = dovoradad::resample_polyline_by_length(L, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y, 40.0f);
  EXPECT_TRUE(dovoradad::resample_polyline_by_length({}, 3).empty());
  EXPECT_TRUE(dovoradad::resample_polyline_by_length(L, 0).empty());
  // Zero-length segments at the end: the search stays on the last segment.
  const Polyline tail = dovoradad::resample_polyline_by_length({{0, 0}, {9, 0}, {9, 0}, {9, 0}}, 7);
  ASSERT_EQ(tail.size(), 7u);
  // A division by the zero length of the last segment could give NaN, which fails this comparison.
  EXPECT_EQ(tail[6].x, 9.0f);
}

TEST(PointHelpers, LerpDistanceLinesAndProjection) {
  const gx_pointf_t A = {0.1f, 3.7f}, B = {-2.3f, 1.9f};
  // The weight t belongs to the first point: 1 gives A and 0 gives B.
  EXPECT_EQ(dovoradad::lerp_point(A, B, 1.0f).x, A.x);
  EXPECT_EQ(dovoradad::lerp_point(A, B, 0.0f).y, B.y);
  const float t = 0.3f;
  const gx_pointf_t m = dovoradad::lerp_point(A, B, t);
  // The first product is rounded to float before the sum is taken in double. The exact comparison
  // holds lerp_point to that mix of precisions.
  EXPECT_EQ(m.x, float(double(t * A.x) + (1.0 - double(t)) * double(B.x)));
  EXPECT_EQ(m.y, float(double(t * A.y) + (1.0 - double(t)) * double(B.y)));
  EXPECT_FLOAT_EQ(dovoradad::point_distance({1, 1}, {4, 5}), 5.0f);

  dovoradad::LineCoefficients l1, l2;
  dovoradad::line_from_points(0, 0, 4, 4, &l1);
  dovoradad::line_from_points(0, 4, 4, 0, &l2);
  // The signs fit a = y1 - y2 = 0 - 4 and b = x2 - x1 = 4 - 0, unnormalised; reversing the points
  // would flip them.
  EXPECT_EQ(l1.a, -4.0f);
  EXPECT_EQ(l1.b, 4.0f);
  EXPECT_EQ(l1.c, 0.0f);
  const gx_pointf_t x = dovoradad::intersect_lines(l1, l2);
  EXPECT_FLOAT_EQ(x.x, 2.0f);
  EXPECT_FLOAT_EQ(x.y, 2.0f);

  const gx_pointf_t foot = dovoradad::project_point_on_line({3, 5}, {0, 0}, {10, 0});
  EXPECT_FLOAT_EQ(foot.x, 3.0f);
  EXPECT_FLOAT_EQ(foot.y, 0.0f);
  // 1.000000001f rounds to 1.0f, so both line points are the same and there is no direction to
  // project along. The line's first point is expected back.
  const gx_pointf_t same = dovoradad::project_point_on_line({3, 5}, {1, 1}, {1, 1.000000001f});
  EXPECT_EQ(same.x, 1.0f);
  EXPECT_EQ(same.y, 1.0f);
}

TEST(TextHelpers, CaseInsensitiveEqualityAndMajorVersions) {
  EXPECT_TRUE(dovoradad::equals_ignore_case("LipStick", "lipstick"));
  EXPECT_TRUE(dovoradad::equals_ignore_case("", ""));
  EXPECT_FALSE(dovoradad::equals_ignore_case("lip", "lipstick"));
  EXPECT_FALSE(dovoradad::equals_ignore_case("matte", "matt3"));
  // Leading digits count up to the first other character, so "3x.1" is 3, while text that starts
  // with no digit is 0.
  const struct {
    const char* text;
    int major;
  } cases[] = {{"3.0", 3}, {"2", 2}, {"10.2.7", 10}, {"", 0}, {"abc", 0}, {".5", 0}, {"3x.1", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dovoradad::ar::ParseMajorVersion(c.text), c.major);
    EXPECT_TRUE(dovoradad::MajorVersionAtLeast(c.text, c.major));
    // Together with the line above, this pins the comparison to the parsed number: "10.2.7" is at
    // least 10 but not 11.
    EXPECT_FALSE(dovoradad::MajorVersionAtLeast(c.text, c.major + 1));
  }
}

}  // namespace
