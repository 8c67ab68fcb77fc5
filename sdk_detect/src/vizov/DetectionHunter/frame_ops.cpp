#include <cstdio>
#include <cstring>
#include <vector>

#include "dz/saturate.h"
#include "cv_common_image_ops.h"
#include "fillBlob.h"

namespace {

int BytesPerPixel(int format) {
  switch (format) {
    case CV_PIX_FMT_GRAY8: return 1;
    case CV_PIX_FMT_BGRA8888: return 4;
    case CV_PIX_FMT_BGR888: return 3;
    default: return 0;
  }
}

// Source index (floor(2 * s * i) + 1) div 2 for every destination index: s * i
// rounded half up.
std::vector<int64_t> NearestTable(int src, int dst, int64_t unit) {
  const float s = dst == 1 ? 0.f : static_cast<float>(src - 1) / static_cast<float>(dst - 1);
  std::vector<int64_t> table(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const int64_t twice = dz::saturate_f32_to_i32(std::floor(2.f * s * static_cast<float>(i)));
    int64_t k = (twice + 1) / 2;
    if (k > src - 1) k = src - 1;
    table[i] = k * unit;
  }
  return table;
}

// One destination row from its source row; the pixel size is a constant in
// each branch so the copies stay plain loads and stores.
void CopyRow(const uint8_t* s, const int64_t* cols, uint8_t* d, int width, int bpp) {
  switch (bpp) {
    case 1:
      for (int i = 0; i < width; ++i) d[i] = s[cols[i]];
      break;
    case 2:  // an interleaved chroma pair
      for (int i = 0; i < width; ++i) std::memcpy(d + 2 * i, s + cols[i], 2);
      break;
    case 3:
      for (int i = 0; i < width; ++i) {
        const uint8_t* p = s + cols[i];
        d[3 * i] = p[0];
        d[3 * i + 1] = p[1];
        d[3 * i + 2] = p[2];
      }
      break;
    default:
      for (int i = 0; i < width; ++i) std::memcpy(d + 4 * i, s + cols[i], 4);
      break;
  }
}

}  // namespace

namespace {

// One plane of `bpp`-byte units, rows at the images' strides.
void ResizePlane(const uint8_t* src, int sw, int sh, int64_t src_step, uint8_t* dst, int dw,
                 int dh, int64_t dst_step, int bpp) {
  const std::vector<int64_t> cols = NearestTable(sw, dw, bpp);
  const std::vector<int64_t> rows = NearestTable(sh, dh, src_step);
  for (int j = 0; j < dh; ++j) CopyRow(src + rows[j], cols.data(), dst + j * dst_step, dw, bpp);
}

}  // namespace

int ResizeNearest(const cv_image_t* src, cv_image_t* dst) {
  if (src->pixel_format != dst->pixel_format) {
    std::fputs("Input image pixel format mismatch.", stderr);
    return -4;
  }
  if (src->pixel_format == CV_PIX_FMT_NV21 || src->pixel_format == CV_PIX_FMT_NV12) {
    // The luma plane, then the chroma pairs below it at the same stride: a
    // pair covers 2 x 2 pixels, so both sizes must be even.
    const bool even = src->width % 2 == 0 && src->height % 2 == 0 && dst->width % 2 == 0 &&
                      dst->height % 2 == 0;
    if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0 || !even)
      return -4;
    const int64_t ss = cv_image_row_step(src), ds = cv_image_row_step(dst);
    ResizePlane(src->data, src->width, src->height, ss, dst->data, dst->width, dst->height, ds, 1);
    ResizePlane(src->data + src->height * ss, src->width / 2, src->height / 2, ss,
                dst->data + dst->height * ds, dst->width / 2, dst->height / 2, ds, 2);
    return 0;
  }
  const int bpp = BytesPerPixel(src->pixel_format);
  if (bpp == 0) {
    std::fputs("Image pixel_format not supported.", stderr);
    return -4;
  }
  if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0) return -4;
  ResizePlane(src->data, src->width, src->height, cv_image_row_step(src), dst->data, dst->width,
              dst->height, cv_image_row_step(dst), bpp);
  return 0;
}

int MeanBrightness(const cv_image_t* image) {
  const int64_t pixels = static_cast<int64_t>(image->width) * image->height;
  if (pixels <= 0) return 0;
  const int64_t step = cv_image_row_step(image);
  int64_t sum = 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = image->data + y * step;
    for (int x = 0; x < image->width; ++x) sum += row[x];
  }
  return static_cast<int>(sum / pixels);
}

int EqualizeIfDark(DetectorHunterParam& p, cv_image_t* image) {
  const int mean = MeanBrightness(image);
  if (mean >= p.equalize_threshold) return 0;
  const int code = cv_common_histogram_equalization(image, image);
  if (code != 0) return code;
  p.equalize_state = mean < p.equalize_threshold2 ? 2 : 1;
  return 0;
}

int ClaheIfDark(DetectorHunterParam& p, cv_image_t* image) {
  if (image->pixel_format != CV_PIX_FMT_BGR888) {
    // GRAY8 and NV21: the luma is the first plane.
    const int mean = MeanBrightness(image);
    if (mean >= p.equalize_threshold) return 0;
    ClaheInPlace(image->data, image->width, image->height, cv_image_row_step(image));
    p.equalize_state = mean < p.equalize_threshold2 ? 2 : 1;
    return 0;
  }
  // BGR888 has no luma plane: its grey image is measured and equalised, and
  // every pixel's channels move by its luma's change (the first W x H bytes
  // would be a third of each row, channels mixed).
  const int w = image->width, h = image->height;
  if (w <= 0 || h <= 0) return 0;
  std::vector<uint8_t> luma(static_cast<size_t>(w) * static_cast<size_t>(h));
  cv_image_t grey{};
  grey.data = luma.data();
  grey.pixel_format = CV_PIX_FMT_GRAY8;
  grey.width = w;
  grey.height = h;
  grey.stride = w;
  const int code = cv_common_color_convert(image, &grey);
  if (code != 0) return code;
  const int mean = MeanBrightness(&grey);
  if (mean >= p.equalize_threshold) return 0;
  const std::vector<uint8_t> before = luma;
  ClaheInPlace(luma.data(), w, h, w);
  const int64_t step = cv_image_row_step(image);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image->data + y * step;
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      const int d = int{luma[i]} - int{before[i]};
      for (int c = 0; c < 3; ++c) row[3 * x + c] = dz::saturate_i32_to_u8(row[3 * x + c] + d);
    }
  }
  p.equalize_state = mean < p.equalize_threshold2 ? 2 : 1;
  return 0;
}

namespace {

// A zero blob of ph x pw planes holding the blob's planes from (top, left).
protector::ShadowBlob Placed(const protector::ShadowBlob& blob, int ph, int pw, int top, int left) {
  const int c = blob.shape_[1], h = blob.shape_[2], w = blob.shape_[3];
  protector::ShadowBlob padded(1, c, ph, pw, blob.elem_type_, protector::ShadowBlob::RESHAPE_ANY,
                               sdk_cv::LAYOUT_NCHW);
  const size_t elem = sdk_cv::ElementSize(blob.elem_type_);
  std::memset(padded.data(), 0, padded.ByteSize());
  const char* src = static_cast<const char*>(blob.data());
  char* dst = static_cast<char*>(padded.data());
  for (int ch = 0; ch < c; ++ch)
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + ((static_cast<int64_t>(ch) * ph + y + top) * pw + left) * elem,
                  src + ((static_cast<int64_t>(ch) * h + y) * w) * elem, static_cast<size_t>(w) * elem);
  return padded;
}

}  // namespace

protector::ShadowBlob PadToDivisor(const protector::ShadowBlob& blob, int divisor) {
  const int h = blob.shape_[2], w = blob.shape_[3];
  const int ph = static_cast<int>((static_cast<int64_t>(h) + divisor - 1) / divisor * divisor);
  const int pw = static_cast<int>((static_cast<int64_t>(w) + divisor - 1) / divisor * divisor);
  return Placed(blob, ph, pw, 0, 0);
}

protector::ShadowBlob PadAround(const protector::ShadowBlob& blob, int margin) {
  return Placed(blob, blob.shape_[2] + 2 * margin, blob.shape_[3] + 2 * margin, margin, margin);
}
