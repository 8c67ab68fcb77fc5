// CPU oracles of the plug-in's frame path, written from the formulas: the
// I420 to RGBA conversion and the GL read-back's RGBA to I420 weights, both
// BT.601 limited range with the library's 20-bit weights.
#pragma once

#include <algorithm>
#include <cstdint>

namespace host_test {

inline uint8_t RoundedByte(double value) {
  return static_cast<uint8_t>(std::min(255, std::max(0, static_cast<int>(value + 0.5))));
}

// R, G, B of one I420 sample, in the order the formulas are written.
inline void YuvToRgb(int y, int u, int v, uint8_t rgb[3]) {
  constexpr double one = 1048576.0;
  const double L = 1220542 / one * (y - 16), U = u - 128, V = v - 128;
  rgb[0] = RoundedByte(1673527 / one * V + L);
  rgb[1] = RoundedByte((L + (-409993 / one) * U) + (-852492 / one) * V);
  rgb[2] = RoundedByte(2116026 / one * U + L);
}

// (w . rgb + bias) >> 20, clamped (as the GPU read-back and the CPU I420
// encoder).
inline uint8_t Weigh(const uint8_t rgb[3], int64_t wr, int64_t wg, int64_t wb, int64_t offset) {
  const int64_t sum = wr * rgb[0] + wg * rgb[1] + wb * rgb[2] + (offset << 20) + (1 << 19);
  const int64_t floor = sum >= 0 ? sum >> 20 : -((-sum + (1 << 20) - 1) >> 20);
  return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, floor)));
}
inline uint8_t LumaOf(const uint8_t rgb[3]) { return Weigh(rgb, 269484, 528482, 102760, 16); }
inline uint8_t UOf(const uint8_t rgb[3]) { return Weigh(rgb, -155188, -305135, 460324, 128); }
inline uint8_t VOf(const uint8_t rgb[3]) { return Weigh(rgb, 460324, -385875, -74448, 128); }

}  // namespace host_test
