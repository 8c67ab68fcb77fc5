// Row walking shared by the colour-space kernels: every pixel is converted by
// itself, so a kernel is a per-pixel function applied over rows and columns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velrix_cs {

template <int kSrcChannels, int kDstChannels, class T, class U, class F>
inline void for_each_pixel(int32_t rows, int32_t cols, int32_t src_step, const T* src,
                           int32_t dst_step, U* dst, F&& convert) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t r = 0; r < rows; ++r) {
    const T* s = src + static_cast<ptrdiff_t>(r) * src_step;
    U* d = dst + static_cast<ptrdiff_t>(r) * dst_step;
    for (int32_t c = 0; c < cols; ++c) convert(s + c * kSrcChannels, d + c * kDstChannels);
  }
}

// Every row: native(cols, source row, destination row) first where kNative
// (it returns the pixels it converted), then pixel(source, destination) for
// the rest of the row.
template <bool kNative, int kSrc, int kDst, class T, class Pixel, class Native>
inline void convert_rows(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, T* d,
                         Pixel pixel, Native native) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t r = 0; r < rows; ++r) {
    const T* p = s + static_cast<ptrdiff_t>(r) * ss;
    T* q = d + static_cast<ptrdiff_t>(r) * ds;
    int32_t x = 0;
    if constexpr (kNative) x = native(cols, p, q);
    for (; x < cols; ++x) pixel(p + kSrc * x, q + kDst * x);
  }
}

inline uint8_t clamp_u8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace velrix_cs
