/*
 * Turns the feet of a frame into square, normalised float patches, along with the matrices that
 * link patch and image. Both crop functions check their lists, write one 3x3 image-to-patch matrix
 * per foot into a flat array, and pass it to FootPatches, which inverts, samples and normalises.
 * They differ in where the matrix comes from: a box and an angle, or earlier key points. No state
 * is kept between calls; results leave through the returned buffer and the caller's transforms.
 */
#include "foot/FastCropFace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "AffineTransform2D.h"
#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"
#include "vizov/Common/patch_normalize.h"
#include "wrist/FastCropWrist.h"

namespace vizov {

namespace {

constexpr float kFootPi = 3.14159265358979323846f;

#define FOOT_CROP_CHECK(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -1))

// Mirrors a label-1 foot by replacing x with side - 1 - x, so the first and last columns trade
// places: with side 128, x = 10 becomes 117. It has to come last, because a shift added to m[2]
// afterwards would move the mirrored foot the wrong way.
void FinishFootMatrix(int label, int side, bool mirror, float m[9]) {
  if (mirror && label == 1) {
    m[0] = -m[0];
    m[1] = -m[1];
    m[2] = static_cast<float>(side - 1) - m[2];
  }
}

// Rotation by theta with scale s about c, then the point (bx, by) moved to
// the patch centre.
void RotationAbout(const float c[2], double theta, double s, float m[9]) {
  float unused[9];
  imgbase::getRotationMatrixPair(c, m, unused, theta, s);
}

void CheckFootRequest(size_t rects, size_t others, size_t transforms, int side, int height,
                      int patch_format) {
  // The transforms list must already hold one entry per foot, since FootPatches writes it by index
  // and does not grow it.
  FOOT_CROP_CHECK(rects == others && rects == transforms);
  FOOT_CROP_CHECK(patch_format == CV_PIX_FMT_BGR888 || patch_format == CV_PIX_FMT_RGB888);
  FOOT_CROP_CHECK(side == height && side > 0);
}

bool UsableMatrix(const float m[9], float inverse[9]) {
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(m[i])) return false;
  imgbase::invertMatrix3x3(m, inverse);
  // The second scan catches matrices that are finite themselves but have no finite inverse.
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(inverse[i])) return false;
  return true;
}

// Samples and normalises the patches of the given image-to-patch matrices.
std::unique_ptr<float[]> FootPatches(const cv_image_t* image, const std::vector<float>& matrices,
                                     int side, std::vector<CropTransform>& transforms) {
  FOOT_CROP_CHECK(image != nullptr && image->data != nullptr && image->width > 0 &&
                  image->height > 0);
  const size_t count = transforms.size();
  const int64_t plane = int64_t{side} * side;
  const int64_t per_patch = 3 * plane;
  // Keeps the total number of floats within int32: at side 128 a patch takes 49152 floats, so
  // 43690 feet pass and 43691 do not.
  FOOT_CROP_CHECK(per_patch * static_cast<int64_t>(count) <= INT32_MAX);
  // The trailing () zeroes the buffer, which is what gives a foot skipped below its zero patch.
  std::unique_ptr<float[]> out(new float[static_cast<size_t>(per_patch) * count]());
  std::vector<const float*> usable;
  std::vector<size_t> slots;
  for (size_t i = 0; i < count; ++i) {
    const float* m = &matrices[9 * i];
    CropTransform t;
    float inverse[9];
    if (UsableMatrix(m, inverse)) {
      std::copy(m, m + 9, t.image_to_patch);
      std::copy(inverse, inverse + 9, t.patch_to_image);
      slots.push_back(i);
    } else {
      std::fill(t.image_to_patch, t.image_to_patch + 9, 0.f);
    }
    transforms[i] = t;
  }
  // The pointers go into the transforms vector, not to the loop's local t, which is gone by now.
  // The vector must not be resized while they are in use.
  for (size_t i : slots) usable.push_back(transforms[i].patch_to_image);
  if (usable.empty()) return out;
  std::unique_ptr<float[]> sampled(new float[static_cast<size_t>(per_patch) * usable.size()]);
  SamplePatchPlanes(image, usable, side, false, 255, sampled.get());
  // The sampled patches have no gaps, so slots leads each one back to its foot: with feet 0 and 2
  // usable out of three, slots is {0, 2} and sampled patch 1 goes to position 2.
  for (size_t k = 0; k < slots.size(); ++k) {
    float* dst = out.get() + per_patch * static_cast<int64_t>(slots[k]);
    std::copy(sampled.get() + per_patch * static_cast<int64_t>(k),
              sampled.get() + per_patch * static_cast<int64_t>(k + 1), dst);
    for (int c = 0; c < 3; ++c) zscore_normalize_patch(dst + c * plane, static_cast<int>(plane));
  }
  return out;
}

}  // namespace

void FootBoxMatrix(const cv_rect_t& r, float degrees, int label, int side, float margin,
                   bool mirror, float m[9]) {
  const float c[2] = {(static_cast<float>(r.left) + static_cast<float>(r.right)) / 2.f,
                      (static_cast<float>(r.top) + static_cast<float>(r.bottom)) / 2.f};
  float extent = std::max(static_cast<float>(r.right) - static_cast<float>(r.left),
                          static_cast<float>(r.bottom) - static_cast<float>(r.top));
  if (extent == 0.f) extent = 1.f;
  // The longer side plus a margin at both ends fills the patch: a 100 x 200 box with margin 0.1
  // spans 240 pixels, so side 120 gives a scale of 0.5.
  const double s = side / ((1.0 + 2.0 * margin) * extent);
  RotationAbout(c, degrees * kFootPi / 180.0, s, m);
  // The rotation leaves c where it was, so this shift brings the box centre to the patch centre:
  // side 128 and c = (300, 200) add -236 and -136.
  m[2] += side / 2.f - c[0];
  m[5] += side / 2.f - c[1];
  FinishFootMatrix(label, side, mirror, m);
}

void FootLandmarkMatrix(const cv_rect_t& r, const std::vector<landmark_point>& p, int label,
                        int side, float margin, bool mirror, float m[9]) {
  if (p.size() < 5) throw std::out_of_range("a foot needs five key points");
  // Angle of the axis from point 4 to point 0 against straight up, with y growing downwards. Point
  // 0 right above point 4 gives 0; point 4 at (50, 50) and point 0 at (100, 50) give atan2(50, 0),
  // a quarter turn.
  const double theta = std::atan2(p[0].x - p[4].x, p[4].y - p[0].y);
  const float c[2] = {(static_cast<float>(r.left) + static_cast<float>(r.right)) / 2.f,
                      (static_cast<float>(r.top) + static_cast<float>(r.bottom)) / 2.f};
  // Box of the points mapped by a matrix: min x, max x, min y, max y.
  const auto box = [&](const float* t, float out[4]) {
    out[0] = out[2] = INFINITY;
    out[1] = out[3] = -INFINITY;
    for (const auto& q : p) {
      const float x = t[0] * q.x + t[1] * q.y + t[2];
      const float y = t[3] * q.x + t[4] * q.y + t[5];
      out[0] = std::min(out[0], x);
      out[1] = std::max(out[1], x);
      out[2] = std::min(out[2], y);
      out[3] = std::max(out[3], y);
    }
  };
  float rot[9], b[4];
  // A trial turn at scale 1: the extent of the turned points must be known before the scale can be
  // worked out.
  RotationAbout(c, theta, 1.0, rot);
  box(rot, b);
  float extent = std::max(b[1] - b[0], b[3] - b[2]);
  if (extent == 0.f) extent = 1.f;
  const double s = side / ((1.0 + 2.0 * margin) * extent);
  RotationAbout(c, theta, s, m);
  // Centres on the turned points, not on the rect. The rect is only the pivot, and this shift
  // cancels its influence on the final position.
  box(m, b);
  m[2] += side / 2.f - (b[1] + b[0]) / 2.f;
  m[5] += side / 2.f - (b[3] + b[2]) / 2.f;
  FinishFootMatrix(label, side, mirror, m);
}

std::unique_ptr<float[]> crop_foot_patches(const cv_image_t* image,
                                           const std::vector<cv_rect_t>& rects,
                                           const std::vector<float>& degrees,
                                           const std::vector<int>& labels, int side, int height,
                                           int patch_format, std::vector<CropTransform>& transforms,
                                           float margin, bool mirror) {
  CheckFootRequest(rects.size(), degrees.size(), transforms.size(), side, height, patch_format);
  FOOT_CROP_CHECK(labels.size() == rects.size());
  std::vector<float> matrices(9 * rects.size());
  for (size_t i = 0; i < rects.size(); ++i)
    FootBoxMatrix(rects[i], degrees[i], labels[i], side, margin, mirror, &matrices[9 * i]);
  return FootPatches(image, matrices, side, transforms);
}

std::unique_ptr<float[]> crop_foot_patches_from_landmarks(
    const cv_image_t* image, const std::vector<cv_rect_t>& rects,
    const std::vector<const std::vector<landmark_point>*>& points, const std::vector<int>& labels,
    int side, int height, int patch_format, std::vector<CropTransform>& transforms, float margin,
    bool mirror) {
  CheckFootRequest(rects.size(), points.size(), transforms.size(), side, height, patch_format);
  FOOT_CROP_CHECK(labels.size() == rects.size());
  std::vector<float> matrices(9 * rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    FOOT_CROP_CHECK(points[i] != nullptr);
    FootLandmarkMatrix(rects[i], *points[i], labels[i], side, margin, mirror, &matrices[9 * i]);
  }
  return FootPatches(image, matrices, side, transforms);
}

}  // namespace vizov
