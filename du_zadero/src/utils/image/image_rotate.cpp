// Rotation of exported images by quarter turns through the record rotation.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "color_convert/color_convert.h"
#include "color_convert/export_guard.h"
#include "cv_common_image_ops.h"
#include "du_zadero_image_utils.h"
#include "dz/assert.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils/segment_mask.h"
#include "utils_image.h"

namespace dovoradad {

namespace {

// Bytes per pixel of the formats a rotation accepts; 0 for any other value.
int RotateBytesPerPixel(int format) {
  switch (format) {
    case GX_PIX_FMT_GRAY8:
    case GX_PIX_FMT_YUV420P:
    case GX_PIX_FMT_NV12:
    case GX_PIX_FMT_NV21:
      return 1;
    case GX_PIX_FMT_BGR888:
    case GX_PIX_FMT_RGB888:
      return 3;
    case GX_PIX_FMT_BGRA8888:
    case GX_PIX_FMT_RGBA8888:
    case GX_PIX_FMT_FLOAT:
      return 4;
    default:
      return 0;
  }
}

bool IsYuv420(int format) { return format >= GX_PIX_FMT_YUV420P && format <= GX_PIX_FMT_NV21; }

int RotateImage(const unsigned char* src, int width, int height, int stride, int format,
                int rotate_type, unsigned char* dst, int* out_width, int* out_height,
                int* out_stride) {
  const int bpp = stride / width;
  if (bpp != RotateBytesPerPixel(format)) {
    DZ_LOGE("rotate: format %d at stride %d refused for a width of %d", format, stride, width);
    return -1;
  }
  if (!RotationTaken("rotate", rotate_type)) return -1;
  // A 4:2:0 frame of odd size has no whole chroma sample for its last row or
  // column, and the record rotation works on whole 2 x 2 blocks.
  if (IsYuv420(format) && (width % 2 != 0 || height % 2 != 0)) {
    DZ_LOGE("rotate: 4:2:0 frame of odd sides %d x %d refused", width, height);
    return -1;
  }

  const unsigned char* pixels = src;
  std::unique_ptr<unsigned char[]> packed;
  if (stride % width != 0) {
    unsigned char* copy = nullptr;
    if (PackImageRows(src, format, width, height, stride, &copy) != 0) return -1;
    if (copy != src) packed.reset(copy);
    pixels = copy;
    stride = width * bpp;
  }

  cv_image_t in{};
  in.data = const_cast<unsigned char*>(pixels);
  in.pixel_format = format == GX_PIX_FMT_FLOAT ? CV_PIX_FMT_GRAYF32 : format;
  in.width = width;
  in.height = height;
  in.stride = stride;
  in.number = 1;

  const bool turned = rotate_type == 1 || rotate_type == 3;
  cv_image_t out = in;
  out.width = turned ? height : width;
  out.height = turned ? width : height;
  out.stride = bpp * out.width;

  // A destination on the source, or a few rows off it, the record rotation
  // handles itself: it reads such a source out before it writes.
  out.data = dst;
  const int result = cv_common_rotate(&in, &out, rotate_type * 90);
  if (result != 0) return result;
  if (out_width != nullptr) *out_width = out.width;
  if (out_height != nullptr) *out_height = out.height;
  if (out_stride != nullptr) *out_stride = out.stride;
  return 0;
}

}  // namespace

int rotate_image(const unsigned char* src, int width, int height, int stride, int pixel_format,
                 int rotate_type, unsigned char* dst, int* out_width, int* out_height,
                 int* out_stride) {
  // A stride of 0 or below names no row: said as such, not as the frame limit.
  if (src == nullptr || dst == nullptr || stride < 1) {
    DZ_LOGE("rotate: image %p -> %p of %d x %d, stride %d refused (no pixels or no rows)",
            static_cast<const void*>(src), static_cast<const void*>(dst), width, height, stride);
    return -1;
  }
  if (!FrameSidesFit(width, height) || FrameBytesOf(pixel_format, stride, height) > kMaxFrameBytes) {
    DZ_LOGE("rotate: image %p -> %p of %d x %d, stride %d refused (frame limit)",
            static_cast<const void*>(src), static_cast<const void*>(dst), width, height, stride);
    return -1;
  }
  return RunExportGuarded("rotate_image", [&] {
    return RotateImage(src, width, height, stride, pixel_format, rotate_type, dst, out_width,
                       out_height, out_stride);
  });
}

int utils_rotate_image_in_place(gx_image_t* image, int rotate_type) {
  if (image == nullptr) return -1;
  int width = 0, height = 0, stride = 0;
  // A mask's stride of 0 is packed rows (a width past the side limit, whose
  // packed row may not fit an int, is refused there); the turned mask gets
  // its own.
  const int64_t rows = std::min<int64_t>(MaskRowStride(*image), INT32_MAX);
  const int result = rotate_image(image->data, image->width, image->height, static_cast<int>(rows),
                                  EnumValue(image->pixel_format), rotate_type, image->data, &width, &height,
                                  &stride);
  if (result == 0) {
    image->width = width;
    image->height = height;
    image->stride = stride;
  }
  return result;
}

int utils_rotate(const cv_image_t* src, cv_image_t* dst, int rotate_type) {
  DZ_ASSERT(src && dst);
  const int degrees = rotate_type >= 0 && rotate_type <= 3 ? rotate_type * 90 : -1;
  return cv_common_rotate(src, dst, degrees);
}

}  // namespace dovoradad

int du_zadero_image_rotate(const unsigned char* src, unsigned char* dst, int width, int height,
                           int stride, int pixel_format, int rotate_type) {
  return dovoradad::rotate_image(src, width, height, stride, pixel_format, rotate_type, dst,
                                 nullptr, nullptr, nullptr);
}
