/* Data conversions of the kernel library: half precision, 8-bit quantisation,
 * planar <-> blocked-by-4 layout, quantisation parameters and the fixed-point
 * helpers. */
#ifndef MVR_CONVERT_H
#define MVR_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Half precision (IEEE binary16): narrowing rounds to nearest, ties to even;
 * values beyond the half range become infinities; NaN stays NaN. Exactly n
 * elements are read and written. */
void mvr_convert_f32_to_f16(const float* src, uint16_t* dst, size_t n);
void mvr_convert_f16_to_f32(const uint16_t* src, float* dst, size_t n);
/* The NEON forms of the two (and of the plain 8-bit pair below): the plain
 * entries take a native x86 path where the build has one, which must give
 * the same bits as these for every input. */
void mvr_convert_f32_to_f16_portable(const float* src, uint16_t* dst, size_t n);
void mvr_convert_f16_to_f32_portable(const uint16_t* src, float* dst, size_t n);
void mvr_quantize_u8_portable(const float* src, int n, const mvr_quant_params* params,
                              uint8_t* dst);
void mvr_dequantize_u8_portable(const uint8_t* src, int n, const mvr_quant_params* params,
                                float* dst);

/* Quantisation q = clamp(round(inv * (x - min))) with inv = 1 / scale, NaN -> 0.
 * mvr_quantize_u8 rounds halves away from zero everywhere. The _neon form and
 * the blocked form round the elements of their 16-element blocks as
 * (v + 0.5) truncated, and their remaining elements halves away from zero.
 * Nothing happens for n < 1 (N < 1) or a null buffer. */
void mvr_quantize_u8(const float* src, int n, const mvr_quant_params* params, uint8_t* dst);
void mvr_quantize_u8_neon(const float* src, int n, const mvr_quant_params* params, uint8_t* dst);
void mvr_quantize_planar_to_block4_u8(const float* src, int N, int C, int H, int W,
                                      const mvr_quant_params* params, uint8_t fill, uint8_t* dst);
/* x = min + scale * q (product rounded before the sum). */
void mvr_dequantize_u8(const uint8_t* src, int n, const mvr_quant_params* params, float* dst);
void mvr_dequantize_u8_neon(const uint8_t* src, int n, const mvr_quant_params* params, float* dst);

/* Layout between planar N x C x H x W bytes and blocked-by-4 N x ceil(C/4) x
 * H x W x 4 bytes; padding channels are written with fill and skipped on the
 * way back. The _neon forms give the same bytes. */
void mvr_layout_block4_to_planar_u8(const uint8_t* src, int N, int C, int H, int W, uint8_t* dst);
void mvr_layout_block4_to_planar_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                         uint8_t* dst);
void mvr_layout_planar_to_block4_u8(const uint8_t* src, int N, int C, int H, int W, uint8_t fill,
                                    uint8_t* dst);
void mvr_layout_planar_to_block4_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                         uint8_t fill, uint8_t* dst);

/* Parameters nudged from the data's range, then quantisation. */
void mvr_quantize_u8_auto(const float* src, int n, mvr_quant_params* params, uint8_t* dst);
/* The _neon forms in chunks on a temporary static pool of `threads` workers.
 * 7 for threads outside 1..128; the pool's status (11, 12) when it fails. */
mvr_status mvr_quantize_u8_mt(const float* src, int n, const mvr_quant_params* params,
                              uint8_t* dst, int threads);
mvr_status mvr_dequantize_u8_mt(const uint8_t* src, int n, const mvr_quant_params* params,
                                float* dst, int threads);
/* dst = round_half_away(x / scale) + zero_point, saturated to int32. */
void mvr_quantize_i32(const float* src, int n, int zero_point, int32_t* dst, float scale);

void mvr_quant_params_from_range(mvr_quant_params* params);
void mvr_quant_params_from_min_max(mvr_quant_params* params, float min, float max);
void mvr_quant_params_from_scale(mvr_quant_params* params, float scale, float min);
void mvr_quant_params_from_zero_point(unsigned zero_point, mvr_quant_params* params, float scale);

uint8_t mvr_saturate_u8(float x);
uint8_t mvr_saturate_bits(int value, int bits);
uint8_t mvr_saturate_bits_f32(int bits, float x);
/* value / 2^shift rounded to nearest, ties toward +infinity; shift >= 1. */
int64_t mvr_rounding_shift(int64_t value, int shift);

/* x = mantissa * 2^-shift with the mantissa in [2^30, 2^31) (q31),
 * [2^14, 2^15) (q15) or [2^(bits-2), 2^(bits-1)) (qn); |x| < 1e-10 gives 0, 0.
 * These describe positive multipliers: a NaN, infinite or negative x (and a
 * bit width outside 2..32) is refused with 7 and both outputs set to 0. */
mvr_status mvr_float_to_q31(int32_t* mantissa, int8_t* shift, float x);
mvr_status mvr_float_to_q15(int16_t* mantissa, int8_t* shift, float x);
mvr_status mvr_float_to_qn(int32_t* mantissa, int8_t* shift, unsigned bits, float x);

#ifdef __cplusplus
}
#endif

#endif
