// Colour to grey: bytes with weights 29, 150, 77 in 1/256 rounded half up;
// floats as 0.299 R + 0.587 G + 0.114 B without fused multiply-add or clamp.
#include "velrix_color_basic.h"
#include "velrix_pixel_entry.h"

using velrix::grey_f32_kernel;
using velrix::grey_u8_kernel;
using velrix::run_pixel_h;

void velrix_bgr24_to_gray_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                 uint8_t* dst) {
  grey_u8_kernel<3, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_bgra_to_gray_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                uint8_t* dst) {
  grey_u8_kernel<4, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_rgb24_to_gray_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                 uint8_t* dst) {
  grey_u8_kernel<3, 2, 1, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_rgba_to_gray_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                uint8_t* dst) {
  grey_u8_kernel<4, 2, 1, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_bgr_to_gray_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                   float* dst) {
  grey_f32_kernel<3, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_bgra_to_gray_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                    float* dst) {
  grey_f32_kernel<4, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_rgb_to_gray_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                   float* dst) {
  grey_f32_kernel<3, 2, 1, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_rgba_to_gray_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                    float* dst) {
  grey_f32_kernel<4, 2, 1, 0>(rows, cols, sstep, src, dstep, dst);
}

mvr_status velrix_bgr24_to_gray(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<uint8_t>(src, dst, 3, 1, velrix_bgr24_to_gray_kernel);
}
mvr_status velrix_bgra_to_gray(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<uint8_t>(src, dst, 4, 1, velrix_bgra_to_gray_kernel);
}
mvr_status velrix_rgb24_to_gray(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<uint8_t>(src, dst, 3, 1, velrix_rgb24_to_gray_kernel);
}
mvr_status velrix_rgba_to_gray(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<uint8_t>(src, dst, 4, 1, velrix_rgba_to_gray_kernel);
}
mvr_status velrix_bgr_to_gray_f32(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<float>(src, dst, 3, 1, velrix_bgr_to_gray_f32_kernel);
}
mvr_status velrix_bgra_to_gray_f32(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<float>(src, dst, 4, 1, velrix_bgra_to_gray_f32_kernel);
}
mvr_status velrix_rgb_to_gray_f32(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<float>(src, dst, 3, 1, velrix_rgb_to_gray_f32_kernel);
}
mvr_status velrix_rgba_to_gray_f32(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<float>(src, dst, 4, 1, velrix_rgba_to_gray_f32_kernel);
}
