// Pixel-row kernels of the image base library: RGB -> YUV, YUV -> RGB, packing,
// plane and per-pixel effect rows. Byte orders follow the names in memory order
// (bgra = B, G, R, A). 16-bit layouts are little-endian words: RGB565 (R 15-11,
// G 10-5, B 4-0), ARGB1555 (A 15, R 14-10, G 9-5, B 4-0), ARGB4444 (A 15-12,
// R 11-8, G 7-4, B 3-0).
#pragma once

#include <cstdint>

// ---- RGB -> YUV (luma weights 76/150/29 per 256, chroma on 2x2 blocks) -----
// Y kernels: (source row, Y row, width).
// 2x2 chroma kernels: (source row, stride to the second row, U row, V row,
// width); a stride of 0 averages the row with itself.
void bgra_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void argb_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void rgba_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void abgr_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void bgr24_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void rgb24_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void rgb565_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void argb1555_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void argb4444_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);

void bgra_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void argb_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgba_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void abgr_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void bgr24_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgb24_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgb565_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void argb1555_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                        int width);
void argb4444_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                        int width);

void bgra_to_uv444_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void bgra_to_uv422_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void bgra_to_uv411_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);

// Full-range variant (luma weights 38/75/15 per 128, rounded chroma averages).
void bgra_to_yj_row(const uint8_t* src, uint8_t* dst_y, int width);
void bgra_to_uvj_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);

// ---- YUV -> RGB (C = 256 Y + 128; weights 545, 55, 97, 328 per 256) --------
void nv12_to_bgra_row(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void nv21_to_bgra_row(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
void i420_to_argb_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i444_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i422_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i422_to_rgba_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i422_to_abgr_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i422_to_bgr24_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width);
void i422_to_rgb24_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width);
void i422_to_argb4444_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                          int width);
void i422_to_argb1555_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                          int width);
void i422_to_rgb565_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width);
void i411_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void nv12_to_rgb565_row(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void nv21_to_rgb565_row(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
void yuy2_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void uyvy_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void gray_to_bgra_row(const uint8_t* y, uint8_t* dst, int width);

void bgra_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void argb_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void rgba_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void abgr_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void bgra_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                              int width);
void argb_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                              int width);
void rgba_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                              int width);
void abgr_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                              int width);
void bgr24_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void rgb24_to_y_row_reference(const uint8_t* src, uint8_t* dst_y, int width);
void bgr24_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                               int width);
void rgb24_to_uv_row_reference(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v,
                               int width);
// The 128-bit vector flavours of the camera-path rows; the rows above are
// native where the build has a native path and equal these byte for byte.
void nv12_to_bgra_row_reference(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void nv21_to_bgra_row_reference(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
void i420_to_argb_row_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                uint8_t* dst, int width);
namespace imgbase {
// NV21 row to R, G, B, 255 pixels.
void nv21RowsToRGBA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
}  // namespace imgbase

// ---- Packing ----------------------------------------------------------------
void bgr24_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void rgb24_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void rgb565_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void argb1555_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void argb4444_to_bgra_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_bgr24_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_rgb24_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_rgb565_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_argb1555_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_argb4444_row(const uint8_t* src, uint8_t* dst, int width);

// ---- Planes -----------------------------------------------------------------
void merge_uv_row(const uint8_t* u, const uint8_t* v, uint8_t* dst, int count);
void split_uv_row(const uint8_t* src, uint8_t* u, uint8_t* v, int count);
void mirror_row(const uint8_t* src, uint8_t* dst, int width);
void mirror_uv_row(const uint8_t* src, uint8_t* u, uint8_t* v, int count);
void bgra_mirror_row(const uint8_t* src, uint8_t* dst, int width);
void copy_row(const uint8_t* src, uint8_t* dst, int count);
void set_row(uint8_t* dst, uint8_t value, int count);
void bgra_set_rows(uint8_t* dst, uint32_t value, int width, int stride, int height);
void yuy2_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void yuy2_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void yuy2_to_uv422_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void uyvy_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void uyvy_to_uv_row(const uint8_t* src, int stride, uint8_t* dst_u, uint8_t* dst_v, int width);
void uyvy_to_uv422_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void i422_to_yuy2_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);
void i422_to_uyvy_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width);

// ---- Effects on BGRA rows ------------------------------------------------------
void bgra_gray_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_sepia_row(uint8_t* row, int width);
void bgra_color_matrix_row(uint8_t* row, const int8_t* matrix, int width);
void bgra_color_table_row(uint8_t* row, const uint8_t* table, int width);
void bgra_quantize_row(uint8_t* row, int scale, int interval_size, int interval_offset,
                       int width);
void bgra_shade_row(const uint8_t* src, uint8_t* dst, int width, uint32_t value);
void bgra_multiply_row(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
void bgra_add_row(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
void bgra_subtract_row(const uint8_t* a, const uint8_t* b, uint8_t* dst, int width);
void sobel_x_row(const uint8_t* y0, const uint8_t* y1, const uint8_t* y2, uint8_t* dst,
                 int width);
void sobel_y_row(const uint8_t* y0, const uint8_t* y1, uint8_t* dst, int width);
void sobel_row(const uint8_t* sx, const uint8_t* sy, uint8_t* dst, int width);
void sobel_xy_row(const uint8_t* sx, const uint8_t* sy, uint8_t* dst, int width);
void bgra_blend_row(const uint8_t* front, const uint8_t* back, uint8_t* dst, int width);
void bgra_attenuate_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_unattenuate_row(const uint8_t* src, uint8_t* dst, int width);
void bgra_to_bayer_row(const uint8_t* src, uint8_t* dst, uint32_t selector, int width);
void bgra_shuffle_row(const uint8_t* src, uint8_t* dst, const uint8_t* indices, int width);
void bgra_interpolate_row(uint8_t* dst, const uint8_t* src, int stride, int width,
                          int fraction);
void half_row(const uint8_t* src, int stride, uint8_t* dst, int count);

// ---- Box sums and sampling -------------------------------------------------------
void compute_cumulative_sum_row(const uint8_t* row, int32_t* cumsum,
                                const int32_t* previous_cumsum, int width);
void cumulative_sum_to_average_row(const int32_t* top, const int32_t* bottom, int box_width,
                                   int area, uint8_t* dst, int count);
void bgra_affine_row(const uint8_t* src, int src_stride, uint8_t* dst, const float* uv_dudv,
                     int width);
