// Histogram equalisation of GRAY8 records through the fast image library.
#include <vector>

#include "color_convert/export_guard.h"
#include "cv_common_checks.h"
#include "cv_common_image_ops.h"
#include "dz/assert.h"
#include "velrix_filters.h"

using namespace cv_common_ops;

// The null checks come first because the later ones read both records. Only CPU records are
// accepted, since the library is handed plain pixel addresses.
static int EqualizeRecords(const cv_image_t* src, cv_image_t* dst) {
  if (!HasPixels(src) || !HasPixels(dst) || src->width != dst->width ||
      src->height != dst->height || src->device != CV_DEVICE_CPU ||
      dst->device != CV_DEVICE_CPU) {
    return CV_E_INVALIDARG;
  }
  if (src->pixel_format != dst->pixel_format) return CV_E_INVALID_PIXEL_FORMAT;
  if (!NumbersMatch(src, dst)) return CV_E_INVALIDARG;
  // The formats are already known to be equal, so testing the source covers both.
  if (src->pixel_format != CV_PIX_FMT_GRAY8) {
    DZ_ASSERT(!"CV_E_INVALID_PIXEL_FORMAT in histogram equalization");
  }
  // The library's headers need rows at least a width long.
  const int64_t src_step = RowStep(src, 1);
  // Both steps are taken before the source may be replaced by its copy. They stay valid because
  // the copy keeps the source's width and stride.
  const int64_t dst_step = RowStep(dst, 1);
  if (src_step < 0 || dst_step < 0) return CV_E_INVALIDARG;
  std::vector<unsigned char> held;
  cv_image_t apart;
  src = SourceApart(src, dst, &held, &apart);
  const int images = ImageCount(src);
  // Each image is equalised by its own call, so images do not share a histogram. If one is
  // refused, those before it are already written. A negative count runs no iteration and returns
  // CV_OK.
  for (int i = 0; i < images; ++i) {
    const FastImageMat in = velrix_mat_u8(1, src->width, src->height,
                                          static_cast<uint64_t>(src_step), cv_image_data_at(src, i));
    const FastImageMat out = velrix_mat_u8(1, dst->width, dst->height,
                                           static_cast<uint64_t>(dst_step), cv_image_data_at(dst, i));
    // A refusal by the library leaves the destination unwritten; say so.
    if (velrix_equalize_hist_u8_c1(&in, &out) != MVR_SUCCESS) return CV_E_INVALIDARG;
  }
  return CV_OK;
}

extern "C" int cv_common_histogram_equalization(const cv_image_t* src, cv_image_t* dst) {
  return dovoradad::RunExportGuarded(
      "cv_common_histogram_equalization", [&] { return EqualizeRecords(src, dst); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}
