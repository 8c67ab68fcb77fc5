// Entry points of the YCrCb, HSV and Lab conversions: profile H with equal
// sizes and steps that hold their rows, then one kernel over the whole image.
#include "velrix_colorspace.h"
#include <initializer_list>

#include "velrix_colorspace_kernels.h"

namespace {

// Steps are passed in elements of T, not bytes, and each one comes just before its image pointer.
template <class T>
using Kernel = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, T*);

// Shared body of all the entry points: checks both images, then makes a single kernel call for the
// whole image. T is also the element type the two images are checked against, so it must match the
// kernel's.
template <class T>
mvr_status convert(const FastImageMat* src, const FastImageMat* dst, int32_t src_channels,
                   int32_t dst_channels, Kernel<T> kernel) {
  constexpr int32_t elem = sizeof(T);
  const velrix::Use s{src, src_channels, elem}, d{dst, dst_channels, elem};
  // Any non-zero status from the check goes straight back to the caller, before either data
  // pointer is used.
  if (mvr_status st = velrix::check_h({s}, {d}, velrix::kShape)) return st;
  // Tested after the images, so a reserved entry still reports bad arguments first and answers
  // MVR_NOT_IMPLEMENTED only for valid ones.
  if (!kernel) return MVR_NOT_IMPLEMENTED;
  kernel(src->rows, src->cols, velrix::step_elems(src, elem), static_cast<const T*>(src->data),
         velrix::step_elems(dst, elem), static_cast<T*>(dst->data));
  return MVR_SUCCESS;
}

}  // namespace

// Builds both names from one token: bgra_to_ycrcb defines velrix_bgra_to_ycrcb, which calls
// velrix_bgra_to_ycrcb_kernel. The explicit uint8_t makes a kernel of another element type fail to
// compile.
#define VELRIX_CS_U8(name, sc, dc)                                               \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {   \
    return convert<uint8_t>(src, dst, sc, dc, velrix_##name##_kernel);           \
  }
#define VELRIX_CS_F32(name, sc, dc)                                              \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {   \
    return convert<float>(src, dst, sc, dc, velrix_##name##_kernel);             \
  }
// T must be spelled out here, as it cannot be deduced from nullptr.
#define VELRIX_CS_RESERVED(name, T, sc, dc)                                      \
  mvr_status velrix_##name(const FastImageMat* src, const FastImageMat* dst) {   \
    return convert<T>(src, dst, sc, dc, nullptr);                                \
  }

// The numbers are source then destination channels, so they swap between a conversion and its
// inverse: 4, 3 for bgra_to_ycrcb and 3, 4 for ycrcb_to_bgra.
VELRIX_CS_U8(bgr24_to_ycrcb, 3, 3)
VELRIX_CS_U8(bgra_to_ycrcb, 4, 3)
VELRIX_CS_U8(ycrcb_to_bgr24, 3, 3)
VELRIX_CS_U8(ycrcb_to_bgra, 3, 4)
VELRIX_CS_F32(bgr_to_ycrcb_f32, 3, 3)
VELRIX_CS_F32(bgra_to_ycrcb_f32, 4, 3)
VELRIX_CS_F32(ycrcb_to_bgr_f32, 3, 3)
VELRIX_CS_F32(ycrcb_to_bgra_f32, 3, 4)

VELRIX_CS_U8(bgr24_to_hsv, 3, 3)
VELRIX_CS_U8(bgra_to_hsv, 4, 3)
VELRIX_CS_U8(hsv_to_bgr24, 3, 3)
VELRIX_CS_U8(hsv_to_bgra, 3, 4)
VELRIX_CS_F32(bgr_to_hsv_f32, 3, 3)
VELRIX_CS_F32(bgra_to_hsv_f32, 4, 3)
VELRIX_CS_F32(hsv_to_bgr_f32, 3, 3)
VELRIX_CS_F32(hsv_to_bgra_f32, 3, 4)

VELRIX_CS_U8(bgr24_to_lab, 3, 3)
VELRIX_CS_U8(bgra_to_lab, 4, 3)
VELRIX_CS_U8(lab_to_bgr24, 3, 3)
VELRIX_CS_U8(lab_to_bgra, 3, 4)
VELRIX_CS_F32(bgr_to_lab_f32, 3, 3)
VELRIX_CS_F32(bgra_to_lab_f32, 4, 3)
VELRIX_CS_F32(lab_to_bgr_f32, 3, 3)
VELRIX_CS_F32(lab_to_bgra_f32, 3, 4)

VELRIX_CS_RESERVED(reserved_u8_c3_to_c3, uint8_t, 3, 3)
VELRIX_CS_RESERVED(reserved_u8_c3_to_c4, uint8_t, 3, 4)
VELRIX_CS_RESERVED(reserved_u8_c4_to_c3, uint8_t, 4, 3)
VELRIX_CS_RESERVED(reserved_u8_c4_to_c4, uint8_t, 4, 4)
VELRIX_CS_RESERVED(reserved_f32_c3_to_c3, float, 3, 3)
VELRIX_CS_RESERVED(reserved_f32_c3_to_c4, float, 3, 4)
VELRIX_CS_RESERVED(reserved_f32_c4_to_c3, float, 4, 3)
VELRIX_CS_RESERVED(reserved_f32_c4_to_c4, float, 4, 4)
