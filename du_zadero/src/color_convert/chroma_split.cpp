// Semi-planar to planar 4:2:0: the interleaved chroma pairs are spread into a
// U plane and a V plane.
#include <cstring>

#include "color_convert.h"

namespace dovoradad {

int SplitChromaToPlanar(const unsigned char* src, unsigned char* dst, int width, int height,
                        int type) {
  if (type != 22 && type != 23) return 0;
  const int64_t n = static_cast<int64_t>(width) * height;
  std::memcpy(dst, src, static_cast<size_t>(n * 3 / 2));
  unsigned char* u = dst + n;
  unsigned char* v = dst + n + n / 4;
  // NV12 pairs are U, V; NV21 pairs are V, U.
  unsigned char* first = type == 22 ? u : v;
  unsigned char* second = type == 22 ? v : u;
  const unsigned char* chroma = src + n;
  for (int64_t i = 0; i + 1 < n / 2; i += 2) {
    *first++ = chroma[i];
    *second++ = chroma[i + 1];
  }
  return 0;
}

}  // namespace dovoradad
