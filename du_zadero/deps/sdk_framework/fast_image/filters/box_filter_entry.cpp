// Box filter entry points (profile D, destination data tested first).
#include <cstdint>

#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_image.h"

namespace {

template <class T>
using BoxKernel = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, int32_t,
                           T*);

template <class T, int CH>
mvr_status box_entry(const FastImageMat* src, const int32_t* ksize, const int32_t* anchor,
                     const FastImageMat* dst, int32_t normalize, BoxKernel<T> kernel) {
  constexpr int32_t kElem = static_cast<int32_t>(sizeof(T));
  const velrix::Use s[] = {{src, CH, kElem}};
  const velrix::Use d[] = {{dst, CH, kElem}};
  mvr_status st = velrix::check_d(s, d);
  if (st != MVR_SUCCESS) return st;
  if (!anchor || !ksize) return MVR_NULL_POINTER;
  if (anchor[0] != -1 || anchor[1] != -1) return MVR_NOT_SUPPORTED;
  const int32_t kw = ksize[0], kh = ksize[1];
  // One reflection must land inside the image, or the padded copy would read
  // outside the source. A one-row or one-column image reflects onto its only
  // row or column, whatever the window.
  const bool cols_fit = kw / 2 <= src->cols - 1 || src->cols == 1;
  const bool rows_fit = kh / 2 <= src->rows - 1 || src->rows == 1;
  if (kw < 1 || kh < 1 || !cols_fit || !rows_fit) return MVR_INVALID_ARGUMENTS;
  // Byte window sums are held in 32-bit integers.
  if (sizeof(T) == 1 && static_cast<int64_t>(kw) * kh * 255 > INT32_MAX)
    return MVR_INVALID_ARGUMENTS;
  if (!kernel(src->rows, src->cols, velrix::step_elems(src, kElem),
              static_cast<const T*>(src->data), kw, kh, normalize, velrix::step_elems(dst, kElem),
              static_cast<T*>(dst->data)))
    return MVR_FAILED_ALLOCATION;
  return MVR_SUCCESS;
}

}  // namespace

#define VELRIX_BOX_ENTRY(name, type, T, CH)                                           \
  mvr_status velrix_box_filter_##name(const FastImageMat* src, const int32_t* ksize,  \
                                      const int32_t* anchor, const FastImageMat* dst, \
                                      int32_t normalize) {                            \
    return box_entry<T, CH>(src, ksize, anchor, dst, normalize,                       \
                            velrix_box_filter_##type##_kernel);                       \
  }
VELRIX_BOX_ENTRY(u8, u8_c1, uint8_t, 1)
VELRIX_BOX_ENTRY(u8_c3, u8_c3, uint8_t, 3)
VELRIX_BOX_ENTRY(u8_c4, u8_c4, uint8_t, 4)
VELRIX_BOX_ENTRY(f32, f32_c1, float, 1)
VELRIX_BOX_ENTRY(f32_c3, f32_c3, float, 3)
VELRIX_BOX_ENTRY(f32_c4, f32_c4, float, 4)
#undef VELRIX_BOX_ENTRY
