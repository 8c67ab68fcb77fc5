// The portable engine's implementations, one per operation and format group,
// as init_internal_image_funcs registers them. Each processes every image of
// the batch on the caller's thread; a violated precondition prints the
// assertion line and aborts.
#pragma once

#include "DeviceContext/Context.h"
#include "imat/imat.h"

namespace sdk_cv {

// resize
void internal_cpu_resize_u8(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Registered for RGBF and BGRF. No scale is passed to any resize, so it has to follow from the
// sizes of in and out.
void internal_cpu_resize_f32c3(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Registered for GRAY16 alone, whereas the u16 crop, rotate and flip also take PACKED16.
void internal_cpu_resize_gray16(const IMat& in, IMat& out, InterpType type, const Context& ctx);
// Serves NV12 and NV21 alike.
void internal_cpu_resize_yuv420sp(const IMat& in, IMat& out, InterpType type,
                                  const Context& ctx);
void internal_cpu_resize_yuv420p(const IMat& in, IMat& out, InterpType type, const Context& ctx);
void internal_cpu_resize_grayf32(const IMat& in, IMat& out, InterpType type, const Context& ctx);

// crop
void internal_cpu_crop_u8(const IMat& in, int left, int top, IMat& out, const Context& ctx);
// Only the corner is passed, so the size of the cropped area has to come from out.
void internal_cpu_crop_u16(const IMat& in, int left, int top, IMat& out, const Context& ctx);
void internal_cpu_crop_yuv420sp(const IMat& in, int left, int top, IMat& out,
                                const Context& ctx);
void internal_cpu_crop_yuv420p(const IMat& in, int left, int top, IMat& out, const Context& ctx);
void internal_cpu_crop_grayf32(const IMat& in, int left, int top, IMat& out, const Context& ctx);

// rotate (degree clockwise: 0, 90, 180, 270)
void internal_cpu_rotate_u8(const IMat& in, int degree, IMat& out, const Context& ctx);
void internal_cpu_rotate_u16(const IMat& in, int degree, IMat& out, const Context& ctx);
// Shared by NV12 and NV21, like the other yuv420sp entries.
void internal_cpu_rotate_yuv420sp(const IMat& in, int degree, IMat& out, const Context& ctx);
void internal_cpu_rotate_yuv420p(const IMat& in, int degree, IMat& out, const Context& ctx);
void internal_cpu_rotate_grayf32(const IMat& in, int degree, IMat& out, const Context& ctx);

// flip in place (horizontal: mirror every row; otherwise reverse the rows)
void internal_cpu_flip_gray8(IMat& in, bool horizontal, const Context& ctx);
// The image is both input and output, hence the non-const reference. All flips assert that it is
// contiguous.
void internal_cpu_flip_u16(IMat& in, bool horizontal, const Context& ctx);
void internal_cpu_flip_u8c3(IMat& in, bool horizontal, const Context& ctx);
void internal_cpu_flip_u8c4(IMat& in, bool horizontal, const Context& ctx);
// Rows and columns must both be even, here and in the yuv420p form; this is asserted before any
// pixel moves.
void internal_cpu_flip_yuv420sp(IMat& in, bool horizontal, const Context& ctx);
void internal_cpu_flip_yuv420p(IMat& in, bool horizontal, const Context& ctx);
void internal_cpu_flip_grayf32(IMat& in, bool horizontal, const Context& ctx);

// cvt_color
#define DZ_INTERNAL_CVT(name) void internal_cpu_cvt_color_##name(const IMat& in, IMat& out, \
                                                                 const Context& ctx)
// Registered for three targets: YUV420P, NV12 and NV21. The requested pair is not an argument, so
// the images themselves have to tell which one is meant.
DZ_INTERNAL_CVT(gray8_to_yuv420);
// The reverse case, with the same three formats as sources.
DZ_INTERNAL_CVT(yuv420_to_gray8);
// Takes NV12 and NV21 sources, whose chroma pairs are in opposite order.
DZ_INTERNAL_CVT(yuv420sp_to_yuv420p);
DZ_INTERNAL_CVT(yuv420p_to_yuv420sp);
// Registered for both directions between NV12 and NV21, since swapping the bytes of each chroma
// pair is its own inverse.
DZ_INTERNAL_CVT(swap_uv_yuv420sp);
DZ_INTERNAL_CVT(yuyv_to_gray8);
DZ_INTERNAL_CVT(uyvy_to_gray8);
DZ_INTERNAL_CVT(yuyv_to_bgr24);
DZ_INTERNAL_CVT(uyvy_to_bgr24);
// This and the next five are registered by address rather than through the Impl wrapper.
DZ_INTERNAL_CVT(rgb24_to_gray8);
DZ_INTERNAL_CVT(rgba_to_gray8);
DZ_INTERNAL_CVT(gray8_to_bgr24);
DZ_INTERNAL_CVT(gray8_to_bgra);
DZ_INTERNAL_CVT(bgr24_to_gray8);
DZ_INTERNAL_CVT(bgra_to_gray8);
// From here on the 4:2:0 layout is part of the name, so each of YUV420P, NV12 and NV21 has its own
// function.
DZ_INTERNAL_CVT(bgr24_to_yuv420p);
DZ_INTERNAL_CVT(bgr24_to_nv12);
DZ_INTERNAL_CVT(bgr24_to_nv21);
DZ_INTERNAL_CVT(bgra_to_bgr24);
DZ_INTERNAL_CVT(bgra_to_yuv420p);
DZ_INTERNAL_CVT(bgra_to_nv12);
DZ_INTERNAL_CVT(bgra_to_nv21);
DZ_INTERNAL_CVT(yuv420p_to_bgra);
DZ_INTERNAL_CVT(nv12_to_bgra);
DZ_INTERNAL_CVT(nv21_to_bgra);
DZ_INTERNAL_CVT(yuv420p_to_bgr24);
DZ_INTERNAL_CVT(nv12_to_bgr24);
DZ_INTERNAL_CVT(nv21_to_bgr24);
DZ_INTERNAL_CVT(bgr24_to_bgra);
DZ_INTERNAL_CVT(rgb24_to_bgr24);
DZ_INTERNAL_CVT(bgr24_to_rgb24);
DZ_INTERNAL_CVT(bgr24_to_rgba);
DZ_INTERNAL_CVT(rgba_to_bgr24);
#undef DZ_INTERNAL_CVT

// warp_affine and warp_perspective share these
#define DZ_INTERNAL_WARP(name)                                                            \
  void internal_cpu_warp_##name(const IMat& in, const Matx33f& matrix, IMat& out,         \
                                InterpType type, BorderMode border_mode, const Vec4d& value, \
                                const Context& ctx)
// An affine warp arrives as a full 3x3 matrix too, because the same function is stored in both
// warp registries.
DZ_INTERNAL_WARP(gray8);
DZ_INTERNAL_WARP(bgr24);
DZ_INTERNAL_WARP(rgb24);
DZ_INTERNAL_WARP(rgba);
DZ_INTERNAL_WARP(bgra);
// The one warp whose output format differs from its input: bytes in, floats out.
DZ_INTERNAL_WARP(gray8_to_grayf32);
#undef DZ_INTERNAL_WARP

// layout and element type
void internal_cpu_convert_layout_0_to_1(const IMat& in, DataLayout from, DataLayout to, IMat& out,
                                        const Context& ctx);
// In these names 0 stands for NCHW and 1 for NHWC, as the registration keys show; this one
// therefore turns NHWC into NCHW.
void internal_cpu_convert_layout_1_to_0(const IMat& in, DataLayout from, DataLayout to, IMat& out,
                                        const Context& ctx);
// Chosen by element type only; the pixel format is not part of the key.
void internal_cpu_convert_type_u8_to_f32(const IMat& in, IMat& out, const Context& ctx);
void internal_cpu_convert_type_f32_to_u8(const IMat& in, IMat& out, const Context& ctx);

// Gaussian blur (border mode and context are not read)
#define DZ_INTERNAL_BLUR(name)                                                            \
  void internal_cpu_gaussian_blur_##name(const IMat& in, IMat& out, int ksize, float sigma, \
                                         BorderMode border_mode, const Context& ctx)
// In all four blurs, in and out must be contiguous but may overlap, as an overlapping input image
// is copied first.
DZ_INTERNAL_BLUR(gray8);
DZ_INTERNAL_BLUR(u8c3);
// Blurs the fourth channel along with the other three.
DZ_INTERNAL_BLUR(u8c4);
DZ_INTERNAL_BLUR(grayf32);
#undef DZ_INTERNAL_BLUR

// pixel normalisation into float outputs
void internal_cpu_normalize_u8(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor,
                               const Context& ctx);
// Unlike the u8 form, it accepts contiguous data without a pixel format and passes it to
// NormalizeTensor. In both forms, data with gaps uses only the first mean and divisor.
void internal_cpu_normalize_f32(const IMat& in, IMat& out, const Vec4d& mean,
                                const Vec4d& divisor, const Context& ctx);
// Takes no mean or divisor, since a z-score derives them from the data itself.
void internal_cpu_zscore_normalize_u8(const IMat& in, IMat& out, const Context& ctx);
void internal_cpu_zscore_normalize_f32(const IMat& in, IMat& out, const Context& ctx);

}  // namespace sdk_cv
