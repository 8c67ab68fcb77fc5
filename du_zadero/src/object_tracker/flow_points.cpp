// Pyramidal Lucas-Kanade flow of single points at one level.
//
// Gradients are unhalved Scharr responses (32 times the slope). The update
// takes that factor back, so each step is a full Gauss-Newton step; a level
// makes up to 30 of them with no convergence test.
//
// The instrumented build leaves this file uninstrumented (CMakeLists.txt):
// every read lies in a window whose place is asserted inside its image
// before the window is read.
#include <cassert>
#include <cmath>

#include "object_tracker/flow_tracker.h"

namespace dovoradad {
namespace tld {

namespace {

constexpr int kMaxUpdates = 30;
// Scharr weights (3, 10, 3) times an unhalved central difference.
constexpr float kScharrScale = 32.0f;
constexpr float kMaxStep = 3.5f;
constexpr int kWindowRadius = 2;  // 5 x 5 comparison window
constexpr int kWindowValues = (2 * kWindowRadius + 1) * (2 * kWindowRadius + 1);
// The window and its bilinear neighbours (and the gradient matrix's 6 x 6
// pixels) reach kWindowRadius before a point's pixel and one more after it.
static_assert(kSampleBefore >= kWindowRadius && kSampleAfter >= kWindowRadius + 1,
              "a sampled point's window must lie inside its image");

// Points closer than kSampleBefore pixels to the left or top, or
// kSampleAfter to the right or bottom, cannot be sampled. Non-finite
// coordinates count as outside.
bool inside(float x, float y, int w, int h) {
  return x >= kSampleBefore && y >= kSampleBefore && x < w - kSampleAfter && y < h - kSampleAfter;
}

// Whether the pixels a point at whole pixel (x, y) reads all lie inside a
// w x h image.
[[maybe_unused]] bool windowInside(int x, int y, int w, int h) {
  return x >= kSampleBefore && y >= kSampleBefore && x + kSampleAfter < w && y + kSampleAfter < h;
}

struct Bilinear {
  float w00, w10, w01, w11;
  Bilinear(float ax, float ay)
      : w00((1 - ax) * (1 - ay)), w10(ax * (1 - ay)), w01((1 - ax) * ay), w11(ax * ay) {}
  float at(const Matrix& m, int x, int y) const {
    const float* p = m.data() + static_cast<size_t>(x) + static_cast<size_t>(y) * m.width();
    return w00 * p[0] + w10 * p[1] + w01 * p[m.width()] + w11 * p[m.width() + 1];
  }
};

}  // namespace

void flowPoints(const FlowPyramid& from, const FlowPyramid& to, const FlowPoint* in, FlowPoint* out,
                int8_t* status, int begin, int end, int level) {
  const Matrix& image = from.images[level];
  const Matrix& gx = from.gradX[level];
  const Matrix& gy = from.gradY[level];
  const Matrix& target = to.images[level];
  const int w = image.width(), h = image.height();
  const double divisor = static_cast<double>(1 << level);
  // Coarse levels restart at the reference point where fine levels give up.
  const bool restart = level >= 3;
  for (int i = begin; i < end; ++i) {
    if (status[i] < 1) continue;
    FlowPoint& q = out[i];
    const float fx = static_cast<float>(in[i].x / divisor);
    const float fy = static_cast<float>(in[i].y / divisor);
    if (level == kPyramidLevels - 1) {
      q = {fx, fy};
    } else {
      q = {2 * q.x, 2 * q.y};
    }
    if (!inside(fx, fy, w, h)) {
      if (restart) {
        q = {fx, fy};
      } else {
        status[i] = 0;
      }
      continue;
    }
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    assert(windowInside(ix, iy, w, h));
    const float ax = fx - ix, ay = fy - iy;

    // Gradient matrix over 6 x 6 pixels, the outer rows and columns weighted
    // by the fractional position.
    float gxx = 0.0f, gxy = 0.0f, gyy = 0.0f;
    for (int r = 0; r < 6; ++r) {
      const float wy = r == 0 ? 1 - ay : (r == 5 ? ay : 1.0f);
      for (int c = 0; c < 6; ++c) {
        const float wx = c == 0 ? 1 - ax : (c == 5 ? ax : 1.0f);
        const float wgt = wx * wy;
        const float vx = gx.at(ix - 2 + c, iy - 2 + r), vy = gy.at(ix - 2 + c, iy - 2 + r);
        gxx += wgt * vx * vx;
        gxy += wgt * vx * vy;
        gyy += wgt * vy * vy;
      }
    }
    const float det = gxx * gyy - gxy * gxy;
    if (static_cast<double>(det) <= 1e-30) {
      status[i] = 0;
      continue;
    }

    // The reference values stay the same through the updates.
    const Bilinear ref(ax, ay);
    float refI[kWindowValues], refGx[kWindowValues], refGy[kWindowValues];
    for (int dy = -kWindowRadius, k = 0; dy <= kWindowRadius; ++dy)
      for (int dx = -kWindowRadius; dx <= kWindowRadius; ++dx, ++k) {
        refI[k] = ref.at(image, ix + dx, iy + dy);
        refGx[k] = ref.at(gx, ix + dx, iy + dy);
        refGy[k] = ref.at(gy, ix + dx, iy + dy);
      }

    for (int update = 0; update < kMaxUpdates; ++update) {
      if (!inside(q.x, q.y, w, h)) {
        if (restart) {
          q = {fx, fy};
        } else {
          status[i] = 0;
        }
        break;
      }
      const int jx = static_cast<int>(q.x), jy = static_cast<int>(q.y);
      assert(windowInside(jx, jy, target.width(), target.height()));
      const Bilinear cur(q.x - jx, q.y - jy);
      float b1 = 0.0f, b2 = 0.0f;
      for (int dy = -kWindowRadius, k = 0; dy <= kWindowRadius; ++dy)
        for (int dx = -kWindowRadius; dx <= kWindowRadius; ++dx, ++k) {
          const float e = refI[k] - cur.at(target, jx + dx, jy + dy);
          b1 += e * refGx[k];
          b2 += e * refGy[k];
        }
      // The solve divides by squared Scharr responses but multiplies by one:
      // scaled back, the step is in pixels.
      const float stepX = kScharrScale * ((gyy * b1 - gxy * b2) / det);
      const float stepY = kScharrScale * ((gxx * b2 - gxy * b1) / det);
      q.x += stepX;
      q.y += stepY;
      if (std::fabs(stepX) > kMaxStep || std::fabs(stepY) > kMaxStep) {
        if (level == 0) {
          status[i] = 0;
        } else {
          q = {fx, fy};
        }
        break;
      }
    }
  }
}

}  // namespace tld
}  // namespace dovoradad
