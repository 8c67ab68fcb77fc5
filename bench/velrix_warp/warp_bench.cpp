// Warps of an RGBA 1280x720 frame: rotated by 15 degrees with scale 0.9 into
// a frame of the same size, and the whole frame into a 256x256 patch; ours
// against cv::warpAffine / cv::warpPerspective with WARP_INVERSE_MAP (both
// take the destination-to-source matrix).
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "dz_bench.h"
#include "velrix_warp.h"

namespace {

constexpr int kW = 1280, kH = 720;

cv::Mat& frame() {
  static cv::Mat m = [] {
    cv::Mat f(kH, kW, CV_8UC4);
    for (int r = 0; r < kH; ++r)
      for (int i = 0; i < kW * 4; ++i) f.at<uint8_t>(r, i) = static_cast<uint8_t>(r * 5 + i * 3);
    return f;
  }();
  return m;
}

// Destination-to-source matrices, 3 x 3 (the affine ones use the first 2 rows).
struct Case {
  float m[9];
  int cols, rows;
};

Case rotated() {
  const double a = 15.0 * M_PI / 180.0, s = 1.0 / 0.9, cx = kW / 2.0, cy = kH / 2.0;
  const double c = s * std::cos(a), n = s * std::sin(a);
  return {{static_cast<float>(c), static_cast<float>(-n), static_cast<float>(cx - c * cx + n * cy),
           static_cast<float>(n), static_cast<float>(c), static_cast<float>(cy - n * cx - c * cy),
           0, 0, 1},
          kW, kH};
}

Case patch() { return {{kW / 256.0f, 0, 0, 0, kH / 256.0f, 0, 0, 0, 1}, 256, 256}; }

void ours(benchmark::State& state, const Case& c, int interp, bool projective) {
  cv::Mat dst(c.rows, c.cols, CV_8UC4);
  FastImageMat s = velrix_mat_u8(4, kW, kH, frame().step, frame().data);
  FastImageMat d = velrix_mat_u8(4, c.cols, c.rows, dst.step, dst.data);
  dst.setTo(0);  // the first touch of the destination stays out of the timing
  for (auto _ : state) {
    const mvr_status st = projective ? velrix_warp_perspective_u8_c4(&s, c.m, interp, &d)
                                     : velrix_warp_affine_u8_c4(&s, c.m, interp, &d, 0);
    if (st != MVR_SUCCESS) state.SkipWithError("warp failed");
    benchmark::ClobberMemory();
  }
}

void peer(benchmark::State& state, const Case& c, int interp, bool projective) {
  cv::setNumThreads(0);  // single thread, like ours
  cv::Mat dst(c.rows, c.cols, CV_8UC4);
  const int flags = (interp == 0 ? cv::INTER_NEAREST : cv::INTER_LINEAR) | cv::WARP_INVERSE_MAP;
  dst.setTo(0);
  for (auto _ : state) {
    if (projective) {
      cv::warpPerspective(frame(), dst, cv::Mat(3, 3, CV_32F, const_cast<float*>(c.m)), dst.size(),
                          flags, cv::BORDER_REPLICATE);
    } else {
      cv::warpAffine(frame(), dst, cv::Mat(2, 3, CV_32F, const_cast<float*>(c.m)), dst.size(),
                     flags, cv::BORDER_CONSTANT);
    }
    benchmark::ClobberMemory();
  }
}

#define PAIR(name, make, interp, projective)                                           \
  void BM_##name##_ours(benchmark::State& s) { ours(s, make(), interp, projective); }  \
  void BM_##name##_peer(benchmark::State& s) { peer(s, make(), interp, projective); }  \
  DZ_BENCH_PAIR(#name, BM_##name##_ours, BM_##name##_peer)

PAIR(affine_linear_rgba_rot15_720p, rotated, 1, false);
PAIR(affine_nearest_rgba_rot15_720p, rotated, 0, false);
PAIR(affine_linear_rgba_720p_to_256, patch, 1, false);
PAIR(affine_nearest_rgba_720p_to_256, patch, 0, false);
PAIR(perspective_linear_rgba_rot15_720p, rotated, 1, true);
PAIR(perspective_nearest_rgba_rot15_720p, rotated, 0, true);
PAIR(perspective_linear_rgba_720p_to_256, patch, 1, true);
PAIR(perspective_nearest_rgba_720p_to_256, patch, 0, true);

}  // namespace
