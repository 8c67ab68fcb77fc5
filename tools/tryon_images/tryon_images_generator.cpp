#include "tryon_images_generator.h"

#include <cmath>

namespace tryon_images {

namespace {

Table Curve(double exponent) {
  Table table;
  table.pixels.resize(256 * 4);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, exponent)));
    uint8_t* p = &table.pixels[static_cast<size_t>(4 * i)];
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
  }
  return table;
}

}  // namespace

Table HairDarkBrightness() { return Curve(0.55); }
Table HairLightBrightness() { return Curve(1.35); }

}  // namespace tryon_images
