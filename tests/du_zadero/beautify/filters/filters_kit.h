// Test kit of the beautify filter suites: float images with GL's sampling
// rules (bilinear, clamp to edge, texel centres at half pixels) and the
// 8-bit storage of a render target, so CPU transcriptions of the shaders can
// be compared with what llvmpipe draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gl/gl_headers.h"

namespace filters_test {

using Pixels = std::vector<uint8_t>;
using Rgba = std::array<float, 4>;

struct Image {
  int width = 0, height = 0;
  std::vector<Rgba> texels;
  Rgba& at(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
  const Rgba& at(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
};

Image FromPixels(int width, int height, const Pixels& rgba);
Pixels ToPixels(const Image& image);
// Rounds every channel to what an RGBA8 target stores.
void Store(Image& image);
// Bilinear sample at texture coordinate (u, v), clamped to the edge.
Rgba Sample(const Image& image, float u, float v);
// Lanczos sample (three lobes, 6 x 6 texels, weights normalised, taps
// clamped to the edge) at (u, v), limited to [0, 1]: the reshape's warps.
Rgba SampleLanczos3(const Image& image, float u, float v);
// The same image made of one CPU pass: f(u, v) per texel centre, stored.
template <typename F>
Image Pass(int width, int height, F f) {
  Image out;
  out.width = width, out.height = height;
  out.texels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.at(x, y) = f((x + 0.5f) / width, (y + 0.5f) / height);
  Store(out);
  return out;
}

// An RGBA texture with linear filtering (clamped); the caller deletes it.
GLuint MakeLinearTexture(int width, int height, const Pixels& rgba);
// Largest difference over the first `channels` channels of every pixel.
int MaxDifference(const Pixels& a, const Pixels& b, int width, int height, int channels = 4);

float Mix(float a, float b, float t);
float Clamp01(float v);

}  // namespace filters_test

namespace filters_test {
// A built-in image decoded to RGBA; empty (width 0) when it cannot be read.
Image BuiltinImage(const char* name);
}  // namespace filters_test

#include "du_zadero_human_action.h"

namespace filters_test {
// A synthetic face: the standard face's 106 key points (and, with extras, its
// 134 extra points) scaled by `scale` about standard point (375, 600) and
// placed at (cx, cy) in pixels. The record points into the holder's arrays.
struct SyntheticFace {
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extras;
  SyntheticFace(float cx, float cy, float scale, bool withExtras, float yaw = 0.0f);
  SyntheticFace(const SyntheticFace&) = delete;
  SyntheticFace& operator=(const SyntheticFace&) = delete;
};
}  // namespace filters_test

namespace filters_test {
// The square-table lookup of "newFilter" and the smoothing's bright pass.
Rgba SquareLookup(const Image& table, const Rgba& c);
}  // namespace filters_test

namespace filters_test {
// For each of `count` standard face points from `first`, the index (from 0)
// of the point nearest to its mirror image about the vertical line through
// their mean: the left-right pairs of the layout.
std::vector<int> StandardMirror(int first, int count);
}  // namespace filters_test
