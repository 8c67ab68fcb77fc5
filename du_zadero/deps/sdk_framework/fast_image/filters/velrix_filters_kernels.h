// Kernels behind the filter entry points. They trust their arguments (the entry
// points have checked them) and take steps in elements: bytes for u8 images,
// floats for f32 images. Kernels that need heap scratch memory return false,
// having written nothing, when they cannot get it.
#pragma once

#include <cstdint>
#include <vector>

// Gaussian coefficients for a kernel of n taps (sigma <= 0: derived from n).
std::vector<float> velrix_gaussian_coefficients(int32_t n, double sigma);

// The _kernel form takes the host's fastest path (8-lane AVX2 blocks on
// x86-64), the _reference_kernel form the 128-bit NEON path; both give the
// same bits.
#define VELRIX_GAUSSIAN_KERNEL(type, T)                                                            \
  bool velrix_gaussian_blur_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,          \
                                            const T* src, int32_t ksize, int32_t dst_step, T* dst, \
                                            float sigma);                                          \
  bool velrix_gaussian_blur_##type##_reference_kernel(int32_t rows, int32_t cols,                  \
                                                      int32_t src_step, const T* src,              \
                                                      int32_t ksize, int32_t dst_step, T* dst,     \
                                                      float sigma);
VELRIX_GAUSSIAN_KERNEL(u8_c1, uint8_t)
VELRIX_GAUSSIAN_KERNEL(u8_c3, uint8_t)
VELRIX_GAUSSIAN_KERNEL(u8_c4, uint8_t)
VELRIX_GAUSSIAN_KERNEL(f32_c1, float)
VELRIX_GAUSSIAN_KERNEL(f32_c3, float)
VELRIX_GAUSSIAN_KERNEL(f32_c4, float)
#undef VELRIX_GAUSSIAN_KERNEL

// Box filter. The generic path handles any window through running sums; the
// float kernels hand exactly 3 x 3 windows on images of at least 2 x 2 to the
// tiled kernels.
bool velrix_box_filter_u8_kernel(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                                 int32_t kw, int32_t kh, int32_t normalize, int32_t dst_step,
                                 uint8_t* dst, int32_t channels);
bool velrix_box_filter_f32_kernel(int32_t rows, int32_t cols, int32_t src_step, const float* src,
                                  int32_t kw, int32_t kh, int32_t normalize, int32_t dst_step,
                                  float* dst, int32_t channels);
#define VELRIX_BOX_KERNEL(type, T)                                                                \
  bool velrix_box_filter_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,            \
                                         const T* src, int32_t kw, int32_t kh, int32_t normalize, \
                                         int32_t dst_step, T* dst);
VELRIX_BOX_KERNEL(u8_c1, uint8_t)
VELRIX_BOX_KERNEL(u8_c3, uint8_t)
VELRIX_BOX_KERNEL(u8_c4, uint8_t)
VELRIX_BOX_KERNEL(f32_c1, float)
VELRIX_BOX_KERNEL(f32_c3, float)
VELRIX_BOX_KERNEL(f32_c4, float)
#undef VELRIX_BOX_KERNEL

// Tiled 3 x 3 float box filter; needs rows >= 2 and cols >= 2.
#define VELRIX_BOX3X3_KERNEL(ch)                                                              \
  void velrix_box_filter3x3_f32_##ch##_kernel(int32_t rows, int32_t cols, int32_t src_step,   \
                                              const float* src, int32_t dst_step, float* dst, \
                                              int32_t normalize);
VELRIX_BOX3X3_KERNEL(c1)
VELRIX_BOX3X3_KERNEL(c3)
VELRIX_BOX3X3_KERNEL(c4)
#undef VELRIX_BOX3X3_KERNEL

// Erode and dilate. The per-form kernels take the rectangle path when every
// element byte is 1 and the general path otherwise; the _reference_kernel
// forms keep to the 128-bit blocks (same bytes and floats).
#define VELRIX_MORPH_KERNEL(op, type, T)                                                         \
  bool velrix_##op##_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step, const T* src, \
                                     int32_t kr, int32_t kc, const uint8_t* element,             \
                                     int32_t dst_step, T* dst);                                  \
  bool velrix_##op##_##type##_reference_kernel(int32_t rows, int32_t cols, int32_t src_step,     \
                                               const T* src, int32_t kr, int32_t kc,             \
                                               const uint8_t* element, int32_t dst_step, T* dst);
VELRIX_MORPH_KERNEL(erode, u8_c1, uint8_t)
VELRIX_MORPH_KERNEL(erode, u8_c3, uint8_t)
VELRIX_MORPH_KERNEL(erode, u8_c4, uint8_t)
VELRIX_MORPH_KERNEL(erode, f32_c1, float)
VELRIX_MORPH_KERNEL(erode, f32_c3, float)
VELRIX_MORPH_KERNEL(erode, f32_c4, float)
VELRIX_MORPH_KERNEL(dilate, u8_c1, uint8_t)
VELRIX_MORPH_KERNEL(dilate, u8_c3, uint8_t)
VELRIX_MORPH_KERNEL(dilate, u8_c4, uint8_t)
VELRIX_MORPH_KERNEL(dilate, f32_c1, float)
VELRIX_MORPH_KERNEL(dilate, f32_c3, float)
VELRIX_MORPH_KERNEL(dilate, f32_c4, float)
#undef VELRIX_MORPH_KERNEL

#define VELRIX_MORPH_RECT_KERNEL(op, type, T)                                                     \
  bool velrix_##op##_rect_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,           \
                                          const T* src, int32_t kr, int32_t kc, int32_t dst_step, \
                                          T* dst, int32_t channels);
VELRIX_MORPH_RECT_KERNEL(erode, u8, uint8_t)
VELRIX_MORPH_RECT_KERNEL(erode, f32, float)
VELRIX_MORPH_RECT_KERNEL(dilate, u8, uint8_t)
VELRIX_MORPH_RECT_KERNEL(dilate, f32, float)
#undef VELRIX_MORPH_RECT_KERNEL

void velrix_equalize_hist_u8_c1_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                       const uint8_t* src, int32_t dst_step, uint8_t* dst);
