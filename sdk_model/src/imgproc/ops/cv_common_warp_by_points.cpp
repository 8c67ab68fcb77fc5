// Warp of a record so that given source points land on given destination
// points, by the least-squares non-reflective similarity between them.
#include <Eigen/Dense>
#include <cmath>
#include <memory>

#include "WarpPespective.h"
#include "color_convert/export_guard.h"
#include "cv_common_checks.h"
#include "cv_common_image_ops.h"
#include "dz/eigen_svd.h"

using namespace cv_common_ops;

namespace {

// Similarity [a, b, tx; -b, a, ty; 0, 0, 1] mapping destination positions to
// source positions: a x + b y + tx = u and -b x + a y + ty = v for every pair,
// all u equations first, solved through a thin SVD. Double precision: a
// float solve leaves errors near 1e-6 that move exact pixel positions just
// below the integer and cost a level after the warp's truncation.
void SolveSimilarity(const float* src_points, const float* dst_points, int count, float m[9]) {
  Eigen::MatrixXd a(2 * count, 4);
  Eigen::VectorXd rhs(2 * count);
  for (int i = 0; i < count; ++i) {
    const double x = dst_points[2 * i];
    const double y = dst_points[2 * i + 1];
    a.row(i) << x, y, 1.0, 0.0;
    a.row(count + i) << y, -x, 0.0, 1.0;
    rhs(i) = src_points[2 * i];
    rhs(count + i) = src_points[2 * i + 1];
  }
  const Eigen::Vector4d r = a.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(rhs);
  const double values[9] = {r(0), r(1), r(2), -r(1), r(0), r(3), 0.0, 0.0, 1.0};
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(values[i]);
}

template <typename T>
void WarpImages(const cv_image_t* src, int64_t src_step, cv_image_t* dst, int64_t dst_step,
                const float* m, int border, const T& fill) {
  const int images = ImageCount(src);
  for (int j = 0; j < images; ++j) {
    const imgbase::CImageRef<T> in(cv_image_data_at(src, j), src->width, src->height,
                                   static_cast<int>(src_step));
    imgbase::CImageRef<T> out(cv_image_data_at(dst, j), dst->width, dst->height,
                              static_cast<int>(dst_step));
    imgbase::warpPerspectiveBilinear<T>(in, out, m, border, border == 1 ? &fill : nullptr);
  }
}

int BytesPerPixel(int format) {
  switch (format) {
    case CV_PIX_FMT_GRAY8: return 1;
    case CV_PIX_FMT_BGR888: return 3;
    default: return 4;
  }
}

int WarpSameFormat(const cv_image_t* src, cv_image_t* dst, const float* m, int border) {
  const int bpp = BytesPerPixel(dst->pixel_format);
  const int64_t src_step = RowStep(src, bpp);
  const int64_t dst_step = RowStep(dst, bpp);
  if (src_step < 0 || dst_step < 0 || src_step > INT32_MAX || dst_step > INT32_MAX) {
    return CV_E_INVALIDARG;
  }
  switch (dst->pixel_format) {
    case CV_PIX_FMT_GRAY8:
      WarpImages<unsigned char>(src, src_step, dst, dst_step, m, border, 127);
      break;
    case CV_PIX_FMT_BGR888:
      WarpImages(src, src_step, dst, dst_step, m, border, imgbase::Pixel_BGR_888{127, 127, 127});
      break;
    default:
      WarpImages(src, src_step, dst, dst_step, m, border,
                 imgbase::Pixel_RGBA_8888{127, 127, 127, 255});
      break;
  }
  return CV_OK;
}

// True when every point lies where the first one does.
bool AllAtOnePlace(const float* points, int count) {
  for (int i = 1; i < count; ++i)
    if (points[2 * i] != points[0] || points[2 * i + 1] != points[1]) return false;
  return true;
}

}  // namespace

static int WarpByPoints(const cv_image_t* src, const float* src_points, int count,
                        const float* dst_points, cv_image_t* dst, int border_mode) {
  // A similarity has four unknowns: one pair leaves it undetermined.
  if (count < 2 || !HasPixels(src) || !HasPixels(dst) || src_points == nullptr ||
      dst_points == nullptr || src->device != CV_DEVICE_CPU || dst->device != CV_DEVICE_CPU) {
    return CV_E_INVALIDARG;
  }
  if (static_cast<unsigned>(border_mode) > 2u) return CV_E_INVALIDARG;
  if ((src->number > 1 || dst->number > 1) && src->number != dst->number) return CV_E_INVALIDARG;
  const int format = dst->pixel_format;
  if (format != CV_PIX_FMT_BGR888 && format != CV_PIX_FMT_RGBA8888 &&
      !(format == CV_PIX_FMT_GRAY8 && src->pixel_format == CV_PIX_FMT_GRAY8)) {
    return CV_E_INVALIDARG;
  }
  // The decomposition of points that are not finite is undefined: refused
  // before the fit, not warped with whatever numbers it gives.
  for (int i = 0; i < 2 * count; ++i)
    if (!std::isfinite(src_points[i]) || !std::isfinite(dst_points[i])) return CV_E_INVALIDARG;
  // Points all at one place fit no similarity either: source points give a
  // fit of scale 0, whose warp fills the output with one input pixel (a
  // face record left zeroed then came back as a face), and destination
  // points determine none.
  if (AllAtOnePlace(src_points, count) || AllAtOnePlace(dst_points, count)) return CV_E_INVALIDARG;
  std::vector<unsigned char> held;
  cv_image_t apart;
  src = SourceApart(src, dst, &held, &apart);
  float m[9];
  SolveSimilarity(src_points, dst_points, count, m);
  if (src->pixel_format == format) return WarpSameFormat(src, dst, m, border_mode);

  cv_image_t* converted = nullptr;
  int result = cv_image_allocate_ex(src->number < 1 ? 1 : src->number, src->width, src->height, 0,
                                    format, CV_DEVICE_CPU, &converted);
  if (result != CV_OK) return result;
  // Released on every path, also when the image core throws.
  const std::unique_ptr<cv_image_t, void (*)(cv_image_t*)> holder(converted, cv_image_release);
  converted->number = src->number;
  result = cv_common_color_convert(src, converted);
  if (result != CV_OK) return result;
  return WarpSameFormat(converted, dst, m, border_mode);
}

extern "C" int cv_common_warp_by_points(const cv_image_t* src, const float* src_points, int count,
                                        const float* dst_points, cv_image_t* dst, int border_mode) {
  return dovoradad::RunExportGuarded(
      "cv_common_warp_by_points",
      [&] { return WarpByPoints(src, src_points, count, dst_points, dst, border_mode); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}
