// Quarter turns of packed images: a pure copy with reordering, so floats move
// bit for bit. With R x C the source size, destination pixel (r, c) is
//   90:  src(R - 1 - c, r)      (clockwise)
//   180: src(R - 1 - r, C - 1 - c)
//   270: src(c, C - 1 - r)
// The destination is walked in 64 x 64 tiles so that the strided side of a
// 90 or 270 turn stays in cache.
#include <cstddef>
#include <cstring>

#include "velrix_rotate_kernels.h"

namespace {

constexpr int32_t kTile = 64;

template <class T, int kChannels, int kAngle>
struct Turn {
  int32_t src_rows, src_cols;
  ptrdiff_t src_step, dst_step;  // in elements
  const T* src;
  T* dst;

  // Destination rows r0..r1, columns c0..c1.
  void block(int32_t r0, int32_t r1, int32_t c0, int32_t c1) const {
    constexpr ptrdiff_t px = kChannels;
    for (int32_t r = r0; r < r1; ++r) {
      const T* s;
      ptrdiff_t inc;
      if constexpr (kAngle == 90) {
        s = src + (src_rows - 1 - c0) * src_step + r * px;
        inc = -src_step;
      } else if constexpr (kAngle == 180) {
        s = src + (src_rows - 1 - r) * src_step + (src_cols - 1 - c0) * px;
        inc = -px;
      } else {
        s = src + c0 * src_step + (src_cols - 1 - r) * px;
        inc = src_step;
      }
      T* d = dst + r * dst_step + c0 * px;
      for (int32_t c = c0; c < c1; ++c, s += inc, d += px) std::memcpy(d, s, sizeof(T) * px);
    }
  }

  void run(int32_t rows, int32_t cols) const {
    if (rows <= 0 || cols <= 0) return;
    const int32_t full_rows = rows / kTile * kTile, full_cols = cols / kTile * kTile;
    for (int32_t r = 0; r < full_rows; r += kTile)
      for (int32_t c = 0; c < full_cols; c += kTile) block(r, r + kTile, c, c + kTile);
    block(full_rows, rows, 0, cols);
    block(0, full_rows, full_cols, cols);
  }
};

template <class T, int kChannels, int kAngle>
void turn(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,
          int32_t dst_cols, int32_t dst_step, T* dst) {
  const Turn<T, kChannels, kAngle> t{rows, cols, src_step, dst_step, src, dst};
  t.run(dst_rows, dst_cols);
}

}  // namespace

#define VELRIX_DEFINE_ROTATE(T, suffix, channels)                                              \
  void velrix_rotate90_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,         \
                                         const T* src, int32_t dst_rows, int32_t dst_cols,     \
                                         int32_t dst_step, T* dst) {                           \
    turn<T, channels, 90>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);       \
  }                                                                                            \
  void velrix_rotate180_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,        \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                          int32_t dst_step, T* dst) {                          \
    turn<T, channels, 180>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);      \
  }                                                                                            \
  void velrix_rotate270_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,        \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                          int32_t dst_step, T* dst) {                          \
    turn<T, channels, 270>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);      \
  }                                                                                            \
  void velrix_rotate_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,           \
                                       const T* src, int32_t dst_rows, int32_t dst_cols,       \
                                       int32_t dst_step, T* dst, int32_t angle) {              \
    if (angle == 90)                                                                           \
      velrix_rotate90_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,         \
                                        dst_step, dst);                                        \
    else if (angle == 180)                                                                     \
      velrix_rotate180_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,        \
                                         dst_step, dst);                                       \
    else if (angle == 270)                                                                     \
      velrix_rotate270_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,        \
                                         dst_step, dst);                                       \
  }

VELRIX_DEFINE_ROTATE(uint8_t, u8_c1, 1)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c2, 2)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c3, 3)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c4, 4)
VELRIX_DEFINE_ROTATE(float, f32_c1, 1)
VELRIX_DEFINE_ROTATE(float, f32_c2, 2)
VELRIX_DEFINE_ROTATE(float, f32_c3, 3)
VELRIX_DEFINE_ROTATE(float, f32_c4, 4)
