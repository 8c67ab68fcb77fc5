// The interface every key-point aligner implements (face, hand, foot, wrist):
// per target it takes a detection rectangle or the target's previous key
// points, crops a patch, runs its network and writes key points, scores and the
// crop transform into the caller's landmarks_result records. Aligners keep no
// pointer to images, rectangles or results after a call.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ImagePoints.h"
#include "cv_common_image_ops.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// An operation this aligner does not offer; the C entries answer -1000.
class unimplement : public std::logic_error {
 public:
  explicit unimplement(const std::string& what) : std::logic_error(what) {}
};

// The box and in-plane roll of a face from its key points.
struct rotated_face_box {
  cv_rect_t upright;  // the face's extent in its own upright frame
  cv_rect_t bounds;   // axis-aligned extent of the points in the frame
  float roll;         // degrees, in [-180, 180]
};

class AlignerBase {
 public:
  virtual ~AlignerBase();

  // One target per rectangle into results[i]; degree is the patch rotation
  // (0, 90, 180, 270).
  virtual void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                          landmarks_result** results, int degree) = 0;
  // Re-aligns count targets from the points and matrix they hold.
  virtual void Align(const cv_image_t* image, landmarks_result** results, int count) = 0;
  // One angle in degrees per rectangle. Not every aligner has it: the base
  // prints the failed check and throws unimplement.
  virtual void AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                          const std::vector<float>& degrees, landmarks_result** results);
  // Fits count targets again in the very crops their held matrices (image to
  // patch, the first 9 values) give. Fewer values or no finite inverse
  // throws CV_Common_Exception (-1). The base prints the failed check and
  // throws unimplement.
  virtual void AlignInCrops(const cv_image_t* image, landmarks_result** results, int count);
  virtual int GetAlignmentPointCount() = 0;
  virtual int GetOutputPointCount();
  virtual float GetAlignThreshold() = 0;
  virtual float GetQualityThreshold();
  virtual float GetRollSmoothThreshold();
  // The mean shape in patch pixels. The base throws unimplement.
  virtual std::vector<imgbase::Point2f> GetMeanPose();
  // Accepted cv_pixel_format codes; the base accepts GRAY8 only.
  virtual std::vector<int> GetSupportedFormats();
  // A square box per point list (a 25 % margin for 21 points or fewer), not
  // clamped to the width x height frame.
  virtual void RectsFromPoints(const std::vector<landmark_point>* const* points,
                               cv_rect_t* const* rects, int count, int width, int height);
  virtual void RectsFromPointArray(landmarks_result* const* results, cv_rect_t* const* rects,
                                   int count, int width, int height);
  // Quarter turns found by the last AlignBatch; the base finds none.
  virtual std::vector<int> GetOrientations();

  // Geometry over GetMeanPose(). The point list must be as long as the mean
  // shape (else CV_Common_Exception -1); collinear points give roll 0.
  float RollFromPoints(const std::vector<imgbase::Point2f>& points);
  // The points turned by angle degrees about the centre of their box,
  // appended to out.
  static void RotatePoints(const std::vector<imgbase::Point2f>& points,
                           std::vector<imgbase::Point2f>& out, float angle);
  // A box with P's sides whose centre is P's centre turned by -angle about
  // Q's centre.
  static cv_rect_t RotateRectBack(const cv_rect_t& P, const cv_rect_t& Q, float angle);
  // Needs at least as many points as the mean shape (else CV_Common_Exception
  // -1).
  rotated_face_box RotatedRectFromPoints(const landmarks_result& result);
};

}  // namespace vizov
