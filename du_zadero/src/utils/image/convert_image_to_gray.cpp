// Grey images of caller frames for the trackers, optionally shrunk first.
#include <cmath>
#include <memory>
#include <new>

#include "color_convert/color_convert.h"
#include "du_zadero_color_convert.h"
#include "dz/saturate.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils_image.h"

namespace dovoradad {

namespace {

int GrayMinimumBytes(int format) {
  if (format == GX_PIX_FMT_BGR888 || format == GX_PIX_FMT_RGB888) return 3;
  if (format == GX_PIX_FMT_BGRA8888 || format == GX_PIX_FMT_RGBA8888) return 4;
  return 1;
}

int GrayConversionType(int format) {
  switch (format) {
    case GX_PIX_FMT_BGRA8888: return GX_BGRA_GRAY;
    case GX_PIX_FMT_BGR888: return GX_BGR_GRAY;
    case GX_PIX_FMT_RGBA8888: return GX_RGBA_GRAY;
    case GX_PIX_FMT_RGB888: return GX_RGB_GRAY;
    default: return -1;
  }
}

}  // namespace

int CheckImageForGray(const unsigned char* pixels, int format, int width, int height, int stride) {
  const bool gray = format >= GX_PIX_FMT_GRAY8 && format <= GX_PIX_FMT_NV21;
  if (pixels == nullptr || width < 1 || height < 1 || stride / width < GrayMinimumBytes(format) ||
      (!gray && GrayConversionType(format) < 0)) {
    DZ_LOGE("tracker frame %d x %d (format %d, stride %d, pixels %s) refused: no frame, a side "
            "below 1, a stride short of a row or a format outside 0 to 7",
            width, height, format, stride, pixels != nullptr ? "given" : "null");
    return -1;
  }
  // Colour rows are packed at the stride before anything else: a frame past
  // the frame limit would be read far beyond any buffer it could have.
  if (!FrameSidesFit(width, height) || FrameBytesOf(format, stride, height) > kMaxFrameBytes) {
    DZ_LOGE("tracker frame %d x %d (format %d, stride %d) is past the frame limit", width, height,
            format, stride);
    return -1;
  }
  return 0;
}

int ConvertImageToGray(const unsigned char* pixels, int format, int width, int height, int stride,
                       gx_image_t* out, float scale) {
  if (out == nullptr || CheckImageForGray(pixels, format, width, height, stride) != 0) return -1;
  const bool gray = format >= GX_PIX_FMT_GRAY8 && format <= GX_PIX_FMT_NV21;

  // Step 2: grey input is its first plane, read at its stride (row padding
  // is no part of the picture); colour input is packed.
  const unsigned char* image = pixels;
  std::unique_ptr<unsigned char[]> intermediate;
  int w = width;
  const int bpp = gray ? 1 : GrayMinimumBytes(format);
  int rowBytes = width * bpp;
  if (gray) {
    rowBytes = stride;
  } else if (stride != rowBytes) {
    unsigned char* packed = nullptr;
    if (PackImageRows(pixels, format, width, height, stride, &packed) != 0) return -1;
    intermediate.reset(packed);
    image = packed;
  }
  int h = height;

  // Step 3: shrink.
  if (scale < 1.0f) {
    // Saturating: a caller's factor far below zero must end in the size
    // check, not in an out-of-range conversion.
    const int sw = dz::saturate_f32_to_i32(std::floor(w * scale));
    const int sh = dz::saturate_f32_to_i32(std::floor(h * scale));
    if (sw < 1 || sh < 1) return -1;
    std::unique_ptr<unsigned char[]> small(
        new (std::nothrow) unsigned char[static_cast<size_t>(static_cast<int64_t>(sw) * sh * bpp)]);
    if (!small) return -3;
    utils_image_header_t in = {const_cast<unsigned char*>(image),
                               gray ? GX_PIX_FMT_GRAY8 : format, w, h, rowBytes};
    utils_image_header_t resized = {small.get(), in.pixel_format, sw, sh, sw * bpp};
    const int result = utils_image_resize(&in, &resized, 1);
    if (result != 0) return result;
    intermediate = std::move(small);
    image = intermediate.get();
    w = sw;
    h = sh;
    rowBytes = sw * bpp;
  }

  int outStride = w;
  if (format == GX_PIX_FMT_YUV420P) {
    // I420 holds limited-range luma (16 to 235) where NV12, NV21 and the
    // grey of colour frames are full range: read as it is, one picture
    // marked in one format and tracked in another looked like two (marked
    // on I420, BGR frames of it were lost on every frame).
    std::unique_ptr<unsigned char[]> full(
        new (std::nothrow) unsigned char[static_cast<size_t>(static_cast<int64_t>(w) * h)]);
    if (!full) return -3;
    StretchLimitedLuma(image, rowBytes, full.get(), w, w, h);
    out->data = full.release();
  } else if (gray) {
    out->data = const_cast<unsigned char*>(image);
    intermediate.release();
    outStride = rowBytes;
  } else {
    // Colour: the width is the image's own (not the stride).
    std::unique_ptr<unsigned char[]> grey(
        new (std::nothrow) unsigned char[static_cast<size_t>(static_cast<int64_t>(w) * h)]);
    if (!grey) return -3;
    const int result = du_zadero_color_convert(image, grey.get(), w, h, GrayConversionType(format));
    if (result != 0) return result;
    out->data = grey.release();
  }
  out->pixel_format = GX_PIX_FMT_GRAY8;
  out->width = w;
  out->height = h;
  out->stride = outStride;
  return 0;
}

}  // namespace dovoradad
