/* Single-precision array routines of the kernel library. They check nothing
 * and return nothing: callers guarantee sizes and pointers. Every product and
 * sum is rounded separately, so a vector path and its scalar tail give the
 * same bits. Routines with alpha and beta compute alpha * f(...) + beta * dst
 * and never read the destination when beta is 0. */
#ifndef MVR_VEC_MATH_H
#define MVR_VEC_MATH_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_exp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element-wise over one or two arrays; a source and the destination are the
 * same array or disjoint. */
void mvr_vec_add_f32(size_t n, const float* a, const float* b, float* c); /* c = a + b */
void mvr_vec_sub_f32(size_t n, const float* a, const float* b, float* c); /* c = a - b */
void mvr_vec_mul_f32(size_t n, const float* a, const float* b, float* c); /* c = a * b */
void mvr_vec_div_f32(int n, const float* a, const float* b, float* c);    /* c = a / b */
void mvr_vec_mla_f32(size_t n, const float* a, const float* b, float* c); /* c = c + a * b */
void mvr_vec_mls_f32(size_t n, const float* a, const float* b, float* c); /* c = c - a * b */
void mvr_vec_add_scalar_f32(size_t n, const float* a, float* c, float x); /* c = a + x */
void mvr_vec_scale_f32(size_t n, const float* a, float* c, float x);      /* c = a * x */
void mvr_vec_axpy_f32(size_t n, const float* x, float* y, float alpha);   /* y = y + x * alpha */
void mvr_vec_affine_f32(size_t n, const float* x, float* y, float a, float b); /* y = x * a + b */
/* beta != 0: y = y * beta + x * alpha; beta == 0: y = x * alpha. */
void mvr_vec_axpby_f32(size_t n, const float* x, float* y, float alpha, float beta);
void mvr_vec_square_f32(size_t n, const float* x, float* y); /* y = x * x */
void mvr_vec_sqrt_f32(int n, const float* x, float* y);
/* x' = y * b and y' = x * a, together. */
void mvr_vec_scaled_swap_f32(size_t n, float* x, float* y, float a, float b);
/* y[idx[i]] += x[i] * alpha, in order of i. */
void mvr_vec_scatter_axpy_f32(size_t n, const int32_t* idx, const float* x, float* y, float alpha);
/* y = ((g * s1) * s2) * (m > threshold ? 1 : 0), plus y * beta when beta != 0. */
void mvr_vec_masked_scale_f32(size_t n, const float* m, const float* g, float* y, float s1,
                              float threshold, float s2, float beta);

/* Fills and copies. */
void mvr_vec_fill_f32(size_t n, float* dst, float value);
void mvr_vec_copy_f32(size_t n, const float* src, float* dst);
void mvr_copy_bytes(size_t len, const void* src, void* dst);
void mvr_fill_bytes(size_t len, int value, void* dst);
void mvr_fill_pattern2_i32(size_t n, const int32_t p[2], int32_t* dst);
void mvr_fill_pattern3_i32(size_t n, const int32_t p[3], int32_t* dst);
void mvr_fill_pattern4_i32(size_t n, const int32_t p[4], int32_t* dst);
/* Columns 4g..4g+3 of row r go to dst[g * panel_stride + 4r ..]; a last
 * partial group fills only its own columns of the last panel. */
void mvr_pack_panels4_f32(int rows, int cols, int src_stride, const float* src, int panel_stride,
                          float* dst);
/* n values in [0, 1] from a freshly seeded MT19937 (seed from /dev/urandom). */
void mvr_vec_random_uniform_f32(size_t n, float* dst);

/* y = max(x, 0) (v where v is a NaN or above 0, else +0); eight lanes at a
 * time where the build has AVX2, the same bits as the 4-float form (the
 * reference, also on x86 through SIMDe). */
void mvr_relu_f32(const float* x, size_t n, float* y);
void mvr_relu_f32_neon(const float* x, size_t n, float* y);
/* Activations. relu: |beta| < 1e-30 gives alpha * max(x, 0), else
 * y * beta + max(x, 0) * alpha. */
void mvr_vec_relu_f32(size_t n, const float* x, float* y, float alpha, float beta);
void mvr_vec_sigmoid_f32(size_t n, const float* x, float* y, float alpha, float beta);
void mvr_vec_tanh_f32(size_t n, const float* x, float* y, float alpha, float beta);
/* powf, except for power -0.75 (two square roots and three divisions). */
void mvr_vec_pow_f32(size_t n, const float* x, float* y, float power);
/* alpha * (max(x, 0) + slope * min(x, 0)) plus dst * beta when beta != 0;
 * with alpha 1 and beta 0 it is mvr_prelu_f32. */
void mvr_prelu_axpby_f32(int flags, int ignored, int inner, int channels, int outer,
                         const float* src, int src_stride, const float* slopes, float alpha,
                         float beta, int dst_stride, float* dst);

/* Reductions, in element order. */
float mvr_vec_sum_f32(size_t n, const float* x);
float mvr_vec_sum_squares_f32(size_t n, const float* x);
float mvr_vec_max_f32(size_t n, const float* x); /* from -FLT_MAX */
void mvr_vec_min_max_f32(size_t n, const float* x, float* min, float* max);

/* Row and column routines; the leading layout word is ignored (pass 0).
 * Row r starts at src + r * stride. */
void mvr_row_sum_f32(int layout, int rows, int n, int stride, const float* src, float* dst,
                     float alpha, float beta);
void mvr_column_sum_f32(int layout, int rows, int n, int stride, const float* src, float* dst,
                        float alpha, float beta);
/* Blocks of rows x n elements, consecutive blocks rows * n elements apart;
 * beta applies to the first block, later blocks accumulate. */
void mvr_row_sum_batched_f32(int layout, int blocks, int rows, int n, int stride, const float* src,
                             float* dst, float alpha, float beta);
void mvr_row_sub_max_f32(int layout, int rows, int n, int stride, const float* src, float* dst);
void mvr_row_sub_mean_f32(int layout, int rows, int n, int stride, const float* src, float* dst);
/* Softmax of every row without subtracting the maximum. */
void mvr_row_softmax_f32(int layout, int rows, int n, int stride, const float* src, float* dst,
                         float alpha, float beta);

/* Combinations of k inputs over the element range [first, end). */
void mvr_eltwise_max_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst);
void mvr_eltwise_max_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                               float* dst, float alpha, float beta);
void mvr_eltwise_sum_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst,
                         const float* coeff);
/* The weighted sum in 4-float NEON steps only (SIMDe on x86): the reference
 * the build's eight-lane path must match bit for bit. */
void mvr_eltwise_sum_f32_neon(int k, int64_t first, int64_t end, const float* const* srcs,
                              float* dst, const float* coeff);
void mvr_eltwise_sum_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                               float* dst, const float* coeff, float alpha, float beta);
/* The weighted sum, eight elements at a time from first, rectified before it
 * is stored: max(s, 0) as mvr_relu_f32 takes it where slope is null, else
 * *slope * min(s, 0) + max(s, 0) as mvr_prelu_f32 takes it. The same bits as
 * the sum followed by the rectifier over the same elements. Returns the first
 * element left (fewer than eight before end; first itself where the build
 * has no eight-lane path). */
int64_t mvr_eltwise_sum_rectify8_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                                     float* dst, const float* coeff, const float* slope);
void mvr_eltwise_prod_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst);
void mvr_eltwise_prod_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                                float* dst, float alpha, float beta);

#ifdef __cplusplus
}
#endif

#endif
