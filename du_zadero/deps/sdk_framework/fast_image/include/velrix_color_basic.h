// Grey and channel-order conversions (bytes and floats), RGB565 unpacking and
// the alpha-first (ABGR) layout. Every entry point takes (source, destination)
// headers of equal size and returns an mvr_status; kernels take (rows, cols,
// source step, source, destination step, destination), steps in elements.
#pragma once

#include <cstdint>

#include "velrix_image.h"

// One cols serves both images although their channel counts may differ, so it counts pixels, while
// the steps count elements. For 640 tightly packed pixels going from 3 to 4 channels, sstep is
// 1920 and dstep 2560. The void result leaves no way to report a bad argument, so arguments must
// be valid before the call.
#define VELRIX_PIXEL_KERNEL_U8(name) \
  void name(int rows, int cols, int sstep, const uint8_t* src, int dstep, uint8_t* dst)
// Steps count floats here, not bytes: a packed row of 640 three-channel pixels has step 1920,
// which is 7680 bytes.
#define VELRIX_PIXEL_KERNEL_F32(name) \
  void name(int rows, int cols, int sstep, const float* src, int dstep, float* dst)
// dst is const because the header itself is not changed; the pixels are written through its data
// pointer.
#define VELRIX_PIXEL_ENTRY(name) mvr_status name(const FastImageMat* src, const FastImageMat* dst)

// Grey and channel order, bytes.
VELRIX_PIXEL_ENTRY(velrix_gray_to_c3);
VELRIX_PIXEL_ENTRY(velrix_gray_to_c4);
VELRIX_PIXEL_ENTRY(velrix_bgr24_to_gray);
VELRIX_PIXEL_ENTRY(velrix_bgra_to_gray);
VELRIX_PIXEL_ENTRY(velrix_rgb24_to_gray);
VELRIX_PIXEL_ENTRY(velrix_rgba_to_gray);
VELRIX_PIXEL_ENTRY(velrix_c3_to_c4);
// Three channels cannot carry the fourth, so going to C3 and back does not restore it.
VELRIX_PIXEL_ENTRY(velrix_c4_to_c3);
// Exchanging the first and third channels is its own inverse, so one function serves RGB to BGR
// and BGR to RGB: (10, 20, 30) becomes (30, 20, 10), and a second call restores it.
VELRIX_PIXEL_ENTRY(velrix_swap_rb_c3);
VELRIX_PIXEL_ENTRY(velrix_c3_to_c4_swap_rb);
VELRIX_PIXEL_ENTRY(velrix_c4_to_c3_swap_rb);
VELRIX_PIXEL_ENTRY(velrix_swap_rb_c4);

// Grey and channel order, floats.
VELRIX_PIXEL_ENTRY(velrix_gray_to_c3_f32);
VELRIX_PIXEL_ENTRY(velrix_gray_to_c4_f32);
VELRIX_PIXEL_ENTRY(velrix_bgr_to_gray_f32);
VELRIX_PIXEL_ENTRY(velrix_bgra_to_gray_f32);
VELRIX_PIXEL_ENTRY(velrix_rgb_to_gray_f32);
VELRIX_PIXEL_ENTRY(velrix_rgba_to_gray_f32);
VELRIX_PIXEL_ENTRY(velrix_c3_to_c4_f32);
VELRIX_PIXEL_ENTRY(velrix_c4_to_c3_f32);
VELRIX_PIXEL_ENTRY(velrix_swap_rb_c3_f32);
VELRIX_PIXEL_ENTRY(velrix_c3_to_c4_swap_rb_f32);
VELRIX_PIXEL_ENTRY(velrix_c4_to_c3_swap_rb_f32);
VELRIX_PIXEL_ENTRY(velrix_swap_rb_c4_f32);
// Check a float grey-to-colour call and return 2: no kernel stands behind them.
VELRIX_PIXEL_ENTRY(velrix_reserved_f32_c1_to_c3);
VELRIX_PIXEL_ENTRY(velrix_reserved_f32_c1_to_c4);

// RGB565 (most significant byte first) and ABGR.
VELRIX_PIXEL_ENTRY(velrix_rgb565_to_gray);
// With the high byte first, pure red 0xF800 is stored as F8 00 and pure green 0x07E0 as 07 E0.
// Reading the pair as a native 16-bit value on a little-endian machine would swap the bytes.
VELRIX_PIXEL_ENTRY(velrix_rgb565_to_bgr24);
// Colour starts at the second channel in ABGR, so (255, 10, 20, 30) gives BGR (10, 20, 30).
VELRIX_PIXEL_ENTRY(velrix_abgr_to_bgr24);
VELRIX_PIXEL_ENTRY(velrix_bgr24_to_abgr);
VELRIX_PIXEL_ENTRY(velrix_abgr_to_bgr_f32);
VELRIX_PIXEL_ENTRY(velrix_bgr_to_abgr_f32);
VELRIX_PIXEL_ENTRY(velrix_abgr_to_gray);
VELRIX_PIXEL_ENTRY(velrix_gray_to_abgr);
VELRIX_PIXEL_ENTRY(velrix_abgr_to_gray_f32);
VELRIX_PIXEL_ENTRY(velrix_gray_to_abgr_f32);
// Check a one- to three- or four-channel byte call and return 2.
VELRIX_PIXEL_ENTRY(velrix_reserved_u8_c1_to_c3);
VELRIX_PIXEL_ENTRY(velrix_reserved_u8_c1_to_c4);

VELRIX_PIXEL_KERNEL_U8(velrix_gray_to_c3_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_gray_to_c4_kernel);
// This kernel and the RGBA one below have no entry of the same name above. Grey gives equal colour
// channels, so RGB and BGR order hold the same values.
VELRIX_PIXEL_KERNEL_U8(velrix_gray_to_rgb24_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_gray_to_rgba_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_bgr24_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_bgra_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_rgb24_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_rgba_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_c3_to_c4_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_c4_to_c3_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_swap_rb_c3_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_c3_to_c4_swap_rb_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_c4_to_c3_swap_rb_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_swap_rb_c4_kernel);
// No entry above carries this name; the velrix_swap_rb_c4 entry matches the kernel before it.
VELRIX_PIXEL_KERNEL_U8(velrix_swap_rb_c4_twin_kernel);

VELRIX_PIXEL_KERNEL_F32(velrix_gray_to_c3_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_gray_to_c4_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_gray_to_rgb_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_gray_to_rgba_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_bgr_to_gray_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_bgra_to_gray_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_rgb_to_gray_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_rgba_to_gray_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_c3_to_c4_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_c4_to_c3_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_swap_rb_c3_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_c3_to_c4_swap_rb_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_c4_to_c3_swap_rb_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_swap_rb_c4_f32_kernel);

// The RGB565 source is passed as bytes, two per pixel, so sstep counts bytes: 640 packed pixels
// give 1280, against a dstep of 1920 for BGR24 or 640 for grey.
VELRIX_PIXEL_KERNEL_U8(velrix_rgb565_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_rgb565_to_bgr24_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_abgr_to_bgr24_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_bgr24_to_abgr_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_abgr_to_gray_kernel);
VELRIX_PIXEL_KERNEL_U8(velrix_gray_to_abgr_kernel);
// From here the ABGR kernels take floats, so their steps change unit from bytes to floats.
VELRIX_PIXEL_KERNEL_F32(velrix_abgr_to_bgr_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_bgr_to_abgr_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_abgr_to_gray_f32_kernel);
VELRIX_PIXEL_KERNEL_F32(velrix_gray_to_abgr_f32_kernel);
