// The makeup renderer's built-in images as RGBA pixels, row 0 first.
#pragma once

#include <cstdint>
#include <vector>

namespace makeup_images {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4
};

// "eyeMask": the eye strip of the standard face (290 x 44 standard pixels),
// one soft lobe per eye; every channel is the weight
// sin^2(2 pi x) * sin^2(pi y) at the pixel centre (x, y in [0, 1]), so it is
// 0 along the border and between the eyes and 1 at each eye's middle.
RgbaImage EyeMask();

// "noisePoint": the lip region of the standard face (236 x 129), black and
// opaque with sparse grey points at positions and levels drawn from a fixed
// seed (about one pixel in forty lit).
RgbaImage NoisePoint();

}  // namespace makeup_images
