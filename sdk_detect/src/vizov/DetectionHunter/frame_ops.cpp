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

}  // namespace

int ResizeNearest(const cv_image_t* src, cv_image_t* dst) {
  if (src->pixel_format != dst->pixel_format) {
    std::fputs("Input image pixel format mismatch.", stderr);
    return -4;
  }
  const int bpp = BytesPerPixel(src->pixel_format);
  if (bpp == 0) {
    std::fputs("Image pixel_format not supported.", stderr);
    return -4;
  }
  if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0) return -4;
  const std::vector<int64_t> cols = NearestTable(src->width, dst->width, bpp);
  const std::vector<int64_t> rows = NearestTable(src->height, dst->height, cv_image_row_step(src));
  const int64_t dst_step = cv_image_row_step(dst);
  for (int j = 0; j < dst->height; ++j) {
    const uint8_t* s = src->data + rows[j];
    uint8_t* d = dst->data + j * dst_step;
    for (int i = 0; i < dst->width; ++i) std::memcpy(d + i * bpp, s + cols[i], bpp);
  }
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

protector::ShadowBlob PadToDivisor(const protector::ShadowBlob& blob, int divisor) {
  const int c = blob.shape_[1], h = blob.shape_[2], w = blob.shape_[3];
  const int ph = static_cast<int>((static_cast<int64_t>(h) + divisor - 1) / divisor * divisor);
  const int pw = static_cast<int>((static_cast<int64_t>(w) + divisor - 1) / divisor * divisor);
  protector::ShadowBlob padded(1, c, ph, pw, blob.elem_type_, protector::ShadowBlob::RESHAPE_ANY,
                               sdk_cv::LAYOUT_NCHW);
  const size_t elem = sdk_cv::ElementSize(blob.elem_type_);
  std::memset(padded.data(), 0, padded.ByteSize());
  const char* src = static_cast<const char*>(blob.data());
  char* dst = static_cast<char*>(padded.data());
  for (int ch = 0; ch < c; ++ch)
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + ((static_cast<int64_t>(ch) * ph + y) * pw) * elem,
                  src + ((static_cast<int64_t>(ch) * h + y) * w) * elem, static_cast<size_t>(w) * elem);
  return padded;
}
