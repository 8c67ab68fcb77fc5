/*
 * Maps a detected box and points from the detection image back to the frame, undoing the
 * preparation steps in reverse: rotation, then scale, then crop origin. width and height are those
 * of the upright image the coordinates are in. Box and points are both optional and are changed in
 * place.
 */
#include "vizov/compact_track/restore_coordinates.h"

#include <cmath>
#include <cstdint>

#include "dz/saturate.h"

namespace vizov {

namespace {

int32_t SaturateToInt(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Unscale(int64_t v, float scale) {
  // float like the detection image's scale; rounding halves away from zero.
  return dz::saturate_f32_to_i32(std::round(static_cast<float>(v) / scale));
}

}  // namespace

void restore_target_coordinates(cv_rect_t* box, float* points, int count, int width, int height,
                                cv_orientation orientation, const int* roi_origin, float scale) {
  const int64_t w = width, h = height;
  if (box != nullptr) {
    const int64_t l = box->left, t = box->top, r = box->right, b = box->bottom;
    int64_t e[4] = {l, t, r, b};
    switch (orientation) {
      // Edges lie between pixels, so they mirror as w - x, and left and right swap roles to keep
      // the box ordered: w 100, l 10, r 30 gives top 70 and bottom 90.
      case CV_ORIENTATION_90: e[0] = t; e[1] = w - r; e[2] = b; e[3] = w - l; break;
      case CV_ORIENTATION_180: e[0] = w - r; e[1] = h - b; e[2] = w - l; e[3] = h - t; break;
      case CV_ORIENTATION_270: e[0] = h - b; e[1] = l; e[2] = h - t; e[3] = r; break;
      default: break;
    }
    int32_t out[4];
    for (int i = 0; i < 4; ++i) out[i] = Unscale(e[i], scale);
    if (roi_origin != nullptr) {
      for (int i = 0; i < 4; ++i) {
        out[i] = SaturateToInt(int64_t{out[i]} + (i % 2 == 0 ? roi_origin[0] : roi_origin[1]));
      }
    }
    *box = {out[0], out[1], out[2], out[3]};
  }
  if (points == nullptr) return;
  // Points are pixel positions, hence the extra 1: in width 100, x 0 mirrors to 99. The third
  // value of each triple is left alone.
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  for (int i = 0; i < count; ++i) {
    float& x = points[3 * i];
    float& y = points[3 * i + 1];
    const float px = x, py = y;
    switch (orientation) {
      case CV_ORIENTATION_90: x = py; y = fw - 1.f - px; break;
      case CV_ORIENTATION_180: x = fw - 1.f - px; y = fh - 1.f - py; break;
      case CV_ORIENTATION_270: x = fh - 1.f - py; y = px; break;
      default: break;
    }
    x /= scale;
    y /= scale;
    if (roi_origin != nullptr) {
      x += static_cast<float>(roi_origin[0]);
      y += static_cast<float>(roi_origin[1]);
    }
  }
}

}  // namespace vizov
