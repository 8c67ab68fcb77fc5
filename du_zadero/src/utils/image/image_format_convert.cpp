// Conversions of packed RGBA or BGR images into any exported format, and BGR
// views of caller images for the perception code.
#include <cstring>

#include "ColorConvert.h"
#include "du_zadero_color_convert.h"
#include "dz/assert.h"
#include "utils_image.h"

namespace dovoradad {

int utils_rgba_to_format(const unsigned char* rgba, int width, int height, unsigned char* dst,
                         int pixel_format) {
  int type = -1;
  switch (pixel_format) {
    case GX_PIX_FMT_YUV420P: type = GX_RGBA_YUV420P; break;
    case GX_PIX_FMT_NV12: type = GX_RGBA_NV12; break;
    case GX_PIX_FMT_NV21: type = GX_RGBA_NV21; break;
    case GX_PIX_FMT_BGRA8888: type = GX_RGBA_BGRA; break;
    case GX_PIX_FMT_BGR888: type = GX_RGBA_BGR; break;
    case GX_PIX_FMT_RGB888: type = GX_BGRA_BGR; break;  // order kept: RGBA -> RGB
    case GX_PIX_FMT_RGBA8888:
      if (rgba == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
      if (rgba != dst) {
        std::memcpy(dst, rgba, static_cast<size_t>(static_cast<int64_t>(width) * height * 4));
      }
      return 1;
    default:
      return 0;
  }
  return du_zadero_color_convert(rgba, dst, width, height, type) == 0 ? 1 : 0;
}

int utils_bgr_to_format(const unsigned char* bgr, int width, int height, unsigned char* dst,
                        int pixel_format) {
  int type = -1;
  switch (pixel_format) {
    case GX_PIX_FMT_YUV420P: type = GX_BGR_YUV420P; break;
    case GX_PIX_FMT_NV12: type = GX_BGR_NV12; break;
    case GX_PIX_FMT_NV21: type = GX_BGR_NV21; break;
    case GX_PIX_FMT_BGRA8888: type = GX_BGR_BGRA; break;
    case GX_PIX_FMT_RGBA8888: type = GX_BGR_RGBA; break;
    case GX_PIX_FMT_BGR888:
      if (bgr == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
      if (bgr != dst) {
        std::memcpy(dst, bgr, static_cast<size_t>(static_cast<int64_t>(width) * height * 3));
      }
      return 1;
    default:
      return 0;
  }
  return du_zadero_color_convert(bgr, dst, width, height, type) == 0 ? 1 : 0;
}

int utils_image_to_bgr_view(const unsigned char* pixels, int pixel_format, int width, int height,
                            int stride, imgbase::CRGBImageRef<imgbase::Pixel_BGR_888>& view) {
  using imgbase::Pixel_BGR_888;
  const int image_width = width;
  const int image_stride = stride;
  if (pixel_format == GX_PIX_FMT_BGR888) {
    DZ_ASSERT(image_stride / image_width == 3);
    // The caller's stride, not 3 x width: padded rows would shear otherwise.
    view = imgbase::CRGBImageRef<Pixel_BGR_888>(pixels, width, height, stride);
    return 0;
  }
  const bool yuv = pixel_format == GX_PIX_FMT_YUV420P || pixel_format == GX_PIX_FMT_NV12 ||
                   pixel_format == GX_PIX_FMT_NV21;
  if (!yuv && pixel_format != GX_PIX_FMT_BGRA8888) return -1;
  if (yuv) DZ_ASSERT(image_stride == image_width);
  if (!yuv) DZ_ASSERT(image_stride / image_width == 4);
  view = imgbase::CRGBImageRef<Pixel_BGR_888>(width, height);
  if (!view.Allocate()) return -4;
  int ok = 0;
  switch (pixel_format) {
    case GX_PIX_FMT_YUV420P: ok = imgbase::i420ToBGR(pixels, view); break;
    case GX_PIX_FMT_NV12: ok = imgbase::nv12ToBGR(pixels, view); break;
    case GX_PIX_FMT_NV21: ok = imgbase::nv21ToBGR(pixels, view); break;
    default: {
      const imgbase::CImageRef<imgbase::Pixel_BGRA_8888> bgra(pixels, width, height, stride);
      ok = imgbase::bgraToBGR(bgra, view);
      break;
    }
  }
  if (!ok) {
    view.Free();
    return -4;
  }
  return 0;
}

}  // namespace dovoradad
