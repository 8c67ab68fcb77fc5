// Resize of exported images through the fast image library, rows at each
// image's own stride.
#include <vector>

#include "color_convert/export_guard.h"
#include "du_zadero_image_utils.h"
#include "dz/assert.h"
#include "dz/bytes_overlap.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils_image.h"
#include "velrix_resize.h"

namespace dovoradad {

namespace {

// A record whose sides and stride hold one frame within the frame limit;
// the format is checked apart (it decides the code).
bool UsableImage(const gx_image_t* image) {
  if (image == nullptr || image->data == nullptr) return false;
  if (!FrameSidesFit(image->width, image->height) || image->stride < image->width) return false;
  return FrameBytesOf(EnumValue(image->pixel_format), image->stride, image->height) <=
         kMaxFrameBytes;
}

// UsableImage's refusal, with what the caller handed in.
void LogUnusable(const char* which, const gx_image_t* image) {
  if (image == nullptr) {
    DZ_LOGE("du_zadero_image_resize: invalid %s image: none given", which);
    return;
  }
  DZ_LOGE("du_zadero_image_resize: invalid %s image: %d x %d (format %d) at stride %d, pixels %s",
          which, image->width, image->height, EnumValue(image->pixel_format), image->stride,
          image->data != nullptr ? "given" : "null");
}

using ResizeEntry = mvr_status (*)(const FastImageMat*, const FastImageMat*);

struct ResizeEntries {
  ResizeEntry c1, c2, c3, c4;
};

constexpr ResizeEntries kBilinear = {velrix_resize_bilinear_u8_c1, velrix_resize_bilinear_u8_c2,
                                     velrix_resize_bilinear_u8_c3, velrix_resize_bilinear_u8_c4};
constexpr ResizeEntries kNearest = {velrix_resize_nearest_u8_c1, velrix_resize_nearest_u8_c2,
                                    velrix_resize_nearest_u8_c3, velrix_resize_nearest_u8_c4};

FastImageMat Header(int channels, int cols, int rows, int64_t step, unsigned char* data) {
  return velrix_mat_u8(channels, cols, rows, static_cast<uint64_t>(step), data);
}

// 4:2:0 frames of even sides: the luma plane, then the chroma as the format
// stores it, interleaved pairs for NV12 and NV21, two planes for I420 (each
// chroma row half a stride long).
int Resize420(const gx_image_t* src, gx_image_t* dst, const ResizeEntries& entries) {
  const FastImageMat src_y = Header(1, src->width, src->height, src->stride, src->data);
  const FastImageMat dst_y = Header(1, dst->width, dst->height, dst->stride, dst->data);
  int status = entries.c1(&src_y, &dst_y);
  if (status != MVR_SUCCESS) return status;
  unsigned char* src_c = src->data + static_cast<int64_t>(src->height) * src->stride;
  unsigned char* dst_c = dst->data + static_cast<int64_t>(dst->height) * dst->stride;
  const int sw = src->width / 2, sh = src->height / 2;
  const int dw = dst->width / 2, dh = dst->height / 2;
  if (src->pixel_format != GX_PIX_FMT_YUV420P) {
    const FastImageMat s = Header(2, sw, sh, src->stride, src_c);
    const FastImageMat d = Header(2, dw, dh, dst->stride, dst_c);
    return entries.c2(&s, &d);
  }
  const int64_t src_half = src->stride / 2, dst_half = dst->stride / 2;
  for (int plane = 0; plane < 2; ++plane) {
    const FastImageMat s = Header(1, sw, sh, src_half, src_c + plane * sh * src_half);
    const FastImageMat d = Header(1, dw, dh, dst_half, dst_c + plane * dh * dst_half);
    status = entries.c1(&s, &d);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

// Bytes from an image's first byte to the end of the last pixel the headers
// reach: a caller's buffer holds them, not always the padding after its last
// row.
int64_t PixelSpan(const gx_image_t& image, int channels) {
  const int64_t stride = image.stride, h = image.height, w = image.width;
  if (image.pixel_format == GX_PIX_FMT_YUV420P) return h * stride + (h - 1) * (stride / 2) + w / 2;
  if (IsYuv420Format(image.pixel_format)) return h * stride + (h / 2 - 1) * stride + w;
  return (h - 1) * stride + w * channels;
}

int ResizeImage(const gx_image_t* src, gx_image_t* dst, int interpolation) {
  const ResizeEntries& entries = interpolation != 0 ? kBilinear : kNearest;
  const bool yuv420 = IsYuv420Format(src->pixel_format);
  const int channels = yuv420 ? 1 : FormatPixelBytes(src->pixel_format);
  if (yuv420 && (src->width % 2 != 0 || src->height % 2 != 0 || dst->width % 2 != 0 ||
                 dst->height % 2 != 0)) {
    DZ_LOGE("du_zadero_image_resize: 4:2:0 frames of odd sides refused (%d x %d to %d x %d): "
            "their chroma planes hold no whole samples for the last row or column",
            src->width, src->height, dst->width, dst->height);
    return MVR_INVALID_ARGUMENTS;
  }
  if (src->stride / src->width < channels || dst->stride / dst->width < channels) {
    DZ_LOGE("du_zadero_image_resize: stride %d or %d short of a row of %d or %d pixels of %d "
            "bytes", src->stride, dst->stride, src->width, dst->width, channels);
    return -1;
  }
  // A destination on the source, or a few rows off it, overwrites rows the
  // resize has still to read: such a source is read out first.
  const size_t src_bytes = static_cast<size_t>(PixelSpan(*src, channels));
  std::vector<unsigned char> copy;
  gx_image_t from = *src;
  if (dz::BytesOverlap(src->data, src_bytes, dst->data,
                       static_cast<size_t>(PixelSpan(*dst, channels)))) {
    copy.assign(src->data, src->data + src_bytes);
    from.data = copy.data();
  }
  if (yuv420) return Resize420(&from, dst, entries);
  const FastImageMat s = Header(channels, from.width, from.height, from.stride, from.data);
  const FastImageMat d = Header(channels, dst->width, dst->height, dst->stride, dst->data);
  switch (channels) {
    case 1: return entries.c1(&s, &d);
    case 3: return entries.c3(&s, &d);
    default: return entries.c4(&s, &d);
  }
}

}  // namespace

int utils_image_resize(const utils_image_header_t* src, utils_image_header_t* dst,
                       int interpolation) {
  DZ_ASSERT(src && dst);
  if (static_cast<unsigned>(src->pixel_format) >= 8u ||
      static_cast<unsigned>(dst->pixel_format) >= 8u) {
    DZ_ASSERT(false);
  }
  const gx_image_t in = {src->data, static_cast<gx_pixel_format>(src->pixel_format), src->width,
                         src->height, src->stride, 0.0};
  gx_image_t out = {dst->data, static_cast<gx_pixel_format>(dst->pixel_format), dst->width,
                    dst->height, dst->stride, 0.0};
  return du_zadero_image_resize(&in, &out, interpolation);
}

}  // namespace dovoradad

int du_zadero_image_resize(const gx_image_t* src, gx_image_t* dst, int interpolation) {
  using namespace dovoradad;
  if (!UsableImage(src)) {
    LogUnusable("source", src);
    return -1;
  }
  const int format = EnumValue(src->pixel_format);
  if (!UsableImage(dst)) {
    LogUnusable("destination", dst);
    return -1;
  }
  if (format != EnumValue(dst->pixel_format)) {
    DZ_LOGE("du_zadero_image_resize: invalid destination image: format %d, the source's %d",
            EnumValue(dst->pixel_format), format);
    return -1;
  }
  // Float images have no resize here; saying so beats a silent success.
  if (format == GX_PIX_FMT_FLOAT || !IsPixelFormat(format)) {
    DZ_LOGE("du_zadero_image_resize: format %d refused", format);
    return format == GX_PIX_FMT_FLOAT ? -6 : -1;
  }
  return RunExportGuarded("du_zadero_image_resize",
                          [&] { return ResizeImage(src, dst, interpolation); });
}
