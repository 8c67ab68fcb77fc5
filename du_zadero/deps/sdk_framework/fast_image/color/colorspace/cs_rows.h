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

inline uint8_t clamp_u8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace velrix_cs
