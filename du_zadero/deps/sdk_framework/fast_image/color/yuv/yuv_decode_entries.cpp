// Entry points of the 4:2:0 decoders: checks in profile H order, then one
// kernel. The frame's own extent is checked against the height the kernel
// will walk, so a short frame header is refused instead of read past.
#include "velrix_yuv.h"
#include "velrix_yuv_kernels.h"
#include "yuv_checks.h"

namespace velrix_yuv {
namespace {

using velrix::kStepFit;
using velrix::u8;

using OneHeaderKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*);
using NvPlanesKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, const uint8_t*,
                                int32_t, uint8_t*);
using I420PlanesKernel = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                                  const uint8_t*, const uint8_t*, int32_t, uint8_t*);


// Decodes a frame whose luma and chroma rows lie under one header. src->rows counts both kinds of
// row, so the picture height is taken from dst->rows. bytes is the size of one output pixel and
// has to match what the kernel writes.
mvr_status nv_decode(const FastImageMat* src, const FastImageMat* dst, int32_t bytes,
                     OneHeaderKernel kernel) {
  // A nonzero status ends the call here, so the size rules below run only on headers that passed
  // check_h.
  if (mvr_status s = velrix::check_h({u8(src, 1)}, {u8(dst, bytes)}, kStepFit)) return s;
  // A height of 2m takes 3m rows and a height of 2m + 1 takes 3m + 2, so no frame has 3m + 1 rows.
  // Height 4 gives 4 + 2 = 6 rows and height 5 gives 5 + 3 = 8; 7 rows are refused.
  if (src->cols != dst->cols || src->rows % 3 == 1) return MVR_INVALID_ARGUMENTS;
  if (!nv_frame_holds(src, dst->rows)) return MVR_INVALID_ARGUMENTS;
  kernel(dst->rows, src->cols, step32(src), in(src),
         step32(dst), out(dst));
  return MVR_SUCCESS;
}

// Here chroma has its own header, yet the kernel takes a single source step, the luma one, so both
// planes have to share it. Odd sizes are refused.
mvr_status nv_decode_planes(const FastImageMat* luma, const FastImageMat* chroma,
                            const FastImageMat* dst, int32_t bytes, NvPlanesKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(luma, 1), u8(chroma, 1)}, {u8(dst, bytes)}, kStepFit))
    return s;
  if (!nv_planes_pair(luma, chroma)) return MVR_INVALID_ARGUMENTS;
  if (!even(luma->rows) || !even(luma->cols)) return MVR_INVALID_ARGUMENTS;
  if (luma->cols != dst->cols || luma->rows != dst->rows) return MVR_INVALID_ARGUMENTS;
  // luma->rows is even by now, so the halving is exact: 480 luma rows need at least 240 chroma
  // rows, and extra ones are accepted.
  if (chroma->rows < luma->rows / 2) return MVR_INVALID_ARGUMENTS;
  kernel(luma->rows, luma->cols, step32(luma), in(luma), in(chroma),
         step32(dst), out(dst));
  return MVR_SUCCESS;
}

// I420 one-header decoding and the luma copy share their size rules.
mvr_status i420_decode(const FastImageMat* src, const FastImageMat* dst, int32_t bytes,
                       OneHeaderKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(src, 1)}, {u8(dst, bytes)}, kStepFit)) return s;
  // The division drops the remainder, so 720, 721 and 722 source rows all pair with 480 output
  // rows, while 719 pairs with 2 * 239 = 478.
  if (!even(dst->cols) || !even(dst->rows) || src->cols != dst->cols ||
      dst->rows != 2 * (src->rows / 3))
    return MVR_INVALID_ARGUMENTS;
  kernel(dst->rows, src->cols, step32(src), in(src),
         step32(dst), out(dst));
  return MVR_SUCCESS;
}

mvr_status i420_decode_planes(const FastImageMat* y, const FastImageMat* u,
                              const FastImageMat* v, const FastImageMat* dst, int32_t bytes,
                              I420PlanesKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(y, 1), u8(u, 1), u8(v, 1)}, {u8(dst, bytes)}, kStepFit))
    return s;
  // The output size is the reference that all three planes are measured against.
  const int32_t w = dst->cols, h = dst->rows;
  if (!i420_planes_fit(y, u, v, w, h)) return MVR_INVALID_ARGUMENTS;
  // Height goes before width, and each plane brings its own step. The steps share one type, as do
  // the plane pointers, so a swapped pair would still compile.
  kernel(h, w, step32(y), step32(u),
         step32(v), in(y), in(u), in(v),
         step32(dst), out(dst));
  return MVR_SUCCESS;
}

}  // namespace
}  // namespace velrix_yuv

// The name is pasted into both the entry and the kernel it calls, so the two must be spelled
// alike. bytes feeds only the header check.
#define VELRIX_NV_DECODE_ENTRIES(name, bytes)                                                     \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {                    \
    return velrix_yuv::nv_decode(src, dst, bytes, velrix_##name##_kernel);                        \
  }                                                                                               \
  mvr_status velrix_##name##_planes(const FastImageMat* luma, const FastImageMat* chroma,         \
                                    const FastImageMat* dst) {                                    \
    return velrix_yuv::nv_decode_planes(luma, chroma, dst, bytes, velrix_##name##_planes_kernel); \
  }

VELRIX_NV_DECODE_ENTRIES(nv12_to_rgb24, 3)
VELRIX_NV_DECODE_ENTRIES(nv12_to_bgr24, 3)
VELRIX_NV_DECODE_ENTRIES(nv12_to_rgba, 4)
VELRIX_NV_DECODE_ENTRIES(nv12_to_bgra, 4)
VELRIX_NV_DECODE_ENTRIES(nv21_to_rgb24, 3)
VELRIX_NV_DECODE_ENTRIES(nv21_to_bgr24, 3)
VELRIX_NV_DECODE_ENTRIES(nv21_to_rgba, 4)
VELRIX_NV_DECODE_ENTRIES(nv21_to_bgra, 4)

#define VELRIX_I420_DECODE_ENTRIES(name, bytes)                                                \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {                 \
    return velrix_yuv::i420_decode(src, dst, bytes, velrix_##name##_kernel);                   \
  }                                                                                            \
  mvr_status velrix_##name##_planes(const FastImageMat* y, const FastImageMat* u,              \
                                    const FastImageMat* v, const FastImageMat* dst) {          \
    return velrix_yuv::i420_decode_planes(y, u, v, dst, bytes, velrix_##name##_planes_kernel); \
  }

VELRIX_I420_DECODE_ENTRIES(i420_to_rgb24, 3)
VELRIX_I420_DECODE_ENTRIES(i420_to_bgr24, 3)
VELRIX_I420_DECODE_ENTRIES(i420_to_rgba, 4)
VELRIX_I420_DECODE_ENTRIES(i420_to_bgra, 4)

mvr_status velrix_yuv420_to_gray(const FastImageMat* src, const FastImageMat* dst) {
  // Gray output has one byte per pixel but keeps the I420 rules: a 640 x 720 source fills a 640 x
  // 480 destination, and an odd width is refused.
  return velrix_yuv::i420_decode(src, dst, 1, velrix_luma_copy_kernel);
}
