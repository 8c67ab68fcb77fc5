// Resize, rotate, crop and flip of records through the image core (default
// device, so the context's engine priority decides who runs them). Failures
// inside the image core come back as -1 with a log line.
#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "color_convert/export_guard.h"
#include "cv_common_checks.h"
#include "cv_common_image_ops.h"
#include "dz/assert.h"

using namespace cv_common_ops;

namespace {

// Formats are compared before image counts, so a pair that differs in both yields -6. The sizes
// may differ freely, since the destination's size sets the scale.
int ResizeRecord(const cv_image_t* src, cv_image_t* dst, int method) {
  if (!HasPixels(src) || !HasPixels(dst)) return CV_E_INVALIDARG;
  if (src->pixel_format != dst->pixel_format) return CV_E_INVALID_PIXEL_FORMAT;
  if (!NumbersMatch(src, dst)) return CV_E_INVALIDARG;
  sdk_cv::InterpType type = sdk_cv::INTERP_BILINEAR;
  if (method == CV_IMAGE_RESIZE_BILINEAR) {
    type = sdk_cv::INTERP_BILINEAR;
  } else if (method == CV_IMAGE_RESIZE_AREA) {
    type = sdk_cv::INTERP_AREA;
  } else {
    DZ_ASSERT(!"unknown cv_image_resize_method");
  }
  // The IMat below may point into this copy, so `held` has to stay in scope until the resize is
  // done. It stays empty when the two records do not overlap.
  std::vector<unsigned char> held;
  cv_image_t apart;
  const sdk_cv::IMat in = cv_image_to_imat(SourceApart(src, dst, &held, &apart));
  sdk_cv::IMat out = cv_image_to_imat(dst);
  sdk_cv::Resize(in, out, type, sdk_cv::DEV_DEFAULT);
  return CV_OK;
}

// Image counts are compared before formats here, so a pair that differs in both yields -1, unlike
// in the resize.
int RotateRecord(const cv_image_t* src, cv_image_t* dst, int degrees) {
  if (!HasPixels(src) || !HasPixels(dst)) return CV_E_INVALIDARG;
  if (!NumbersMatch(src, dst)) return CV_E_INVALIDARG;
  if (src->pixel_format != dst->pixel_format) return CV_E_INVALID_PIXEL_FORMAT;
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return CV_E_INVALIDARG;
  // A quarter turn swaps the sides: a 640 x 480 source needs a 480 x 640 destination for 90 or 270
  // degrees, and 640 x 480 for 0 or 180.
  const bool turned = degrees == 90 || degrees == 270;
  const int want_width = turned ? src->height : src->width;
  const int want_height = turned ? src->width : src->height;
  if (dst->width != want_width || dst->height != want_height) return CV_E_INVALIDARG;
  std::vector<unsigned char> held;
  cv_image_t apart;
  const sdk_cv::IMat in = cv_image_to_imat(SourceApart(src, dst, &held, &apart));
  sdk_cv::IMat out = cv_image_to_imat(dst);
  sdk_cv::Rotate(in, degrees, out, sdk_cv::DEV_DEFAULT);
  return CV_OK;
}

int CropRecord(const cv_image_t* src, const cv_rect_t* rect, cv_image_t* dst) {
  if (!HasPixels(src) || !HasPixels(dst) || rect == nullptr) return CV_E_INVALIDARG;
  if (src->pixel_format != dst->pixel_format) return CV_E_INVALID_PIXEL_FORMAT;
  if (!NumbersMatch(src, dst)) return CV_E_INVALIDARG;
  // Right and bottom are exclusive, so they may equal the source's width and height; left 10 and
  // right 30 need a destination 20 wide. The bounds are tested first, so the subtractions work on
  // ordered, non-negative values and cannot overflow. An empty rectangle is refused.
  if (rect->top < 0 || rect->top >= rect->bottom || rect->bottom > src->height ||
      rect->left < 0 || rect->left >= rect->right || rect->right > src->width ||
      dst->height != rect->bottom - rect->top || dst->width != rect->right - rect->left) {
    return CV_E_INVALIDARG;
  }
  std::vector<unsigned char> held;
  cv_image_t apart;
  const sdk_cv::IMat in = cv_image_to_imat(SourceApart(src, dst, &held, &apart));
  sdk_cv::IMat out = cv_image_to_imat(dst);
  // Only the corner is passed on; the extent comes from the destination, which is why its size had
  // to match the rectangle exactly.
  sdk_cv::Crop(in, rect->left, rect->top, out, sdk_cv::DEV_DEFAULT);
  return CV_OK;
}

// The one operation here with a single record: it is both source and destination, so no copy is
// set apart. The IMat wraps the record's memory, and the mirrored rows therefore appear in the
// caller's pixels.
int FlipRecord(cv_image_t* image) {
  if (!HasPixels(image)) return CV_E_INVALIDARG;
  sdk_cv::IMat mat = cv_image_to_imat(image);
  sdk_cv::Flip(mat, true, sdk_cv::DEV_DEFAULT);
  return CV_OK;
}

}  // namespace

extern "C" {

int cv_common_resize(const cv_image_t* src, cv_image_t* dst, int method) {
  return dovoradad::RunExportGuarded(
      "cv_common_resize", [&] { return ResizeRecord(src, dst, method); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}

int cv_common_rotate(const cv_image_t* src, cv_image_t* dst, int degrees) {
  return dovoradad::RunExportGuarded(
      "cv_common_rotate", [&] { return RotateRecord(src, dst, degrees); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}

int cv_common_crop(const cv_image_t* src, const cv_rect_t* rect, cv_image_t* dst) {
  return dovoradad::RunExportGuarded(
      "cv_common_crop", [&] { return CropRecord(src, rect, dst); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}

int cv_common_flip(cv_image_t* image) {
  return dovoradad::RunExportGuarded(
      "cv_common_flip", [&] { return FlipRecord(image); }, CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}

}  // extern "C"
