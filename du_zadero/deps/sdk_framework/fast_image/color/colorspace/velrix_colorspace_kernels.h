// Kernels behind the YCrCb, HSV and CIE Lab entry points: (rows, cols, source
// step, source, destination step, destination), steps in bytes for byte
// images and in floats for float images. They trust their arguments.
// Where a family has a native x86-64 path, the _kernel form takes it and the
// _reference_kernel form runs the 128-bit path; both give the same bits.
#pragma once

#include <cstdint>

#define VELRIX_CS_KERNEL_U8(name)                                                       \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t src_step,             \
                              const uint8_t* src, int32_t dst_step, uint8_t* dst);
#define VELRIX_CS_KERNEL_F32(name)                                                      \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t src_step,             \
                              const float* src, int32_t dst_step, float* dst);

VELRIX_CS_KERNEL_U8(bgr24_to_ycrcb)
VELRIX_CS_KERNEL_U8(bgra_to_ycrcb)
VELRIX_CS_KERNEL_U8(ycrcb_to_bgr24)
VELRIX_CS_KERNEL_U8(ycrcb_to_bgra)
VELRIX_CS_KERNEL_F32(bgr_to_ycrcb_f32)
VELRIX_CS_KERNEL_F32(bgra_to_ycrcb_f32)
VELRIX_CS_KERNEL_F32(ycrcb_to_bgr_f32)
VELRIX_CS_KERNEL_F32(ycrcb_to_bgra_f32)

VELRIX_CS_KERNEL_U8(bgr24_to_hsv)
VELRIX_CS_KERNEL_U8(bgra_to_hsv)
VELRIX_CS_KERNEL_U8(hsv_to_bgr24)
VELRIX_CS_KERNEL_U8(hsv_to_bgra)
VELRIX_CS_KERNEL_F32(bgr_to_hsv_f32)
VELRIX_CS_KERNEL_F32(bgra_to_hsv_f32)
VELRIX_CS_KERNEL_F32(hsv_to_bgr_f32)
VELRIX_CS_KERNEL_F32(hsv_to_bgra_f32)

VELRIX_CS_KERNEL_U8(bgr24_to_lab)
VELRIX_CS_KERNEL_U8(bgra_to_lab)
VELRIX_CS_KERNEL_U8(lab_to_bgr24)
VELRIX_CS_KERNEL_U8(lab_to_bgra)
VELRIX_CS_KERNEL_F32(bgr_to_lab_f32)
VELRIX_CS_KERNEL_F32(bgra_to_lab_f32)
VELRIX_CS_KERNEL_F32(lab_to_bgr_f32)
VELRIX_CS_KERNEL_F32(lab_to_bgra_f32)

VELRIX_CS_KERNEL_U8(bgr24_to_ycrcb_reference)
VELRIX_CS_KERNEL_U8(bgra_to_ycrcb_reference)
VELRIX_CS_KERNEL_U8(ycrcb_to_bgr24_reference)
VELRIX_CS_KERNEL_U8(ycrcb_to_bgra_reference)
VELRIX_CS_KERNEL_F32(bgr_to_ycrcb_f32_reference)
VELRIX_CS_KERNEL_F32(bgra_to_ycrcb_f32_reference)
VELRIX_CS_KERNEL_F32(ycrcb_to_bgr_f32_reference)
VELRIX_CS_KERNEL_F32(ycrcb_to_bgra_f32_reference)
VELRIX_CS_KERNEL_F32(bgr_to_lab_f32_reference)
VELRIX_CS_KERNEL_F32(bgra_to_lab_f32_reference)
VELRIX_CS_KERNEL_U8(lab_to_bgr24_reference)
VELRIX_CS_KERNEL_U8(lab_to_bgra_reference)
VELRIX_CS_KERNEL_F32(lab_to_bgr_f32_reference)
VELRIX_CS_KERNEL_F32(lab_to_bgra_f32_reference)
VELRIX_CS_KERNEL_U8(bgr24_to_hsv_reference)
VELRIX_CS_KERNEL_U8(bgra_to_hsv_reference)
VELRIX_CS_KERNEL_U8(hsv_to_bgr24_reference)
VELRIX_CS_KERNEL_U8(hsv_to_bgra_reference)
VELRIX_CS_KERNEL_F32(bgr_to_hsv_f32_reference)
VELRIX_CS_KERNEL_F32(bgra_to_hsv_f32_reference)
VELRIX_CS_KERNEL_F32(hsv_to_bgr_f32_reference)
VELRIX_CS_KERNEL_F32(hsv_to_bgra_f32_reference)

#undef VELRIX_CS_KERNEL_U8
#undef VELRIX_CS_KERNEL_F32

// CIE Lab tables, filled once per process on first use and only read after.
namespace velrix_lab {

struct SplinePiece {
  float a, b, c, d;
};

struct Tables {
  uint16_t gamma[256];       // lab_gamma_tab_u16: linear intensity of a byte, x 2040
  uint16_t cbrt[3072];       // lab_cbrt_tab_u16: companding of i / 2040, x 32768
  SplinePiece srgb_gamma[1024];      // srgb_gamma_spline: sRGB -> linear
  SplinePiece srgb_inv_gamma[1024];  // srgb_inv_gamma_spline: linear -> sRGB
};

const Tables& tables();

float cbrt_newton(float x);
// Natural cubic spline through f[0..1024] at unit spacing into 1024 pieces.
void build_cubic_spline(const float* f, SplinePiece* table);
float eval_cubic_spline(const SplinePiece* table, float x, bool clip);

}  // namespace velrix_lab
