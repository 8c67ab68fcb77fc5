// Frames with exact steps for the 4:2:0 tests, coordinate-coded contents and
// per-pixel reference conversions written straight from the formulas.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "velrix_image.h"

namespace yuv_test {

// A buffer of exactly rows * step bytes (so a read past it trips the address
// sanitizer) with the header over it.
struct Buffer {
  Buffer(int cols, int rows, int step, int channels = 1)
      : cols(cols), rows(rows), step(step), bytes(static_cast<size_t>(step) * rows) {
    mem.assign(bytes ? bytes : 1, 0x5A);
    velrix_mat_wrap(&mat, channels, 1, cols, rows, static_cast<uint64_t>(step), mem.data());
  }
  uint8_t* at(int r, int byte) { return mem.data() + static_cast<size_t>(r) * step + byte; }
  FastImageMat* hdr() { return &mat; }

  int cols, rows, step;
  size_t bytes;
  std::vector<uint8_t> mem;
  FastImageMat mat{};
};

// Coordinate codes: luma and both chroma planes follow distinct patterns.
inline uint8_t code_y(int r, int c) { return static_cast<uint8_t>(r * 37 + c * 11 + 3); }
inline uint8_t code_u(int r, int c) { return static_cast<uint8_t>(r * 13 + c * 29 + 100); }
inline uint8_t code_v(int r, int c) { return static_cast<uint8_t>(r * 71 + c * 53 + 17); }

// Byte offset of I420 chroma half row k in a one-header frame of luma height h.
inline size_t i420_half_row(int h, int w, int step, int k) {
  return static_cast<size_t>(h + k / 2) * step + static_cast<size_t>(k % 2) * (w / 2);
}

inline uint8_t sat(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

using Rgb = std::array<uint8_t, 3>;

inline Rgb nv_decode_px(int Y, int U, int V) {
  const int u = U - 128, v = V - 128;
  return {sat((64 * Y + 86 * v + 32) >> 6), sat((64 * Y - 24 * u - 44 * v + 32) >> 6),
          sat((64 * Y + 110 * u + 32) >> 6)};
}

inline Rgb i420_decode_px(int Y, int U, int V) {
  const int u = U - 128, v = V - 128;
  const int l = 1220542 * ((Y < 16 ? 16 : Y) - 16);
  return {sat((l + 1673527 * v + (1 << 19)) >> 20),
          sat((l - 852492 * v - 409993 * u + (1 << 19)) >> 20),
          sat((l + 2116026 * u + (1 << 19)) >> 20)};
}

using Yuv = std::array<uint8_t, 3>;

inline Yuv nv_encode_px(int R, int G, int B) {
  auto chroma = [](int s) {
    int c = s >> 7;
    c = c < -128 ? -128 : (c > 127 ? 127 : c);
    return static_cast<uint8_t>(128 + c);
  };
  return {sat((38 * R + 74 * G + 16 * B + 64) >> 7), chroma(-22 * R - 43 * G + 65 * B + 64),
          chroma(67 * R - 55 * G - 12 * B + 64)};
}

inline Yuv i420_encode_px(int R, int G, int B) {
  const int h = 1 << 19;
  return {sat((269484 * R + 528482 * G + 102760 * B + (16 << 20) + h) >> 20),
          sat((-155188 * R - 305135 * G + 460324 * B + (128 << 20) + h) >> 20),
          sat((460324 * R - 385875 * G - 74448 * B + (128 << 20) + h) >> 20)};
}

// Packed colour formats by byte order.
struct ColorFormat {
  const char* name;
  int bytes;
  int blue;  // byte position of blue; red is 2 - blue
};
constexpr ColorFormat kRgb24{"rgb24", 3, 2};
constexpr ColorFormat kBgr24{"bgr24", 3, 0};
constexpr ColorFormat kRgba{"rgba", 4, 2};
constexpr ColorFormat kBgra{"bgra", 4, 0};

// Writes an RGB triple (and 255 alpha) as the format orders it.
inline void put_rgb(uint8_t* p, const ColorFormat& f, const Rgb& rgb) {
  p[2 - f.blue] = rgb[0];
  p[1] = rgb[1];
  p[f.blue] = rgb[2];
  if (f.bytes == 4) p[3] = 255;
}

}  // namespace yuv_test
