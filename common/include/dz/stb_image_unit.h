// stb_image compiled into the including unit (which sets the STB_IMAGE_* and
// STBI_* options first). stb copies chunk bytes with memcpy also when there
// are none, into a buffer it has not allocated yet: a PNG whose first IDAT
// chunk is empty calls memcpy(NULL, src, 0), and memcpy's pointers must not
// be null even for no bytes. Inside stb, memcpy becomes a copy that skips an
// empty range.
#pragma once

// Every header stb includes, first, so that the macro below reaches stb's own
// code only.
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace dz {

inline void* StbCopy(void* dst, const void* src, size_t n) {
  return n == 0 ? dst : memcpy(dst, src, n);
}

}  // namespace dz

// Packages and scenes carry no PNM pictures, and stb's PNM header reader sums
// a size's decimal digits in an int with no bound (a long run of digits
// overflows it): that reader is left out, unless the unit asks for it
// (DZ_STB_KEEP_PNM: the demos read a user's own photographs).
#if !defined(STBI_NO_PNM) && !defined(DZ_STB_KEEP_PNM)
#define STBI_NO_PNM
#endif

// stb widens a 4:2:2 JPEG's chroma rows by two with a filter that gives each
// output pixel 3/4 of its own sample and 1/4 of the next one on its side,
// but swaps those weights for the left pixel of a row's last sample: that
// column, one from the right edge, took 3/4 of the sample before it, and a
// colour edge there came out in the wrong colour. This is the filter with
// the weights right. Inside stb its definition is renamed (a function-like
// macro matches only where a parenthesis follows), while the one place that
// picks the filter names it without a call and so takes this one.
[[maybe_unused]] static unsigned char* stbi__resample_row_h_2(unsigned char* out,
                                                              unsigned char* in_near,
                                                              unsigned char* in_far, int w,
                                                              int hs) {
  (void)in_far;
  (void)hs;
  const unsigned char* in = in_near;
  const auto blend = [](int own, int next) {
    return static_cast<unsigned char>((3 * own + next + 2) >> 2);
  };
  out[0] = in[0];
  for (int i = 0; i < w; ++i) {
    if (i > 0) out[2 * i] = blend(in[i], in[i - 1]);
    if (i + 1 < w) out[2 * i + 1] = blend(in[i], in[i + 1]);
  }
  out[2 * w - 1] = in[w - 1];
  return out;
}
#define stbi__resample_row_h_2(...) stbi__resample_row_h_2_as_shipped(__VA_ARGS__)

#define memcpy(dst, src, n) dz::StbCopy(dst, src, n)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef memcpy
#undef stbi__resample_row_h_2

#if defined(STB_IMAGE_IMPLEMENTATION) && !defined(STBI_NO_PNG)
namespace dz {

// A CgBI PNG (the form some mobile build tools save PNGs in) holds blue,
// green, red and alpha with the colours premultiplied, and stb hands its
// pixels back so unless told otherwise: a red sticker saved that way drew
// blue, and half-transparent edges dark. Every reader calls this before it
// decodes, so that such a file gives the straight RGBA of the PNG it was
// made from. stb reads the flags only for CgBI files. They belong to this
// unit's own copy of stb and are set once: later reads need no lock.
[[maybe_unused]] static void StbReadCgbiAsStraightRgba() {
  static const bool set =
      (stbi_convert_iphone_png_to_rgb(1), stbi_set_unpremultiply_on_load(1), true);
  (void)set;
}

}  // namespace dz
#endif
