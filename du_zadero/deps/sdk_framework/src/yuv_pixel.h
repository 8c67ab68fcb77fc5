// Per-pixel YUV arithmetic shared by the row kernels, so every vector path and
// scalar tail applies one rule.
#pragma once

#include <cstdint>

namespace imgbase {
namespace yuv {

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The weights sum to 255, so white gives 254.
inline uint8_t luma(int r, int g, int b) {
  return static_cast<uint8_t>((76 * r + 150 * g + 29 * b + 128) >> 8);
}
// U stays within 16..240; V reaches 284 for pure red and -29 for pure cyan,
// which a one-byte plane cannot hold, so both saturate.
inline uint8_t chroma_u(int r, int g, int b) {
  return clamp255((112 * b - 74 * g - 38 * r + 32896) >> 8);
}
inline uint8_t chroma_v(int r, int g, int b) {
  return clamp255((157 * r - 132 * g - 26 * b + 32896) >> 8);
}
inline uint8_t luma_j(int r, int g, int b) {
  return static_cast<uint8_t>((38 * r + 75 * g + 15 * b + 64) >> 7);
}
inline uint8_t chroma_uj(int r, int g, int b) {
  return clamp255((127 * b - 84 * g - 43 * r + 32896) >> 8);
}
inline uint8_t chroma_vj(int r, int g, int b) {
  return clamp255((127 * r - 107 * g - 20 * b + 32896) >> 8);
}

// YUV -> RGB: full-range luma, chroma weights 545, 55, 97, 328 per 256; the
// shift floors the signed sum.
struct RGB {
  uint8_t r, g, b;
};
inline RGB to_rgb(int y, int u, int v) {
  const int c = 256 * y + 128;
  const int du = u - 128;
  const int dv = v - 128;
  return RGB{clamp255((c + 328 * dv) >> 8), clamp255((c - 55 * du - 97 * dv) >> 8),
             clamp255((c + 545 * du) >> 8)};
}

}  // namespace yuv
}  // namespace imgbase
