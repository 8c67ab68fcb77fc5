// Split of interleaved unsigned 16-bit pairs (a two-value sensor stream) into
// two 8-bit images.
#include <algorithm>
#include <vector>

#include "color_convert/export_guard.h"
#include "cv_common_checks.h"
#include "cv_common_image_ops.h"

using namespace cv_common_ops;

static int SplitPairs(const uint16_t* pairs, int width, int rows, cv_image_t* first,
                      cv_image_t* second) {
  if (pairs == nullptr || first == nullptr || second == nullptr) return CV_E_INVALIDARG;
  if (first->pixel_format != second->pixel_format) return CV_E_INVALID_PIXEL_FORMAT;
  if (first->pixel_format != CV_PIX_FMT_GRAY8 || rows < 1 || width < 1) return CV_OK;
  // The pairs give the size; records smaller than it would be written past.
  if (!HasPixels(first) || !HasPixels(second) || first->width < width || second->width < width ||
      first->height < rows || second->height < rows) {
    return CV_E_INVALIDARG;
  }
  const int64_t first_step = RowStep(first, 1);
  const int64_t second_step = RowStep(second, 1);
  if (first_step < 0 || second_step < 0) return CV_E_INVALIDARG;
  // The pairs as a record of 16-bit values, so that images written on them
  // or a few rows off them are split from a copy.
  cv_image_t pair_record{const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(pairs)),
                         CV_PIX_FMT_GRAY16, 2 * width, rows, 4 * width, 0, 0, CV_DEVICE_CPU, 1, 0};
  std::vector<unsigned char> held;
  cv_image_t apart;
  const cv_image_t* read = SourceApart(&pair_record, first, &held, &apart);
  if (read == &pair_record) read = SourceApart(&pair_record, second, &held, &apart);
  pairs = reinterpret_cast<const uint16_t*>(read->data);
  for (int r = 0; r < rows; ++r) {
    const uint16_t* in = pairs + static_cast<int64_t>(r) * width * 2;
    unsigned char* out_first = first->data + r * first_step;
    unsigned char* out_second = second->data + r * second_step;
    for (int c = 0; c < width; ++c) {
      out_second[c] = static_cast<unsigned char>(std::min<uint16_t>(in[2 * c], 255));
      out_first[c] = static_cast<unsigned char>(std::min<uint16_t>(in[2 * c + 1], 255));
    }
  }
  return CV_OK;
}

extern "C" int cv_common_split_u16_pairs(const uint16_t* pairs, int width, int rows,
                                         cv_image_t* first, cv_image_t* second) {
  return dovoradad::RunExportGuarded(
      "cv_common_split_u16_pairs", [&] { return SplitPairs(pairs, width, rows, first, second); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}
