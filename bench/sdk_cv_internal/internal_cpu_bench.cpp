// The keys only the portable engine serves (4:2:0 <-> grey, packed 4:2:2,
// 16-bit grey) on camera-sized frames, against OpenCV's cvtColor and resize.
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>

#include "DeviceContext/Context.h"
#include "dz_bench.h"
#include "imat/imat.h"
#include "internal_cpu/internal_funcs.h"

namespace {

using namespace sdk_cv;

constexpr int kW = 1280, kH = 720;

// Our conversions run on one thread, so the peer does too.
void SingleThreadPeer() {
  static const bool once = (cv::setNumThreads(1), true);
  (void)once;
}

void Fill(uint8_t* p, size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(gen());
}

IMat Frame(int rows, int cols, PixelFormat f, unsigned seed) {
  IMat m(DEV_CPU, 1, rows, cols, f);
  Fill(m.ImageData(0), static_cast<size_t>(m.Steps()[0]), seed);
  return m;
}

template <typename Fn>
void RunCvt(benchmark::State& state, PixelFormat from, PixelFormat to, Fn fn) {
  IMat in = Frame(kH, kW, from, 1);
  IMat out(DEV_CPU, 1, kH, kW, to);
  for (auto _ : state) {
    fn(in, out, GetDefaultContext());
    benchmark::DoNotOptimize(out.ImageData(0));
    benchmark::ClobberMemory();
  }
}

void RunCv(benchmark::State& state, int in_rows, int in_type, int out_type, int code) {
  SingleThreadPeer();
  cv::Mat in(in_rows, kW, in_type), out(kH, kW, out_type);
  Fill(in.data, in.total() * in.elemSize(), 1);
  for (auto _ : state) {
    cv::cvtColor(in, out, code);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
}

void BM_nv12_gray_ours(benchmark::State& s) {
  RunCvt(s, PIX_FMT_NV12, PIX_FMT_GRAY8, internal_cpu_cvt_color_yuv420_to_gray8);
}
void BM_nv12_gray_cv(benchmark::State& s) {
  RunCv(s, kH * 3 / 2, CV_8UC1, CV_8UC1, cv::COLOR_YUV2GRAY_NV12);
}
void BM_yuyv_bgr_ours(benchmark::State& s) {
  RunCvt(s, PIX_FMT_YUYV, PIX_FMT_BGR24, internal_cpu_cvt_color_yuyv_to_bgr24);
}
void BM_yuyv_bgr_cv(benchmark::State& s) {
  RunCv(s, kH, CV_8UC2, CV_8UC3, cv::COLOR_YUV2BGR_YUYV);
}
void BM_uyvy_gray_ours(benchmark::State& s) {
  RunCvt(s, PIX_FMT_UYVY, PIX_FMT_GRAY8, internal_cpu_cvt_color_uyvy_to_gray8);
}
void BM_uyvy_gray_cv(benchmark::State& s) {
  RunCv(s, kH, CV_8UC2, CV_8UC1, cv::COLOR_YUV2GRAY_UYVY);
}

// 16-bit grey 640x360 -> 1280x720 bilinear.
void BM_gray16_resize_ours(benchmark::State& state) {
  IMat in = Frame(kH / 2, kW / 2, PIX_FMT_GRAY16, 2);
  IMat out(DEV_CPU, 1, kH, kW, PIX_FMT_GRAY16);
  for (auto _ : state) {
    internal_cpu_resize_gray16(in, out, INTERP_BILINEAR, GetDefaultContext());
    benchmark::DoNotOptimize(out.ImageData(0));
    benchmark::ClobberMemory();
  }
}
void BM_gray16_resize_cv(benchmark::State& state) {
  SingleThreadPeer();
  cv::Mat in(kH / 2, kW / 2, CV_16UC1), out;
  Fill(in.data, in.total() * 2, 2);
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("nv12_to_gray_720p", BM_nv12_gray_ours, BM_nv12_gray_cv);
DZ_BENCH_PAIR("yuyv_to_bgr24_720p", BM_yuyv_bgr_ours, BM_yuyv_bgr_cv);
DZ_BENCH_PAIR("uyvy_to_gray_720p", BM_uyvy_gray_ours, BM_uyvy_gray_cv);
DZ_BENCH_PAIR("gray16_resize_360p_to_720p", BM_gray16_resize_ours, BM_gray16_resize_cv);
