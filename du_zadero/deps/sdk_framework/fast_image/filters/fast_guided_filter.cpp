// Fast guided filter: the coefficients a and b are fitted and smoothed on a
// guide and input reduced by an integer factor s, enlarged back with bilinear
// resizing and applied to the full-resolution guide. All box filters and the
// matrix work run at 1/s^2 of the pixels.
#include <cstdint>
#include <initializer_list>

#include "guided_planes.h"
#include "velrix_arith.h"
#include "velrix_convert.h"
#include "velrix_filters.h"
#include "velrix_resize.h"

using velrix::box_mean;
using velrix::Plane;
using velrix::PlaneGroup;

namespace {

// Reduced geometry: R = max(radius, s), reduced size (cols / s, rows / s),
// reduced radius R / s, so the reduced window is never smaller than 3 x 3.
struct Reduced {
  int32_t cols, rows, radius;
};

Reduced reduce(const FastImageMat* guide, int32_t radius, int32_t s) {
  const int32_t r = radius > s ? radius : s;
  return Reduced{guide->cols / s, guide->rows / s, r / s};
}

// Arguments the fast forms accept: the header checks, then 1 <= factor <=
// the guide's size, radius >= 0, a positive finite eps and a reduced window
// that fits the reduced planes.
mvr_status check_fast(const FastImageMat* guide, const FastImageMat* input,
                      const FastImageMat* output, int32_t channels, int32_t elem, int32_t radius,
                      int32_t factor, float eps) {
  VELRIX_TRY(velrix::guided_check_headers(guide, input, output, channels, elem));
  if (factor < 1 || factor > guide->cols || factor > guide->rows || radius < 0)
    return MVR_INVALID_ARGUMENTS;
  const Reduced red = reduce(guide, radius, factor);
  if (!velrix::guided_params_ok(red.radius, eps, red.cols, red.rows)) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

}  // namespace

mvr_status velrix_fast_guided_filter_f32_c1_impl(const FastImageMat* guide,
                                                 const FastImageMat* input,
                                                 const FastImageMat* output, int32_t radius,
                                                 int32_t factor, float eps) {
  const Reduced red = reduce(guide, radius, factor);
  const int32_t k = 2 * red.radius + 1;
  PlaneGroup<2> small;  // Is, Ps
  PlaneGroup<5> work;
  PlaneGroup<4> ab;  // a, b, mean of a, mean of b
  Plane A;
  VELRIX_TRY(small.make(red.cols, red.rows));
  VELRIX_TRY(work.make(red.cols, red.rows));
  VELRIX_TRY(ab.make(red.cols, red.rows));
  VELRIX_TRY(A.make(guide->cols, guide->rows));
  VELRIX_TRY(velrix_resize_bilinear_f32_c1(guide, small[0]));
  VELRIX_TRY(velrix_resize_bilinear_f32_c1(input, small[1]));
  VELRIX_TRY(velrix::guided_grey_core(small[0], small[1], k, eps, ab[0], ab[1], work));
  VELRIX_TRY(box_mean(ab[0], ab[2], k));
  VELRIX_TRY(box_mean(ab[1], ab[3], k));
  VELRIX_TRY(velrix_resize_bilinear_f32_c1(ab[2], A[0]));
  VELRIX_TRY(velrix_resize_bilinear_f32_c1(ab[3], output));
  return velrix_mla_f32(guide, A[0], output);
}

mvr_status velrix_fast_guided_filter_c3_core(const FastImageMat* small_guide,
                                             const FastImageMat* small_input,
                                             const FastImageMat* output, int32_t small_radius,
                                             const FastImageMat* guide, float eps) {
  const int32_t k = 2 * small_radius + 1;
  const int32_t sc = small_guide->cols, sr = small_guide->rows;
  PlaneGroup<3> I, P, m, a, box_a;
  PlaneGroup<6> c;
  PlaneGroup<4> work;
  Plane b;
  PlaneGroup<3> F, Q;  // full size
  Plane big;
  for (PlaneGroup<3>* g : {&I, &P, &m, &a, &box_a}) VELRIX_TRY(g->make(sc, sr));
  VELRIX_TRY(c.make(sc, sr));
  VELRIX_TRY(work.make(sc, sr));
  VELRIX_TRY(b.make(sc, sr));
  VELRIX_TRY(F.make(guide->cols, guide->rows));
  VELRIX_TRY(Q.make(output->cols, output->rows));
  VELRIX_TRY(big.make(output->cols, output->rows));
  VELRIX_TRY(velrix_split_f32_c3(small_guide, I.all()));
  VELRIX_TRY(velrix_split_f32_c3(small_input, P.all()));
  VELRIX_TRY(velrix_split_f32_c3(guide, F.all()));
  VELRIX_TRY(velrix::guided_colour_inverse(I.all(), k, eps, m, c));
  for (int ch = 0; ch < 3; ++ch) {
    VELRIX_TRY(velrix::guided_colour_coeffs(I.all(), P[ch], k, m, c, a, b[0], work));
    // Each window mean is enlarged to the output's size before it is used.
    for (int i = 0; i < 3; ++i) {
      VELRIX_TRY(box_mean(a[i], box_a[i], k));
      VELRIX_TRY(velrix_resize_bilinear_f32_c1(box_a[i], big[0]));
      if (i == 0)
        VELRIX_TRY(velrix_mul_f32(big[0], F[0], Q[ch]));
      else
        VELRIX_TRY(velrix_mla_f32(big[0], F[i], Q[ch]));
    }
    VELRIX_TRY(box_mean(b[0], work[0], k));
    VELRIX_TRY(velrix_resize_bilinear_f32_c1(work[0], big[0]));
    VELRIX_TRY(velrix_add_f32_c1(big[0], Q[ch], Q[ch]));
  }
  return velrix_merge_f32_c3(Q.all(), output);
}

mvr_status velrix_fast_guided_filter_f32_c3_impl(const FastImageMat* guide,
                                                 const FastImageMat* input,
                                                 const FastImageMat* output, int32_t radius,
                                                 int32_t factor, float eps) {
  const Reduced red = reduce(guide, radius, factor);
  PlaneGroup<2> small;  // reduced guide and input, three channels each
  VELRIX_TRY(small.make(red.cols, red.rows, 3));
  VELRIX_TRY(velrix_resize_bilinear_f32_c3(guide, small[0]));
  VELRIX_TRY(velrix_resize_bilinear_f32_c3(input, small[1]));
  return velrix_fast_guided_filter_c3_core(small[0], small[1], output, red.radius, guide, eps);
}

mvr_status velrix_fast_guided_filter_u8_c1_impl(const FastImageMat* guide,
                                                const FastImageMat* input,
                                                const FastImageMat* output, int32_t radius,
                                                int32_t factor, float eps) {
  return velrix::guided_bytes_via_float(1, guide, input, output, radius, factor, eps,
                                        velrix_fast_guided_filter_f32_c1_impl);
}

mvr_status velrix_fast_guided_filter_u8_c3_impl(const FastImageMat* guide,
                                                const FastImageMat* input,
                                                const FastImageMat* output, int32_t radius,
                                                int32_t factor, float eps) {
  return velrix::guided_bytes_via_float(3, guide, input, output, radius, factor, eps,
                                        velrix_fast_guided_filter_f32_c3_impl);
}

#define VELRIX_FAST_GUIDED_ENTRY(type, CH, ELEM)                                               \
  mvr_status velrix_fast_guided_filter_##type(                                                 \
      const FastImageMat* guide, const FastImageMat* input, const FastImageMat* output,        \
      int32_t radius, int32_t factor, float eps) {                                             \
    VELRIX_TRY(check_fast(guide, input, output, CH, ELEM, radius, factor, eps));               \
    return velrix_fast_guided_filter_##type##_impl(guide, input, output, radius, factor, eps); \
  }
VELRIX_FAST_GUIDED_ENTRY(f32_c1, 1, 4)
VELRIX_FAST_GUIDED_ENTRY(f32_c3, 3, 4)
VELRIX_FAST_GUIDED_ENTRY(u8_c1, 1, 1)
VELRIX_FAST_GUIDED_ENTRY(u8_c3, 3, 1)
#undef VELRIX_FAST_GUIDED_ENTRY
