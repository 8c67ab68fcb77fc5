// Entry points of the warps: profile D, then the interpolation code, then
// the checks that keep the kernels inside their images.
#include <initializer_list>

#include "velrix_warp.h"
#include "velrix_warp_kernels.h"

namespace {

// Pointers, dims and the interpolation code in profile D order; then a null
// matrix (6) and steps that cannot hold their rows (7).
mvr_status check(const velrix::Use& s, const velrix::Use& d, const float* matrix,
                 int32_t interpolation) {
  // Runs first because affine() and perspective() later read src->rows, dst->data and other header
  // fields with no null test of their own. A non-zero status ends the check at once, so a call
  // with several bad arguments reports only the first.
  if (mvr_status st = velrix::check_d({s}, {d}, velrix::kNoShape)) return st;
  // The callers test for 0 alone and treat the other value as bilinear, so a further code accepted
  // here would need its own branch in both of them.
  if (interpolation != 0 && interpolation != 1) return MVR_NOT_IMPLEMENTED;
  if (!matrix) return MVR_NULL_POINTER;
  // Rows are counted in channels times element size: 100 pixels of 4 floats need 400 elements, or
  // 1600 bytes, per row.
  if (!velrix::fits(s) || !velrix::fits(d)) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

// Source rows, cols, step and data, then the same four for the destination, then the matrix. Rows
// come before cols, and a swap would still compile since both are int32_t. A false result means
// the kernel could not do its work.
template <class T>
using AffineNearest = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t,
                               T*, const float*);
// As AffineNearest, with the border mode as an extra last argument.
template <class T>
using AffineBilinear = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t,
                                T*, const float*, int32_t);

// Shared body of the affine entries: check the arguments, limit the source size, turn steps into
// elements, then run one of the two kernels passed in. T is both source and destination type, so
// no value conversion is chosen here.
template <class T>
mvr_status affine(const FastImageMat* src, const float* m, int32_t interpolation,
                  const FastImageMat* dst, int32_t border_mode, int32_t channels,
                  AffineNearest<T> nearest, AffineBilinear<T> bilinear) {
  constexpr int32_t elem = sizeof(T);
  const velrix::Use s{src, channels, elem}, d{dst, channels, elem};
  if (mvr_status st = check(s, d, m, interpolation)) return st;
  // Positions beyond the fixed-point range cannot be told apart.
  const int32_t max_size =
      interpolation == 0 ? kVelrixAffineNearestMaxSize : kVelrixAffineBilinearMaxSize;
  // Only the source is limited, since positions point into it; the destination may be larger. A
  // side equal to max_size still passes.
  if (src->cols > max_size || src->rows > max_size) return MVR_INVALID_ARGUMENTS;
  const int32_t ss = velrix::step_elems(src, elem), ds = velrix::step_elems(dst, elem);
  const T* sp = static_cast<const T*>(src->data);
  T* dp = static_cast<T*>(dst->data);
  // border_mode goes to the bilinear kernel only and changes nothing when interpolation is 0. A
  // false from either kernel becomes MVR_FAILED_ALLOCATION below.
  const bool done =
      interpolation == 0
          ? nearest(src->rows, src->cols, ss, sp, dst->rows, dst->cols, ds, dp, m)
          : bilinear(src->rows, src->cols, ss, sp, dst->rows, dst->cols, ds, dp, m, border_mode);
  return done ? MVR_SUCCESS : MVR_FAILED_ALLOCATION;
}

template <class S, class D>
using PerspectiveKernel = void (*)(int32_t, int32_t, int32_t, const S*, int32_t, int32_t,
                                   int32_t, D*, const float*);

// Unlike affine(), there is no source size limit and no failure after the check: the kernels work
// on float positions and return void. They read nine floats from m.
template <class S, class D>
mvr_status perspective(const FastImageMat* src, const float* m, int32_t interpolation,
                       const FastImageMat* dst, int32_t channels, PerspectiveKernel<S, D> nearest,
                       PerspectiveKernel<S, D> bilinear) {
  // Each side has its own element size because S and D can differ: for u8_to_f32_c1 the source
  // uses 1 byte and the destination 4.
  const velrix::Use s{src, channels, sizeof(S)}, d{dst, channels, sizeof(D)};
  if (mvr_status st = check(s, d, m, interpolation)) return st;
  (interpolation == 0 ? nearest : bilinear)(
      src->rows, src->cols, velrix::step_elems(src, sizeof(S)), static_cast<const S*>(src->data),
      dst->rows, dst->cols, velrix::step_elems(dst, sizeof(D)), static_cast<D*>(dst->data), m);
  return MVR_SUCCESS;
}

}  // namespace

// The suffix is pasted into the public name and both kernel names, so the three stay matched. T is
// checked against the kernel signatures by the compiler, but channels is a plain number and must
// agree with the suffix by hand.
#define VELRIX_AFFINE_ENTRY(T, suffix, channels)                                            \
  mvr_status velrix_warp_affine_##suffix(const FastImageMat* src, const float* matrix,      \
                                         int32_t interpolation, const FastImageMat* dst,    \
                                         int32_t border_mode) {                             \
    return affine<T>(src, matrix, interpolation, dst, border_mode, channels,                \
                     velrix_warp_affine_nearest_##suffix##_kernel,                          \
                     velrix_warp_affine_bilinear_##suffix##_kernel);                        \
  }
VELRIX_AFFINE_ENTRY(uint8_t, u8_c1, 1)
VELRIX_AFFINE_ENTRY(uint8_t, u8_c3, 3)
VELRIX_AFFINE_ENTRY(uint8_t, u8_c4, 4)
VELRIX_AFFINE_ENTRY(float, f32_c1, 1)
VELRIX_AFFINE_ENTRY(float, f32_c3, 3)
VELRIX_AFFINE_ENTRY(float, f32_c4, 4)

#define VELRIX_PERSPECTIVE_ENTRY(S, D, suffix, channels)                                    \
  mvr_status velrix_warp_perspective_##suffix(const FastImageMat* src, const float* matrix, \
                                              int32_t interpolation,                        \
                                              const FastImageMat* dst) {                    \
    return perspective<S, D>(src, matrix, interpolation, dst, channels,                     \
                             velrix_warp_perspective_nearest_##suffix##_kernel,             \
                             velrix_warp_perspective_bilinear_##suffix##_kernel);           \
  }
VELRIX_PERSPECTIVE_ENTRY(uint8_t, uint8_t, u8_c1, 1)
VELRIX_PERSPECTIVE_ENTRY(uint8_t, uint8_t, u8_c3, 3)
VELRIX_PERSPECTIVE_ENTRY(uint8_t, uint8_t, u8_c4, 4)
VELRIX_PERSPECTIVE_ENTRY(float, float, f32_c1, 1)
VELRIX_PERSPECTIVE_ENTRY(float, float, f32_c3, 3)
VELRIX_PERSPECTIVE_ENTRY(float, float, f32_c4, 4)
VELRIX_PERSPECTIVE_ENTRY(uint8_t, float, u8_to_f32_c1, 1)
