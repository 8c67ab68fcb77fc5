/*
 * Gives the beautify tests their textures, a generated frame, decoded tables and segment records,
 * and computes tone results on the CPU. The tone functions work on 0 to 1 floats and go back to
 * bytes through Store, so they round alike. The texture functions need a current GL context.
 */
#include "beautify_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "gl_test_fixture.h"
#include "utils/package/memory_buffer.h"

namespace beautify_test {

// An empty vector becomes a null pointer, which MakeEmptyTexture relies on; otherwise the caller
// must pass width * height * 4 bytes, as the size is not checked.
GLuint MakeTexture(int width, int height, const Pixels& rgba) {
  return dz_test::RawTexture(width, height, rgba.empty() ? nullptr : rgba.data());
}

GLuint MakeEmptyTexture(int width, int height) { return MakeTexture(width, height, {}); }

Pixels Read(GLuint texture, int width, int height) {
  return dz_test::ReadTexture(texture, width, height);
}

void DeleteTexture(GLuint texture) { glDeleteTextures(1, &texture); }

Pixels Frame(int width, int height) {
  Pixels p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      // Red runs from 20 to 220 across the row; the max keeps a frame one pixel wide from dividing
      // by zero.
      q[0] = static_cast<uint8_t>(20 + x * 200 / std::max(1, width - 1));
      q[1] = static_cast<uint8_t>(30 + y * 180 / std::max(1, height - 1));
      q[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
      q[3] = 255;
    }
  return p;
}

Pixels BuiltinTable(const char* name) {
  std::shared_ptr<dovoradad::ar::GXMemoryBuffer> bytes;
  if (!dovoradad::ar::LoadBuiltinResource(name, bytes)) return {};
  dovoradad::ar::GXImagePtr image;
  if (!dovoradad::ar::DecodePackageImage(bytes, image, 3, 4096)) return {};
  if (image->width != 256 || image->height != 1) return {};
  return Pixels(image->data, image->data + 768);
}

namespace {

// Rounds to the nearest level: c = 0.5 gives 128, so channel 1 reads byte 385. The table must hold
// all 768 bytes.
float Lookup(const Pixels& table, float c, int channel) {
  const int level = static_cast<int>(std::floor(std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f));
  return table[level * 3 + channel] / 255.0f;
}

uint8_t Store(float v) {
  return static_cast<uint8_t>(std::floor(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f));
}

// t is not clamped: Saturation passes 1 + degree, which goes past b when degree is positive.
float Mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

void WhitenRedden(const uint8_t* in, uint8_t* out, const Pixels& reddenTable,
                  const Pixels& whitenTable, float redden, float whiten, float maskFactor) {
  float c[3];
  for (int k = 0; k < 3; ++k) {
    const float v = in[k] / 255.0f;
    c[k] = std::min(std::max(Mix(v, Lookup(reddenTable, v, k), redden), 0.0f), 1.0f);
  }
  // Toward white until the luma reaches the whiten curve at that luma.
  const float luma = std::floor((0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * 255.0f + 0.5f) / 255.0f;
  for (int k = 0; k < 3; ++k) {
    // The share of the way from luma to white: luma 0.6 with a curve value of 0.7 gives 0.1 / 0.4
    // = 0.25, and a channel at 0.8 then moves to 0.85. The lower bound avoids dividing by zero at
    // white.
    const float toWhite = (Lookup(whitenTable, luma, k) - luma) / std::max(1.0f - luma, 1.0f / 255.0f);
    out[k] = Store(Mix(c[k], c[k] + toWhite * (1.0f - c[k]), whiten * maskFactor));
  }
  out[3] = in[3];
}

void Saturation(const uint8_t* in, uint8_t* out, float degree) {
  const float luma = 0.299f * in[0] / 255.0f + 0.587f * in[1] / 255.0f + 0.114f * in[2] / 255.0f;
  for (int k = 0; k < 3; ++k) out[k] = Store(Mix(luma, in[k] / 255.0f, 1.0f + degree));
  out[3] = in[3];
}

void Contrast(const uint8_t* in, uint8_t* out, const Pixels& table, float degree) {
  for (int k = 0; k < 3; ++k) {
    const float v = in[k] / 255.0f;
    out[k] = Store(Mix(v, Lookup(table, v, k), degree));
  }
  out[3] = in[3];
}

int MaxDifference(const Pixels& a, const Pixels& b) {
  // 256 is above the largest possible byte difference, so a size mismatch fails a tolerance of up
  // to 255.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// The stride must be at least the width; bytes past the width stay 0. The image points at this
// object's pixels and the entry at its image, so a copy would still refer to the source record.
SegmentImage::SegmentImage(int width, int height, int stride, uint8_t (*value)(int x, int y))
    : pixels(static_cast<size_t>(stride) * height, 0) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * stride + x] = value(x, y);
  image.data = pixels.data();
  image.pixel_format = static_cast<gx_pixel_format>(0);
  image.width = width;
  image.height = height;
  image.stride = stride;
  entry.p_segment = &image;
  entry.scale = {1.0f, 1.0f};
}

}  // namespace beautify_test
