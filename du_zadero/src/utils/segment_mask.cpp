#include "utils/segment_mask.h"

#include <cmath>
#include <cstring>

#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

bool GreyMaskOf(const gx_image_t* image, std::vector<uint8_t>& scratch, GreyMaskView* out) {
  if (image == nullptr || image->data == nullptr || out == nullptr) return false;
  const int format = EnumValue(image->pixel_format);
  if (format != GX_PIX_FMT_GRAY8 && format != GX_PIX_FMT_FLOAT) {
    DZ_LOGE("segment mask of format %d: only grey (0) or float (8) masks are read", format);
    return false;
  }
  const int64_t row = int64_t{image->width} * MaskPixelBytes(format);
  const int64_t stride = MaskRowStride(*image);
  if (image->width < 1 || image->height < 1 || stride < row ||
      stride * image->height > kMaxFrameBytes) {
    DZ_LOGE("segment mask refused: format %d, %d x %d, stride %d", format, image->width,
            image->height, image->stride);
    return false;
  }
  out->width = image->width;
  out->height = image->height;
  if (format == GX_PIX_FMT_GRAY8) {
    out->data = image->data;
    out->stride = static_cast<int>(stride);
    return true;
  }
  scratch.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  for (int y = 0; y < image->height; ++y) {
    const unsigned char* from = image->data + stride * y;
    uint8_t* to = &scratch[static_cast<size_t>(y) * static_cast<size_t>(image->width)];
    for (int x = 0; x < image->width; ++x) {
      float v;
      std::memcpy(&v, from + 4 * static_cast<int64_t>(x), sizeof(v));  // rows may be unaligned
      v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;                       // NaN fails v > 0
      to[x] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
  }
  out->data = scratch.data();
  out->stride = image->width;
  return true;
}

int64_t MaskPixelBytes(int pixel_format) { return pixel_format == GX_PIX_FMT_FLOAT ? 4 : 1; }

int64_t MaskRowStride(const gx_image_t& image) {
  const int format = EnumValue(image.pixel_format);
  if (image.stride != 0 || (format != GX_PIX_FMT_GRAY8 && format != GX_PIX_FMT_FLOAT)) return image.stride;
  return int64_t{image.width} * MaskPixelBytes(format);
}

}  // namespace dovoradad
