// CPU oracles of the plug-in's frame path, written from the formulas: the
// I420 to RGBA conversion and the GL read-back's RGBA to I420 weights.
#pragma once

#include <algorithm>
#include <cstdint>

namespace host_test {

inline uint8_t TruncatedByte(double value) {
  return static_cast<uint8_t>(std::min(255, std::max(0, static_cast<int>(value))));
}

// R, G, B of one I420 sample, in the order the formulas are written.
inline void YuvToRgb(int y, int u, int v, uint8_t rgb[3]) {
  const double Y = y, U = u - 128, V = v - 128;
  rgb[0] = TruncatedByte(1.4022 * V + Y);
  rgb[1] = TruncatedByte((Y + (-0.3456) * U) + (-0.7145) * V);
  rgb[2] = TruncatedByte(1.771 * U + Y);
}

// Full range, 7-bit weights, floor division (as the GPU read-back).
inline uint8_t LumaOf(const uint8_t rgb[3]) {
  const int sum = 38 * rgb[0] + 74 * rgb[1] + 16 * rgb[2] + 64;
  return static_cast<uint8_t>(std::min(255, sum >> 7));
}
inline uint8_t ChromaOf(int sum) {
  const int shifted = sum >= 0 ? sum / 128 : -((-sum + 127) / 128);  // floor
  return static_cast<uint8_t>(128 + std::min(127, std::max(-128, shifted)));
}
inline uint8_t UOf(const uint8_t rgb[3]) { return ChromaOf(-22 * rgb[0] - 43 * rgb[1] + 65 * rgb[2] + 64); }
inline uint8_t VOf(const uint8_t rgb[3]) { return ChromaOf(67 * rgb[0] - 55 * rgb[1] - 12 * rgb[2] + 64); }

}  // namespace host_test
