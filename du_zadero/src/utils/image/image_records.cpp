// Conversions between the exported and the perception image records, and the
// small record helpers (formats, byte sizes, mirroring).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cv_common_image_ops.h"
#include "dz/assert.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils/segment_mask.h"
#include "utils_image.h"

namespace dovoradad {

int gx_image_to_cv_image(const gx_image_t* src, cv_image_t* dst) {
  if (src == nullptr || src->data == nullptr || dst == nullptr) return 0;
  *dst = cv_image_t{};
  dst->data = src->data;
  const int format = EnumValue(src->pixel_format);
  dst->pixel_format = format == GX_PIX_FMT_FLOAT ? static_cast<int>(CV_PIX_FMT_GRAYF32) : format;
  dst->width = src->width;
  dst->height = src->height;
  dst->stride = src->stride;
  return 1;
}

int cv_image_to_gx_image(const cv_image_t* src, gx_image_t* dst) {
  if (src == nullptr || src->data == nullptr || dst == nullptr) return 0;
  dst->data = src->data;
  SetEnumValue(dst->pixel_format,
               src->pixel_format == CV_PIX_FMT_GRAYF32 ? GX_PIX_FMT_FLOAT : src->pixel_format);
  dst->width = src->width;
  dst->height = src->height;
  dst->stride = src->stride;
  dst->time_stamp = 0.0;
  return 1;
}

int utils_pixel_format_to_cv(const gx_pixel_format* format) {
  const int value = EnumValue(*format);
  if (static_cast<unsigned>(value) >= 8u) DZ_ASSERT(false);
  return value;
}

int utils_color_convert(const cv_image_t* src, cv_image_t* dst) {
  DZ_ASSERT(src && dst);
  return cv_common_color_convert(src, dst);
}

int64_t utils_image_buffer_size(int width, int height, int pixel_format) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  switch (pixel_format) {
    case GX_PIX_FMT_YUV420P:
    case GX_PIX_FMT_NV12:
    case GX_PIX_FMT_NV21:
      return pixels * 3 / 2;
    case GX_PIX_FMT_BGRA8888:
    case GX_PIX_FMT_RGBA8888:
    case GX_PIX_FMT_FLOAT:
      return pixels * 4;
    case GX_PIX_FMT_BGR888:
    case GX_PIX_FMT_RGB888:
      return pixels * 3;
    default:
      return pixels;
  }
}

void flip_rect_horizontal(int width, utils_rect_t* rect) {
  if (width < 0 || rect == nullptr) return;
  // In 64 bits, then saturated: any int edges of a caller's record mirror
  // without overflow.
  const int64_t axis = int64_t{width} - 1;
  const int64_t left = axis - rect->right, right = axis - rect->left;
  rect->left = static_cast<int>(std::min<int64_t>(std::max<int64_t>(left, INT32_MIN), INT32_MAX));
  rect->right =
      static_cast<int>(std::min<int64_t>(std::max<int64_t>(right, INT32_MIN), INT32_MAX));
}

namespace {

// Values go through memcpy: a row of a stride that is not a multiple of the
// value size starts at an unaligned address.
template <typename T>
void MirrorRows(gx_image_t* image, int64_t stride) {
  for (int y = 0; y < image->height; ++y) {
    unsigned char* row = image->data + static_cast<int64_t>(y) * stride;
    for (int j = 0; j < image->width / 2; ++j) {
      unsigned char* pa = row + sizeof(T) * static_cast<size_t>(j);
      unsigned char* pb = row + sizeof(T) * static_cast<size_t>(image->width - 1 - j);
      T a, b;
      std::memcpy(&a, pa, sizeof(T));
      std::memcpy(&b, pb, sizeof(T));
      // Equal values stay put (for floats +0 and -0 keep their places).
      if (a == b) continue;
      std::memcpy(pa, &b, sizeof(T));
      std::memcpy(pb, &a, sizeof(T));
    }
  }
}

}  // namespace

bool flip_image_horizontal(gx_image_t* image) {
  if (image == nullptr || image->data == nullptr) return false;
  const int64_t stride = MaskRowStride(*image);
  if (stride < image->width) {
    DZ_LOGE("mirror: image of %d x %d at stride %d is short of a row", image->width,
            image->height, image->stride);
    return false;
  }
  if (image->width < 2 || image->height < 1) return true;
  // Rows are rewritten at the stride: an image past the frame limit at its
  // stride is left alone rather than written far past its pixels.
  if (PlanePastFrameLimit(stride, image->height)) {
    DZ_LOGE("mirror: image of %d x %d at stride %d is past the frame limit", image->width,
            image->height, image->stride);
    return false;
  }
  const int format = EnumValue(image->pixel_format);
  if (format == GX_PIX_FMT_GRAY8) {
    MirrorRows<unsigned char>(image, stride);
    return true;
  }
  if (format == GX_PIX_FMT_FLOAT && stride / image->width >= static_cast<int64_t>(sizeof(float))) {
    MirrorRows<float>(image, stride);
    return true;
  }
  DZ_LOGE("mirror: image of %d x %d (format %d, stride %d) has no flip", image->width,
          image->height, format, image->stride);
  return false;
}

}  // namespace dovoradad
