/* Unfolding of image planes into a column matrix and the reverse folding.
 * Pairs of sizes travel packed in one 64-bit word: height (or the row value)
 * in the low 32 bits, width in the high 32 bits. */
#ifndef MVR_OP3_IM2COL_H
#define MVR_OP3_IM2COL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Packs (h, w) as the routines below expect them. */
static inline uint64_t mvr_pack_hw(uint32_t h, uint32_t w) {
  return (uint64_t)h | ((uint64_t)w << 32);
}

/* Writes C * kh * kw rows of Ho * Wo floats: row (c * kh + ky) * kw + kx,
 * column y * Wo + x holds image[c][y * sh - ph + ky * dh][x * sw - pw + kx * dw]
 * or 0 outside the image. Every element is written. */
void mvr_im2col_f32(const float* image, int channels, int height, int width, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, uint64_t strides, uint64_t dilations,
                    uint64_t output_size, float* columns);

/* The 1x1, stride-2, unpadded unfolding: row c, element (j, k) is
 * image[c][2j][2k] inside the image, 0 beyond it. */
void mvr_im2col_1x1s2_f32(const float* image, int channels, int height, int width,
                          int out_h, int out_w, float* columns);

/* Zero-fills C planes of Ho x Wo, then adds column element (row
 * (c * kh + ky) * kw + kx, column y * Wi + x) into
 * image[c][y * sh - ph + ky][x * sw - pw + kx] where that lies inside the
 * plane, rows in increasing order. input_size packs (Hi, Wi). */
void mvr_col2im_f32(const float* columns, int channels, int out_h, int out_w, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, uint64_t strides, uint64_t input_size,
                    float* image);

#ifdef __cplusplus
}
#endif

#endif
