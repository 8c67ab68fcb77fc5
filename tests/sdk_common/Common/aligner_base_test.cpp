#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imgproc/cv_common_exception.h"
#include "vizov/Common/AlignerBase.h"
#include "vizov/Common/patch_normalize.h"

namespace {

using imgbase::Point2f;
using vizov::landmark_point;
using vizov::landmarks_result;

// An aligner with a chosen mean shape and nothing else.
class MeanShapeAligner : public vizov::AlignerBase {
 public:
  explicit MeanShapeAligner(std::vector<Point2f> mean) : mean_(std::move(mean)) {}
  void AlignBatch(const cv_image_t*, const std::vector<cv_rect_t>&, landmarks_result**,
                  int) override {}
  void Align(const cv_image_t*, landmarks_result**, int) override {}
  int GetAlignmentPointCount() override { return static_cast<int>(mean_.size()); }
  float GetAlignThreshold() override { return 0.5f; }
  std::vector<Point2f> GetMeanPose() override { return mean_; }

 private:
  std::vector<Point2f> mean_;
};

class NoMeanAligner : public MeanShapeAligner {
 public:
  NoMeanAligner() : MeanShapeAligner({}) {}
  std::vector<Point2f> GetMeanPose() override { return AlignerBase::GetMeanPose(); }
};

std::vector<landmark_point> Line(int n, float x0, float y0, float step) {
  std::vector<landmark_point> p;
  for (int i = 0; i < n; ++i) p.push_back({x0 + step * static_cast<float>(i), y0 + static_cast<float>(i % 2), 7.f});
  return p;
}

cv_rect_t Box(const std::vector<landmark_point>& points, int width, int height) {
  NoMeanAligner a;
  cv_rect_t r{};
  const std::vector<landmark_point>* lists[] = {&points};
  cv_rect_t* rects[] = {&r};
  a.RectsFromPoints(lists, rects, 1, width, height);
  return r;
}

TEST(AlignerBaseTest, RectsFromPointsSquaresAndAddsAMarginUpTo21Points) {
  // 21 points over x 10..30, y 10..11: width 20, squared to y 0.5..20.5, then
  // a quarter of the side on every edge.
  EXPECT_EQ(Box(Line(21, 10.f, 10.f, 1.f), 100, 100).left, 5);
  const cv_rect_t m = Box(Line(21, 10.f, 10.f, 1.f), 100, 100);
  EXPECT_EQ(m.right, 35);
  EXPECT_EQ(m.top, -4);  // trunc(0.5 - 5) toward zero
  EXPECT_EQ(m.bottom, 25);
  // 22 points: the tight square.
  const cv_rect_t t = Box(Line(22, 10.f, 10.f, 1.f), 100, 100);
  EXPECT_EQ(t.left, 10);
  EXPECT_EQ(t.right, 31);
  EXPECT_EQ(t.top, 0);   // 10 - 10 (trunc of 0.0)
  EXPECT_EQ(t.bottom, 21);
  // Points wholly right of a 50-wide frame start the box at column 49.
  const cv_rect_t out = Box(Line(22, 60.f, 10.f, 1.f), 50, 50);
  EXPECT_EQ(out.left, 49);
  EXPECT_EQ(out.right, 81);
  // Likewise below a 50-high frame: y spans 49..61 (height 12) against x 10..31 (width 21), so the square grows
  // y by 4.5 each way to 44.5..65.5.
  const cv_rect_t below = Box(Line(22, 10.f, 60.f, 1.f), 50, 50);
  EXPECT_EQ(below.top, 44);
  EXPECT_EQ(below.bottom, 65);
  // Points far outside the int range saturate instead of overflowing.
  const cv_rect_t huge = Box(Line(22, 1e20f, 10.f, 1e19f), 50, 50);
  EXPECT_EQ(huge.right, INT32_MAX);
}

TEST(AlignerBaseTest, RollFromPointsFollowsTheAffineSignRules) {
  // mean = M * points with points (0,0), (1,0), (0,1): M's columns are the
  // images of (1,0) and (0,1).
  struct Case {
    float m00, m01, m10, m11, roll;
  } cases[] = {{-1, 1, -1, -1, 135.f}, {-1, 0, 0, 1, 0.f}, {1, -1, 1, 1, -45.f}, {1, 0, 0, 1, 0.f}};
  const std::vector<Point2f> points = {{0, 0}, {1, 0}, {0, 1}};
  for (const Case& c : cases) {
    MeanShapeAligner a({{0, 0}, {c.m00, c.m10}, {c.m01, c.m11}});
    EXPECT_NEAR(a.RollFromPoints(points), c.roll, 1e-4) << c.m00 << " " << c.m01;
  }
  // Collinear points: the estimator fails and the roll is that of identity.
  MeanShapeAligner line({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_EQ(line.RollFromPoints({{0, 0}, {1, 1}, {2, 2}}), 0.f);
  // A list shorter than the mean shape is the caller's error.
  try {
    line.RollFromPoints({{0, 0}, {1, 1}});
    FAIL();
  } catch (const CV_Common_Exception& e) {
    EXPECT_EQ(e.code(), -1);
  }
}

TEST(AlignerBaseTest, RotatedRectFromPointsRecoversRollAndUprightBox) {
  // A 40 x 60 box of mean points, turned by 30 degrees about (100, 100).
  const std::vector<Point2f> mean = {{0, 0}, {40, 0}, {40, 60}, {0, 60}, {20, 30}};
  const float a = 30.f * static_cast<float>(M_PI) / 180.f;
  landmarks_result r;
  for (const Point2f& p : mean) {
    const float x = p.x - 20.f, y = p.y - 30.f;
    r.points.push_back({100.f + std::cos(a) * x - std::sin(a) * y,
                        100.f + std::sin(a) * x + std::cos(a) * y, 0.f});
  }
  r.points.push_back({0.f, 0.f, 0.f});  // points past the mean shape are not read
  MeanShapeAligner aligner(mean);
  const vizov::rotated_face_box box = aligner.RotatedRectFromPoints(r);
  EXPECT_NEAR(box.roll, 30.f, 1e-3);
  EXPECT_NEAR(box.upright.right - box.upright.left, 40, 1);
  EXPECT_NEAR(box.upright.bottom - box.upright.top, 60, 1);
  EXPECT_NEAR((box.upright.left + box.upright.right) / 2, 100, 1);
  EXPECT_NEAR((box.upright.top + box.upright.bottom) / 2, 100, 1);
  // The point box is the turned points' axis-aligned extent.
  EXPECT_GT(box.bounds.right - box.bounds.left, 40 + 10);
  // Fewer points than the mean shape: refused, not read past.
  landmarks_result short_result;
  short_result.points.resize(3);
  EXPECT_THROW(aligner.RotatedRectFromPoints(short_result), CV_Common_Exception);
}

TEST(AlignerBaseTest, RotateRectBackTurnsTheCentreAboutTheOtherBox) {
  // P centred at (20, 10), Q at (10, 10); turning P's centre by -90 degrees
  // about Q's lands it at (10, 20) in image axes (y down).
  const cv_rect_t p{18, 8, 22, 12}, q{0, 0, 20, 20};
  const cv_rect_t r = vizov::AlignerBase::RotateRectBack(p, q, 90.f);
  EXPECT_EQ(r.right - r.left, 4);
  EXPECT_EQ(r.bottom - r.top, 4);
  EXPECT_EQ((r.left + r.right) / 2, 10);
  EXPECT_EQ((r.top + r.bottom) / 2, 20);
}

TEST(AlignerBaseTest, DefaultsAndUnimplementedOperations) {
  NoMeanAligner a;
  EXPECT_EQ(a.GetQualityThreshold(), 9.5f);
  EXPECT_EQ(a.GetRollSmoothThreshold(), 0.5f);
  EXPECT_EQ(a.GetOutputPointCount(), a.GetAlignmentPointCount());
  EXPECT_EQ(a.GetSupportedFormats(), std::vector<int>{0});
  EXPECT_TRUE(a.GetOrientations().empty());
  EXPECT_THROW(a.GetMeanPose(), vizov::unimplement);
  testing::internal::CaptureStderr();
  EXPECT_THROW(a.AlignRects(nullptr, {}, {}, nullptr), vizov::unimplement);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Assert failed: !\"NotImplemented\""),
            std::string::npos);
}

TEST(PatchNormalizeTest, ZscoreUsesTheSampleDeviation) {
  std::vector<float> v = {1.f, 2.f, 3.f};
  EXPECT_FLOAT_EQ(vizov::zscore_normalize_patch(v.data(), 3), 1.f + 1e-6f);
  EXPECT_FLOAT_EQ(v[0], -1.f / (1.f + 1e-6f));
  EXPECT_EQ(v[1], 0.f);
  EXPECT_FLOAT_EQ(v[2], 1.f / (1.f + 1e-6f));
  std::vector<float> flat(16, 42.f);
  EXPECT_FLOAT_EQ(vizov::zscore_normalize_patch(flat.data(), 16), 1e-6f);
  for (float x : flat) EXPECT_EQ(x, 0.f);
  // Fewer than two values: no division by zero, the value becomes 0.
  float one = 5.f;
  EXPECT_FLOAT_EQ(vizov::zscore_normalize_patch(&one, 1), 1e-6f);
  EXPECT_EQ(one, 0.f);
  EXPECT_FLOAT_EQ(vizov::zscore_normalize_patch(nullptr, 0), 1e-6f);
  const uint8_t bytes[4] = {0, 1, 254, 255};
  float wide[4];
  vizov::copy_u8_to_float(bytes, wide, 2, 2);
  EXPECT_EQ(wide[3], 255.f);
  EXPECT_EQ(wide[2], 254.f);
}

}  // namespace
