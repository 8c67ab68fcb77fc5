// Conversions of packed RGBA or BGR images into any exported format, and BGR
// views of caller images for the perception code.
#include <cstring>

#include "ColorConvert.h"
#include "du_zadero_color_convert.h"
#include "dz/assert.h"
#include "utils_image.h"

namespace dovoradad {

namespace {

// Conversion types from one packed source layout into each exported format;
// -1 where none exists. The source's own format is a plain copy.
struct SourceConversions {
  int own_format;
  int bytes_per_pixel;
  int types[8];
};

constexpr SourceConversions kFromRgba = {
    GX_PIX_FMT_RGBA8888, 4,
    {-1, GX_RGBA_YUV420P, GX_RGBA_NV12, GX_RGBA_NV21, GX_RGBA_BGRA, GX_RGBA_BGR, -1,
     GX_BGRA_BGR /* order kept: RGBA -> RGB */}};
constexpr SourceConversions kFromBgr = {
    GX_PIX_FMT_BGR888, 3,
    {-1, GX_BGR_YUV420P, GX_BGR_NV12, GX_BGR_NV21, GX_BGR_BGRA, -1, GX_BGR_RGBA, -1}};

int ConvertPacked(const SourceConversions& from, const unsigned char* src, int width, int height,
                  unsigned char* dst, int pixel_format) {
  if (pixel_format == from.own_format) {
    if (src == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
    if (src != dst) {
      std::memcpy(dst, src,
                  static_cast<size_t>(static_cast<int64_t>(width) * height * from.bytes_per_pixel));
    }
    return 1;
  }
  if (pixel_format < 0 || pixel_format >= 8 || from.types[pixel_format] < 0) return 0;
  return du_zadero_color_convert(src, dst, width, height, from.types[pixel_format]) == 0 ? 1 : 0;
}

}  // namespace

int utils_rgba_to_format(const unsigned char* rgba, int width, int height, unsigned char* dst,
                         int pixel_format) {
  return ConvertPacked(kFromRgba, rgba, width, height, dst, pixel_format);
}

int utils_bgr_to_format(const unsigned char* bgr, int width, int height, unsigned char* dst,
                        int pixel_format) {
  return ConvertPacked(kFromBgr, bgr, width, height, dst, pixel_format);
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
