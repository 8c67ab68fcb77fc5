// Row kernels behind the 4:2:0 entry points. They trust their arguments (the
// entry points have checked them), take steps in bytes and return nothing.
#pragma once

#include <cstdint>

// Kernels with a native x86-64 flavour come twice: `_kernel` is the one the
// entry points call (native where the build has it), `_reference_kernel` the
// 128-bit vector path it must equal byte for byte; tests compare the two.

// Semi-planar decoding, full range, 6-bit weights. One-header kernels find the
// chroma plane at src + rows * src_step; per-plane kernels get it separately.
#define VELRIX_NV_DECODE_FLAVOUR(name, suffix)                                           \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step,               \
                             const uint8_t* src, int32_t dst_step, uint8_t* dst);        \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t step,          \
                                      const uint8_t* luma, const uint8_t* chroma,        \
                                      int32_t dst_step, uint8_t* dst);
// Each name yields four declarations. For nv12_to_rgb24 they are velrix_nv12_to_rgb24_kernel, its
// _planes_kernel form, and the same two ending in _reference_kernel.
#define VELRIX_NV_DECODE_KERNELS(name)   \
  VELRIX_NV_DECODE_FLAVOUR(name, _kernel) \
  VELRIX_NV_DECODE_FLAVOUR(name, _reference_kernel)
// In the one-header form rows is the luma height, not the rows the frame stores. A picture of 4
// rows has its chroma at src + 4 * src_step and occupies 6 stored rows, the count nv_frame_holds
// asks for.
VELRIX_NV_DECODE_KERNELS(nv12_to_rgb24)
VELRIX_NV_DECODE_KERNELS(nv12_to_bgr24)
VELRIX_NV_DECODE_KERNELS(nv12_to_rgba)
VELRIX_NV_DECODE_KERNELS(nv12_to_bgra)
VELRIX_NV_DECODE_KERNELS(nv21_to_rgb24)
VELRIX_NV_DECODE_KERNELS(nv21_to_bgr24)
VELRIX_NV_DECODE_KERNELS(nv21_to_rgba)
VELRIX_NV_DECODE_KERNELS(nv21_to_bgra)
#undef VELRIX_NV_DECODE_KERNELS
#undef VELRIX_NV_DECODE_FLAVOUR

// Planar decoding, BT.601 limited range, 20-bit weights.
struct I420DecodeCoeffs {
  int32_t blue_index;
  // Weights with 20 fraction bits need 32-bit lanes, and four of them fill one 128-bit vector. The
  // headroom is ample: the largest BT.601 blue, about 534 before clamping, is roughly 560 million
  // at this scale, well below 2^31.
  int32_t red_v[4];
  int32_t green_v[4];
  int32_t green_u[4];
  int32_t blue_u[4];
  int32_t luma[4];
  int32_t luma_floor[4];
  int32_t rounding[4];
  int32_t luma_offset[4];
  // Eight 16-bit lanes make the same 16 bytes as the four 32-bit lanes of the other arrays.
  int16_t chroma_offset[8];
};

// Fill the table before the first row-pair call, which only reads it. It takes nothing from the
// frame size or steps, so one table can serve a whole frame.
void velrix_make_i420_decode_coeffs(int32_t blue_index, I420DecodeCoeffs* coeffs);
// One U row and one V row serve two luma rows, the second reached through luma_step, while both
// destination rows have their own pointers. With cols = 6, 12 luma bytes and 3 samples each of U
// and V give two rows of 18 bytes.
void velrix_i420_decode_row_pair_c3(const I420DecodeCoeffs* coeffs, int32_t cols,
                                    const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                                    uint8_t* dst_top, uint8_t* dst_bottom, int32_t luma_step);
// The pixel size is fixed by the function, so each destination row takes cols * 4 bytes here.
void velrix_i420_decode_row_pair_c4(const I420DecodeCoeffs* coeffs, int32_t cols,
                                    const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                                    uint8_t* dst_top, uint8_t* dst_bottom, int32_t luma_step);

// The planes form takes a step per plane because U and V rows are half as wide as luma rows and
// may be padded differently.
#define VELRIX_I420_DECODE_FLAVOUR(name, suffix)                                            \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step,                  \
                             const uint8_t* src, int32_t dst_step, uint8_t* dst);           \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t y_step,           \
                                      int32_t u_step, int32_t v_step, const uint8_t* y,     \
                                      const uint8_t* u, const uint8_t* v, int32_t dst_step, \
                                      uint8_t* dst);
#define VELRIX_I420_DECODE_KERNELS(name)   \
  VELRIX_I420_DECODE_FLAVOUR(name, _kernel) \
  VELRIX_I420_DECODE_FLAVOUR(name, _reference_kernel)
VELRIX_I420_DECODE_KERNELS(i420_to_rgb24)
VELRIX_I420_DECODE_KERNELS(i420_to_bgr24)
VELRIX_I420_DECODE_KERNELS(i420_to_rgba)
VELRIX_I420_DECODE_KERNELS(i420_to_bgra)
#undef VELRIX_I420_DECODE_KERNELS
#undef VELRIX_I420_DECODE_FLAVOUR

void velrix_luma_copy_kernel(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                             int32_t dst_step, uint8_t* dst);
void velrix_luma_copy_twin_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                  const uint8_t* src, int32_t dst_step, uint8_t* dst);

// Semi-planar encoding, full range, 7-bit weights; chroma from the top-left
// pixel of every 2x2 block.
#define VELRIX_NV_ENCODE_FLAVOUR(name, suffix)                                             \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step,                 \
                             const uint8_t* src, int32_t dst_step, uint8_t* dst);          \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t src_step,        \
                                      const uint8_t* src, int32_t luma_step, uint8_t* luma, \
                                      uint8_t* chroma);
// The one-header form writes chroma at dst + rows * dst_step, and chroma rows advance by the luma
// step in both forms. An odd width still writes a full last pair: 3 rows of 5 columns need 2
// chroma rows of 6 bytes, so a step of 5 would be too short. Zero or negative rows or cols write
// nothing.
#define VELRIX_NV_ENCODE_KERNELS(name)   \
  VELRIX_NV_ENCODE_FLAVOUR(name, _kernel) \
  VELRIX_NV_ENCODE_FLAVOUR(name, _reference_kernel)
// NV12 stores U before V, NV21 the reverse. Pure red (255, 0, 0) gives Y = 9754 >> 7 = 76, U = 128
// - 44 = 84 and V = 128 + 133, clamped to 255, so the pair is 84, 255 in NV12 and 255, 84 in NV21.
VELRIX_NV_ENCODE_KERNELS(rgb24_to_nv12)
VELRIX_NV_ENCODE_KERNELS(bgr24_to_nv12)
VELRIX_NV_ENCODE_KERNELS(rgba_to_nv12)
VELRIX_NV_ENCODE_KERNELS(bgra_to_nv12)
VELRIX_NV_ENCODE_KERNELS(rgb24_to_nv21)
VELRIX_NV_ENCODE_KERNELS(bgr24_to_nv21)
VELRIX_NV_ENCODE_KERNELS(rgba_to_nv21)
VELRIX_NV_ENCODE_KERNELS(bgra_to_nv21)
#undef VELRIX_NV_ENCODE_KERNELS
#undef VELRIX_NV_ENCODE_FLAVOUR

// Planar encoding, BT.601 limited range, 20-bit weights.
struct I420EncodeCoeffs {
  int32_t blue_index;
  // The table carries weights for luma alone; for chroma it has just an offset.
  int32_t luma_r[4];
  int32_t luma_g[4];
  int32_t luma_b[4];
  int32_t luma_offset[4];
  int32_t chroma_offset[4];
  int32_t rounding[4];
};

void velrix_make_i420_encode_coeffs(int32_t blue_index, I420EncodeCoeffs* coeffs);
// Unlike the decoder's c3 and c4 pair, one function covers both pixel sizes through pixel_bytes.
// Two source rows produce two luma rows, luma_step apart, but a single row each of U and V.
void velrix_i420_encode_row_pair(const I420EncodeCoeffs* coeffs, int32_t cols,
                                 int32_t pixel_bytes, const uint8_t* src_top,
                                 const uint8_t* src_bottom, uint8_t* luma, uint8_t* u,
                                 uint8_t* v, int32_t luma_step);

#define VELRIX_I420_ENCODE_FLAVOUR(name, suffix)                                            \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step,                  \
                             const uint8_t* src, int32_t dst_step, uint8_t* dst);           \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t src_step,         \
                                      const uint8_t* src, int32_t y_step, int32_t u_step,   \
                                      int32_t v_step, uint8_t* y, uint8_t* u, uint8_t* v);
// A name added to the list below needs both flavours defined, each in one-header and planes form.
#define VELRIX_I420_ENCODE_KERNELS(name)   \
  VELRIX_I420_ENCODE_FLAVOUR(name, _kernel) \
  VELRIX_I420_ENCODE_FLAVOUR(name, _reference_kernel)
VELRIX_I420_ENCODE_KERNELS(rgb24_to_i420)
VELRIX_I420_ENCODE_KERNELS(bgr24_to_i420)
VELRIX_I420_ENCODE_KERNELS(rgba_to_i420)
VELRIX_I420_ENCODE_KERNELS(bgra_to_i420)
#undef VELRIX_I420_ENCODE_KERNELS
#undef VELRIX_I420_ENCODE_FLAVOUR
