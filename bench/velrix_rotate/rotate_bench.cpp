// Quarter turns of 1280x720 images and frames: ours against libyuv's plane
// and I420 rotation and OpenCV's cv::rotate.
#include <libyuv.h>

#include <opencv2/core.hpp>
#include <vector>

#include "dz_bench.h"
#include "velrix_rotate.h"

namespace {

constexpr int kW = 1280, kH = 720;

// Each call builds a new vector, so callers own their input and should call this before the timed
// loop. 1280 * 7 is a multiple of 256, so i / 1280 is what makes successive grey rows differ.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 1280);
  return v;
}

template <class F>
void loop(benchmark::State& state, F&& f) {
  for (auto _ : state) {
    f();
    benchmark::ClobberMemory();
  }
}

using RotateFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

void ours_packed(benchmark::State& state, RotateFn fn, int channels, float angle) {
  // A turn keeps the pixel count, so both buffers have one size. in must be declared before out,
  // which reads its size.
  std::vector<uint8_t> in = pattern(size_t{kW} * kH * channels), out(in.size());
  // Any angle but exactly 180 is taken as a quarter turn, giving a 720x1280 destination. An angle
  // of 0 would get the wrong shape here.
  const bool swap = angle != 180.0f;
  FastImageMat src = velrix_mat_u8(channels, kW, kH, 0, in.data());
  FastImageMat dst = velrix_mat_u8(channels, swap ? kH : kW, swap ? kW : kH, 0, out.data());
  loop(state, [&] {
    // A failing kernel is reported as an error instead of passing for a fast one.
    if (fn(&src, &dst, angle) != MVR_SUCCESS) state.SkipWithError("rotation failed");
  });
}

void BM_gray90_ours(benchmark::State& s) { ours_packed(s, velrix_rotate_u8_c1, 1, 90.0f); }
void BM_gray180_ours(benchmark::State& s) { ours_packed(s, velrix_rotate_u8_c1, 1, 180.0f); }
void BM_rgba90_ours(benchmark::State& s) { ours_packed(s, velrix_rotate_u8_c4, 4, 90.0f); }
void BM_bgr90_ours(benchmark::State& s) { ours_packed(s, velrix_rotate_u8_c3, 3, 90.0f); }

void libyuv_plane(benchmark::State& state, libyuv::RotationMode mode) {
  std::vector<uint8_t> in = pattern(size_t{kW} * kH), out(in.size());
  // A half turn keeps rows of 1280 bytes, while a quarter turn makes them 720. The width and
  // height passed on stay those of the source.
  const int dst_stride = mode == libyuv::kRotate180 ? kW : kH;
  loop(state, [&] { libyuv::RotatePlane(in.data(), kW, out.data(), dst_stride, kW, kH, mode); });
}
void BM_gray90_libyuv(benchmark::State& s) { libyuv_plane(s, libyuv::kRotate90); }
void BM_gray180_libyuv(benchmark::State& s) { libyuv_plane(s, libyuv::kRotate180); }

void opencv_packed(benchmark::State& state, int type) {
  cv::setNumThreads(0);  // single thread, like ours
  std::vector<uint8_t> in = pattern(size_t{kW} * kH * CV_MAT_CN(type));
  // cv::Mat takes rows first, so dst is 1280 rows of 720 pixels. That is the shape of the turned
  // image, so cv::rotate reuses the buffer. src only wraps in, which must outlive it.
  cv::Mat src(kH, kW, type, in.data()), dst(kW, kH, type);
  loop(state, [&] { cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE); });
}
void BM_rgba90_opencv(benchmark::State& s) { opencv_packed(s, CV_8UC4); }
void BM_bgr90_opencv(benchmark::State& s) { opencv_packed(s, CV_8UC3); }

// pad widens the stride of both frames, not the image. As it counts per row, the buffers differ in
// size: with 64, the source takes 1344 * 1080 = 1451520 bytes and the output 784 * 1920 = 1505280.
void ours_frame(benchmark::State& state, RotateFn fn, int pad) {
  std::vector<uint8_t> in = pattern(static_cast<size_t>(kW + pad) * kH * 3 / 2);
  std::vector<uint8_t> out(static_cast<size_t>(kH + pad) * kW * 3 / 2);
  FastImageMat src = velrix_mat_u8(1, kW, kH * 3 / 2, kW + pad, in.data());
  FastImageMat dst = velrix_mat_u8(1, kH, kW * 3 / 2, kH + pad, out.data());
  loop(state, [&] {
    if (fn(&src, &dst, 90.0f) != MVR_SUCCESS) state.SkipWithError("rotation failed");
  });
}
void BM_i420_90_ours(benchmark::State& s) { ours_frame(s, velrix_rotate_i420, 0); }
void BM_i420_90_padded_ours(benchmark::State& s) { ours_frame(s, velrix_rotate_i420, 64); }
void BM_nv21_90_ours(benchmark::State& s) { ours_frame(s, velrix_rotate_nv21, 0); }

void BM_i420_90_libyuv(benchmark::State& state) {
  std::vector<uint8_t> in = pattern(size_t{kW} * kH * 3 / 2), out(in.size());
  const uint8_t* u = in.data() + kW * kH;
  uint8_t* du = out.data() + kW * kH;
  loop(state, [&] {
    // Turned chroma planes are 360x640 instead of 640x360, still 230400 bytes each, so the plane
    // offsets are the same in both frames and only the strides change.
    libyuv::I420Rotate(in.data(), kW, u, kW / 2, u + kW * kH / 4, kW / 2, out.data(), kH, du,
                       kH / 2, du + kW * kH / 4, kH / 2, kW, kH, libyuv::kRotate90);
  });
}

void BM_nv21_90_libyuv(benchmark::State& state) {
  std::vector<uint8_t> in = pattern(size_t{kW} * kH * 3 / 2), out(in.size());
  loop(state, [&] {
    // The output has separate chroma planes at 921600 and 1152000. Reading NV21 as NV12 merely
    // swaps which plane gets U and which gets V; the work is the same.
    libyuv::NV12ToI420Rotate(in.data(), kW, in.data() + kW * kH, kW, out.data(), kH,
                             out.data() + kW * kH, kH / 2, out.data() + kW * kH * 5 / 4, kH / 2,
                             kW, kH, libyuv::kRotate90);
  });
}

}  // namespace

DZ_BENCH_PAIR("rotate90_gray_720p_vs_libyuv", BM_gray90_ours, BM_gray90_libyuv);
DZ_BENCH_PAIR("rotate180_gray_720p_vs_libyuv", BM_gray180_ours, BM_gray180_libyuv);
DZ_BENCH_PAIR("rotate90_rgba_720p_vs_opencv", BM_rgba90_ours, BM_rgba90_opencv);
DZ_BENCH_PAIR("rotate90_bgr24_720p_vs_opencv", BM_bgr90_ours, BM_bgr90_opencv);
DZ_BENCH_PAIR("rotate90_i420_720p_vs_libyuv", BM_i420_90_ours, BM_i420_90_libyuv);
// The libyuv side is the packed case again, so only our side carries the 64-byte row gaps.
DZ_BENCH_PAIR("rotate90_i420_padded_720p_vs_libyuv", BM_i420_90_padded_ours, BM_i420_90_libyuv);
DZ_BENCH_PAIR("rotate90_nv21_720p_vs_libyuv_nv12_to_i420", BM_nv21_90_ours, BM_nv21_90_libyuv);
