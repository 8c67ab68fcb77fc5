/*
 * Provides the defaults an aligner inherits and the geometry that turns landmark points into rects
 * and a roll angle. Optional operations throw unimplement until a subclass overrides them, and
 * callers such as TrackerBasedAligner rely on that exception. RotatedRectFromPoints chains the
 * helpers: it takes the roll from the mean pose, turns the points by it, bounds them and moves
 * that box back into the frame. The functions here keep no state between calls.
 */
#include "vizov/Common/AlignerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AffineTransform2D.h"
#include "dz/assert.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"

namespace vizov {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Truncation toward zero of a float coordinate, saturating.
int trunc_i(float v) { return dz::saturate_f32_to_i32(v); }

// trunc(v + 0.5) with the half added in float32.
int round_half_up(float v) { return dz::saturate_f32_to_i32(v + 0.5f); }

// Needs at least one point, since points[0] seeds the extremes; RotatePoints and
// RotatedRectFromPoints both rule out an empty list first.
cv_rect_t rounded_bounds(const std::vector<imgbase::Point2f>& points) {
  float min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const imgbase::Point2f& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  return {round_half_up(min_x), round_half_up(min_y), round_half_up(max_x), round_half_up(max_y)};
}

}  // namespace

AlignerBase::~AlignerBase() = default;

void AlignerBase::AlignRects(const cv_image_t*, const std::vector<cv_rect_t>&,
                             const std::vector<float>&, landmarks_result**) {
  dz::assert_print(__FILE__, __LINE__, "!\"NotImplemented\"");
  throw unimplement("AlignRects is not implemented by this aligner");
}

// TrackerBasedAligner::FitInCrop catches unimplement and stops trying crops, so the exception type
// matters to it.
void AlignerBase::AlignInCrops(const cv_image_t*, landmarks_result**, int) {
  dz::assert_print(__FILE__, __LINE__, "!\"NotImplemented\"");
  throw unimplement("AlignInCrops is not implemented by this aligner");
}

int AlignerBase::GetOutputPointCount() { return GetAlignmentPointCount(); }

float AlignerBase::GetQualityThreshold() { return 9.5f; }

float AlignerBase::GetRollSmoothThreshold() { return 0.5f; }

// RollFromPoints and RotatedRectFromPoints call this, so both throw for an aligner that does not
// override it.
std::vector<imgbase::Point2f> AlignerBase::GetMeanPose() {
  throw unimplement("GetMeanPose is not implemented by this aligner");
}

std::vector<int> AlignerBase::GetSupportedFormats() { return {CV_PIX_FMT_GRAY8}; }

void AlignerBase::RectsFromPoints(const std::vector<landmark_point>* const* points,
                                  cv_rect_t* const* rects, int count, int width, int height) {
  for (int i = 0; i < count; ++i) {
    const std::vector<landmark_point>& list = *points[i];
    // Start from the far edges: points wholly on one side of the frame still
    // give a box reaching the frame's edge on that side.
    float min_x = static_cast<float>(width - 1), min_y = static_cast<float>(height - 1);
    float max_x = 0.f, max_y = 0.f;
    for (const landmark_point& p : list) {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
    const float w = max_x - min_x, h = max_y - min_y;
    // The shorter side grows about its centre until the box is square. This can push it past the
    // frame, and nothing clips it afterwards.
    if (w > h) {
      const float d = (w - h) * 0.5f;
      min_y -= d;
      max_y += d;
    } else if (h > w) {
      const float d = (h - w) * 0.5f;
      min_x -= d;
      max_x += d;
    }
    cv_rect_t& r = *rects[i];
    // Lists of 21 points or fewer get a quarter of the side added all round: points spanning x 10
    // to 50 and y 20 to 40 are squared to 10 to 50 on both axes, then padded by 10 to 0 to 60.
    if (list.size() > 21) {
      r = {trunc_i(min_x), trunc_i(min_y), trunc_i(max_x), trunc_i(max_y)};
    } else {
      const float q = 0.25f * (max_x - min_x), s = 0.25f * (max_y - min_y);
      r = {trunc_i(min_x - q), trunc_i(min_y - s), trunc_i(max_x + q), trunc_i(max_y + s)};
    }
  }
}

void AlignerBase::RectsFromPointArray(landmarks_result* const* results, cv_rect_t* const* rects,
                                      int count, int width, int height) {
  std::vector<const std::vector<landmark_point>*> lists;
  // A negative count would turn into a huge size_t here; clamped to 0, it makes the whole call a
  // no-op.
  lists.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) lists.push_back(&results[i]->points);
  RectsFromPoints(lists.data(), rects, count, width, height);
}

// With no entry here, TrackerBasedAligner::AddTargets keeps the detector's own rotation; it
// replaces that only when exactly one turn is returned.
std::vector<int> AlignerBase::GetOrientations() { return {}; }

// Fits the affine map from the points to the mean pose and reads the angle, in degrees, from its
// first row. Points pair with the mean pose by index, and an affine map needs three pairs.
float AlignerBase::RollFromPoints(const std::vector<imgbase::Point2f>& points) {
  const std::vector<imgbase::Point2f> mean = GetMeanPose();
  DZ_CHECK_THROW(points.size() == mean.size() && points.size() >= 3,
                 CV_Common_Exception("points.size() == mean.size() && points.size() >= 3", -1));
  // Collinear points leave the identity: roll 0.
  float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  imgbase::findAffineTransform(points, mean, M, 0);
  float roll = std::atan(M[1] / M[0]) * 180.f / kPi;
  // atan covers only -90 to 90, so a negative M[0] needs a half turn added or taken away: M[0] =
  // -1 with M[1] = 1 gives -45, then 135.
  if (M[0] < 0.f) {
    if (M[1] > 0.f) roll += 180.f;
    if (M[1] < 0.f) roll -= 180.f;
  }
  return roll;
}

// Appends to out without clearing it. The pivot is the centre of the rounded bounds, not of the
// raw points, because RotateRectBack derives the same pivot from those integer bounds.
void AlignerBase::RotatePoints(const std::vector<imgbase::Point2f>& points,
                               std::vector<imgbase::Point2f>& out, float angle) {
  if (points.empty()) return;
  const cv_rect_t box = rounded_bounds(points);
  const float centre[2] = {
      static_cast<float>((static_cast<int64_t>(box.left) + box.right) * 0.5),
      static_cast<float>((static_cast<int64_t>(box.top) + box.bottom) * 0.5)};
  float R[9], unused[9];
  imgbase::getRotationMatrixPair(centre, R, unused, static_cast<double>(angle) * M_PI / 180.0,
                                 1.0);
  out.reserve(out.size() + points.size());
  for (const imgbase::Point2f& p : points)
    out.push_back({R[0] * p.x + R[1] * p.y + R[2], R[3] * p.x + R[4] * p.y + R[5]});
}

// Turns only P's centre about Q's centre by -angle and keeps P's width and height. With P {20, 0,
// 40, 20}, Q centred on (20, 10) and an angle of 180, the centre (30, 10) moves to (10, 10),
// giving {0, 0, 20, 20}.
cv_rect_t AlignerBase::RotateRectBack(const cv_rect_t& P, const cv_rect_t& Q, float angle) {
  const float px = static_cast<float>((static_cast<int64_t>(P.left) + P.right) * 0.5);
  const float py = static_cast<float>((static_cast<int64_t>(P.top) + P.bottom) * 0.5);
  const float q[2] = {static_cast<float>((static_cast<int64_t>(Q.left) + Q.right) * 0.5),
                      static_cast<float>((static_cast<int64_t>(Q.top) + Q.bottom) * 0.5)};
  float R[9], unused[9];
  imgbase::getRotationMatrixPair(q, R, unused, -static_cast<double>(angle) * M_PI / 180.0, 1.0);
  const float x = R[0] * px + R[1] * py + R[2], y = R[3] * px + R[4] * py + R[5];
  // Widened to 64 bits because the difference of two int coordinates can overflow int.
  const float a = static_cast<float>((static_cast<int64_t>(P.right) - P.left) * 0.5);
  const float b = static_cast<float>((static_cast<int64_t>(P.bottom) - P.top) * 0.5);
  return {round_half_up(x - a), round_half_up(y - b), round_half_up(x + a), round_half_up(y + b)};
}

rotated_face_box AlignerBase::RotatedRectFromPoints(const landmarks_result& result) {
  const size_t n = GetMeanPose().size();
  DZ_CHECK_THROW(result.points.size() >= n && n > 0,
                 CV_Common_Exception("points_array.size() >= meanpose.size()", -1));
  // Only the first n points take part, as RollFromPoints demands exactly the mean pose's count;
  // further points are ignored.
  std::vector<imgbase::Point2f> points(n);
  for (size_t i = 0; i < n; ++i) points[i] = {result.points[i].x, result.points[i].y};
  rotated_face_box out{};
  out.roll = RollFromPoints(points);
  std::vector<imgbase::Point2f> turned;
  RotatePoints(points, turned, out.roll);
  out.bounds = rounded_bounds(points);
  // upright has the size measured on the turned points but sits at its place in the frame, so it
  // describes the face only together with roll.
  out.upright = RotateRectBack(rounded_bounds(turned), out.bounds, out.roll);
  return out;
}

}  // namespace vizov
