// Guided filter at full resolution: in every window the output is a linear
// function a x guide + b fitted to the input by least squares, with a and b
// averaged over all windows covering the pixel. Built from public entry
// points only (box filter, float arithmetic, split/merge, scale conversions);
// the first failing call ends the filter with its status.
#include <cstdint>
#include <initializer_list>

#include "guided_planes.h"
#include "velrix_convert.h"
#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_image.h"

namespace velrix {

mvr_status guided_grey_core(const FastImageMat* I, const FastImageMat* P, int32_t k, float eps,
                            FastImageMat* a_out, FastImageMat* b_out, PlaneGroup<5>& work) {
  FastImageMat *II = work[0], *IP = work[1], *mI = work[2], *cIP = work[3], *vI = work[4];
  // 1. Products.
  VELRIX_TRY(velrix_mul_f32(I, I, II));
  VELRIX_TRY(velrix_mul_f32(I, P, IP));
  // 2. Covariance of guide and input.
  VELRIX_TRY(box_mean(I, mI, k));
  VELRIX_TRY(box_mean(P, b_out, k));  // mP
  VELRIX_TRY(box_mean(IP, cIP, k));
  VELRIX_TRY(velrix_mls_f32(mI, b_out, cIP));
  // 3. Variance of the guide.
  VELRIX_TRY(box_mean(II, vI, k));
  VELRIX_TRY(velrix_mls_f32(mI, mI, vI));
  // 4. a = cIP / (vI + eps); II is free again and holds the denominator.
  VELRIX_TRY(velrix_add_scalar_f32(vI, II, eps));
  VELRIX_TRY(velrix_div_f32(cIP, II, a_out));
  // 5. b = mP - mI a.
  VELRIX_TRY(velrix_mls_f32(mI, a_out, b_out));
  return MVR_SUCCESS;
}

mvr_status guided_check_headers(const FastImageMat* guide, const FastImageMat* input,
                                const FastImageMat* output, int32_t channels, int32_t elem_size) {
  const Use s[] = {{guide, channels, elem_size}, {input, channels, elem_size}};
  const Use d[] = {{output, channels, elem_size}};
  return check_d(s, d);
}

// The covariance matrix work of the colour filter: window
// means m0..m2 of the guide planes and the inverse of the regularised
// covariance matrix, c00 c01 c02 c11 c12 c22.
mvr_status guided_colour_inverse(FastImageMat* I, int32_t k, float eps, PlaneGroup<3>& m,
                                 PlaneGroup<6>& c) {
  PlaneGroup<6> s;  // s00 s01 s02 s11 s12 s22
  Plane prod;
  VELRIX_TRY(s.make(I[0].cols, I[0].rows));
  VELRIX_TRY(prod.make(I[0].cols, I[0].rows));
  for (int i = 0; i < 3; ++i) VELRIX_TRY(box_mean(&I[i], m[i], k));
  const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int p = 0; p < 6; ++p) {
    VELRIX_TRY(velrix_mul_f32(&I[pairs[p][0]], &I[pairs[p][1]], prod[0]));
    VELRIX_TRY(box_mean(prod[0], s[p], k));
  }
  for (int p = 0; p < 6; ++p) VELRIX_TRY(velrix_mls_f32(m[pairs[p][0]], m[pairs[p][1]], s[p]));
  FastImageMat *s00 = s[0], *s01 = s[1], *s02 = s[2], *s11 = s[3], *s12 = s[4], *s22 = s[5];
  VELRIX_TRY(velrix_add_scalar_f32(s00, s00, eps));
  VELRIX_TRY(velrix_add_scalar_f32(s11, s11, eps));
  VELRIX_TRY(velrix_add_scalar_f32(s22, s22, eps));
  // Cofactors, each a product followed by one subtraction.
  FastImageMat *c00 = c[0], *c01 = c[1], *c02 = c[2], *c11 = c[3], *c12 = c[4], *c22 = c[5];
  VELRIX_TRY(velrix_mul_f32(s11, s22, c00));
  VELRIX_TRY(velrix_mls_f32(s12, s12, c00));
  VELRIX_TRY(velrix_mul_f32(s12, s02, c01));
  VELRIX_TRY(velrix_mls_f32(s01, s22, c01));
  VELRIX_TRY(velrix_mul_f32(s01, s12, c02));
  VELRIX_TRY(velrix_mls_f32(s11, s02, c02));
  VELRIX_TRY(velrix_mul_f32(s00, s22, c11));
  VELRIX_TRY(velrix_mls_f32(s02, s02, c11));
  VELRIX_TRY(velrix_mul_f32(s02, s01, c12));
  VELRIX_TRY(velrix_mls_f32(s00, s12, c12));
  VELRIX_TRY(velrix_mul_f32(s00, s11, c22));
  VELRIX_TRY(velrix_mls_f32(s01, s01, c22));
  // Determinant (in prod), then the inverse.
  FastImageMat* det = prod[0];
  VELRIX_TRY(velrix_mul_f32(c00, s00, det));
  VELRIX_TRY(velrix_mla_f32(c01, s01, det));
  VELRIX_TRY(velrix_mla_f32(c02, s02, det));
  for (int i = 0; i < 6; ++i) VELRIX_TRY(velrix_div_f32(c[i], det, c[i]));
  return MVR_SUCCESS;
}

// The coefficients a0 a1 a2 and b of the colour filter for input plane Pk.
mvr_status guided_colour_coeffs(FastImageMat* I, const FastImageMat* Pk, int32_t k,
                                PlaneGroup<3>& m, PlaneGroup<6>& c, PlaneGroup<3>& a,
                                FastImageMat* b, PlaneGroup<4>& work) {
  FastImageMat* prod = work[0];
  FastImageMat* t[3] = {work[1], work[2], work[3]};
  VELRIX_TRY(box_mean(Pk, b, k));  // mp
  for (int i = 0; i < 3; ++i) {
    VELRIX_TRY(velrix_mul_f32(&I[i], Pk, prod));
    VELRIX_TRY(box_mean(prod, t[i], k));
  }
  for (int i = 0; i < 3; ++i) VELRIX_TRY(velrix_mls_f32(m[i], b, t[i]));
  // a = inverse x t, the rows of the symmetric inverse taken column by column.
  const int inv[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  for (int i = 0; i < 3; ++i) VELRIX_TRY(velrix_mul_f32(c[inv[0][i]], t[0], a[i]));
  for (int j = 1; j < 3; ++j)
    for (int i = 0; i < 3; ++i) VELRIX_TRY(velrix_mla_f32(c[inv[j][i]], t[j], a[i]));
  for (int i = 0; i < 3; ++i) VELRIX_TRY(velrix_mls_f32(a[i], m[i], b));
  return MVR_SUCCESS;
}

// Bytes go through float planes with scale 1 (values stay 0 ... 255, eps on
// that scale) and come back saturated.
mvr_status guided_bytes_via_float(int32_t channels, const FastImageMat* guide,
                                  const FastImageMat* input, const FastImageMat* output,
                                  int32_t radius, int32_t factor, float eps, GuidedRoutine run) {
  using Conv = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);
  const Conv to_f32 = channels == 1 ? velrix_u8_to_f32_c1 : velrix_u8_to_f32_c3;
  const Conv to_u8 = channels == 1 ? velrix_f32_to_u8_c1 : velrix_f32_to_u8_c3;
  PlaneGroup<1> fg, fi, fo;
  VELRIX_TRY(fg.make(guide->cols, guide->rows, channels));
  VELRIX_TRY(fi.make(input->cols, input->rows, channels));
  VELRIX_TRY(fo.make(guide->cols, guide->rows, channels));
  VELRIX_TRY(to_f32(guide, fg[0], 1.0f));
  VELRIX_TRY(to_f32(input, fi[0], 1.0f));
  VELRIX_TRY(run(fg[0], fi[0], fo[0], radius, factor, eps));
  return to_u8(fo[0], output, 1.0f);
}

}  // namespace velrix

namespace {

using velrix::box_mean;
using velrix::Plane;
using velrix::PlaneGroup;

mvr_status plain_grey(const FastImageMat* I, const FastImageMat* P, const FastImageMat* Q,
                      int32_t radius, float eps) {
  const int32_t k = 2 * radius + 1;
  PlaneGroup<5> work;
  PlaneGroup<3> ab;  // a, b, mean of a
  VELRIX_TRY(work.make(I->cols, I->rows));
  VELRIX_TRY(ab.make(I->cols, I->rows));
  VELRIX_TRY(velrix::guided_grey_core(I, P, k, eps, ab[0], ab[1], work));
  // 6. Q = mean(b) + I mean(a).
  VELRIX_TRY(box_mean(ab[0], ab[2], k));
  VELRIX_TRY(box_mean(ab[1], Q, k));
  VELRIX_TRY(velrix_mla_f32(I, ab[2], Q));
  return MVR_SUCCESS;
}

mvr_status plain_colour(const FastImageMat* guide, const FastImageMat* input,
                        const FastImageMat* output, int32_t radius, float eps) {
  const int32_t k = 2 * radius + 1;
  const int32_t cols = guide->cols, rows = guide->rows;
  PlaneGroup<3> I, P, Q, m, a, box_a;
  PlaneGroup<6> c;
  PlaneGroup<4> work;
  Plane b;
  for (PlaneGroup<3>* g : {&I, &P, &Q, &m, &a, &box_a}) VELRIX_TRY(g->make(cols, rows));
  VELRIX_TRY(c.make(cols, rows));
  VELRIX_TRY(work.make(cols, rows));
  VELRIX_TRY(b.make(cols, rows));
  VELRIX_TRY(velrix_split_f32_c3(guide, I.all()));
  VELRIX_TRY(velrix_split_f32_c3(input, P.all()));
  VELRIX_TRY(velrix::guided_colour_inverse(I.all(), k, eps, m, c));
  for (int ch = 0; ch < 3; ++ch) {
    VELRIX_TRY(velrix::guided_colour_coeffs(I.all(), P[ch], k, m, c, a, b[0], work));
    // Qk = mean(a0) I0 + mean(a1) I1 + mean(a2) I2, then + mean(b).
    for (int i = 0; i < 3; ++i) VELRIX_TRY(box_mean(a[i], box_a[i], k));
    VELRIX_TRY(velrix_mul_f32(box_a[0], I[0], Q[ch]));
    VELRIX_TRY(velrix_mla_f32(box_a[1], I[1], Q[ch]));
    VELRIX_TRY(velrix_mla_f32(box_a[2], I[2], Q[ch]));
    VELRIX_TRY(box_mean(b[0], work[0], k));
    VELRIX_TRY(velrix_add_f32_c1(work[0], Q[ch], Q[ch]));
  }
  return velrix_merge_f32_c3(Q.all(), output);
}

mvr_status check_guided(const FastImageMat* guide, const FastImageMat* input,
                        const FastImageMat* output, int32_t channels, int32_t elem, int32_t radius,
                        float eps) {
  VELRIX_TRY(velrix::guided_check_headers(guide, input, output, channels, elem));
  if (!velrix::guided_params_ok(radius, eps, guide->cols, guide->rows))
    return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status plain_grey_run(const FastImageMat* g, const FastImageMat* i, const FastImageMat* o,
                          int32_t radius, int32_t, float eps) {
  return plain_grey(g, i, o, radius, eps);
}
mvr_status plain_colour_run(const FastImageMat* g, const FastImageMat* i, const FastImageMat* o,
                            int32_t radius, int32_t, float eps) {
  return plain_colour(g, i, o, radius, eps);
}

}  // namespace

mvr_status GuidedFilter(const FastImageMat* guide, const FastImageMat* input,
                        const FastImageMat* output, int32_t radius, float eps) {
  VELRIX_TRY(check_guided(guide, input, output, 1, 4, radius, eps));
  return plain_grey(guide, input, output, radius, eps);
}

mvr_status velrix_guided_filter_f32_c3(const FastImageMat* guide, const FastImageMat* input,
                                       const FastImageMat* output, int32_t radius, float eps) {
  VELRIX_TRY(check_guided(guide, input, output, 3, 4, radius, eps));
  return plain_colour(guide, input, output, radius, eps);
}

mvr_status velrix_guided_filter_u8_c1(const FastImageMat* guide, const FastImageMat* input,
                                      const FastImageMat* output, int32_t radius, float eps) {
  VELRIX_TRY(check_guided(guide, input, output, 1, 1, radius, eps));
  return velrix::guided_bytes_via_float(1, guide, input, output, radius, 0, eps, plain_grey_run);
}

mvr_status velrix_guided_filter_u8_c3(const FastImageMat* guide, const FastImageMat* input,
                                      const FastImageMat* output, int32_t radius, float eps) {
  VELRIX_TRY(check_guided(guide, input, output, 3, 1, radius, eps));
  return velrix::guided_bytes_via_float(3, guide, input, output, radius, 0, eps, plain_colour_run);
}
