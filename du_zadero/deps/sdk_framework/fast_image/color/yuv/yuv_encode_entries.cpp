// Entry points of the 4:2:0 encoders: checks in profile H order, then one
// kernel. Every destination plane is checked to hold what the kernel writes.
#include "velrix_yuv.h"
#include "velrix_yuv_kernels.h"
#include "yuv_checks.h"

namespace velrix_yuv {
namespace {

using velrix::kStepFit;
using velrix::u8;

using OneHeaderKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*);
using NvPlanesKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*,
                                uint8_t*);
using I420PlanesKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                                  int32_t, uint8_t*, uint8_t*, uint8_t*);


// Mirror of nv_decode with the roles exchanged: the single destination header holds luma and
// chroma rows, so the picture height is src->rows and bytes describes the source pixel.
mvr_status nv_encode(const FastImageMat* src, const FastImageMat* dst, int32_t bytes,
                     OneHeaderKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(src, bytes)}, {u8(dst, 1)}, kStepFit)) return s;
  // As in nv_decode, 3m + 1 rows fit no height, so such a destination is refused even if it would
  // be large enough.
  if (src->cols != dst->cols || dst->rows % 3 == 1) return MVR_INVALID_ARGUMENTS;
  if (!nv_frame_holds(dst, src->rows)) return MVR_INVALID_ARGUMENTS;
  kernel(src->rows, src->cols, step32(src), in(src), step32(dst), out(dst));
  return MVR_SUCCESS;
}

// Unlike nv_decode_planes, this accepts odd widths and heights, so the chroma size is rounded up.
// Luma and chroma are written with one step, the luma one.
mvr_status nv_encode_planes(const FastImageMat* src, const FastImageMat* luma,
                            const FastImageMat* chroma, int32_t bytes, NvPlanesKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(src, bytes)}, {u8(luma, 1), u8(chroma, 1)}, kStepFit))
    return s;
  if (!nv_planes_pair(luma, chroma)) return MVR_INVALID_ARGUMENTS;
  // The planes must hold the frame: H luma rows and ceil(H/2) chroma rows of
  // 2 * ceil(W/2) bytes at the shared step.
  const int32_t w = src->cols, h = src->rows;
  // For h = 5 the chroma plane needs 2 + 1 = 3 rows. Writing h / 2 + (h & 1) rather than (h + 1) /
  // 2 keeps the largest int32_t height from overflowing.
  if (!plane_is(luma, w, h) || chroma->rows < h / 2 + (h & 1)) return MVR_INVALID_ARGUMENTS;
  // An odd width makes a chroma row one byte longer than a luma row: w = 5 needs 2 * 3 = 6 bytes,
  // so a step of 5 would let rows overlap or run past the end. The sum is 64-bit because w + 1
  // would overflow at the int32_t maximum. With h = 0 there is no row to hold, so the step is not
  // tested.
  if (!even(w) && h > 0 && step_of(luma) < int64_t{w} + 1) return MVR_INVALID_ARGUMENTS;
  kernel(h, w, step32(src), in(src), step32(luma), out(luma), out(chroma));
  return MVR_SUCCESS;
}

mvr_status i420_encode(const FastImageMat* src, const FastImageMat* dst, int32_t bytes,
                       OneHeaderKernel kernel) {
  if (mvr_status s = velrix::check_h({u8(src, bytes)}, {u8(dst, 1)}, kStepFit)) return s;
  // Both source sizes must be even, unlike in the NV encoders. The division ignores leftover
  // destination rows, so 480 source rows go with 720, 721 or 722.
  if (!even(src->rows) || !even(src->cols) || src->cols != dst->cols ||
      src->rows != (dst->rows / 3) * 2)
    return MVR_INVALID_ARGUMENTS;
  kernel(src->rows, src->cols, step32(src), in(src), step32(dst), out(dst));
  return MVR_SUCCESS;
}

mvr_status i420_encode_planes(const FastImageMat* src, const FastImageMat* y,
                              const FastImageMat* u, const FastImageMat* v, int32_t bytes,
                              I420PlanesKernel kernel) {
  // The destinations are listed as u, y, v here but as y, u, v in the size check and the kernel
  // call. If check_h tests them in turn, this order decides which status is returned when several
  // are bad.
  if (mvr_status s =
          velrix::check_h({u8(src, bytes)}, {u8(u, 1), u8(y, 1), u8(v, 1)}, kStepFit))
    return s;
  const int32_t w = src->cols, h = src->rows;
  if (!i420_planes_fit(y, u, v, w, h)) return MVR_INVALID_ARGUMENTS;
  // All three steps come before the three plane pointers, both in y, u, v order. Exchanging u and
  // v in only one group would compile and pair a plane with the wrong step.
  kernel(h, w, step32(src), in(src), step32(y), step32(u), step32(v), out(y), out(u), out(v));
  return MVR_SUCCESS;
}

}  // namespace
}  // namespace velrix_yuv

// Each use defines a one-header entry and a _planes entry. In the latter the source comes first
// and the destinations follow, the reverse of the decoders' planes entries.
#define VELRIX_NV_ENCODE_ENTRIES(name, bytes)                                                     \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {                    \
    return velrix_yuv::nv_encode(src, dst, bytes, velrix_##name##_kernel);                        \
  }                                                                                               \
  mvr_status velrix_##name##_planes(const FastImageMat* src, const FastImageMat* luma,            \
                                    const FastImageMat* chroma) {                                 \
    return velrix_yuv::nv_encode_planes(src, luma, chroma, bytes, velrix_##name##_planes_kernel); \
  }

// The checks see only the pixel size, 3 or 4; channel order and the choice between NV12 and NV21
// rest entirely on the kernel picked by name.
VELRIX_NV_ENCODE_ENTRIES(rgb24_to_nv12, 3)
VELRIX_NV_ENCODE_ENTRIES(bgr24_to_nv12, 3)
VELRIX_NV_ENCODE_ENTRIES(rgba_to_nv12, 4)
VELRIX_NV_ENCODE_ENTRIES(bgra_to_nv12, 4)
VELRIX_NV_ENCODE_ENTRIES(rgb24_to_nv21, 3)
VELRIX_NV_ENCODE_ENTRIES(bgr24_to_nv21, 3)
VELRIX_NV_ENCODE_ENTRIES(rgba_to_nv21, 4)
VELRIX_NV_ENCODE_ENTRIES(bgra_to_nv21, 4)

#define VELRIX_I420_ENCODE_ENTRIES(name, bytes)                                                   \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {                    \
    return velrix_yuv::i420_encode(src, dst, bytes, velrix_##name##_kernel);                      \
  }                                                                                               \
  mvr_status velrix_##name##_planes(const FastImageMat* src, const FastImageMat* luma,            \
                                    const FastImageMat* u, const FastImageMat* v) {               \
    return velrix_yuv::i420_encode_planes(src, luma, u, v, bytes, velrix_##name##_planes_kernel); \
  }

VELRIX_I420_ENCODE_ENTRIES(rgb24_to_i420, 3)
VELRIX_I420_ENCODE_ENTRIES(bgr24_to_i420, 3)
VELRIX_I420_ENCODE_ENTRIES(rgba_to_i420, 4)
VELRIX_I420_ENCODE_ENTRIES(bgra_to_i420, 4)
