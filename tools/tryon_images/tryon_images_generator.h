// The hair-colour lookup tables as RGBA pixels: 256 x 1, entry i the shade a
// hair pixel of luminance i / 255 takes, in R, G and B (alpha 255). Both are
// monotonic: brighter hair never comes out darker.
#pragma once

#include <cstdint>
#include <vector>

namespace tryon_images {

struct Table {
  int width = 256;
  int height = 1;
  std::vector<uint8_t> pixels;  // width * height * 4
};

// "hairDarkBrightness": for dark hair, lifts the shades (x^0.55).
Table HairDarkBrightness();
// "hairLightBrightness": for light hair, deepens them (x^1.35).
Table HairLightBrightness();

}  // namespace tryon_images
