// Gaussian blur entry points: profile D checks, the size rule, then one kernel.
#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_image.h"

namespace {

template <class T, int CH>
using GaussianKernel = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, T*, float);

template <class T, int CH>
mvr_status gaussian_entry(const FastImageMat* src, const FastImageMat* dst, int32_t ksize,
                          float sigma, int32_t default_size, GaussianKernel<T, CH> kernel) {
  constexpr int32_t kElem = static_cast<int32_t>(sizeof(T));
  const velrix::Use s[] = {{src, CH, kElem}};
  const velrix::Use d[] = {{dst, CH, kElem}};
  mvr_status st = velrix::check_d(s, d);
  if (st != MVR_SUCCESS) return st;
  // Without a size the sigma must say something (NaN says nothing either).
  if (ksize <= 0 && !(sigma > 0.0f)) return MVR_INVALID_ARGUMENTS;
  const int32_t size = ksize >= 1 ? ksize : default_size;
  // One mirror must land inside the image: larger kernels would read outside.
  if (size > src->cols || size > src->rows) return MVR_INVALID_ARGUMENTS;
  if (!kernel(src->rows, src->cols, velrix::step_elems(src, kElem),
              static_cast<const T*>(src->data), size, velrix::step_elems(dst, kElem),
              static_cast<T*>(dst->data), sigma))
    return MVR_FAILED_ALLOCATION;
  return MVR_SUCCESS;
}

}  // namespace

#define VELRIX_GAUSSIAN_ENTRY(type, T, CH, default_size)                                   \
  mvr_status velrix_gaussian_blur_##type(const FastImageMat* src, const FastImageMat* dst, \
                                         int32_t ksize, float sigma) {                     \
    return gaussian_entry<T, CH>(src, dst, ksize, sigma, default_size,                     \
                                 velrix_gaussian_blur_##type##_kernel);                    \
  }
VELRIX_GAUSSIAN_ENTRY(u8_c1, uint8_t, 1, 7)
VELRIX_GAUSSIAN_ENTRY(u8_c3, uint8_t, 3, 7)
VELRIX_GAUSSIAN_ENTRY(u8_c4, uint8_t, 4, 7)
VELRIX_GAUSSIAN_ENTRY(f32_c1, float, 1, 9)
VELRIX_GAUSSIAN_ENTRY(f32_c3, float, 3, 9)
VELRIX_GAUSSIAN_ENTRY(f32_c4, float, 4, 9)
#undef VELRIX_GAUSSIAN_ENTRY
