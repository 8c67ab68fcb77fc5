#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AffineTransform2D.h"
#include "ImageResize.h"
#include "landmark_helpers.h"

using namespace imgbase;

namespace {
Point2f apply(const float* m, Point2f p) {
  const float w = m[6] * p.x + m[7] * p.y + m[8];
  return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}
}  // namespace

TEST(Similarity, ExactFromTwoPairsAndItsInverse) {
  // u = a x + b y + tx, v = -b x + a y + ty with a = 0.6, b = 0.8, t = (3, -4).
  const float a = 0.6f, b = 0.8f, tx = 3.0f, ty = -4.0f;
  const Point2f A[2] = {{1, 2}, {-3, 5}};
  Point2f B[2];
  for (int i = 0; i < 2; ++i) B[i] = {a * A[i].x + b * A[i].y + tx, -b * A[i].x + a * A[i].y + ty};
  float f[9], g[9];
  findNonreflectiveSimilarity(A, B, 2, f, g);
  const float expect[9] = {a, b, tx, -b, a, ty, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(f[k], expect[k], 1e-5) << k;
  for (const Point2f p : {Point2f{0, 0}, Point2f{10, -7}}) {
    const Point2f q = apply(g, apply(f, p));
    EXPECT_NEAR(q.x, p.x, 1e-4);
    EXPECT_NEAR(q.y, p.y, 1e-4);
  }
  // Identical pairs give the identity both ways.
  findNonreflectiveSimilarity(A, A, 2, f, g);
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(f[k], id[k], 1e-6);
    EXPECT_NEAR(g[k], id[k], 1e-6);
  }
}

TEST(Similarity, LeastSquaresOverNoisyPairs) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<Point2f> A, B;
  const float a = 1.5f * std::cos(0.3f), b = 1.5f * std::sin(0.3f);
  for (int i = 0; i < 40; ++i) {
    const Point2f p{float(i % 7) * 10, float(i / 7) * 9};
    A.push_back(p);
    B.push_back({a * p.x + b * p.y + 20 + noise(rng), -b * p.x + a * p.y - 5 + noise(rng)});
  }
  float f[9], g[9];
  findNonreflectiveSimilarity(A.data(), B.data(), 40, f, g);
  EXPECT_NEAR(f[0], a, 2e-3);
  EXPECT_NEAR(f[1], b, 2e-3);
  EXPECT_NEAR(f[2], 20, 0.1);
  EXPECT_NEAR(f[5], -5, 0.1);
}

TEST(Similarity, RefusesTooFewAndCoincidingPoints) {
  const Point2f A[3] = {{1, 1}, {1, 1}, {1, 1}}, B[3] = {{0, 0}, {2, 3}, {4, 1}};
  float f[9] = {}, g[9] = {};
  testing::internal::CaptureStderr();
  try {
    findNonreflectiveSimilarity(A, B, 1, f, g);
    ADD_FAILURE() << "no exception";
  } catch (const User_Process_Exception& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.Message(), "n < 2 in the FUNC findNonreflectiveSimilarity");
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Assert failed: n >= 2"),
            std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_THROW(findNonreflectiveSimilarity(A, B, 3, f, g), User_Process_Exception);
  testing::internal::GetCapturedStderr();
  // Distinct source points sent to one point give a = b = 0: no similarity
  // and no inverse.
  const Point2f two[2] = {{0, 0}, {1, 0}}, same[2] = {{3, 3}, {3, 3}};
  testing::internal::CaptureStderr();
  EXPECT_THROW(findNonreflectiveSimilarity(two, same, 2, f, g), User_Process_Exception);
  testing::internal::GetCapturedStderr();
  // Points that are not finite are refused, not solved (the decomposition
  // is undefined and solving read outside it).
  for (float bad : {std::nanf(""), INFINITY}) {
    const Point2f C[4] = {{0, 0}, {4, 0}, {bad, 3}, {1, 5}}, D[4] = {{1, 1}, {5, 1}, {5, 4}, {2, 6}};
    testing::internal::CaptureStderr();
    EXPECT_THROW(findNonreflectiveSimilarity(D, C, 4, f, g), User_Process_Exception) << bad;
    EXPECT_THROW(findNonreflectiveSimilarity(C, D, 4, f, g), User_Process_Exception) << bad;
    testing::internal::GetCapturedStderr();
  }
  std::vector<imgbase::Point3f> one = {{1, 2, 0}};
  std::vector<Point2f> ref = {{0, 0}, {1, 1}};
  testing::internal::CaptureStderr();
  EXPECT_THROW(estimate_landmark_similarity(one, ref, f, g), User_Process_Exception);
  testing::internal::GetCapturedStderr();
}

TEST(Affine, ExactDegenerateAndLeastSquares) {
  const float m[6] = {1.2f, -0.3f, 5.0f, 0.4f, 0.9f, -2.0f};
  auto map = [&](Point2f p) {
    return Point2f{m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
  };
  std::vector<Point2f> src = {{0, 0}, {10, 1}, {3, 8}, {7, 7}, {-4, 2}}, dst;
  for (auto p : src) dst.push_back(map(p));
  float out[9];
  std::vector<Point2f> s3(src.begin(), src.begin() + 3), d3(dst.begin(), dst.begin() + 3);
  ASSERT_EQ(findAffineTransform(s3, d3, out), 1);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], m[k], 1e-4) << k;
  EXPECT_EQ(out[6], 0.0f);
  EXPECT_EQ(out[7], 0.0f);
  EXPECT_EQ(out[8], 1.0f);
  ASSERT_EQ(findAffineTransform(src, dst, out, 0), 1);  // all five, least squares
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], m[k], 1e-3) << k;

  std::vector<Point2f> line = {{0, 0}, {1, 1}, {2, 2}};
  float keep[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(findAffineTransform(line, d3, keep), 0);
  for (float v : keep) EXPECT_EQ(v, 9.0f);
  // A point that is not finite: no exact solution (0, output left alone);
  // least squares refuses it with the exception.
  std::vector<Point2f> bad = src;
  bad[1].y = std::nanf("");
  EXPECT_EQ(findAffineTransform(bad, dst, keep, 3), 0);
  for (float v : keep) EXPECT_EQ(v, 9.0f);
  testing::internal::CaptureStderr();
  try {
    findAffineTransform(bad, dst, keep, 5);
    ADD_FAILURE() << "no exception";
  } catch (const User_Process_Exception& e) {
    EXPECT_EQ(e.Code(), 5);  // the point count
  }
  testing::internal::GetCapturedStderr();
  for (float v : keep) EXPECT_EQ(v, 9.0f);

  testing::internal::CaptureStderr();
  EXPECT_THROW(findAffineTransform(src, d3, out), User_Process_Exception);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "src.size() == dst.size() && npt >= 3 && npt <= src.size()"),
            std::string::npos);
}

TEST(Perspective, ExactAndDegenerate) {
  const float h[9] = {1.1f, 0.2f, 3.0f, -0.1f, 0.9f, 4.0f, 0.001f, 0.002f, 1.0f};
  std::vector<Point2f> src = {{0, 0}, {100, 0}, {100, 80}, {0, 80}, {50, 40}, {20, 70}}, dst;
  for (auto p : src) dst.push_back(apply(h, p));
  float out[9];
  ASSERT_EQ(findPerspectiveTransform(src, dst, out, 4), 1);
  for (auto p : src) {
    const Point2f q = apply(out, p), e = apply(h, p);
    EXPECT_NEAR(q.x, e.x, 2e-2);
    EXPECT_NEAR(q.y, e.y, 2e-2);
  }
  ASSERT_EQ(findPerspectiveTransform(src, dst, out), 1);
  EXPECT_NEAR(out[6], h[6], 1e-4);
  // Three pairs cannot fix the eight unknowns.
  testing::internal::CaptureStderr();
  EXPECT_THROW(findPerspectiveTransform(src, dst, out, 3), User_Process_Exception);
  testing::internal::GetCapturedStderr();
  std::vector<Point2f> col = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  float keep[9] = {};
  EXPECT_EQ(findPerspectiveTransform(col, std::vector<Point2f>(dst.begin(), dst.begin() + 4), keep), 0);
  std::vector<Point2f> far = src;
  far[2].x = INFINITY;
  float before[9];
  std::copy(keep, keep + 9, before);
  EXPECT_EQ(findPerspectiveTransform(far, dst, keep, 4), 0);
  EXPECT_EQ(std::vector<float>(keep, keep + 9), std::vector<float>(before, before + 9));
}

// A matrix with a projective row times its inverse gives the identity.
TEST(InvertMatrix3x3, ProjectiveMatrixTimesInverseIsIdentity) {
  const float m[9] = {2.0f, 1.5f, 3.0f, 0.5f, 3.0f, -2.0f, 0.25f, -0.5f, 2.0f};
  float inv[9] = {99, 99, 99, 99, 99, 99, 99, 99, 99};
  invertMatrix3x3(m, inv);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += m[3 * r + k] * inv[3 * k + c];
      EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-5) << r << "," << c;
    }
}

TEST(RotationPair, AngleZeroScaleTwo) {
  const float c[2] = {10, 10};
  float f[9], g[9];
  getRotationMatrixPair(c, f, g, 0.0, 2.0);
  const float ef[9] = {2, 0, -10, 0, 2, -10, 0, 0, 1}, eg[9] = {0.5f, 0, 5, 0, 0.5f, 5, 0, 0, 1};
  for (int k = 0; k < 9; ++k) {
    EXPECT_FLOAT_EQ(f[k], ef[k]);
    EXPECT_FLOAT_EQ(g[k], eg[k]);
  }
}

TEST(Morph, PointOnEqualSegmentsMapsToItself) {
  const std::vector<MorphLine> seg = {{0, 0, 10, 0}};
  const double p[2] = {4, 0};
  double q[2];
  morph_point_by_lines(seg, seg, p, q);
  EXPECT_NEAR(q[0], 4, 1e-3);
  EXPECT_NEAR(q[1], 0, 1e-3);
  morph_point_by_lines({}, {}, p, q);
  EXPECT_EQ(q[0], 0);
  // The rectangle edges alone keep points in place too.
  std::vector<Point2f> in = {{5, 5}, {2, 7}}, out;
  morph_points_by_lines(0, 0, 10, 10, {}, {}, 2, in, out);
  EXPECT_NEAR(out[1].x, 2, 1e-3);
  EXPECT_NEAR(out[1].y, 7, 1e-3);
  // Only the first count points are morphed; later output points stay.
  in.push_back({3, 3});
  out.assign(3, Point2f{-1, -1});
  morph_points_by_lines(0, 0, 10, 10, {}, {}, 2, in, out);
  EXPECT_NEAR(out[0].x, 5, 1e-3);
  EXPECT_EQ(out[2].x, -1.0f);
  EXPECT_EQ(out[2].y, -1.0f);
}

TEST(Morph, PointOnAMovedSegmentFollowsIt) {
  // The point lies on the caller's segment, which moves up by 1; the four
  // rectangle edges, 5 away and four times longer, hold it back only by a
  // weight of about 0.1 each against 256 (the segment's at distance 0).
  const std::vector<MorphLine> dst = {{3, 5, 7, 5}}, src = {{3, 4, 7, 4}};
  std::vector<Point2f> in = {{5, 5}}, out;
  morph_points_by_lines(0, 0, 10, 10, dst, src, 1, in, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].x, 5, 1e-3);
  EXPECT_NEAR(out[0].y, 4, 5e-3);
  EXPECT_GT(out[0].y, 4.0f);
}

TEST(LandmarkHelpers, PerspectivePointsInPlaceAndResized) {
  AlignTransform t;
  const float m[9] = {2, 0, 1, 0, 2, -1, 0, 0, 1};
  std::copy(m, m + 9, t.patch_to_image);
  std::vector<Point2f> pts = {{1, 1}, {3, 4}}, out = {{0, 0}, {0, 0}, {0, 0}};
  perspective_transform_points(t, pts, out, true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].x, 7.0f);
  perspective_transform_points(t, pts, pts, false);  // identity image_to_patch
  EXPECT_EQ(pts[1].y, 4.0f);
  perspective_transform_points(t, pts, pts, true);
  EXPECT_EQ(pts[1].y, 7.0f);
}

TEST(RectCropAffine, PatchCornersLandOnTurnedRectCorners) {
  // A 16 x 10 patch of a 20 x 12 rectangle hanging over the left and top image
  // edges; each turn sends the patch's top-left corner to another rectangle
  // corner, clockwise.
  const int W = 16, H = 10;
  const Rect r{-5, -3, 20, 12};
  const Point2f tl{-5, -3}, tr{15, -3}, br{15, 9}, bl{-5, 9};
  struct Case {
    int degree;
    Point2f at_tl, at_tr, at_br, at_bl;  // images of patch corners (0,0), (W,0), (W,H), (0,H)
  } cases[] = {{0, tl, tr, br, bl}, {90, bl, tl, tr, br}, {180, br, bl, tl, tr}, {270, tr, br, bl, tl}};
  for (const Case& c : cases) {
    float M[9];
    get_rect_crop_affine(W, H, r, c.degree, M);
    const Point2f got[4] = {apply(M, {0, 0}), apply(M, {W, 0}), apply(M, {W, H}), apply(M, {0, H})};
    const Point2f want[4] = {c.at_tl, c.at_tr, c.at_br, c.at_bl};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k].x, want[k].x, 1e-4f) << c.degree << " corner " << k;
      EXPECT_NEAR(got[k].y, want[k].y, 1e-4f) << c.degree << " corner " << k;
    }
    EXPECT_EQ(M[6], 0.0f);
    EXPECT_EQ(M[7], 0.0f);
    EXPECT_EQ(M[8], 1.0f);
  }
  // An empty patch has no three independent corners: the identity is kept.
  float M[9];
  get_rect_crop_affine(0, 0, r, 0, M);
  EXPECT_EQ(std::vector<float>(M, M + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}
