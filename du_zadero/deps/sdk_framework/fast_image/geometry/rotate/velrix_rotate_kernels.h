// Quarter-turn kernels: (source rows, cols, step, data, destination rows,
// cols, step, data), steps in elements (bytes for u8, floats for f32). They
// trust their arguments; the entry points check them.
#pragma once

#include <cstdint>

#define VELRIX_ROTATE_KERNELS(T, suffix)                                                        \
  void velrix_rotate90_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,          \
                                         const T* src, int32_t dst_rows, int32_t dst_cols,      \
                                         int32_t dst_step, T* dst);                             \
  void velrix_rotate180_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,         \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,     \
                                          int32_t dst_step, T* dst);                            \
  void velrix_rotate270_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,         \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,     \
                                          int32_t dst_step, T* dst);                            \
  /* The half turn by the copying loop alone, which the kernel above equals */                 \
  /* where the build has a native path. */                                                      \
  void velrix_rotate180_##suffix##_reference_kernel(int32_t rows, int32_t cols,                 \
                                                    int32_t src_step, const T* src,             \
                                                    int32_t dst_rows, int32_t dst_cols,         \
                                                    int32_t dst_step, T* dst);                  \
  /* Runs the quarter-turn kernel for angle 90, 180 or 270; nothing otherwise. */              \
  void velrix_rotate_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,            \
                                       const T* src, int32_t dst_rows, int32_t dst_cols,        \
                                       int32_t dst_step, T* dst, int32_t angle);

VELRIX_ROTATE_KERNELS(uint8_t, u8_c1)
VELRIX_ROTATE_KERNELS(uint8_t, u8_c2)
VELRIX_ROTATE_KERNELS(uint8_t, u8_c3)
VELRIX_ROTATE_KERNELS(uint8_t, u8_c4)
VELRIX_ROTATE_KERNELS(float, f32_c1)
VELRIX_ROTATE_KERNELS(float, f32_c2)
VELRIX_ROTATE_KERNELS(float, f32_c3)
VELRIX_ROTATE_KERNELS(float, f32_c4)
#undef VELRIX_ROTATE_KERNELS

// Whole 4:2:0 frames in one buffer: rows = 3H/2 of the frame. flag 0 runs the
// semi-planar kernel (NV12, NV21), any other value the planar one (I420).
// The planar kernels return false, having written nothing, when the scratch
// planes of a padded frame could not be allocated; all others return true.
bool velrix_rotate_yuv420sp_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                   const uint8_t* src, int32_t dst_rows, int32_t dst_cols,
                                   int32_t dst_step, uint8_t* dst, int32_t angle, int32_t flag);
void velrix_rotate_yuv420_semiplanar_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                            const uint8_t* src, int32_t dst_rows,
                                            int32_t dst_cols, int32_t dst_step, uint8_t* dst,
                                            int32_t angle);
bool velrix_rotate_yuv420_planar_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                        const uint8_t* src, int32_t dst_rows, int32_t dst_cols,
                                        int32_t dst_step, uint8_t* dst, int32_t angle);

// The same with the chroma at its own address (luma and chroma pointers per
// frame); the planar form always goes through the scratch planes.
bool velrix_rotate_yuv420_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                       const uint8_t* src_luma, const uint8_t* src_chroma,
                                       int32_t dst_rows, int32_t dst_cols, int32_t dst_step,
                                       uint8_t* dst_luma, uint8_t* dst_chroma, int32_t angle,
                                       int32_t flag);
void velrix_rotate_yuv420_semiplanar_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                                  const uint8_t* src_luma,
                                                  const uint8_t* src_chroma, int32_t dst_rows,
                                                  int32_t dst_cols, int32_t dst_step,
                                                  uint8_t* dst_luma, uint8_t* dst_chroma,
                                                  int32_t angle);
bool velrix_rotate_yuv420_planar_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                              const uint8_t* src_luma, const uint8_t* src_chroma,
                                              int32_t dst_rows, int32_t dst_cols,
                                              int32_t dst_step, uint8_t* dst_luma,
                                              uint8_t* dst_chroma, int32_t angle);
