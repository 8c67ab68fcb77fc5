// Drawing on an RGBA picture for the demos: pixels and thick lines, clipped
// to the picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

inline void PaintPixel(std::vector<unsigned char>& rgba, int width, int height, int x, int y,
                       const unsigned char c[3]) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::copy_n(c, 3, &rgba[(static_cast<size_t>(y) * width + x) * 4]);
}

// A line between two picture positions, `thick` pixels wide; none when it
// would be far longer than the picture.
inline void PaintLine(std::vector<unsigned char>& rgba, int width, int height, double ax, double ay, double bx,
                      double by, const unsigned char c[3], int thick) {
  const int steps = static_cast<int>(std::ceil(2.0 * std::max(std::fabs(bx - ax), std::fabs(by - ay)))) + 1;
  if (steps > 8 * (width + height)) return;
  for (int s = 0; s <= steps; ++s) {
    const double t = static_cast<double>(s) / steps;
    const int x = static_cast<int>(std::floor(ax + t * (bx - ax))), y = static_cast<int>(std::floor(ay + t * (by - ay)));
    for (int dy = 0; dy < thick; ++dy)
      for (int dx = 0; dx < thick; ++dx) PaintPixel(rgba, width, height, x + dx - thick / 2, y + dy - thick / 2, c);
  }
}
