// Dark-rimmed spectacles and a dark cap drawn over a face: rims around the
// bundled photograph's labelled pupils (203, 100) and (246, 103) with a
// bridge and temples, the cap's crown over the hair and its brim across the
// top of the forehead, above the brows. The shapes are given in the bundled
// photograph's pixels; a placement carries them onto another face (the
// similarity that takes those pupils onto its own). No feature of the face
// moves. Header-only: the portrait test set and the face-track demo draw the
// same picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace portrait_set {

// The bundled photograph's pupils, where the spectacles' lenses sit.
constexpr double kDressPupils[2][2] = {{203.0, 101.0}, {246.0, 103.5}};

// A similarity from the bundled photograph's pixels to the picture's:
// (x, y) -> (a x - b y + tx, b x + a y + ty). The default leaves them.
struct DressPlacement {
  double a = 1.0, b = 0.0, tx = 0.0, ty = 0.0;
};

// The placement that takes the bundled photograph's pupils onto `left` and
// `right` (the pupils of the picture's face, in the same order).
inline DressPlacement PlaceDressOnPupils(double leftX, double leftY, double rightX, double rightY) {
  const double sx = kDressPupils[1][0] - kDressPupils[0][0], sy = kDressPupils[1][1] - kDressPupils[0][1];
  const double dx = rightX - leftX, dy = rightY - leftY, s2 = sx * sx + sy * sy;
  DressPlacement p;
  p.a = (dx * sx + dy * sy) / s2;
  p.b = (dy * sx - dx * sy) / s2;
  p.tx = leftX - (p.a * kDressPupils[0][0] - p.b * kDressPupils[0][1]);
  p.ty = leftY - (p.b * kDressPupils[0][0] + p.a * kDressPupils[0][1]);
  return p;
}

// `pixels`: the picture, `channels` 3 (RGB) or 4 (RGBA), rows `stride`
// bytes apart. Every picture pixel the placed shapes may cover is taken back
// to the bundled photograph's pixels and painted with what lies there.
inline void DrawSpectaclesAndCap(uint8_t* pixels, int width, int height, int channels, int stride,
                                 const DressPlacement& place = DressPlacement()) {
  const uint8_t rim[3] = {20, 18, 16}, cap[3] = {28, 34, 52}, band[3] = {16, 20, 34};
  // What the bundled photograph's pixel (x, y) shows, or null: the cap over
  // the spectacles.
  auto shape = [&](double x, double y) -> const uint8_t* {
    if (y >= 0 && y < 84 && x >= 140 && x < 310) {
      const bool crown = std::hypot((x - 226.0) / 76.0, (y - 66.0) / 58.0) < 1.0 && y < 74;
      const bool brim = y >= 70 && y < 80 && std::fabs(x - 226.0) < 62.0 - 2.0 * (y - 70);
      if (brim) return band;
      if (crown) return cap;
    }
    if (y >= 70 && y < 130 && x >= 170 && x < 280) {
      for (const auto& c : kDressPupils) {
        const double r = std::hypot((x - c[0]) / 16.0, (y - c[1]) / 12.0);
        if (r > 0.86 && r < 1.0) return rim;
      }
      const bool bridge = x > 218 && x < 231 && std::fabs(y - (99.0 + 0.06 * (x - 218))) < 1.3;
      const bool temple = (x < 188 && x > 178 && std::fabs(y - 99.0) < 1.2) ||
                          (x > 261 && x < 272 && std::fabs(y - 101.5) < 1.2);
      if (bridge || temple) return rim;
    }
    return nullptr;
  };
  // The picture's box around the placed shapes (the photograph's x 140 to
  // 310, y 0 to 130).
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const double x : {140.0, 310.0})
    for (const double y : {0.0, 130.0}) {
      const double px = place.a * x - place.b * y + place.tx, py = place.b * x + place.a * y + place.ty;
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
  const double scale2 = place.a * place.a + place.b * place.b;
  if (!(scale2 > 0.0)) return;
  const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int right = std::min(width - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int bottom = std::min(height - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // The inverse similarity: exact integers again for the default.
      const double u = x - place.tx, v = y - place.ty;
      const uint8_t* c = shape((place.a * u + place.b * v) / scale2, (place.a * v - place.b * u) / scale2);
      if (c != nullptr) std::copy_n(c, 3, pixels + static_cast<int64_t>(y) * stride + static_cast<int64_t>(x) * channels);
    }
  }
}

}  // namespace portrait_set
