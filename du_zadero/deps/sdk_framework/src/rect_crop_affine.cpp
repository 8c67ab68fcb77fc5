// The patch-to-image affine of a (possibly turned) rectangle crop: three
// rectangle corners paired with three patch corners, solved exactly.
#include <vector>

#include "AffineTransform2D.h"
#include "dz/assert.h"
#include "ImageResize.h"

namespace imgbase {

void get_rect_crop_affine(int W, int H, const Rect& rect, int degree, float* M) {
  const float w = static_cast<float>(W), h = static_cast<float>(H);
  const float x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
  const std::vector<Point2f> image = {
      {x, y}, {x, y + static_cast<float>(rect.height)}, {x + static_cast<float>(rect.width), y}};
  std::vector<Point2f> patch;
  switch (degree) {
    case 0: patch = {{0, 0}, {0, h}, {w, 0}}; break;
    case 90: patch = {{w, 0}, {0, 0}, {w, h}}; break;
    case 180: patch = {{w, h}, {w, 0}, {0, h}}; break;
    case 270: patch = {{0, h}, {w, h}, {0, 0}}; break;
    default: DZ_ASSERT(false);
  }
  // The patch corners are never collinear for a non-empty patch; an empty one
  // keeps the identity rather than an unset matrix.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) M[k] = identity[k];
  findAffineTransform(patch, image, M, 3);
}

}  // namespace imgbase
