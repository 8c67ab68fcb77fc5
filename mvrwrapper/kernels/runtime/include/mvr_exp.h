/* Vectorised exponential and parametric rectifier. */
#ifndef MVR_EXP_H
#define MVR_EXP_H

#ifdef __cplusplus
extern "C" {
#endif

/* dst[i] = e^src[i] for i < n (dst may be src). Inputs are clamped to
 * +-88.3762589, so the result is finite; below about -87.68 it is 0; NaN stays
 * NaN. Groups of four use a single-precision polynomial, the last n mod 4
 * elements the scalar method of mvr_exp_f32; the two may differ in the last
 * bits. */
void mvr_vec_exp_f32(int n, const float* src, float* dst);
/* e^x by the scalar method (double-precision polynomial). */
float mvr_exp_f32(float x);

/* Bit 0 of flags: one slope shared by all channels (slopes[0]). */
#define MVR_PRELU_SHARED_SLOPE 1

/* dst = slope * min(x, 0) + max(x, 0) for element (o, c, i) at
 * src[o * src_stride + c * inner + i], written to dst[o * dst_stride + c * inner + i]. */
void mvr_prelu_f32(int flags, int inner, int channels, int outer, const float* src, int src_stride,
                   const float* slopes, int dst_stride, float* dst);
/* The same on the 4-float path alone (the reference of the native x86 one). */
void mvr_prelu_f32_neon(int flags, int inner, int channels, int outer, const float* src, int src_stride,
                        const float* slopes, int dst_stride, float* dst);

#ifdef __cplusplus
}
#endif

#endif
