// Landmark similarity and point mapping through a transform pair.
#include "landmark_helpers.h"

#include <algorithm>

#include "AffineTransform2D.h"

using imgbase::Point2f;
using imgbase::Point3f;

void estimate_landmark_similarity(const std::vector<Point3f>& landmarks,
                                  const std::vector<Point2f>& reference, float* image_to_patch,
                                  float* patch_to_image) {
  // Points pair up by index; extras in the longer list are ignored.
  const size_t n = std::min(landmarks.size(), reference.size());
  std::vector<Point2f> src(n);
  // Depth is dropped, as the fit is purely two-dimensional.
  for (size_t i = 0; i < n; ++i) src[i] = Point2f{landmarks[i].x, landmarks[i].y};
  imgbase::findNonreflectiveSimilarity(src.data(), reference.data(), static_cast<int>(n),
                                       image_to_patch, patch_to_image);
}

void perspective_transform_points(const AlignTransform& transform, const std::vector<Point2f>& in,
                                  std::vector<Point2f>& out, bool use_patch_to_image) {
  const float* m = use_patch_to_image ? transform.patch_to_image : transform.image_to_patch;
  // in and out may be the same vector, so it is resized only when they differ.
  if (&out != &in) out.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Both coordinates are copied first, because out[i] may overwrite in[i].
    const float x = in[i].x, y = in[i].y;
    // Homogeneous divisor from the third matrix row; with a last row of 0, 0, 1 it is 1 and the
    // mapping is affine.
    const float W = m[8] + (x * m[6] + y * m[7]);
    const float X = m[2] + (x * m[0] + y * m[1]);
    const float Y = m[5] + (x * m[3] + y * m[4]);
    out[i] = Point2f{X / W, Y / W};
  }
}
