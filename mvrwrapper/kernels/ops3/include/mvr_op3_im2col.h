/* Unfolding of image planes into a column matrix and the reverse folding. */
#ifndef MVR_OP3_IM2COL_H
#define MVR_OP3_IM2COL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes C * kh * kw rows of Ho * Wo floats: row (c * kh + ky) * kw + kx,
 * column y * Wo + x holds image[c][y * sh - ph + ky * dh][x * sw - pw + kx * dw]
 * or 0 outside the image. Every element is written. */
void mvr_im2col_f32(const float* image, int channels, int height, int width, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, int stride_h, int stride_w,
                    int dilation_h, int dilation_w, int out_h, int out_w, float* columns);

/* The 1x1, stride-2, unpadded unfolding: row c, element (j, k) is
 * image[c][2j][2k] inside the image, 0 beyond it. */
void mvr_im2col_1x1s2_f32(const float* image, int channels, int height, int width,
                          int out_h, int out_w, float* columns);

/* Zero-fills C planes of height x width, then adds column element (row
 * (c * kh + ky) * kw + kx, column y * col_w + x) into
 * image[c][y * sh - ph + ky][x * sw - pw + kx] where that lies inside the
 * plane, rows in increasing order. */
void mvr_col2im_f32(const float* columns, int channels, int height, int width, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, int stride_h, int stride_w, int col_h,
                    int col_w, float* image);

#ifdef __cplusplus
}
#endif

#endif
