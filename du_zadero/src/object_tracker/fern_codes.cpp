// The detector's hottest loop: every window of every frame that passes the
// variance filter is coded by every fern. The instrumented build leaves this
// file uninstrumented (CMakeLists.txt); the offsets are checked against
// their window when they are built, and the windows against the frame.
#include "object_tracker/fern_codes.h"

namespace dovoradad {
namespace tld {

namespace {

template <typename T>
int codeOf(const T* base, const int32_t* offsets, int features) {
  int code = 0;
  for (int f = 0; f < features; ++f)
    code = (code << 1) | (base[offsets[2 * f]] > base[offsets[2 * f + 1]] ? 1 : 0);
  return code;
}

// With the comparison count known when compiled, the comparisons of a tree
// are laid out in a row and the trees overlap.
template <int Features, typename T>
void codesOf(const T* base, const int32_t* offsets, int trees, int32_t* codes) {
  for (int t = 0; t < trees; ++t, offsets += 2 * Features) {
    int code = 0;
    for (int f = 0; f < Features; ++f)
      code = (code << 1) | (base[offsets[2 * f]] > base[offsets[2 * f + 1]] ? 1 : 0);
    codes[t] = code;
  }
}

template <typename T>
void codesOf(const T* base, const int32_t* offsets, int features, int trees, int32_t* codes) {
  if (features == 13) return codesOf<13>(base, offsets, trees, codes);
  for (int t = 0; t < trees; ++t) codes[t] = codeOf(base, offsets + 2 * t * features, features);
}

}  // namespace

int fernCode(const uint8_t* base, const int32_t* offsets, int features) {
  return codeOf(base, offsets, features);
}

int fernCode(const float* base, const int32_t* offsets, int features) { return codeOf(base, offsets, features); }

void fernCodes(const uint8_t* base, const int32_t* offsets, int features, int trees, int32_t* codes) {
  codesOf(base, offsets, features, trees, codes);
}

void fernCodes(const float* base, const int32_t* offsets, int features, int trees, int32_t* codes) {
  codesOf(base, offsets, features, trees, codes);
}

}  // namespace tld
}  // namespace dovoradad
