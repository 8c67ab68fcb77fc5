// Warp kernels: (source rows, cols, step, data, destination rows, cols, step,
// data, matrix[, border mode]); steps in elements of each image's type. The
// matrix maps destination positions to source positions. Kernels that take
// scratch tables return false, having written nothing, when the tables
// could not be allocated.
#pragma once

#include <cstdint>

// Affine warps keep source positions in fixed point with 10 fraction bits;
// the bilinear sampling keeps integer parts in 16 bits. Sources larger than
// these limits are refused by the entry points.
constexpr int32_t kVelrixAffineNearestMaxSize = 1 << 19;
constexpr int32_t kVelrixAffineBilinearMaxSize = 32767;

#define VELRIX_AFFINE_KERNELS(T, suffix)                                                        \
  bool velrix_warp_affine_nearest_##suffix(int32_t rows, int32_t cols, int32_t src_step,        \
                                           const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                           int32_t dst_step, T* dst, const float* m,            \
                                           int32_t channels);                                   \
  bool velrix_warp_affine_bilinear_##suffix(int32_t rows, int32_t cols, int32_t src_step,       \
                                            const T* src, int32_t dst_rows, int32_t dst_cols,   \
                                            int32_t dst_step, T* dst, const float* m,           \
                                            int32_t channels, int32_t border_mode);       \
  /* The bilinear sampling without the host's native fast path; same bits. */               \
  bool velrix_warp_affine_bilinear_##suffix##_reference(                                        \
      int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t channels,             \
      int32_t border_mode);
VELRIX_AFFINE_KERNELS(uint8_t, u8)
VELRIX_AFFINE_KERNELS(float, f32)
#undef VELRIX_AFFINE_KERNELS

#define VELRIX_AFFINE_CHANNEL_KERNELS(T, suffix)                                                \
  bool velrix_warp_affine_nearest_##suffix##_kernel(int32_t rows, int32_t cols,                 \
                                                    int32_t src_step, const T* src,             \
                                                    int32_t dst_rows, int32_t dst_cols,         \
                                                    int32_t dst_step, T* dst, const float* m);  \
  bool velrix_warp_affine_bilinear_##suffix##_kernel(                                           \
      int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t border_mode);
VELRIX_AFFINE_CHANNEL_KERNELS(uint8_t, u8_c1)
VELRIX_AFFINE_CHANNEL_KERNELS(uint8_t, u8_c3)
VELRIX_AFFINE_CHANNEL_KERNELS(uint8_t, u8_c4)
VELRIX_AFFINE_CHANNEL_KERNELS(float, f32_c1)
VELRIX_AFFINE_CHANNEL_KERNELS(float, f32_c3)
VELRIX_AFFINE_CHANNEL_KERNELS(float, f32_c4)
#undef VELRIX_AFFINE_CHANNEL_KERNELS

#define VELRIX_PERSPECTIVE_KERNELS(S, D, suffix)                                                \
  void velrix_warp_perspective_nearest_##suffix##_kernel(                                       \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m);                              \
  void velrix_warp_perspective_bilinear_##suffix##_kernel(                                      \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m);                              \
  /* Without the host's native fast path; same bits. */                                        \
  void velrix_warp_perspective_nearest_##suffix##_reference_kernel(                             \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m);                              \
  void velrix_warp_perspective_bilinear_##suffix##_reference_kernel(                            \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m);
VELRIX_PERSPECTIVE_KERNELS(uint8_t, uint8_t, u8_c1)
VELRIX_PERSPECTIVE_KERNELS(uint8_t, uint8_t, u8_c3)
VELRIX_PERSPECTIVE_KERNELS(uint8_t, uint8_t, u8_c4)
VELRIX_PERSPECTIVE_KERNELS(float, float, f32_c1)
VELRIX_PERSPECTIVE_KERNELS(float, float, f32_c3)
VELRIX_PERSPECTIVE_KERNELS(float, float, f32_c4)
VELRIX_PERSPECTIVE_KERNELS(uint8_t, float, u8_to_f32_c1)
#undef VELRIX_PERSPECTIVE_KERNELS
