// Resize of whole images (bilinear, nearest, area; bytes and floats, one to
// four channels) and of 4:2:0 frames. Entry points take (source, destination)
// headers; the destination header carries the wanted size. Kernels take
// (source rows, cols, step, data, destination rows, cols, step, data), steps
// in elements, and return 0, or 11 when their scratch memory could not be had.
#pragma once

#include <cstdint>

#include "velrix_image.h"

#define VELRIX_RESIZE_ENTRY(name) mvr_status name(const FastImageMat* src, const FastImageMat* dst)
#define VELRIX_RESIZE_KERNEL(name, T)                                                        \
  mvr_status name(int src_rows, int src_cols, int src_step, const T* src, int dst_rows, \
                  int dst_cols, int dst_step, T* dst)

// Bilinear.
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_u8_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_u8_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_u8_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_u8_c4);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_f32_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_f32_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_f32_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_bilinear_f32_c4);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_c1_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_c2_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_c3_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_c4_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_f32_c1_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_f32_c2_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_f32_c3_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_f32_c4_kernel, float);

// Cores: destination first, then source, then the channel count.
mvr_status velrix_resize_bilinear_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                            const uint8_t* src, int src_cols, int src_rows,
                                            int src_step, int cn);
mvr_status velrix_resize_bilinear_f32_kernel(float* dst, int dst_cols, int dst_rows, int dst_step,
                                             const float* src, int src_cols, int src_rows,
                                             int src_step, int cn);
// Exact halving and quartering of byte images: 1 when done, 0 (nothing
// written) when the sizes are not exactly half or a quarter.
int velrix_resize_half_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                 const uint8_t* src, int src_cols, int src_rows, int src_step,
                                 int cn);
int velrix_resize_quarter_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                    const uint8_t* src, int src_cols, int src_rows, int src_step,
                                    int cn);
// Their 128-bit vector flavours, which the kernels above equal byte for byte
// where the build has a native path.
int velrix_resize_half_u8_reference_kernel(uint8_t* dst, int dst_cols, int dst_rows,
                                           int dst_step, const uint8_t* src, int src_cols,
                                           int src_rows, int src_step, int cn);
int velrix_resize_quarter_u8_reference_kernel(uint8_t* dst, int dst_cols, int dst_rows,
                                              int dst_step, const uint8_t* src, int src_cols,
                                              int src_rows, int src_step, int cn);

// Row engines over prepared tables: col_src (element index of the left
// neighbour), col_weights (a pair per element), row_src (upper row, not
// clamped), row_weights (a pair per row), col_limit (first column whose right
// neighbour is outside). Byte weights are in 1/2048.
mvr_status velrix_resize_linear_rows_u8(const uint8_t* src, uint8_t* dst, const int32_t* col_src,
                                        const int16_t* col_weights, const int32_t* row_src,
                                        const int16_t* row_weights, int col_limit, int src_rows,
                                        int src_cols, int src_step, int dst_cols, int dst_step,
                                        int dst_rows, int cn);
mvr_status velrix_resize_linear_rows_f32(const float* src, float* dst, const int32_t* col_src,
                                         const float* col_weights, const int32_t* row_src,
                                         const float* row_weights, int col_limit, int src_rows,
                                         int src_cols, int src_step, int dst_cols, int dst_step,
                                         int dst_rows, int cn);

// The row engines' passes on their own (four-channel horizontal passes of one
// or two rows; vertical blends of two row buffers).
void velrix_resize_hpass_u8_c4(const uint8_t* const* src_rows, int32_t* const* bufs, int count,
                               const int32_t* col_src, const int16_t* col_weights, int unused0,
                               int elem_end, int unused1, int unused2, int col_limit_elems);
void velrix_resize_hpass_f32_c4(const float* const* src_rows, float* const* bufs, int count,
                                const int32_t* col_src, const float* col_weights, int unused0,
                                int elem_end, int unused1, int unused2, int col_limit_elems);
void velrix_resize_vpass_u8(const int32_t* const* bufs, uint8_t* dst, const int16_t* weights,
                            int width);
void velrix_resize_vpass_f32(const float* const* bufs, float* dst, const float* weights, int width);

// Nearest neighbour.
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_u8_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_u8_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_u8_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_u8_c4);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_f32_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_f32_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_f32_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_nearest_f32_c4);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c1_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c2_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c3_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c4_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c1_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c2_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c3_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c4_kernel, float);
// The copying loops alone, which the kernels above equal where the build has
// a native path (whole factors 2 and 4 of one- and four-channel bytes).
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c1_reference_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c2_reference_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c3_reference_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_c4_reference_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c1_reference_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c2_reference_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c3_reference_kernel, float);
VELRIX_RESIZE_KERNEL(velrix_resize_nearest_f32_c4_reference_kernel, float);

// Area.
struct AreaDecimationEntry {
  int32_t dst_index;
  int32_t src_index;
  float weight;
};
int velrix_area_table(int src_size, int dst_size, int cn, AreaDecimationEntry* table, double scale);

VELRIX_RESIZE_ENTRY(velrix_resize_area_u8_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_area_u8_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_area_u8_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_area_u8_c4);
VELRIX_RESIZE_ENTRY(velrix_resize_area_f32_c1);
VELRIX_RESIZE_ENTRY(velrix_resize_area_f32_c2);
VELRIX_RESIZE_ENTRY(velrix_resize_area_f32_c3);
VELRIX_RESIZE_ENTRY(velrix_resize_area_f32_c4);
#define VELRIX_AREA_KERNELS(sfx, T)                                   \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_##sfx##_kernel, T);         \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_down_##sfx##_kernel, T);    \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_block_##sfx##_kernel, T)
VELRIX_AREA_KERNELS(c1, uint8_t);
VELRIX_AREA_KERNELS(c2, uint8_t);
VELRIX_AREA_KERNELS(c3, uint8_t);
VELRIX_AREA_KERNELS(c4, uint8_t);
VELRIX_AREA_KERNELS(f32_c1, float);
VELRIX_AREA_KERNELS(f32_c2, float);
VELRIX_AREA_KERNELS(f32_c3, float);
VELRIX_AREA_KERNELS(f32_c4, float);
VELRIX_RESIZE_KERNEL(velrix_resize_area_down_wide_c3_kernel, uint8_t);
VELRIX_RESIZE_KERNEL(velrix_resize_area_down_wide_c4_kernel, uint8_t);
mvr_status velrix_resize_area_up_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                           const uint8_t* src, int src_cols, int src_rows,
                                           int src_step, int cn);
mvr_status velrix_resize_area_up_f32_kernel(float* dst, int dst_cols, int dst_rows, int dst_step,
                                            const float* src, int src_cols, int src_rows,
                                            int src_step, int cn);

// 4:2:0 frames, one header per frame (rows = 3H/2; I420 needs step = cols)
// or one header per plane (luma, chroma / Y, U, V; sources then destinations).
#define VELRIX_FRAME_ENTRIES(method)                                                         \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_nv12);                                        \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_nv21);                                        \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_i420);                                        \
  mvr_status velrix_resize_##method##_nv12_planes(const FastImageMat* src_y,                 \
                                                  const FastImageMat* src_uv,                \
                                                  const FastImageMat* dst_y,                 \
                                                  const FastImageMat* dst_uv);               \
  mvr_status velrix_resize_##method##_nv21_planes(const FastImageMat* src_y,                 \
                                                  const FastImageMat* src_vu,                \
                                                  const FastImageMat* dst_y,                 \
                                                  const FastImageMat* dst_vu);               \
  mvr_status velrix_resize_##method##_i420_planes(                                           \
      const FastImageMat* src_y, const FastImageMat* src_u, const FastImageMat* src_v,       \
      const FastImageMat* dst_y, const FastImageMat* dst_u, const FastImageMat* dst_v)
VELRIX_FRAME_ENTRIES(bilinear);
VELRIX_FRAME_ENTRIES(nearest);
VELRIX_FRAME_ENTRIES(area);
