/* Matrix product on pre-packed operands, the arithmetic core of the packed
 * convolutions: result += left x right, never cleared, no bias.
 *
 * left panels (M x K): panels of 8 rows (a last one of 4 when M mod 8 = 4);
 *   an h-row panel holds K groups of h floats, group k = column k of its rows;
 *   panel p starts at float 8 * K * p.
 * right panels (K x N): panels of 12 columns (a last one of 8 or 4 when
 *   N mod 12 = 8 or 4); a w-wide panel holds K groups of w floats, group k =
 *   row k of its columns; panel q starts at float 12 * K * q.
 * result tiles (M x N): per row panel (8 * p * N floats in), per column panel
 *   (h * 12 * q floats further), one h x w tile stored row by row.
 *
 * Every result element receives K fused multiply-adds in increasing depth on
 * top of what it held, so splitting the depth over several calls (with the
 * matching panels) gives the same bits as one call. */
#ifndef MVR_SGEMM_PACKED_H
#define MVR_SGEMM_PACKED_H

#ifdef __cplusplus
extern "C" {
#endif

/* Picks the kernel by M mod 8 (4 tested first, then 0) and N mod 12 (0, 8 or
 * 4). Any other pair, a negative count, or a depth that is not a positive
 * even number returns without touching the result. */
void mvr_sgemm_packed_microkernel(int M, int N, int K, const float* left, const float* right,
                                  float* result);

/* The six shapes: full 8 x 12 tiles, plus a last 4-row panel (m4) and/or a
 * last 8- or 4-column panel (n8, n4). K even and at least 2. */
void mvr_sgemm_packed_8x12(const float* left, const float* right, float* result, int M, int N,
                           int K);
void mvr_sgemm_packed_8x12_n8(const float* left, const float* right, float* result, int M, int N,
                              int K);
void mvr_sgemm_packed_8x12_n4(const float* left, const float* right, float* result, int M, int N,
                              int K);
void mvr_sgemm_packed_8x12_m4(const float* left, const float* right, float* result, int M, int N,
                              int K);
void mvr_sgemm_packed_8x12_m4n8(const float* left, const float* right, float* result, int M, int N,
                                int K);
void mvr_sgemm_packed_8x12_m4n4(const float* left, const float* right, float* result, int M, int N,
                                int K);

#ifdef __cplusplus
}
#endif

#endif
