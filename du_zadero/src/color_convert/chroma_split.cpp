// Semi-planar to planar 4:2:0: the interleaved chroma pairs are spread into a
// U plane and a V plane.
#include <cstring>
#include <vector>

#include "color_convert.h"

namespace dovoradad {

int SplitChromaToPlanar(const unsigned char* src, unsigned char* dst, int width, int height,
                        int type) {
  if (type != 22 && type != 23) return 0;
  const int64_t n = static_cast<int64_t>(width) * height;
  // In place the planes would overwrite pairs not yet read: the pairs are
  // read from a copy, and the luma is already where it belongs.
  std::vector<unsigned char> pairs;
  const unsigned char* chroma = src + n;
  if (src == dst) {
    pairs.assign(src + n, src + n + n / 2);
    chroma = pairs.data();
  } else {
    std::memcpy(dst, src, static_cast<size_t>(n));
  }
  unsigned char* u = dst + n;
  unsigned char* v = dst + n + n / 4;
  // NV12 pairs are U, V; NV21 pairs are V, U.
  unsigned char* first = type == 22 ? u : v;
  unsigned char* second = type == 22 ? v : u;
  for (int64_t i = 0; i + 1 < n / 2; i += 2) {
    *first++ = chroma[i];
    *second++ = chroma[i + 1];
  }
  return 0;
}

}  // namespace dovoradad
