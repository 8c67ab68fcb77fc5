/*
 * Cuts a rectangular window out of a batch of images, either as a copy made by an engine function
 * or, in CropView, as a region of the input matrix. right and bottom are exclusive, so the window
 * is right - left wide and bottom - top high. A window covering the whole image skips the engine
 * lookup.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

// The window size comes from out. With an input 640 pixels wide and left at 600, an out 40 wide
// passes and one 41 wide fails.
void Crop(const IMat& in, int left, int top, IMat& out, IMatDevice device) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && in.Format() == out.Format() &&
           in.Number() == out.Number() && left >= 0 && top >= 0 &&
           left + out.Cols() <= in.Cols() && top + out.Rows() <= in.Rows());
  if (out.Rows() == in.Rows() && out.Cols() == in.Cols() && left == 0 && top == 0) {
    in.CopyTo(out, true);
    return;
  }
  const ImageEngine* engine = nullptr;
  const CropFunc& fn = FindImageFunc(crop_funcs(), GetDefaultContext().engine_crop, in.Format(),
                                     device, "crop", &engine);
  RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
    fn(src, left, top, dst, GetDefaultContext());
  });
}

IMat Crop(const IMat& in, int left, int top, int right, int bottom, IMatDevice device,
          int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && left >= 0 && top >= 0 &&
           right <= in.Cols() && bottom <= in.Rows() && left < right && top < bottom);
  // A full window needs no pixels moved, so the input is returned and flagged with 2.
  if (left == 0 && top == 0 && right == in.Cols() && bottom == in.Rows()) {
    if (async != nullptr) *async = 2;
    return in;
  }
  const ImageEngine* engine = nullptr;
  const CropFunc& fn = FindImageFunc(crop_funcs(), GetDefaultContext().engine_crop, in.Format(),
                                     device, "crop", &engine);
  IMat out = NewImage(device, in, bottom - top, right - left, in.Format());
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, left, top, dst, GetDefaultContext()); }, async);
}

// device matters only for the 4:2:0 formats, which fall back to a copying Crop; the other formats
// ignore it.
IMat CropView(const IMat& in, int left, int top, int right, int bottom, IMatDevice device) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && left >= 0 && top >= 0 &&
           right <= in.Cols() && bottom <= in.Rows() && left < right && top < bottom);
  if (left == 0 && top == 0 && right == in.Cols() && bottom == in.Rows()) return in;
  const int h = bottom - top;
  const int w = right - left;
  const int n = in.Number();
  IMat view;
  switch (in.Format()) {
    case PIX_FMT_BGR24:
    case PIX_FMT_RGB24:
    case PIX_FMT_BGRF:
    case PIX_FMT_RGBF:
      // Interleaved formats keep channels in the last dimension, so rows and columns are
      // dimensions 1 and 2.
      view = in.ROI({0, top, left, 0}, {n, h, w, 3});
      break;
    case PIX_FMT_ARGB:
    case PIX_FMT_RGBA:
    case PIX_FMT_ABGR:
    case PIX_FMT_BGRA:
      view = in.ROI({0, top, left, 0}, {n, h, w, 4});
      break;
    case PIX_FMT_BGRP24:
    case PIX_FMT_RGBP24:
    case PIX_FMT_BGRPF:
    case PIX_FMT_RGBPF:
      // Planar formats put channels second, which moves the row and column offsets to dimensions 2
      // and 3.
      view = in.ROI({0, 0, top, left}, {n, 3, h, w});
      break;
    case PIX_FMT_YUV420P:
    case PIX_FMT_NV12:
    case PIX_FMT_NV21:
      // Chroma rows interleave with luma rows in one block: no view expresses
      // the window, so it is copied out.
      return Crop(in, left, top, right, bottom, device, nullptr);
    case PIX_FMT_GRAY8:
    case PIX_FMT_GRAY16:
    case PIX_FMT_GRAYF32:
    case PIX_FMT_PACKED16:
    case PIX_FMT_YUYV:
    case PIX_FMT_UYVY:
      view = in.ROI({0, top, left, 0}, {n, h, w, 1});
      break;
    default:
      DZ_CHECK(!"Not support fmt");
  }
  // ROI is given only offsets and dims, whose meaning differs by format, so the window's height
  // and width are written to the view here.
  view.GetRep()->rows_ = h;
  view.GetRep()->cols_ = w;
  return view;
}

}  // namespace sdk_cv
