// Every key of the fast engine, run through the image core's operation entry
// with the engine forced, against the fast library entry the key must reach,
// called directly on headers laid out as the adapters must lay them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "velrix_color_basic.h"
#include "velrix_convert.h"
#include "velrix_crop.h"
#include "velrix_filters.h"
#include "velrix_resize.h"
#include "velrix_rotate.h"
#include "velrix_test_util.h"
#include "velrix_warp.h"
#include "velrix_yuv.h"

namespace sdk_cv {
namespace {

using vtest::Hdr;

// Builds a table that ties each operation and format pair to a callable running the fast library
// directly, then compares both routes byte for byte. The factories capture a library function and
// return a Direct, which lays headers over the two images and calls it. The test sends a batch of
// two through RunEntry, then calls the Direct on each input slice. Both routes must use the same
// offsets, matrix, kernel and border, so these come from shared constants or have to be changed in
// RunEntry and the factories together.
enum class Op { kResize, kCrop, kRotate, kCvt, kAffine, kPerspective, kBlur };

// The direct library call for one case: fills `out` from `in`, returns status.
// `param` is the interpolation (resize) or the degree (rotate).
using Direct = std::function<int(const IMat& in, IMat& out, int param)>;

// `in` and `out` are the same format except for conversions and the grey-to-float perspective
// warp. `direct` handles one image per call, while RunEntry gets the whole batch.
struct Case {
  Op op;
  PixelFormat in;
  PixelFormat out;
  Direct direct;
};

// Both sides are even, as 4:2:0 formats require, and they differ, so swapped rows and columns
// cannot go unnoticed.
constexpr int kRows = 8, kCols = 12;          // input size
// The 4x6 crop window then covers rows 1 to 4 and columns 3 to 8, inside the 8x12 input.
constexpr int kCropLeft = 3, kCropTop = 1;    // odd offsets share chroma pairs
constexpr int kKsize = 5;
constexpr float kSigma = 1.5f;

// Rows lie one after another, and the matrix takes output positions to source positions. Output
// column 0, row 0 reads from x 1.3, y 0.7, between pixels, so interpolation matters. For the
// affine warp, column 9, row 0 gives y = -0.15 * 9 + 0.7 = -0.65, above the image, so the border
// rule matters too. The last row makes the perspective divisor vary over the image.
Matx33f WarpMatrix() {
  Matx33f m;
  const float v[9] = {0.9f, 0.2f, 1.3f, -0.15f, 1.1f, 0.7f, 0.004f, 0.003f, 1.0f};
  for (int i = 0; i < 9; ++i) m.val[i] = v[i];
  return m;
}

int Channels(PixelFormat f) { return FormatChannels(f); }
int Elem(PixelFormat f) { return static_cast<int>(ElementSize(FormatElementType(f))); }

// Whole-image headers of the format's own shape.
FastImageMat Whole(const IMat& m) { return Hdr(m, Channels(m.Format()), Elem(m.Format())); }
// A 4:2:0 frame as one block.
FastImageMat Block(const IMat& m) { return Hdr(m, 1, 1, 3 * m.Rows() / 2, m.Cols()); }
// Rows() counts luma lines only, so on a 4:2:0 image this header ends where the chroma begins.
FastImageMat Luma(const IMat& m) { return Hdr(m, 1, 1); }
// Interleaved chroma as two-channel pixels of half size, right behind the luma. For 8x12 that is 4
// rows of 6 pairs from byte 96, with a step of 12 bytes, the same as a luma row.
FastImageMat Pairs(const IMat& m) {
  return Hdr(m, 2, 1, m.Rows() / 2, m.Cols() / 2, size_t(m.Rows()) * m.Cols(), m.Cols());
}
// Plane `k`, 0 or 1, of the planar chroma. For 8x12 each plane holds 4 * 6 = 24 bytes, so they
// start at bytes 96 and 120, and the row step is half the luma's.
FastImageMat Chroma(const IMat& m, int k) {
  const size_t plane = size_t(m.Rows() / 2) * (m.Cols() / 2);
  return Hdr(m, 1, 1, m.Rows() / 2, m.Cols() / 2, size_t(m.Rows()) * m.Cols() + k * plane,
             m.Cols() / 2);
}

using Plane = mvr_status (*)(const FastImageMat*, const FastImageMat*);

Direct ResizeWhole(Plane bilinear, Plane area) {
  return [=](const IMat& in, IMat& out, int interp) {
    FastImageMat s = Whole(in), d = Whole(out);
    // Params passes InterpType values, so this relies on INTERP_AREA being 1; every other value
    // takes the bilinear entry.
    return (interp == 1 ? area : bilinear)(&s, &d);
  };
}

// Chroma is resized as two-channel pixels, so the two values of a pair are never blended with each
// other, as they would be in a one-channel resize of the same bytes.
Direct ResizeSemiPlanar() {
  return [](const IMat& in, IMat& out, int interp) {
    FastImageMat sy = Luma(in), dy = Luma(out), sc = Pairs(in), dc = Pairs(out);
    // The bitwise or runs both calls, where || would skip the second after a non-zero first
    // status, and a non-zero status from either plane stays visible in the result.
    if (interp == 1) return velrix_resize_area_u8_c1(&sy, &dy) | velrix_resize_area_u8_c2(&sc, &dc);
    return velrix_resize_bilinear_u8_c1(&sy, &dy) | velrix_resize_bilinear_u8_c2(&sc, &dc);
  };
}

// Three separate one-channel resizes, luma first and then each chroma plane at half size, with
// their statuses merged.
Direct ResizePlanar() {
  return [](const IMat& in, IMat& out, int interp) {
    Plane f = interp == 1 ? velrix_resize_area_u8_c1 : velrix_resize_bilinear_u8_c1;
    FastImageMat sy = Luma(in), dy = Luma(out);
    int status = f(&sy, &dy);
    for (int k = 0; k < 2; ++k) {
      FastImageMat s = Chroma(in, k), d = Chroma(out, k);
      status |= f(&s, &d);
    }
    return status;
  };
}

using CropU8 = mvr_status (*)(const FastImageMat*, VelrixPoint, uint32_t, const FastImageMat*);

Direct CropWhole(CropU8 fn) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat s = Whole(in), d = Whole(out);
    return fn(&s, VelrixPoint{kCropLeft, kCropTop}, 1u, &d);
  };
}

Direct CropYuv(bool semi_planar) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat sy = Luma(in), dy = Luma(out);
    int status = velrix_crop_u8_c1(&sy, VelrixPoint{kCropLeft, kCropTop}, 1u, &dy);
    // Integer division rounds the odd offsets down: left 3 gives chroma column 1 and top 1 gives
    // chroma row 0. The first chroma sample therefore also belongs to luma column 2, just left of
    // the window.
    const VelrixPoint half{kCropLeft / 2, kCropTop / 2};
    if (semi_planar) {
      FastImageMat s = Pairs(in), d = Pairs(out);
      return status | velrix_crop_u8_c2(&s, half, 1u, &d);
    }
    for (int k = 0; k < 2; ++k) {
      FastImageMat s = Chroma(in, k), d = Chroma(out, k);
      status |= velrix_crop_u8_c1(&s, half, 1u, &d);
    }
    return status;
  };
}

using RotateFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

// `block` is set for the 4:2:0 formats, whose library entries take the whole frame under one
// header; the others get a header with their own channels and element size.
Direct RotateWith(RotateFn fn, bool block) {
  return [=](const IMat& in, IMat& out, int degree) {
    FastImageMat s = block ? Block(in) : Whole(in), d = block ? Block(out) : Whole(out);
    return fn(&s, &d, static_cast<float>(degree));
  };
}

// Conversions: each side is its format's whole image, a 4:2:0 block, or the
// planar block of three planes.
FastImageMat CvtSide(const IMat& m) {
  // Planar 24-bit images become one single-channel block with their planes stacked: 8x12 turns
  // into 24 rows of 12 bytes. A 4:2:0 image of that size becomes 12 rows of 12.
  switch (m.Format()) {
    case PIX_FMT_NV12:
    case PIX_FMT_NV21:
    case PIX_FMT_YUV420P: return Block(m);
    case PIX_FMT_BGRP24:
    case PIX_FMT_RGBP24: return Hdr(m, 1, 1, 3 * m.Rows(), m.Cols());
    default: return Whole(m);
  }
}

// Each side is shaped from its own format, so this one factory serves both directions, the split
// into planes included.
Direct Convert(Plane fn) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat s = CvtSide(in), d = CvtSide(out);
    return fn(&s, &d);
  };
}

// Merging needs its own factory because the library takes an array of three plane headers here,
// while the split takes one stacked block. For 8x12 the planes start at bytes 0, 96 and 192.
Direct Merge() {
  return [](const IMat& in, IMat& out, int) {
    const size_t plane = size_t(in.Rows()) * in.Cols();
    FastImageMat planes[3] = {Hdr(in, 1, 1, -1, -1, 0), Hdr(in, 1, 1, -1, -1, plane),
                              Hdr(in, 1, 1, -1, -1, 2 * plane)};
    FastImageMat d = Whole(out);
    return velrix_merge_u8_c3(planes, &d);
  };
}

using AffineFn = mvr_status (*)(const FastImageMat*, const float*, int32_t, const FastImageMat*,
                                int32_t);
using PerspectiveFn = mvr_status (*)(const FastImageMat*, const float*, int32_t,
                                     const FastImageMat*);

Direct Affine(AffineFn fn) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat s = Whole(in), d = Whole(out);
    // The temporary matrix lives until the end of this full expression, so the pointer stays valid
    // throughout the call.
    return fn(&s, WarpMatrix().val, 1, &d, 0);
  };
}

// The library's perspective entries take no border argument, so RunEntry has to ask for
// BORDER_REPLICATE, the rule they apply.
Direct Perspective(PerspectiveFn fn) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat s = Whole(in), d = Whole(out);
    return fn(&s, WarpMatrix().val, 1, &d);
  };
}

using BlurFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, int32_t, float);

Direct Blur(BlurFn fn) {
  return [=](const IMat& in, IMat& out, int) {
    FastImageMat s = Whole(in), d = Whole(out);
    return fn(&s, &d, kKsize, kSigma);
  };
}

// For operations that keep the format: every key becomes a case of its own with that format on
// both sides and a copy of `direct`.
void Add(std::vector<Case>& cases, Op op, std::initializer_list<PixelFormat> keys,
         const Direct& direct) {
  for (PixelFormat f : keys) cases.push_back({op, f, f, direct});
}

void AddPair(std::vector<Case>& cases, Op op, PixelFormat in, PixelFormat out,
             const Direct& direct) {
  cases.push_back({op, in, out, direct});
}

std::vector<Case> AllCases() {
  std::vector<Case> c;
  // `auto` deduces std::initializer_list here, and its array lives as long as this variable, so
  // the lists can be reused until the function returns.
  const auto u8c3 = {PIX_FMT_RGB24, PIX_FMT_BGR24};
  const auto u8c4 = {PIX_FMT_BGRA, PIX_FMT_ABGR, PIX_FMT_RGBA, PIX_FMT_ARGB};
  Add(c, Op::kResize, {PIX_FMT_GRAY8},
      ResizeWhole(velrix_resize_bilinear_u8_c1, velrix_resize_area_u8_c1));
  Add(c, Op::kResize, u8c3, ResizeWhole(velrix_resize_bilinear_u8_c3, velrix_resize_area_u8_c3));
  Add(c, Op::kResize, {PIX_FMT_RGBF, PIX_FMT_BGRF},
      ResizeWhole(velrix_resize_bilinear_f32_c3, velrix_resize_area_f32_c3));
  Add(c, Op::kResize, u8c4, ResizeWhole(velrix_resize_bilinear_u8_c4, velrix_resize_area_u8_c4));
  Add(c, Op::kResize, {PIX_FMT_NV21, PIX_FMT_NV12}, ResizeSemiPlanar());
  Add(c, Op::kResize, {PIX_FMT_YUV420P}, ResizePlanar());
  Add(c, Op::kResize, {PIX_FMT_GRAYF32},
      ResizeWhole(velrix_resize_bilinear_f32_c1, velrix_resize_area_f32_c1));

  Add(c, Op::kCrop, {PIX_FMT_GRAY8}, CropWhole(velrix_crop_u8_c1));
  Add(c, Op::kCrop, u8c3, CropWhole(velrix_crop_u8_c3));
  Add(c, Op::kCrop, u8c4, CropWhole(velrix_crop_u8_c4));
  Add(c, Op::kCrop, {PIX_FMT_NV21, PIX_FMT_NV12}, CropYuv(true));
  Add(c, Op::kCrop, {PIX_FMT_YUV420P}, CropYuv(false));
  // The float crop takes 1.0f where the byte crops take 1u, so its signature does not fit CropU8
  // and it cannot go through CropWhole.
  Add(c, Op::kCrop, {PIX_FMT_GRAYF32}, [](const IMat& in, IMat& out, int) {
    FastImageMat s = Whole(in), d = Whole(out);
    return velrix_crop_f32_c1(&s, VelrixPoint{kCropLeft, kCropTop}, 1.0f, &d);
  });

  Add(c, Op::kRotate, {PIX_FMT_GRAY8}, RotateWith(velrix_rotate_u8_c1, false));
  Add(c, Op::kRotate, u8c3, RotateWith(velrix_rotate_u8_c3, false));
  Add(c, Op::kRotate, u8c4, RotateWith(velrix_rotate_u8_c4, false));
  Add(c, Op::kRotate, {PIX_FMT_NV12}, RotateWith(velrix_rotate_nv12, true));
  Add(c, Op::kRotate, {PIX_FMT_NV21}, RotateWith(velrix_rotate_nv21, true));
  Add(c, Op::kRotate, {PIX_FMT_YUV420P}, RotateWith(velrix_rotate_i420, true));
  Add(c, Op::kRotate, {PIX_FMT_GRAYF32}, RotateWith(velrix_rotate_f32_c1, false));

  // Several rows share a function because it depends on the channel count and on whether red and
  // blue trade places, not on the order's name: velrix_swap_rb_c3 serves RGB to BGR and back.
  const struct {
    PixelFormat in, out;
    Plane fn;
  } cvt[] = {
      {PIX_FMT_GRAY8, PIX_FMT_RGB24, velrix_gray_to_c3},
      {PIX_FMT_GRAY8, PIX_FMT_BGR24, velrix_gray_to_c3},
      {PIX_FMT_GRAY8, PIX_FMT_RGBA, velrix_gray_to_c4},
      {PIX_FMT_GRAY8, PIX_FMT_BGRA, velrix_gray_to_c4},
      {PIX_FMT_BGR24, PIX_FMT_GRAY8, velrix_bgr24_to_gray},
      {PIX_FMT_BGRA, PIX_FMT_GRAY8, velrix_bgra_to_gray},
      {PIX_FMT_RGB24, PIX_FMT_BGR24, velrix_swap_rb_c3},
      {PIX_FMT_BGR24, PIX_FMT_RGB24, velrix_swap_rb_c3},
      {PIX_FMT_RGB24, PIX_FMT_BGRA, velrix_c3_to_c4_swap_rb},
      {PIX_FMT_BGR24, PIX_FMT_RGBA, velrix_c3_to_c4_swap_rb},
      {PIX_FMT_RGBA, PIX_FMT_BGR24, velrix_c4_to_c3_swap_rb},
      {PIX_FMT_BGRA, PIX_FMT_RGB24, velrix_c4_to_c3_swap_rb},
      {PIX_FMT_RGBA, PIX_FMT_BGRA, velrix_swap_rb_c4},
      {PIX_FMT_BGRA, PIX_FMT_RGBA, velrix_swap_rb_c4},
      {PIX_FMT_BGR24, PIX_FMT_NV12, velrix_bgr24_to_nv12},
      {PIX_FMT_BGRA, PIX_FMT_NV12, velrix_bgra_to_nv12},
      {PIX_FMT_BGR24, PIX_FMT_NV21, velrix_bgr24_to_nv21},
      {PIX_FMT_BGRA, PIX_FMT_NV21, velrix_bgra_to_nv21},
      {PIX_FMT_BGR24, PIX_FMT_YUV420P, velrix_bgr24_to_i420},
      {PIX_FMT_BGRA, PIX_FMT_YUV420P, velrix_bgra_to_i420},
      {PIX_FMT_RGB24, PIX_FMT_RGBA, velrix_c3_to_c4},
      {PIX_FMT_BGR24, PIX_FMT_BGRA, velrix_c3_to_c4},
      {PIX_FMT_RGB24, PIX_FMT_NV12, velrix_rgb24_to_nv12},
      {PIX_FMT_RGBA, PIX_FMT_NV12, velrix_rgba_to_nv12},
      {PIX_FMT_RGB24, PIX_FMT_NV21, velrix_rgb24_to_nv21},
      {PIX_FMT_RGBA, PIX_FMT_NV21, velrix_rgba_to_nv21},
      {PIX_FMT_RGB24, PIX_FMT_YUV420P, velrix_rgb24_to_i420},
      {PIX_FMT_RGBA, PIX_FMT_YUV420P, velrix_rgba_to_i420},
      {PIX_FMT_RGBA, PIX_FMT_RGB24, velrix_c4_to_c3},
      {PIX_FMT_BGRA, PIX_FMT_BGR24, velrix_c4_to_c3},
      {PIX_FMT_NV12, PIX_FMT_BGR24, velrix_nv12_to_bgr24},
      {PIX_FMT_NV12, PIX_FMT_BGRA, velrix_nv12_to_bgra},
      {PIX_FMT_NV12, PIX_FMT_RGB24, velrix_nv12_to_rgb24},
      {PIX_FMT_NV12, PIX_FMT_RGBA, velrix_nv12_to_rgba},
      {PIX_FMT_NV21, PIX_FMT_BGR24, velrix_nv21_to_bgr24},
      {PIX_FMT_NV21, PIX_FMT_BGRA, velrix_nv21_to_bgra},
      {PIX_FMT_NV21, PIX_FMT_RGB24, velrix_nv21_to_rgb24},
      {PIX_FMT_NV21, PIX_FMT_RGBA, velrix_nv21_to_rgba},
      {PIX_FMT_YUV420P, PIX_FMT_BGR24, velrix_i420_to_bgr24},
      {PIX_FMT_YUV420P, PIX_FMT_BGRA, velrix_i420_to_bgra},
      {PIX_FMT_YUV420P, PIX_FMT_RGB24, velrix_i420_to_rgb24},
      {PIX_FMT_YUV420P, PIX_FMT_RGBA, velrix_i420_to_rgba},
      {PIX_FMT_BGR24, PIX_FMT_BGRP24, velrix_split_u8_c3},
      {PIX_FMT_RGB24, PIX_FMT_RGBP24, velrix_split_u8_c3},
  };
  // Convert captures the function pointer by value, so the cases stay usable after this local
  // table is gone.
  for (const auto& r : cvt) AddPair(c, Op::kCvt, r.in, r.out, Convert(r.fn));
  // Both merges use the same callable, since the planes are already in the channel order of the
  // packed output.
  AddPair(c, Op::kCvt, PIX_FMT_BGRP24, PIX_FMT_BGR24, Merge());
  AddPair(c, Op::kCvt, PIX_FMT_RGBP24, PIX_FMT_RGB24, Merge());

  Add(c, Op::kAffine, {PIX_FMT_GRAY8}, Affine(velrix_warp_affine_u8_c1));
  Add(c, Op::kAffine, u8c3, Affine(velrix_warp_affine_u8_c3));
  Add(c, Op::kAffine, u8c4, Affine(velrix_warp_affine_u8_c4));
  Add(c, Op::kAffine, {PIX_FMT_GRAYF32}, Affine(velrix_warp_affine_f32_c1));

  Add(c, Op::kPerspective, {PIX_FMT_GRAY8}, Perspective(velrix_warp_perspective_u8_c1));
  Add(c, Op::kPerspective, u8c3, Perspective(velrix_warp_perspective_u8_c3));
  Add(c, Op::kPerspective, u8c4, Perspective(velrix_warp_perspective_u8_c4));
  Add(c, Op::kPerspective, {PIX_FMT_GRAYF32}, Perspective(velrix_warp_perspective_f32_c1));
  // One-byte input with four-byte float output; Whole takes the element size from each image, so
  // the two headers differ.
  AddPair(c, Op::kPerspective, PIX_FMT_GRAY8, PIX_FMT_GRAYF32,
          Perspective(velrix_warp_perspective_u8_to_f32_c1));

  Add(c, Op::kBlur, {PIX_FMT_GRAY8}, Blur(velrix_gaussian_blur_u8_c1));
  Add(c, Op::kBlur, u8c3, Blur(velrix_gaussian_blur_u8_c3));
  Add(c, Op::kBlur, u8c4, Blur(velrix_gaussian_blur_u8_c4));
  Add(c, Op::kBlur, {PIX_FMT_RGBF, PIX_FMT_BGRF}, Blur(velrix_gaussian_blur_f32_c3));
  return c;
}

// Output size of a case: resize shrinks, crop takes a window, a quarter turn
// swaps the sides, the warps write a smaller image, the rest keep the size.
void OutSize(Op op, int param, int* rows, int* cols) {
  *rows = kRows;
  *cols = kCols;
  // Resize to 6x8 scales rows by 4/3 and columns by 3/2, so neither is a whole-number step. The
  // sizes of the 4:2:0 operations stay even, which their checks demand.
  switch (op) {
    case Op::kResize: *rows = 6, *cols = 8; break;
    case Op::kCrop: *rows = 4, *cols = 6; break;
    case Op::kRotate:
      // 90 and 270 degrees turn 8x12 into 12x8; a half turn keeps 8x12.
      if (param != 180) *rows = kCols, *cols = kRows;
      break;
    case Op::kAffine:
    case Op::kPerspective: *rows = 6, *cols = 10; break;
    default: break;
  }
}

// Runs the case's operation through the image core.
void RunEntry(const Case& c, const IMat& in, IMat& out, int param) {
  const Vec4d border{};
  switch (c.op) {
    case Op::kResize: Resize(in, out, static_cast<InterpType>(param)); break;
    case Op::kCrop: Crop(in, kCropLeft, kCropTop, out); break;
    case Op::kRotate: Rotate(in, param, out); break;
    case Op::kCvt: CvtColor(in, out); break;
    case Op::kAffine:
      // The zero constant matters: with another value the adapter would warp without the library,
      // under a different edge rule, and the bytes could differ from the direct call.
      WarpAffine(in, WarpMatrix(), out, INTERP_BILINEAR, BORDER_CONSTANT, border);
      break;
    case Op::kPerspective:
      WarpPerspective(in, WarpMatrix(), out, INTERP_BILINEAR, BORDER_REPLICATE, border);
      break;
    case Op::kBlur: GaussianBlur(in, out, kKsize, kSigma); break;
  }
}

// Operations that ignore the parameter still get a single 0, because an empty list would make the
// test's inner loop skip them silently.
std::vector<int> Params(Op op) {
  if (op == Op::kResize) return {INTERP_BILINEAR, INTERP_AREA};
  if (op == Op::kRotate) return {90, 180, 270};
  return {0};
}

// Resize runs twice per key and rotate three times, so the 107 cases make 26 + 11 + 33 + 72 = 142
// comparisons of two images each.
TEST(VelrixLibraryTable, EveryKeyReachesItsLibraryEntryWithItsHeaders) {
  vtest::EngineOverride fast(velrix_cpu_engine());
  const std::vector<Case> cases = AllCases();
  // The sum is 13 resize, 11 crop, 11 rotate, 46 conversion, 8 affine, 9 perspective and 9 blur
  // cases. Adding or dropping a key means changing this number as well.
  ASSERT_EQ(cases.size(), 107u);
  unsigned seed = 1;
  for (const Case& c : cases) {
    for (int param : Params(c.op)) {
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(c.op)) + " key " +
                   std::to_string(c.in) + "->" + std::to_string(c.out) + " param " +
                   std::to_string(param));
      int rows, cols;
      OutSize(c.op, param, &rows, &cols);
      // Two images per batch: the second must come from the second input.
      IMat in(DEV_CPU, 2, kRows, kCols, c.in);
      // A new seed for every run varies the input from case to case.
      vtest::Fill(in, seed++);
      IMat got(DEV_CPU, 2, rows, cols, c.out);
      IMat want(DEV_CPU, 1, rows, cols, c.out);
      // Both outputs start from zero, so bytes that neither route writes compare equal, while a
      // byte written by just one of them shows up unless it is zero.
      vtest::Zero(got);
      RunEntry(c, in, got, param);
      for (int i = 0; i < 2; ++i) {
        // `want` is reused for both images and has to be cleared, or leftovers of the first could
        // hide or fake a difference in the second.
        vtest::Zero(want);
        IMat in_i = in.Slice(i);
        // A failed direct call leaves nothing to compare with and ends the whole test, whereas a
        // byte mismatch below is recorded and the remaining cases still run.
        ASSERT_EQ(c.direct(in_i, want, param), MVR_SUCCESS);
        EXPECT_EQ(vtest::Bytes(got, i), vtest::Bytes(want)) << "image " << i;
      }
    }
  }
}

}  // namespace
}  // namespace sdk_cv
