// Resizes of camera frames to detection sizes against cv::resize.
#include <opencv2/imgproc.hpp>

#include "ImageResize.h"
#include "dz_bench.h"
#include "frames.h"

using imgbench::Frame;

namespace {

// Case 0: 1280x720 -> 320x180; case 1: 1920x1080 -> 640x360; RGBA frames.
constexpr int kDst[2][2] = {{320, 180}, {640, 360}};

template <bool kArea>
void ours(benchmark::State& st, int idx) {
  // The result goes into out4, which has room for a full-size RGBA frame, so a target in kDst must
  // not have more pixels than its source.
  Frame& f = imgbench::frame(idx);
  const int dw = kDst[idx][0], dh = kDst[idx][1];
  for (auto _ : st) {
    // The last two arguments are row strides in bytes, 5120 and 1280 for case 0.
    if (kArea)
      imgbase::resizeArea(f.rgba.data(), f.w, f.h, f.out4.data(), dw, dh, 4 * f.w, 4 * dw);
    else
      imgbase::resizeBilinear(f.rgba.data(), f.w, f.h, f.out4.data(), dw, dh, 4 * f.w, 4 * dw);
    benchmark::ClobberMemory();
  }
}

template <bool kArea>
void peer(benchmark::State& st, int idx) {
  Frame& f = imgbench::frame(idx);
  const int dw = kDst[idx][0], dh = kDst[idx][1];
  // Because d already has the requested size and type, cv::resize fills out4 in place rather than
  // allocating.
  cv::Mat s(f.h, f.w, CV_8UC4, f.rgba.data()), d(dh, dw, CV_8UC4, f.out4.data());
  for (auto _ : st) {
    // The zero scale factors tell OpenCV to derive them from the target size: 4 for case 0 and 3
    // for case 1.
    cv::resize(s, d, cv::Size(dw, dh), 0, 0, kArea ? cv::INTER_AREA : cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
}

// The index selects both the source frame and its target size.
void BM_lin720_ours(benchmark::State& s) { ours<false>(s, 0); }
void BM_lin720_peer(benchmark::State& s) { peer<false>(s, 0); }
void BM_lin1080_ours(benchmark::State& s) { ours<false>(s, 1); }
void BM_lin1080_peer(benchmark::State& s) { peer<false>(s, 1); }
void BM_area720_ours(benchmark::State& s) { ours<true>(s, 0); }
void BM_area720_peer(benchmark::State& s) { peer<true>(s, 0); }
void BM_area1080_ours(benchmark::State& s) { ours<true>(s, 1); }
void BM_area1080_peer(benchmark::State& s) { peer<true>(s, 1); }

}  // namespace

// The sizes in these names are plain text, so a change to kDst or kSizes has to be repeated here.
DZ_BENCH_PAIR("resize_rgba_1280x720_to_320x180_linear", BM_lin720_ours, BM_lin720_peer);
DZ_BENCH_PAIR("resize_rgba_1920x1080_to_640x360_linear", BM_lin1080_ours, BM_lin1080_peer);
DZ_BENCH_PAIR("resize_rgba_1280x720_to_320x180_area", BM_area720_ours, BM_area720_peer);
DZ_BENCH_PAIR("resize_rgba_1920x1080_to_640x360_area", BM_area1080_ours, BM_area1080_peer);
