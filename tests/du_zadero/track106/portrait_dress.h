// Dark-rimmed spectacles and a dark cap drawn over the bundled photograph's
// face, in its own pixels: rims around the labelled pupils (203, 100) and
// (246, 103) with a bridge and temples, the cap's crown over the hair and its
// brim across the top of the forehead, above the brows. No feature of the
// face moves. Header-only: the portrait test set and the face-track demo
// draw the same picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace portrait_set {

// `pixels`: the photograph, `channels` 3 (RGB) or 4 (RGBA), rows `stride`
// bytes apart.
inline void DrawSpectaclesAndCap(uint8_t* pixels, int width, int height, int channels, int stride) {
  auto put = [&](int x, int y, const uint8_t c[3]) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::copy_n(c, 3, pixels + static_cast<int64_t>(y) * stride + static_cast<int64_t>(x) * channels);
  };
  const uint8_t rim[3] = {20, 18, 16}, cap[3] = {28, 34, 52}, band[3] = {16, 20, 34};
  const double lens[2][2] = {{203.0, 101.0}, {246.0, 103.5}};
  for (int y = 70; y < 130; ++y) {
    for (int x = 170; x < 280; ++x) {
      for (const auto& c : lens) {
        const double r = std::hypot((x - c[0]) / 16.0, (y - c[1]) / 12.0);
        if (r > 0.86 && r < 1.0) put(x, y, rim);
      }
      const bool bridge = x > 218 && x < 231 && std::fabs(y - (99.0 + 0.06 * (x - 218))) < 1.3;
      const bool temple = (x < 188 && x > 178 && std::fabs(y - 99.0) < 1.2) ||
                          (x > 261 && x < 272 && std::fabs(y - 101.5) < 1.2);
      if (bridge || temple) put(x, y, rim);
    }
  }
  for (int y = 0; y < 84; ++y) {
    for (int x = 140; x < 310; ++x) {
      const bool crown = std::hypot((x - 226.0) / 76.0, (y - 66.0) / 58.0) < 1.0 && y < 74;
      const bool brim = y >= 70 && y < 80 && std::fabs(x - 226.0) < 62.0 - 2.0 * (y - 70);
      if (brim) {
        put(x, y, band);
      } else if (crown) {
        put(x, y, cap);
      }
    }
  }
}

}  // namespace portrait_set
