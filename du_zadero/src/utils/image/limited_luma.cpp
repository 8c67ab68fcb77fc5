// I420 luma at the levels of the other frame formats.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "utils/image/utils_image.h"

namespace dovoradad {

void StretchLimitedLuma(const unsigned char* src, int64_t src_stride, unsigned char* dst,
                        int64_t dst_stride, int width, int height) {
  unsigned char levels[256];
  for (int v = 0; v < 256; ++v) {
    const long stretched = std::lround((v - 16) * 255.0 / 219.0);
    levels[v] = static_cast<unsigned char>(std::min(255L, std::max(0L, stretched)));
  }
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = src + y * src_stride;
    unsigned char* out = dst + y * dst_stride;
    for (int x = 0; x < width; ++x) out[x] = levels[row[x]];
  }
}

}  // namespace dovoradad
