// Reference pixel rules of the YUV kernels, written out once for the tests.
#pragma once

#include <cstdint>

namespace yuvref {
inline int sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int y(int r, int g, int b) { return (76 * r + 150 * g + 29 * b + 128) >> 8; }
inline int u(int r, int g, int b) { return sat((112 * b - 74 * g - 38 * r + 32896) >> 8); }
inline int v(int r, int g, int b) { return sat((157 * r - 132 * g - 26 * b + 32896) >> 8); }
struct Rgb {
  int r, g, b;
};
inline Rgb rgb(int Y, int U, int V) {
  const int c = 256 * Y + 128;
  return {sat((c + 328 * (V - 128)) >> 8), sat((c - 55 * (U - 128) - 97 * (V - 128)) >> 8),
          sat((c + 545 * (U - 128)) >> 8)};
}
}  // namespace yuvref
