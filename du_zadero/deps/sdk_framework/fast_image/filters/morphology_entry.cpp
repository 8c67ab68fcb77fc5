// Erode and dilate entry points (profile P, with the element as a third header).
#include <cstdint>

#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_image.h"

namespace {

// Both steps count values of T, not bytes. The element has no step: the kernels read its kr x kc
// bytes as packed rows.
template <class T>
using MorphKernel = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, const uint8_t*,
                             int32_t, T*);

template <class T, int CH>
mvr_status morph_entry(const FastImageMat* src, const FastImageMat* element,
                       const FastImageMat* dst, MorphKernel<T> kernel) {
  constexpr int32_t kElem = static_cast<int32_t>(sizeof(T));
  if (!dst || !src || !element) return MVR_NULL_POINTER;
  if (src->dims == 0 || element->dims == 0 || dst->dims == 0) return MVR_NOT_INITIALIZED;
  // The element is in neither list, so its size and data pointer are tested separately below.
  const velrix::Use s[] = {{src, CH, kElem}};
  const velrix::Use d[] = {{dst, CH, kElem}};
  mvr_status st = velrix::check_p(s, d);
  if (st != MVR_SUCCESS) return st;
  // An element without positions would leave every pixel at the start value.
  if (element->rows <= 0 || element->cols <= 0) return MVR_INVALID_ARGUMENTS;
  // The kernel scans the element's bytes first, to choose between the rectangle path and the
  // general one.
  if (!element->data) return MVR_NULL_POINTER;
  // False comes only from the rectangle path, when scratch memory runs out before any output row
  // is written, so dst is unchanged. The general path needs no scratch to finish.
  if (!kernel(src->rows, src->cols, velrix::step_elems(src, kElem),
              static_cast<const T*>(src->data), element->rows, element->cols,
              static_cast<const uint8_t*>(element->data), velrix::step_elems(dst, kElem),
              static_cast<T*>(dst->data)))
    return MVR_FAILED_ALLOCATION;
  return MVR_SUCCESS;
}

}  // namespace

// CH must match the count in the type suffix. A wrong T fails to compile, but a wrong CH compiles,
// because the kernel signature carries no channel count.
#define VELRIX_MORPH_ENTRY(op, type, T, CH)                                             \
  mvr_status velrix_##op##_##type(const FastImageMat* src, const FastImageMat* element, \
                                  const FastImageMat* dst) {                            \
    return morph_entry<T, CH>(src, element, dst, velrix_##op##_##type##_kernel);        \
  }
VELRIX_MORPH_ENTRY(erode, u8_c1, uint8_t, 1)
VELRIX_MORPH_ENTRY(erode, u8_c3, uint8_t, 3)
VELRIX_MORPH_ENTRY(erode, u8_c4, uint8_t, 4)
VELRIX_MORPH_ENTRY(erode, f32_c1, float, 1)
VELRIX_MORPH_ENTRY(erode, f32_c3, float, 3)
VELRIX_MORPH_ENTRY(erode, f32_c4, float, 4)
VELRIX_MORPH_ENTRY(dilate, u8_c1, uint8_t, 1)
VELRIX_MORPH_ENTRY(dilate, u8_c3, uint8_t, 3)
VELRIX_MORPH_ENTRY(dilate, u8_c4, uint8_t, 4)
VELRIX_MORPH_ENTRY(dilate, f32_c1, float, 1)
VELRIX_MORPH_ENTRY(dilate, f32_c3, float, 3)
VELRIX_MORPH_ENTRY(dilate, f32_c4, float, 4)
#undef VELRIX_MORPH_ENTRY
