// Quarter-turn mapping of boxes and points between a turned, reduced image
// and the frame.
#include "human_action/restore_points.h"

#include <cmath>
#include <cstdint>

#include "dz/saturate.h"

namespace dovoradad {

namespace {

// Rounds halves away from zero, so 5 / 2 gives 3 and -5 / 2 gives -3.
int RoundDiv(int v, float s) { return dz::saturate_f32_to_i32(std::round(static_cast<float>(v) / s)); }

bool IsScaled(float sx, float sy) {
  return std::fabs(sx - 1.0f) > 0.00001f || std::fabs(sy - 1.0f) > 0.00001f;
}

// One point (x, y) of a w x h image, turned back by g = inverse(r).
template <typename P>
void TurnPoint(P& p, int g, float a, float b) {
  // Both coordinates are read before either is written, since a quarter turn exchanges them. In a
  // 640 x 480 image g = 1 sends (0, 0) to (479, 0).
  const float x = p.x, y = p.y;
  if (g == 1) {
    p.x = b - y;
    p.y = x;
  } else if (g == 2) {
    p.x = a - x;
    p.y = b - y;
  } else if (g == 3) {
    p.x = y;
    p.y = a - x;
  }
}

}  // namespace

void restore_rect_and_points(gx_rect_t* rect, gx_pointf_t* points, int count, int width,
                             int height, int rotation, float sx, float sy) {
  if (rotation >= 1 && rotation <= 3) {
    const int g = inverse_rotation(rotation);
    // Widening before the subtraction keeps the smallest int from overflowing.
    const float a = static_cast<float>(int64_t{width} - 1), b = static_cast<float>(int64_t{height} - 1);
    if (rect != nullptr) {
      // 64-bit sums: boxes near the int range must not overflow on the way.
      const int64_t l = rect->left, t = rect->top, r = rect->right, bt = rect->bottom;
      const int64_t aw = int64_t{width} - 1, bh = int64_t{height} - 1;
      const int64_t rw = r - l, rh = bt - t;
      // Points mirror as pixel positions (width - 1 - x), but the box's right and bottom act as
      // exclusive edges, and the added 1 - rw or 1 - rh makes up the difference. For a 640-wide
      // image, rotation 1 and the box (10, 20, 50, 100), the new top is 639 - 10 + 1 - 40 = 590,
      // which is 640 - 50, and the result is (20, 590, 100, 630).
      int64_t nl = g == 3 ? t : (g == 2 ? aw - l : bh - t);
      nl += rotation == 3 ? 1 - rh : (rotation == 2 ? 1 - rw : 0);
      int64_t nt = g == 3 ? aw - l : (g == 2 ? bh - t : l);
      nt += rotation == 2 ? 1 - rh : (rotation == 1 ? 1 - rw : 0);
      const bool swap = rotation == 1 || rotation == 3;
      const int64_t nr = nl + (swap ? rh : rw);
      const int64_t nb = nt + (swap ? rw : rh);
      rect->left = static_cast<int>(nl);
      rect->top = static_cast<int>(nt);
      rect->right = static_cast<int>(nr);
      rect->bottom = static_cast<int>(nb);
    }
    for (int i = 0; points != nullptr && i < count; ++i) TurnPoint(points[i], g, a, b);
  }
  // Scaling comes after the turn, so sx divides the x of the turned-back axes. It also applies
  // when no turn was made.
  if (!IsScaled(sx, sy)) return;
  if (rect != nullptr) {
    rect->left = RoundDiv(rect->left, sx);
    rect->right = RoundDiv(rect->right, sx);
    rect->top = RoundDiv(rect->top, sy);
    rect->bottom = RoundDiv(rect->bottom, sy);
  }
  // Points keep their fractions; only the box is rounded.
  for (int i = 0; points != nullptr && i < count; ++i) {
    points[i].x /= sx;
    points[i].y /= sy;
  }
}

// Turns without any scaling. TurnPoint touches only x and y, which is what lets the same template
// serve 3-D points.
void restore_points_3d(gx_point3f_t* points, int count, int width, int height, int rotation) {
  if (points == nullptr || rotation < 1 || rotation > 3) return;
  const int g = inverse_rotation(rotation);
  const float a = static_cast<float>(int64_t{width} - 1), b = static_cast<float>(int64_t{height} - 1);
  for (int i = 0; i < count; ++i) TurnPoint(points[i], g, a, b);
}

}  // namespace dovoradad
