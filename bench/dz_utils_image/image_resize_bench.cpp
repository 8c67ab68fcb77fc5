// 1280x720 RGBA -> 320x180 (the video-mode detection size) through
// du_zadero_image_resize against cv::resize, bilinear on both sides.
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "dz_bench.h"
#include "du_zadero_image_utils.h"

namespace {

constexpr int kW = 1280, kH = 720, kOutW = 320, kOutH = 180;

std::vector<unsigned char>& Frame() {
  static std::vector<unsigned char> f;
  // Filled on the first call only, from a set seed, so both sides resize the same pixels.
  if (f.empty()) {
    std::mt19937 rng(5);
    f.resize(kW * kH * 4);
    for (auto& b : f) b = static_cast<unsigned char>(rng());
  }
  return f;
}

void BM_resize_ours(benchmark::State& state) {
  std::vector<unsigned char> out(kOutW * kOutH * 4);
  const gx_image_t src = {Frame().data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_image_t dst = {out.data(), GX_PIX_FMT_RGBA8888, kOutW, kOutH, kOutW * 4, 0.0};
  for (auto _ : state) {
    du_zadero_image_resize(&src, &dst, 1);
    benchmark::ClobberMemory();
  }
}

void BM_resize_opencv(benchmark::State& state) {
  // Keeps OpenCV to one thread, so its side gains nothing from parallel work.
  cv::setNumThreads(1);
  const cv::Mat src(kH, kW, CV_8UC4, Frame().data());
  cv::Mat dst(kOutH, kOutW, CV_8UC4);
  for (auto _ : state) {
    // dst already has the target size and type, so no allocation falls inside the loop. Both axes
    // shrink by exactly 4, and bilinear sampling weighs only a 2 by 2 source block per output
    // pixel.
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("rgba_resize_1280x720_to_320x180", BM_resize_ours, BM_resize_opencv);
