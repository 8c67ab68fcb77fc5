// BGR <-> YCrCb, HSV and Lab at 1280x720, bytes and floats, against cvtColor,
// on the bundled photograph: HSV's byte path looks its factors up by the
// pixel's largest and smallest byte, so natural content (neighbours alike)
// and a synthetic pattern (every pixel far from the last) cost it differently.
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "dz_bench.h"
#include "velrix_colorspace.h"
#include "velrix_photo.h"

namespace {

constexpr int kW = 1280, kH = 720;

// The photograph as BGR bytes, or as floats in [0, 1]; exits if the file is
// missing.
cv::Mat input(int type) {
  std::vector<uint8_t> rgb = velrix_test::photo_rgb(kW, kH);
  if (rgb.empty()) {
    std::fprintf(stderr, "the photograph did not load\n");
    std::exit(1);
  }
  cv::Mat m(kH, kW, type), bytes;
  cv::cvtColor(cv::Mat(kH, kW, CV_8UC3, rgb.data()), bytes, cv::COLOR_RGB2BGR);
  if (type == CV_8UC3) return bytes;
  bytes.convertTo(m, CV_32FC3, 1.0 / 255.0);
  return m;
}

using Fn = mvr_status (*)(const FastImageMat*, const FastImageMat*);

FastImageMat header(cv::Mat& m) {
  const bool f = m.depth() == CV_32F;
  return f ? velrix_mat_f32(3, m.cols, m.rows, m.step, m.data)
           : velrix_mat_u8(3, m.cols, m.rows, m.step, m.data);
}

// Forward conversions run on a BGR frame; inverse ones on what the forward
// conversion produced, so every pixel is a valid colour of the space.
void ours(benchmark::State& state, int type, Fn fn, Fn forward) {
  cv::Mat src = input(type), mid(kH, kW, type), dst(kH, kW, type);
  FastImageMat s = header(src), m = header(mid), d = header(dst);
  if (forward) {
    forward(&s, &m);
    s = m;
  }
  fn(&s, &d);  // the first touch of the destination stays out of the timing
  for (auto _ : state) {
    if (fn(&s, &d) != MVR_SUCCESS) state.SkipWithError("conversion failed");
    benchmark::ClobberMemory();
  }
}

void peer(benchmark::State& state, int type, int code, int forward_code) {
  cv::setNumThreads(0);  // single thread, like ours
  cv::Mat src = input(type), dst;
  if (forward_code >= 0) cv::cvtColor(input(type), src, forward_code);
  cv::cvtColor(src, dst, code);
  for (auto _ : state) {
    cv::cvtColor(src, dst, code);
    benchmark::ClobberMemory();
  }
}

#define PAIR(name, type, fn, fwd, code, fwd_code)                                        \
  void BM_##name##_ours(benchmark::State& s) { ours(s, type, fn, fwd); }                 \
  void BM_##name##_peer(benchmark::State& s) { peer(s, type, code, fwd_code); }          \
  DZ_BENCH_PAIR(#name "_720p", BM_##name##_ours, BM_##name##_peer)

PAIR(bgr_to_ycrcb_u8, CV_8UC3, velrix_bgr24_to_ycrcb, nullptr, cv::COLOR_BGR2YCrCb, -1);
PAIR(ycrcb_to_bgr_u8, CV_8UC3, velrix_ycrcb_to_bgr24, velrix_bgr24_to_ycrcb, cv::COLOR_YCrCb2BGR,
     cv::COLOR_BGR2YCrCb);
PAIR(bgr_to_ycrcb_f32, CV_32FC3, velrix_bgr_to_ycrcb_f32, nullptr, cv::COLOR_BGR2YCrCb, -1);
PAIR(ycrcb_to_bgr_f32, CV_32FC3, velrix_ycrcb_to_bgr_f32, velrix_bgr_to_ycrcb_f32,
     cv::COLOR_YCrCb2BGR, cv::COLOR_BGR2YCrCb);
PAIR(bgr_to_hsv_u8, CV_8UC3, velrix_bgr24_to_hsv, nullptr, cv::COLOR_BGR2HSV, -1);
PAIR(hsv_to_bgr_u8, CV_8UC3, velrix_hsv_to_bgr24, velrix_bgr24_to_hsv, cv::COLOR_HSV2BGR,
     cv::COLOR_BGR2HSV);
PAIR(bgr_to_hsv_f32, CV_32FC3, velrix_bgr_to_hsv_f32, nullptr, cv::COLOR_BGR2HSV, -1);
PAIR(hsv_to_bgr_f32, CV_32FC3, velrix_hsv_to_bgr_f32, velrix_bgr_to_hsv_f32, cv::COLOR_HSV2BGR,
     cv::COLOR_BGR2HSV);
PAIR(bgr_to_lab_u8, CV_8UC3, velrix_bgr24_to_lab, nullptr, cv::COLOR_BGR2Lab, -1);
PAIR(lab_to_bgr_u8, CV_8UC3, velrix_lab_to_bgr24, velrix_bgr24_to_lab, cv::COLOR_Lab2BGR,
     cv::COLOR_BGR2Lab);
PAIR(bgr_to_lab_f32, CV_32FC3, velrix_bgr_to_lab_f32, nullptr, cv::COLOR_BGR2Lab, -1);
PAIR(lab_to_bgr_f32, CV_32FC3, velrix_lab_to_bgr_f32, velrix_bgr_to_lab_f32, cv::COLOR_Lab2BGR,
     cv::COLOR_BGR2Lab);

}  // namespace
