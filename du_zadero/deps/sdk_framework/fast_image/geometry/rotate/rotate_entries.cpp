// Entry points of rotation: packed images follow profile D, whole 4:2:0
// frames profile P; then the angle and the turned size.
#include <cmath>
#include <initializer_list>

#include "velrix_rotate.h"
#include "velrix_rotate_kernels.h"

namespace {

// 90, 180 or 270 within 1e-9 (single-precision difference widened); 0 else.
int32_t quarter_turn(float angle) {
  // The float spacing near 90 is about 7.6e-6, so the 1e-9 tolerance admits just the exact values:
  // 90.0f gives 90, while the next float above it gives 0. Negative angles, 360 and NaN also give
  // 0.
  for (int32_t a : {90, 180, 270})
    if (static_cast<double>(std::fabs(angle - static_cast<float>(a))) < 1e-9) return a;
  return 0;
}

// A half turn keeps the size; a quarter turn swaps it, so 480 rows x 640 columns need a
// destination of 640 x 480.
bool turned_size(int32_t angle, int32_t rows, int32_t cols, int32_t dst_rows, int32_t dst_cols) {
  if (angle == 180) return dst_rows == rows && dst_cols == cols;
  return dst_rows == cols && dst_cols == rows;
}

template <class T>
using PackedKernel = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, T*,
                              int32_t);

template <class T>
mvr_status rotate_packed(const FastImageMat* src, const FastImageMat* dst, float angle,
                         int32_t channels, PackedKernel<T> kernel) {
  constexpr int32_t elem = sizeof(T);
  const velrix::Use s{src, channels, elem}, d{dst, channels, elem};
  if (mvr_status st = velrix::check_d({s}, {d}, velrix::kNoShape)) return st;
  const int32_t a = quarter_turn(angle);
  // 0 is the "no match" result, so a turn by 0 degrees is refused too, not treated as a copy.
  if (a == 0) return MVR_INVALID_ARGUMENTS;
  if (!turned_size(a, src->rows, src->cols, dst->rows, dst->cols)) return MVR_INVALID_ARGUMENTS;
  // Rows must hold their pixels, or the walk leaves the image.
  if (!velrix::fits(s) || !velrix::fits(d)) return MVR_INVALID_ARGUMENTS;
  // Steps go in as counts of T, since the kernel adds them to T pointers. It returns nothing and
  // does nothing for an angle other than 90, 180 or 270, so success here rests on the angle check
  // above.
  kernel(src->rows, src->cols, velrix::step_elems(src, elem), static_cast<const T*>(src->data),
         dst->rows, dst->cols, velrix::step_elems(dst, elem), static_cast<T*>(dst->data), a);
  return MVR_SUCCESS;
}

mvr_status rotate_frame(const FastImageMat* src, const FastImageMat* dst, float angle,
                        int32_t flag) {
  const velrix::Use s = velrix::u8(src, 1), d = velrix::u8(dst, 1);
  if (mvr_status st = velrix::check_p({s}, {d}, velrix::kNoShape)) return st;
  const int32_t a = quarter_turn(angle);
  if (a == 0) return MVR_INVALID_ARGUMENTS;
  // Luma heights: a 4:2:0 frame stores half as many chroma rows below the luma, so 720 stored rows
  // mean 480 image rows. Widening first keeps the doubling from overflowing 32 bits.
  const int64_t hs = 2 * int64_t{src->rows} / 3, hd = 2 * int64_t{dst->rows} / 3;
  // For a quarter turn of a 640 x 480 image (720 stored rows), the destination needs 480 columns
  // and 960 stored rows, whose luma height is 640.
  if (a == 180 ? (src->cols != dst->cols || hs != hd) : (hs != dst->cols || src->cols != hd))
    return MVR_INVALID_ARGUMENTS;
  if (!velrix::fits(s) || !velrix::fits(d)) return MVR_INVALID_ARGUMENTS;
  const bool done = velrix_rotate_yuv420sp_kernel(
      src->rows, src->cols, velrix::step_elems(src, 1), static_cast<const uint8_t*>(src->data),
      dst->rows, dst->cols, velrix::step_elems(dst, 1), static_cast<uint8_t*>(dst->data), a, flag);
  return done ? MVR_SUCCESS : MVR_FAILED_ALLOCATION;
}

}  // namespace

// The kernel's pointer type is checked against T by the compiler, but `channels` is not: it must
// match the suffix by hand.
#define VELRIX_ROTATE_PACKED(suffix, T, channels)                                            \
  mvr_status velrix_rotate_##suffix(const FastImageMat* src, const FastImageMat* dst,        \
                                    float angle) {                                           \
    return rotate_packed<T>(src, dst, angle, channels, velrix_rotate_##suffix##_kernel);     \
  }

VELRIX_ROTATE_PACKED(u8_c1, uint8_t, 1)
VELRIX_ROTATE_PACKED(u8_c2, uint8_t, 2)
VELRIX_ROTATE_PACKED(u8_c3, uint8_t, 3)
VELRIX_ROTATE_PACKED(u8_c4, uint8_t, 4)
VELRIX_ROTATE_PACKED(f32_c1, float, 1)
VELRIX_ROTATE_PACKED(f32_c2, float, 2)
VELRIX_ROTATE_PACKED(f32_c3, float, 3)
VELRIX_ROTATE_PACKED(f32_c4, float, 4)

mvr_status velrix_rotate_nv12(const FastImageMat* src, const FastImageMat* dst, float angle) {
  return rotate_frame(src, dst, angle, 0);
}
mvr_status velrix_rotate_nv21(const FastImageMat* src, const FastImageMat* dst, float angle) {
  return rotate_frame(src, dst, angle, 0);
}
mvr_status velrix_rotate_i420(const FastImageMat* src, const FastImageMat* dst, float angle) {
  // Flag 1 marks separate U and V planes; NV12 and NV21 share 0, as they differ only in byte order
  // within a chroma pair.
  return rotate_frame(src, dst, angle, 1);
}
