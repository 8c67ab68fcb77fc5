// I420 luma at the levels of the other frame formats.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "utils/image/utils_image.h"

namespace dovoradad {

namespace {

std::array<unsigned char, 256> MakeLevels() {
  std::array<unsigned char, 256> levels{};
  for (int v = 0; v < 256; ++v) {
    const long stretched = std::lround((v - 16) * 255.0 / 219.0);
    levels[v] = static_cast<unsigned char>(std::min(255L, std::max(0L, stretched)));
  }
  return levels;
}

const std::array<unsigned char, 256>& Levels() {
  static const std::array<unsigned char, 256> levels = MakeLevels();
  return levels;
}

}  // namespace

unsigned char FullRangeLuma(unsigned char limited) { return Levels()[limited]; }

void StretchLimitedLuma(const unsigned char* src, int64_t src_stride, unsigned char* dst,
                        int64_t dst_stride, int width, int height) {
  const std::array<unsigned char, 256>& levels = Levels();
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = src + y * src_stride;
    unsigned char* out = dst + y * dst_stride;
    for (int x = 0; x < width; ++x) out[x] = levels[row[x]];
  }
}

}  // namespace dovoradad
