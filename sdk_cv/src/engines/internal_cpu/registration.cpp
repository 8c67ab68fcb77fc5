// The portable engine's registration table: every key it serves in each of
// the twelve registries, in a fixed order. Plain functions (the warps and the
// four luma conversions) are stored as function pointers, every other row as
// a capture-less callable; a key registered twice keeps the later entry.
#include <utility>

#include "image_engine/ImageEngine.h"
#include "internal_cpu/internal_funcs.h"
#include "registration/reg_internal.h"

namespace sdk_cv {

namespace {

// A capture-less callable forwarding to one implementation.
template <auto F>
struct Impl {
  // Forwarding references keep each argument as the caller passed it, so an output image stays a
  // modifiable reference and is not copied on the way through.
  template <typename... A>
  void operator()(A&&... a) const {
    // F is a template argument, so the object carries no state and every wrapped function gives a
    // distinct type.
    F(std::forward<A>(a)...);
  }
};

using FP = FormatPair;

}  // namespace

// No pixels are processed here; the function only fills the registries. An operation needs both a
// declaration in internal_funcs.h and a row here, since without the row no lookup by key can find
// it. Every row carries the same engine pointer, which marks the entry as belonging to this
// engine.
void init_internal_image_funcs() {
  const ImageEngine* e = internal_cpu_engine();

  ResizeRegistry& resize = resize_funcs();
  // One function covers one, three and four bytes per pixel. The key is not handed on by Impl, so
  // the function has to take the pixel size from the images it receives.
  RegisterImageFunc(resize,
                    {PIX_FMT_BGRA, PIX_FMT_RGBA, PIX_FMT_ABGR, PIX_FMT_ARGB, PIX_FMT_RGB24,
                     PIX_FMT_BGR24, PIX_FMT_GRAY8},
                    e, Impl<internal_cpu_resize_u8>{});
  // Three-channel float images have a row only for resizing; crop, rotate and flip list no key for
  // them.
  RegisterImageFunc(resize, {PIX_FMT_RGBF, PIX_FMT_BGRF}, e, Impl<internal_cpu_resize_f32c3>{});
  // PACKED16 is absent here, although the crop, rotate and flip tables pair it with GRAY16.
  RegisterImageFunc(resize, PIX_FMT_GRAY16, e, Impl<internal_cpu_resize_gray16>{});
  RegisterImageFunc(resize, {PIX_FMT_NV21, PIX_FMT_NV12}, e, Impl<internal_cpu_resize_yuv420sp>{});
  RegisterImageFunc(resize, PIX_FMT_YUV420P, e, Impl<internal_cpu_resize_yuv420p>{});
  RegisterImageFunc(resize, PIX_FMT_GRAYF32, e, Impl<internal_cpu_resize_grayf32>{});

  CropRegistry& crop = crop_funcs();
  RegisterImageFunc(crop,
                    {PIX_FMT_BGRA, PIX_FMT_RGBA, PIX_FMT_ABGR, PIX_FMT_ARGB, PIX_FMT_RGB24,
                     PIX_FMT_BGR24, PIX_FMT_GRAY8},
                    e, Impl<internal_cpu_crop_u8>{});
  // Both formats have two-byte pixels, so a single function can serve them.
  RegisterImageFunc(crop, {PIX_FMT_PACKED16, PIX_FMT_GRAY16}, e, Impl<internal_cpu_crop_u16>{});
  RegisterImageFunc(crop, {PIX_FMT_NV21, PIX_FMT_NV12}, e, Impl<internal_cpu_crop_yuv420sp>{});
  RegisterImageFunc(crop, PIX_FMT_YUV420P, e, Impl<internal_cpu_crop_yuv420p>{});
  RegisterImageFunc(crop, PIX_FMT_GRAYF32, e, Impl<internal_cpu_crop_grayf32>{});

  RotateRegistry& rotate = rotate_funcs();
  RegisterImageFunc(rotate,
                    {PIX_FMT_BGRA, PIX_FMT_RGBA, PIX_FMT_ABGR, PIX_FMT_ARGB, PIX_FMT_RGB24,
                     PIX_FMT_BGR24, PIX_FMT_GRAY8},
                    e, Impl<internal_cpu_rotate_u8>{});
  // The same pairing as for crop.
  RegisterImageFunc(rotate, {PIX_FMT_PACKED16, PIX_FMT_GRAY16}, e,
                    Impl<internal_cpu_rotate_u16>{});
  RegisterImageFunc(rotate, {PIX_FMT_NV21, PIX_FMT_NV12}, e,
                    Impl<internal_cpu_rotate_yuv420sp>{});
  RegisterImageFunc(rotate, PIX_FMT_YUV420P, e, Impl<internal_cpu_rotate_yuv420p>{});
  RegisterImageFunc(rotate, PIX_FMT_GRAYF32, e, Impl<internal_cpu_rotate_grayf32>{});

  // Flip: only the in-place slot; the image core copies first when the caller
  // wants a separate output.
  RegisterFlipInPlace({PIX_FMT_GRAY8}, e, Impl<internal_cpu_flip_gray8>{});
  // The flip exchanges whole two-byte values without arithmetic, so the meaning of the bits inside
  // them is irrelevant.
  RegisterFlipInPlace({PIX_FMT_PACKED16, PIX_FMT_GRAY16}, e, Impl<internal_cpu_flip_u16>{});
  // Sharing is possible because whole pixels are swapped and no channel is looked at.
  RegisterFlipInPlace({PIX_FMT_RGB24, PIX_FMT_BGR24}, e, Impl<internal_cpu_flip_u8c3>{});
  // The position of alpha does not matter, for the same reason.
  RegisterFlipInPlace({PIX_FMT_ARGB, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_BGRA}, e,
                      Impl<internal_cpu_flip_u8c4>{});
  // Each chroma pair moves as a unit, so the order of U and V inside it need not be known.
  RegisterFlipInPlace({PIX_FMT_NV21, PIX_FMT_NV12}, e, Impl<internal_cpu_flip_yuv420sp>{});
  RegisterFlipInPlace({PIX_FMT_YUV420P}, e, Impl<internal_cpu_flip_yuv420p>{});
  RegisterFlipInPlace({PIX_FMT_GRAYF32}, e, Impl<internal_cpu_flip_grayf32>{});

  CvtColorRegistry& cvt = cvt_color_funcs();
  // Conversion keys are ordered pairs, source first and target second. A conversion and its
  // reverse are therefore separate keys, and each needs its own row, as this one and the next
  // show.
  RegisterImageFunc(cvt,
                    {FP{PIX_FMT_GRAY8, PIX_FMT_YUV420P}, FP{PIX_FMT_GRAY8, PIX_FMT_NV21},
                     FP{PIX_FMT_GRAY8, PIX_FMT_NV12}},
                    e, Impl<internal_cpu_cvt_color_gray8_to_yuv420>{});
  RegisterImageFunc(cvt,
                    {FP{PIX_FMT_YUV420P, PIX_FMT_GRAY8}, FP{PIX_FMT_NV21, PIX_FMT_GRAY8},
                     FP{PIX_FMT_NV12, PIX_FMT_GRAY8}},
                    e, Impl<internal_cpu_cvt_color_yuv420_to_gray8>{});
  // Both semi-planar sources share one function, and the next row does the same for the way back.
  RegisterImageFunc(cvt, {FP{PIX_FMT_NV21, PIX_FMT_YUV420P}, FP{PIX_FMT_NV12, PIX_FMT_YUV420P}},
                    e, Impl<internal_cpu_cvt_color_yuv420sp_to_yuv420p>{});
  RegisterImageFunc(cvt, {FP{PIX_FMT_YUV420P, PIX_FMT_NV21}, FP{PIX_FMT_YUV420P, PIX_FMT_NV12}},
                    e, Impl<internal_cpu_cvt_color_yuv420p_to_yuv420sp>{});
  // Exchanging the two bytes of each chroma pair turns either format into the other, so one
  // function answers both keys.
  RegisterImageFunc(cvt, {FP{PIX_FMT_NV12, PIX_FMT_NV21}, FP{PIX_FMT_NV21, PIX_FMT_NV12}}, e,
                    Impl<internal_cpu_cvt_color_swap_uv_yuv420sp>{});
  // YUYV and UYVY appear only as sources, with GRAY8 and BGR24 as targets. They need separate
  // functions because luma sits in the even bytes of YUYV and in the odd bytes of UYVY.
  RegisterImageFunc(cvt, FP{PIX_FMT_YUYV, PIX_FMT_GRAY8}, e,
                    Impl<internal_cpu_cvt_color_yuyv_to_gray8>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_UYVY, PIX_FMT_GRAY8}, e,
                    Impl<internal_cpu_cvt_color_uyvy_to_gray8>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_YUYV, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_yuyv_to_bgr24>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_UYVY, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_uyvy_to_bgr24>{});
  // This row and the next five store the address of a plain function instead of an Impl object. A
  // call behaves the same either way, but the type of the stored callable differs, which matters
  // to code that inspects it.
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_GRAY8}, e, &internal_cpu_cvt_color_rgb24_to_gray8);
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBA, PIX_FMT_GRAY8}, e, &internal_cpu_cvt_color_rgba_to_gray8);
  RegisterImageFunc(cvt, FP{PIX_FMT_GRAY8, PIX_FMT_BGR24}, e, &internal_cpu_cvt_color_gray8_to_bgr24);
  RegisterImageFunc(cvt, FP{PIX_FMT_GRAY8, PIX_FMT_BGRA}, e, &internal_cpu_cvt_color_gray8_to_bgra);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_GRAY8}, e, &internal_cpu_cvt_color_bgr24_to_gray8);
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_GRAY8}, e, &internal_cpu_cvt_color_bgra_to_gray8);
  // Unlike the rows from GRAY8, each 4:2:0 target has its own function here, so pairing a key with
  // the wrong one would compile and give wrong chroma.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_YUV420P}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_yuv420p>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_NV12}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_nv12>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_NV21}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_nv21>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_bgra_to_bgr24>{});
  // BGRA has the same three 4:2:0 targets as BGR24, again with one function each.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_YUV420P}, e,
                    Impl<internal_cpu_cvt_color_bgra_to_yuv420p>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_NV12}, e,
                    Impl<internal_cpu_cvt_color_bgra_to_nv12>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGRA, PIX_FMT_NV21}, e,
                    Impl<internal_cpu_cvt_color_bgra_to_nv21>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_BGRA}, e,
                    Impl<internal_cpu_cvt_color_yuv420p_to_bgra>{});
  // NV12 and NV21 are kept apart because reading one as the other would exchange U and V and shift
  // the colours.
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_BGRA}, e,
                    Impl<internal_cpu_cvt_color_nv12_to_bgra>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_BGRA}, e,
                    Impl<internal_cpu_cvt_color_nv21_to_bgra>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_YUV420P, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_yuv420p_to_bgr24>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_NV12, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_nv12_to_bgr24>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_NV21, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_nv21_to_bgr24>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_BGRA}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_bgra>{});
  // Together with its direct row to GRAY8, this is all that RGB24 offers as a source. A conversion
  // from RGB24 to RGBA or NV12, for example, has no key in this table.
  RegisterImageFunc(cvt, FP{PIX_FMT_RGB24, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_rgb24_to_bgr24>{});
  // Swapping the first and third byte is the same operation in both directions, yet each direction
  // is registered with its own function.
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_RGB24}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_rgb24>{});
  RegisterImageFunc(cvt, FP{PIX_FMT_BGR24, PIX_FMT_RGBA}, e,
                    Impl<internal_cpu_cvt_color_bgr24_to_rgba>{});
  // RGBA likewise converts directly only to BGR24 and GRAY8; ABGR and ARGB have no conversion rows
  // at all.
  RegisterImageFunc(cvt, FP{PIX_FMT_RGBA, PIX_FMT_BGR24}, e,
                    Impl<internal_cpu_cvt_color_rgba_to_bgr24>{});

  // The same six plain functions serve both warps.
  for (WarpRegistry* warp : {&warp_affine_funcs(), &warp_perspective_funcs()}) {
    // Warp keys are format pairs as well, so a warp that keeps its format names it twice. A row
    // added inside this loop lands in both registries.
    RegisterImageFunc(*warp, FP{PIX_FMT_GRAY8, PIX_FMT_GRAY8}, e, &internal_cpu_warp_gray8);
    RegisterImageFunc(*warp, FP{PIX_FMT_BGR24, PIX_FMT_BGR24}, e, &internal_cpu_warp_bgr24);
    RegisterImageFunc(*warp, FP{PIX_FMT_RGB24, PIX_FMT_RGB24}, e, &internal_cpu_warp_rgb24);
    RegisterImageFunc(*warp, FP{PIX_FMT_RGBA, PIX_FMT_RGBA}, e, &internal_cpu_warp_rgba);
    RegisterImageFunc(*warp, FP{PIX_FMT_BGRA, PIX_FMT_BGRA}, e, &internal_cpu_warp_bgra);
    // The exception to the equal pairs: the source stays GRAY8 while the result is written as
    // GRAYF32.
    RegisterImageFunc(*warp, FP{PIX_FMT_GRAY8, PIX_FMT_GRAYF32}, e,
                      &internal_cpu_warp_gray8_to_grayf32);
  }

  // The digits in the function names follow these keys: 0 is NCHW and 1 is NHWC. Exchanging the
  // two functions would still compile, since their signatures are identical.
  RegisterImageFunc(convert_layout_funcs(), LayoutPair{LAYOUT_NCHW, LAYOUT_NHWC}, e,
                    Impl<internal_cpu_convert_layout_0_to_1>{});
  RegisterImageFunc(convert_layout_funcs(), LayoutPair{LAYOUT_NHWC, LAYOUT_NCHW}, e,
                    Impl<internal_cpu_convert_layout_1_to_0>{});

  // Keyed by source and target element type only, so pixel format and channel count play no part
  // in the lookup.
  RegisterImageFunc(convert_type_funcs(), ElemTypePair{ELEM_U8, ELEM_F32}, e,
                    Impl<internal_cpu_convert_type_u8_to_f32>{});
  RegisterImageFunc(convert_type_funcs(), ElemTypePair{ELEM_F32, ELEM_U8}, e,
                    Impl<internal_cpu_convert_type_f32_to_u8>{});

  GaussianBlurRegistry& blur = gaussian_blur_funcs();
  RegisterImageFunc(blur, PIX_FMT_GRAY8, e, Impl<internal_cpu_gaussian_blur_gray8>{});
  // The channels are blurred as separate planes, so their order is irrelevant and RGB24 can share
  // the BGR function.
  RegisterImageFunc(blur, {PIX_FMT_RGB24, PIX_FMT_BGR24}, e, Impl<internal_cpu_gaussian_blur_u8c3>{});
  // All four channels are blurred, which lets formats with alpha first share the function with
  // those that have it last.
  RegisterImageFunc(blur, {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB}, e,
                    Impl<internal_cpu_gaussian_blur_u8c4>{});
  RegisterImageFunc(blur, PIX_FMT_GRAYF32, e, Impl<internal_cpu_gaussian_blur_grayf32>{});

  // The key is the element type, not the pixel format, so a packed image such as BGR24 also
  // reaches this function. Refusing unsupported formats is therefore left to the implementation,
  // which does so by assertion.
  RegisterImageFunc(normalize_funcs(), ELEM_U8, e, Impl<internal_cpu_normalize_u8>{});
  RegisterImageFunc(normalize_funcs(), ELEM_F32, e, Impl<internal_cpu_normalize_f32>{});
  // Uses the same element type keys but a registry of its own, because the callable takes no mean
  // and divisor.
  RegisterImageFunc(zscore_normalize_funcs(), ELEM_U8, e, Impl<internal_cpu_zscore_normalize_u8>{});
  RegisterImageFunc(zscore_normalize_funcs(), ELEM_F32, e,
                    Impl<internal_cpu_zscore_normalize_f32>{});
}

}  // namespace sdk_cv
