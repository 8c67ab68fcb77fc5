/*
 * Computes two fixed RGBA images in memory, with no input and no file access. One is a smooth
 * product of sines; the other scatters grey pixels with a seeded integer generator. Each call
 * builds its own generator state, so repeated calls return equal images.
 */
#include "makeup_images_generator.h"

#include <cmath>

namespace makeup_images {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps to [0, 1] before rounding to nearest: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
uint8_t ToByte(double v) {
  const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
  return static_cast<uint8_t>(std::lround(c * 255.0));
}

// 32-bit linear congruential generator: the same points on every machine.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    // The state wraps modulo 2^32. The low 8 bits are dropped because they repeat with short
    // periods in such a generator.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

// Placed on the standard face's eye band (x 239-529, y 520-564): one soft
// lobe 82 pixels wide over each eye's middle (band x 41 and 231).
RgbaImage EyeMask() {
  RgbaImage image{290, 44, {}};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const double sy = std::sin(kPi * (y + 0.5) / image.height);
    for (int x = 0; x < image.width; ++x) {
      // Column within a lobe, or -1 outside both: x = 200 gives 10, x = 100 gives -1 and weight 0.
      const int lobe = x < 82 ? x : (x >= 190 && x < 272 ? x - 190 : -1);
      const double sx = lobe < 0 ? 0.0 : std::sin(kPi * (lobe + 0.5) / 82.0);
      const uint8_t v = ToByte(sx * sx * sy * sy);
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      p[0] = p[1] = p[2] = p[3] = v;
    }
  }
  // The outermost ring is exactly zero.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1)
        for (int c = 0; c < 4; ++c) image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + c] = 0;
  return image;
}

RgbaImage NoisePoint() {
  RgbaImage image{236, 129, {}};
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  Lcg rng{20240613u};
  // 30444 / 40 gives 761 draws; draws may hit the same pixel, where the last one wins.
  const int points = image.width * image.height / 40;
  for (int k = 0; k < points; ++k) {
    // The order of the three draws, x, y, then level, is part of the pattern; swapping them
    // changes the image.
    const int x = static_cast<int>(rng.next() % static_cast<uint32_t>(image.width));
    const int y = static_cast<int>(rng.next() % static_cast<uint32_t>(image.height));
    const uint8_t level = static_cast<uint8_t>(96 + rng.next() % 160);
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    p[0] = p[1] = p[2] = level;
  }
  return image;
}

}  // namespace makeup_images
