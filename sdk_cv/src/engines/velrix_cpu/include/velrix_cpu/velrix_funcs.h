// The fast engine's implementations, one per format group, as the
// registration table stores them. Each hands the IMat memory to the fast image
// library through stack headers and aborts with its report when the library
// refuses.
#pragma once

#include "imat/imat.h"
#include "DeviceContext/Context.h"

namespace sdk_cv {

// Resize.
void velrix_cpu_resize_gray8(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Serves RGB24 and BGR24 alike, because scaling treats the three channels the same and keeps their
// order. As in the other resize functions, type must be INTERP_AREA or INTERP_BILINEAR; another
// value fails an assertion before the library is called.
void velrix_cpu_resize_u8c3(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Three 4-byte floats, so a pixel takes 12 bytes.
void velrix_cpu_resize_f32c3(const IMat& in, IMat& out, InterpType type, const Context& ctx);
void velrix_cpu_resize_u8c4(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// For NV12 and NV21: the luma is given a one-channel routine and the chroma a two-channel one, so
// U and V stay paired in their stored order. Rows and columns of both images must be even and both
// images contiguous, or an assertion fails.
void velrix_cpu_resize_yuv420sp(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Needs the same even, contiguous images, but uses the one-channel routine throughout, since U and
// V lie in planes of their own.
void velrix_cpu_resize_yuv420p(const IMat& in, IMat& out, InterpType type, const Context& ctx);
void velrix_cpu_resize_grayf32(const IMat& in, IMat& out, InterpType type, const Context& ctx);

// Crop: the window at (left, top) with the output's size.
void velrix_cpu_crop_gray8(const IMat& in, int left, int top, IMat& out, const Context& ctx);
// There is no size argument for the window, so out must have its rows and columns set before the
// call.
void velrix_cpu_crop_u8c3(const IMat& in, int left, int top, IMat& out, const Context& ctx);
void velrix_cpu_crop_u8c4(const IMat& in, int left, int top, IMat& out, const Context& ctx);
// One chroma pair covers a 2x2 block of luma, so an odd left or top falls inside a block instead
// of on its edge.
void velrix_cpu_crop_yuv420sp(const IMat& in, int left, int top, IMat& out, const Context& ctx);
void velrix_cpu_crop_yuv420p(const IMat& in, int left, int top, IMat& out, const Context& ctx);
void velrix_cpu_crop_grayf32(const IMat& in, int left, int top, IMat& out, const Context& ctx);

// Rotate clockwise by 90, 180 or 270 degrees.
void velrix_cpu_rotate_gray8(const IMat& in, int degree, IMat& out, const Context& ctx);
// A turn by 90 or 270 swaps the sides, so a 640x480 input needs a 480x640 output; 180 keeps the
// size.
void velrix_cpu_rotate_u8c3(const IMat& in, int degree, IMat& out, const Context& ctx);
void velrix_cpu_rotate_u8c4(const IMat& in, int degree, IMat& out, const Context& ctx);
// NV12 and NV21 have separate functions here, though resize and crop share one for both, because
// the library has a rotation routine for each layout.
void velrix_cpu_rotate_nv12(const IMat& in, int degree, IMat& out, const Context& ctx);
void velrix_cpu_rotate_nv21(const IMat& in, int degree, IMat& out, const Context& ctx);
void velrix_cpu_rotate_yuv420p(const IMat& in, int degree, IMat& out, const Context& ctx);
void velrix_cpu_rotate_grayf32(const IMat& in, int degree, IMat& out, const Context& ctx);

// Colour conversion.
void velrix_cpu_cvt_color_gray8_to_u8c3(const IMat& in, IMat& out, const Context& ctx);
// Stored for both RGBA and BGRA: grey gives red, green and blue the same value, so their order
// makes no difference.
void velrix_cpu_cvt_color_gray8_to_u8c4(const IMat& in, IMat& out, const Context& ctx);
// Grey weighs red, green and blue differently, so the byte order matters and this function cannot
// also serve RGB24.
void velrix_cpu_cvt_color_bgr24_to_gray8(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgra_to_gray8(const IMat& in, IMat& out, const Context& ctx);
// Exchanging the first and third byte undoes itself, so one function serves RGB24 to BGR24 and
// back.
void velrix_cpu_cvt_color_swap_rb_u8c3(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_u8c3_to_u8c4_swap_rb(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_u8c4_to_u8c3_swap_rb(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_swap_rb_u8c4(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgr24_to_nv12(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgra_to_nv12(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgr24_to_nv21(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgra_to_nv21(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgr24_to_yuv420p(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgra_to_yuv420p(const IMat& in, IMat& out, const Context& ctx);
// Keeps the colour order, RGB24 to RGBA or BGR24 to BGRA, in contrast to the swap_rb version
// above.
void velrix_cpu_cvt_color_u8c3_to_u8c4(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgb24_to_nv12(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgba_to_nv12(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgb24_to_nv21(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgba_to_nv21(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgb24_to_yuv420p(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgba_to_yuv420p(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_u8c4_to_u8c3(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv12_to_bgr24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv12_to_bgra(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv12_to_rgb24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv12_to_rgba(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv21_to_bgr24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv21_to_bgra(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv21_to_rgb24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_nv21_to_rgba(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_yuv420p_to_bgr24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_yuv420p_to_bgra(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_yuv420p_to_rgb24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_yuv420p_to_rgba(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgr24_to_bgrp24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgb24_to_rgbp24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_bgrp24_to_bgr24(const IMat& in, IMat& out, const Context& ctx);
void velrix_cpu_cvt_color_rgbp24_to_rgb24(const IMat& in, IMat& out, const Context& ctx);

// Warps: the matrix maps destination positions to source positions.
void velrix_cpu_warp_affine_gray8(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
    BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
// Since m maps output to input positions, moving the picture 10 pixels to the right takes -10 as
// the x translation: output x = 30 reads input x = 20. Passing the inverse matrix would move it
// left.
void velrix_cpu_warp_affine_u8c3(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
    BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
void velrix_cpu_warp_affine_u8c4(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
    BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
void velrix_cpu_warp_affine_grayf32(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
    BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
// Takes the same matrix type as the affine warps, but here the third row matters: positions are
// divided by the value it yields.
void velrix_cpu_warp_perspective_gray8(const IMat& in, const Matx33f& m, IMat& out,
    InterpType type, BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
void velrix_cpu_warp_perspective_u8c3(const IMat& in, const Matx33f& m, IMat& out,
    InterpType type, BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
void velrix_cpu_warp_perspective_u8c4(const IMat& in, const Matx33f& m, IMat& out,
    InterpType type, BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
void velrix_cpu_warp_perspective_grayf32(const IMat& in, const Matx33f& m, IMat& out,
    InterpType type, BorderMode border_mode, const Vec4d& border_value, const Context& ctx);
// The one warp whose output format differs from its input, bytes to floats. A key of a single
// format could not express it, while the format pair of the warp registries can.
void velrix_cpu_warp_perspective_gray8_to_grayf32(const IMat& in, const Matx33f& m, IMat& out,
    InterpType type, BorderMode border_mode, const Vec4d& border_value, const Context& ctx);

// Gaussian blur of contiguous images, mirrored borders.
void velrix_cpu_gaussian_blur_gray8(const IMat& in, IMat& out, int ksize, float sigma,
    BorderMode border_mode, const Context& ctx);
// ksize and sigma reach the library unchanged, while border_mode is accepted but not read. Both
// images must be contiguous, or an assertion fails.
void velrix_cpu_gaussian_blur_u8c3(const IMat& in, IMat& out, int ksize, float sigma,
    BorderMode border_mode, const Context& ctx);
void velrix_cpu_gaussian_blur_u8c4(const IMat& in, IMat& out, int ksize, float sigma,
    BorderMode border_mode, const Context& ctx);
void velrix_cpu_gaussian_blur_f32c3(const IMat& in, IMat& out, int ksize, float sigma,
    BorderMode border_mode, const Context& ctx);

}  // namespace sdk_cv
