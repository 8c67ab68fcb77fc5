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
// overflows it): that reader is left out.
#ifndef STBI_NO_PNM
#define STBI_NO_PNM
#endif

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
