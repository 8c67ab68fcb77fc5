// Colour conversion of records through the image core, and the contrast
// stretch from 16-bit grey (depth sensors) to 8-bit grey.
#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "color_convert/export_guard.h"
#include "cv_common_checks.h"
#include "cv_common_image_ops.h"

using namespace cv_common_ops;

namespace {

// The stretch table: 0.01 % of the pixels (rounded down) are cut at each end
// of the value range and the rest spread linearly over 0 ... 255.
void BuildStretchTable(const std::vector<uint64_t>& histogram, uint64_t pixels,
                       std::vector<uint8_t>& table) {
  const uint64_t tail = static_cast<uint64_t>(static_cast<double>(pixels) * 0.0001);
  // Low bound: the first value present with at least `tail` pixels below it.
  // When no value qualifies the walk stops at the top of the range.
  int low = 65535;
  uint64_t below = 0;
  for (int v = 0; v < 65535; ++v) {
    if (below >= tail && histogram[v] > 0) {
      low = v;
      break;
    }
    below += histogram[v];
  }
  // High bound: the first value, walking down, at which the counted pixels
  // reach `tail` (the top of the range itself when tail is 0).
  int high = 0;
  uint64_t above = 0;
  for (int v = 65535; v >= 0; --v) {
    above += histogram[v];
    if (above >= tail) {
      high = v;
      break;
    }
  }
  table.assign(65536, 0);
  const double gain = high > low ? 255.0 / (high - low) : 0.0;
  for (int v = 0; v < 65536; ++v) {
    if (v < low) {
      table[v] = 0;
    } else if (v <= high) {
      table[v] = static_cast<uint8_t>(gain * (v - low));
    } else {
      table[v] = 255;
    }
  }
}

int StretchGray16ToGray8(const cv_image_t* src, cv_image_t* dst) {
  if (src->device != CV_DEVICE_CPU || dst->device != CV_DEVICE_CPU) return CV_E_INVALIDARG;
  const int64_t src_step = RowStep(src, 2);
  const int64_t dst_step = RowStep(dst, 1);
  if (src_step < 0 || dst_step < 0) return CV_E_INVALIDARG;
  const int images = ImageCount(src);
  const uint64_t pixels = static_cast<uint64_t>(src->width) * static_cast<uint64_t>(src->height);
  std::vector<uint64_t> histogram(65536);
  std::vector<uint8_t> table;
  for (int i = 0; i < images; ++i) {
    const unsigned char* in = cv_image_data_at(src, i);
    unsigned char* out = cv_image_data_at(dst, i);
    std::fill(histogram.begin(), histogram.end(), 0);
    for (int y = 0; y < src->height; ++y) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(in + y * src_step);
      for (int x = 0; x < src->width; ++x) ++histogram[row[x]];
    }
    BuildStretchTable(histogram, pixels, table);
    for (int y = 0; y < src->height; ++y) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(in + y * src_step);
      unsigned char* out_row = out + y * dst_step;
      for (int x = 0; x < src->width; ++x) out_row[x] = table[row[x]];
    }
  }
  return CV_OK;
}

}  // namespace

static int ConvertRecords(const cv_image_t* src, cv_image_t* dst) {
  if (!HasPixels(src) || !HasPixels(dst) || src->width != dst->width ||
      src->height != dst->height || !NumbersMatch(src, dst)) {
    return CV_E_INVALIDARG;
  }
  std::vector<unsigned char> held;
  cv_image_t apart;
  src = SourceApart(src, dst, &held, &apart);
  if (src->pixel_format == CV_PIX_FMT_GRAY16 && dst->pixel_format == CV_PIX_FMT_GRAY8) {
    return StretchGray16ToGray8(src, dst);
  }
  const sdk_cv::IMat in = cv_image_to_imat(src);
  sdk_cv::IMat out = cv_image_to_imat(dst);
  sdk_cv::CvtColor(in, out, sdk_cv::DEV_DEFAULT);
  return CV_OK;
}

extern "C" int cv_common_color_convert(const cv_image_t* src, cv_image_t* dst) {
  return dovoradad::RunExportGuarded(
      "cv_common_color_convert", [&] { return ConvertRecords(src, dst); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}
