// The fast engine's registration table, in the order the rows are stored.
// Runs after the portable engine's, under its own descriptor, so it only adds
// entries: which engine runs a key is the lookup's choice, by the context's
// engine order. Keys of one row share one implementation.
#include "image_engine/ImageEngine.h"
#include "registration/reg_velrix_cpu.h"
#include "velrix_cpu/velrix_funcs.h"

namespace sdk_cv {

namespace {

using FP = FormatPair;

// Rows for operations whose output keeps the input's format, so one format is the key. A braced
// list stores the same function under each of its formats. The formats in a list share their pixel
// layout and differ only in channel order, so a format of another pixel size must not be added to
// one.
void RegisterGeometry(const ImageEngine* e) {
  // The registry must be held by reference: with a copy, the rows would go into the copy and be
  // lost when the function returns.
  ResizeRegistry& resize = resize_funcs();
  RegisterImageFunc(resize, PIX_FMT_GRAY8, e, velrix_cpu_resize_gray8);
  RegisterImageFunc(resize, {PIX_FMT_RGB24, PIX_FMT_BGR24}, e, velrix_cpu_resize_u8c3);
  // Three-channel floats are registered for resize only; crop and rotate below have no row for
  // them.
  RegisterImageFunc(resize, {PIX_FMT_RGBF, PIX_FMT_BGRF}, e, velrix_cpu_resize_f32c3);
  RegisterImageFunc(resize, {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB}, e,
                    velrix_cpu_resize_u8c4);
  // Scaling the chroma as two-channel pixels keeps the order within each pair, so one function
  // fits both formats.
  RegisterImageFunc(resize, {PIX_FMT_NV21, PIX_FMT_NV12}, e, velrix_cpu_resize_yuv420sp);
  RegisterImageFunc(resize, PIX_FMT_YUV420P, e, velrix_cpu_resize_yuv420p);
  RegisterImageFunc(resize, PIX_FMT_GRAYF32, e, velrix_cpu_resize_grayf32);

  CropRegistry& crop = crop_funcs();
  RegisterImageFunc(crop, PIX_FMT_GRAY8, e, velrix_cpu_crop_gray8);
  RegisterImageFunc(crop, {PIX_FMT_RGB24, PIX_FMT_BGR24}, e, velrix_cpu_crop_u8c3);
  RegisterImageFunc(crop, {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB}, e,
                    velrix_cpu_crop_u8c4);
  RegisterImageFunc(crop, {PIX_FMT_NV21, PIX_FMT_NV12}, e, velrix_cpu_crop_yuv420sp);
  RegisterImageFunc(crop, PIX_FMT_YUV420P, e, velrix_cpu_crop_yuv420p);
  RegisterImageFunc(crop, PIX_FMT_GRAYF32, e, velrix_cpu_crop_grayf32);

  RotateRegistry& rotate = rotate_funcs();
  RegisterImageFunc(rotate, PIX_FMT_GRAY8, e, velrix_cpu_rotate_gray8);
  RegisterImageFunc(rotate, {PIX_FMT_RGB24, PIX_FMT_BGR24}, e, velrix_cpu_rotate_u8c3);
  RegisterImageFunc(rotate, {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB}, e,
                    velrix_cpu_rotate_u8c4);
  // Two rows instead of a shared one, because each function passes the library routine of its own
  // chroma order.
  RegisterImageFunc(rotate, PIX_FMT_NV12, e, velrix_cpu_rotate_nv12);
  RegisterImageFunc(rotate, PIX_FMT_NV21, e, velrix_cpu_rotate_nv21);
  RegisterImageFunc(rotate, PIX_FMT_YUV420P, e, velrix_cpu_rotate_yuv420p);
  RegisterImageFunc(rotate, PIX_FMT_GRAYF32, e, velrix_cpu_rotate_grayf32);
}

// A conversion key is an ordered pair, source first, so each direction needs its own entry.
// Four-byte colour appears here only as RGBA and BGRA; ABGR and ARGB have no conversion row in
// this table.
void RegisterCvtColor(const ImageEngine* e) {
  CvtColorRegistry& cvt = cvt_color_funcs();
  RegisterImageFunc(cvt, {FP{PIX_FMT_GRAY8, PIX_FMT_RGB24}, FP{PIX_FMT_GRAY8, PIX_FMT_BGR24}}, e,
                    velrix_cpu_cvt_color_gray8_to_u8c3);
  RegisterImageFunc(cvt, {FP{PIX_FMT_GRAY8, PIX_FMT_RGBA}, FP{PIX_FMT_GRAY8, PIX_FMT_BGRA}}, e,
                    velrix_cpu_cvt_color_gray8_to_u8c4);
  // The function fixes which byte counts as blue, so it is stored for BGR24 alone; the row below
  // does the same for BGRA.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_GRAY8}, e, velrix_cpu_cvt_color_bgr24_to_gray8);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_GRAY8}, e, velrix_cpu_cvt_color_bgra_to_gray8);
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGB24, PIX_FMT_BGR24}, FP{PIX_FMT_BGR24, PIX_FMT_RGB24}}, e,
                    velrix_cpu_cvt_color_swap_rb_u8c3);
  // The colour order flips while a fourth byte is added: an RGB24 pixel 10, 20, 30 becomes 30, 20,
  // 10 plus alpha in BGRA, and the same byte moves turn BGR24 into RGBA.
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGB24, PIX_FMT_BGRA}, FP{PIX_FMT_BGR24, PIX_FMT_RGBA}}, e,
                    velrix_cpu_cvt_color_u8c3_to_u8c4_swap_rb);
  // The way back: the first and third bytes are exchanged and alpha is dropped, so both pairs must
  // have opposite colour orders.
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGBA, PIX_FMT_BGR24}, FP{PIX_FMT_BGRA, PIX_FMT_RGB24}}, e,
                    velrix_cpu_cvt_color_u8c4_to_u8c3_swap_rb);
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGBA, PIX_FMT_BGRA}, FP{PIX_FMT_BGRA, PIX_FMT_RGBA}}, e,
                    velrix_cpu_cvt_color_swap_rb_u8c4);
  // The 4:2:0 conversions are stored under single keys, since each function is tied to one colour
  // order and one chroma layout.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_NV12}, e, velrix_cpu_cvt_color_bgr24_to_nv12);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_NV12}, e, velrix_cpu_cvt_color_bgra_to_nv12);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_NV21}, e, velrix_cpu_cvt_color_bgr24_to_nv21);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_NV21}, e, velrix_cpu_cvt_color_bgra_to_nv21);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_YUV420P}, e,
                    velrix_cpu_cvt_color_bgr24_to_yuv420p);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_YUV420P}, e,
                    velrix_cpu_cvt_color_bgra_to_yuv420p);
  // Both pairs keep the colour order, so bytes 10, 20, 30 stay in place and only alpha is added.
  // Listing RGB24 to BGRA here instead of with the swap_rb row would exchange red and blue.
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGB24, PIX_FMT_RGBA}, FP{PIX_FMT_BGR24, PIX_FMT_BGRA}}, e,
                    velrix_cpu_cvt_color_u8c3_to_u8c4);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_NV12}, e, velrix_cpu_cvt_color_rgb24_to_nv12);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBA, PIX_FMT_NV12}, e, velrix_cpu_cvt_color_rgba_to_nv12);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_NV21}, e, velrix_cpu_cvt_color_rgb24_to_nv21);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBA, PIX_FMT_NV21}, e, velrix_cpu_cvt_color_rgba_to_nv21);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_YUV420P}, e,
                    velrix_cpu_cvt_color_rgb24_to_yuv420p);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBA, PIX_FMT_YUV420P}, e,
                    velrix_cpu_cvt_color_rgba_to_yuv420p);
  RegisterImageFunc(cvt, {FP{PIX_FMT_RGBA, PIX_FMT_RGB24}, FP{PIX_FMT_BGRA, PIX_FMT_BGR24}}, e,
                    velrix_cpu_cvt_color_u8c4_to_u8c3);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_BGR24}, e, velrix_cpu_cvt_color_nv12_to_bgr24);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_BGRA}, e, velrix_cpu_cvt_color_nv12_to_bgra);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_RGB24}, e, velrix_cpu_cvt_color_nv12_to_rgb24);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_RGBA}, e, velrix_cpu_cvt_color_nv12_to_rgba);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_BGR24}, e, velrix_cpu_cvt_color_nv21_to_bgr24);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_BGRA}, e, velrix_cpu_cvt_color_nv21_to_bgra);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_RGB24}, e, velrix_cpu_cvt_color_nv21_to_rgb24);
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_RGBA}, e, velrix_cpu_cvt_color_nv21_to_rgba);
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_BGR24}, e,
                    velrix_cpu_cvt_color_yuv420p_to_bgr24);
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_BGRA}, e,
                    velrix_cpu_cvt_color_yuv420p_to_bgra);
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_RGB24}, e,
                    velrix_cpu_cvt_color_yuv420p_to_rgb24);
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_RGBA}, e,
                    velrix_cpu_cvt_color_yuv420p_to_rgba);
  // Each P format is paired only with the packed format of the same colour order; there is no
  // direct row from BGR24 to RGBP24.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_BGRP24}, e,
                    velrix_cpu_cvt_color_bgr24_to_bgrp24);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_RGBP24}, e,
                    velrix_cpu_cvt_color_rgb24_to_rgbp24);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRP24, PIX_FMT_BGR24}, e,
                    velrix_cpu_cvt_color_bgrp24_to_bgr24);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBP24, PIX_FMT_RGB24}, e,
                    velrix_cpu_cvt_color_rgbp24_to_rgb24);
}

// Warps are keyed by a source and destination format, the blur by one format, so the two kinds of
// row cannot be mixed up between registries.
void RegisterFilters(const ImageEngine* e) {
  WarpRegistry& affine = warp_affine_funcs();
  RegisterImageFunc(affine, FP{PIX_FMT_GRAY8, PIX_FMT_GRAY8}, e, velrix_cpu_warp_affine_gray8);
  RegisterImageFunc(affine, {FP{PIX_FMT_RGB24, PIX_FMT_RGB24}, FP{PIX_FMT_BGR24, PIX_FMT_BGR24}},
                    e, velrix_cpu_warp_affine_u8c3);
  // Unlike the conversion table, this registry also gets ABGR and ARGB; source and destination are
  // equal in each pair, so the channel order does not change.
  RegisterImageFunc(affine,
                    {FP{PIX_FMT_BGRA, PIX_FMT_BGRA}, FP{PIX_FMT_ABGR, PIX_FMT_ABGR},
                     FP{PIX_FMT_RGBA, PIX_FMT_RGBA}, FP{PIX_FMT_ARGB, PIX_FMT_ARGB}},
                    e, velrix_cpu_warp_affine_u8c4);
  RegisterImageFunc(affine, FP{PIX_FMT_GRAYF32, PIX_FMT_GRAYF32}, e,
                    velrix_cpu_warp_affine_grayf32);

  WarpRegistry& perspective = warp_perspective_funcs();
  RegisterImageFunc(perspective, FP{PIX_FMT_GRAY8, PIX_FMT_GRAY8}, e,
                    velrix_cpu_warp_perspective_gray8);
  RegisterImageFunc(perspective,
                    {FP{PIX_FMT_RGB24, PIX_FMT_RGB24}, FP{PIX_FMT_BGR24, PIX_FMT_BGR24}}, e,
                    velrix_cpu_warp_perspective_u8c3);
  RegisterImageFunc(perspective,
                    {FP{PIX_FMT_BGRA, PIX_FMT_BGRA}, FP{PIX_FMT_ABGR, PIX_FMT_ABGR},
                     FP{PIX_FMT_RGBA, PIX_FMT_RGBA}, FP{PIX_FMT_ARGB, PIX_FMT_ARGB}},
                    e, velrix_cpu_warp_perspective_u8c4);
  RegisterImageFunc(perspective, FP{PIX_FMT_GRAYF32, PIX_FMT_GRAYF32}, e,
                    velrix_cpu_warp_perspective_grayf32);
  // Bytes in, floats out is registered for perspective only; the affine registry above gets no
  // such row from this engine.
  RegisterImageFunc(perspective, FP{PIX_FMT_GRAY8, PIX_FMT_GRAYF32}, e,
                    velrix_cpu_warp_perspective_gray8_to_grayf32);

  // Blur keeps the format, so a single format is the key again. GRAYF32 has no row here, although
  // both warps have one.
  GaussianBlurRegistry& blur = gaussian_blur_funcs();
  RegisterImageFunc(blur, PIX_FMT_GRAY8, e, velrix_cpu_gaussian_blur_gray8);
  RegisterImageFunc(blur, {PIX_FMT_RGB24, PIX_FMT_BGR24}, e, velrix_cpu_gaussian_blur_u8c3);
  RegisterImageFunc(blur, {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB}, e,
                    velrix_cpu_gaussian_blur_u8c4);
  RegisterImageFunc(blur, {PIX_FMT_RGBF, PIX_FMT_BGRF}, e, velrix_cpu_gaussian_blur_f32c3);
}

}  // namespace

// The three helpers write to different registries, so none relies on rows added by another. They
// all register under the same engine pointer, which keeps these functions apart from those another
// engine stores for the same key.
void init_velrix_cpu_funcs() {
  // Must be this engine's own descriptor: under another one, the rows would count as that engine's
  // functions.
  const ImageEngine* e = velrix_cpu_engine();
  RegisterGeometry(e);
  RegisterCvtColor(e);
  RegisterFilters(e);
}

}  // namespace sdk_cv
