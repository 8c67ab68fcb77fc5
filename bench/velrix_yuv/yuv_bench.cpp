// Camera-frame conversions at 1280x720: ours against libyuv (full-range
// constants for the NV21 decoders, which are full range) and OpenCV, the I420
// cases on the bundled photograph. libyuv's
// "ARGB" is B, G, R, A in memory and its "RGB24" is B, G, R; byte order does
// not change the work, so the pairs compare equal amounts of it.
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "dz_bench.h"
#include "velrix_photo.h"
#include "velrix_yuv.h"

namespace {

constexpr int kW = 1280, kH = 720;

// Built once, on first use, and handed out by reference to every case that reads it. It must stay
// unmodified, or later cases would measure different input.
std::vector<uint8_t>& frame() {
  static std::vector<uint8_t> f = [] {
    std::vector<uint8_t> v(kW * kH * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 1280);
    return v;
  }();
  return f;
}

std::vector<uint8_t>& rgba() {
  static std::vector<uint8_t> p = [] {
    std::vector<uint8_t> v(kW * kH * 4);
    // As 5120 * 13 is a multiple of 256, the i / 5120 term alone makes one row differ from the
    // next. Alpha varies too, unlike in the photograph.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 13 + i / 5120);
    return v;
  }();
  return p;
}

// The photograph as RGBA (alpha 255) and as an I420 frame (OpenCV's
// conversion); both exit if the file is missing.
std::vector<uint8_t>& photo_rgba() {
  static std::vector<uint8_t> p = [] {
    std::vector<uint8_t> rgb = velrix_test::photo_rgb(kW, kH);
    if (rgb.empty()) {
      std::fprintf(stderr, "the photograph did not load\n");
      std::exit(1);
    }
    std::vector<uint8_t> v(kW * kH * 4);
    // The destination header wraps v and already has the size and type of the result, so the
    // pixels land in v without a copy.
    cv::cvtColor(cv::Mat(kH, kW, CV_8UC3, rgb.data()), cv::Mat(kH, kW, CV_8UC4, v.data()),
                 cv::COLOR_RGB2RGBA);
    return v;
  }();
  return p;
}

std::vector<uint8_t>& photo_i420() {
  static std::vector<uint8_t> f = [] {
    std::vector<uint8_t> v(kW * kH * 3 / 2);
    // The first call also loads the photograph through photo_rgba, so a missing file ends the
    // process here as well. The I420 result is one channel of 1080 rows: 720 of luma, then 360
    // rows' worth of U and V.
    cv::cvtColor(cv::Mat(kH, kW, CV_8UC4, photo_rgba().data()),
                 cv::Mat(kH * 3 / 2, kW, CV_8UC1, v.data()), cv::COLOR_RGBA2YUV_I420);
    return v;
  }();
  return f;
}

// out must point to the buffer that f writes. DoNotOptimize lets the pointer escape, and
// ClobberMemory then makes the compiler keep the writes behind it.
template <class F>
void loop(benchmark::State& state, uint8_t* out, F&& f) {
  for (auto _ : state) {
    f();
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

using Decode = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// bytes is both the channel count and the bytes per pixel of the output, so it must match fn: 4
// for RGBA, 3 for BGR24. The default argument is evaluated only when in is omitted, so the I420
// case does not build the pattern frame.
void ours_decode(benchmark::State& state, Decode fn, int bytes,
                 std::vector<uint8_t>& in = frame()) {
  std::vector<uint8_t> out(kW * kH * bytes);
  FastImageMat src = velrix_mat_u8(1, kW, kH * 3 / 2, kW, in.data());
  FastImageMat dst = velrix_mat_u8(bytes, kW, kH, 0, out.data());
  loop(state, out.data(), [&] {
    if (fn(&src, &dst) != MVR_SUCCESS) state.SkipWithError("conversion failed");
  });
}

void BM_nv21_rgba_ours(benchmark::State& s) { ours_decode(s, velrix_nv21_to_rgba, 4); }
void BM_nv21_bgr24_ours(benchmark::State& s) { ours_decode(s, velrix_nv21_to_bgr24, 3); }
void BM_i420_rgba_ours(benchmark::State& s) {
  ours_decode(s, velrix_i420_to_rgba, 4, photo_i420());
}

void BM_nv21_rgba_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 4);
  const uint8_t* y = frame().data();
  loop(state, out.data(), [&] {
    // The Matrix variant is used because it takes the colour constants as an argument. The chroma
    // stride equals the luma stride: 640 pairs of two bytes make 1280.
    libyuv::NV21ToARGBMatrix(y, kW, y + kW * kH, kW, out.data(), kW * 4,
                             &libyuv::kYuvJPEGConstants, kW, kH);
  });
}

void BM_nv21_bgr24_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3);
  const uint8_t* y = frame().data();
  loop(state, out.data(), [&] {
    libyuv::NV21ToRGB24Matrix(y, kW, y + kW * kH, kW, out.data(), kW * 3,
                              &libyuv::kYuvJPEGConstants, kW, kH);
  });
}

// type must have the channel count that code produces. Then cvtColor keeps the buffer of dst, and
// dst.data, read once before the loop starts, stays the pointer being written.
void opencv_decode(benchmark::State& state, int code, int type,
                   std::vector<uint8_t>& in = frame()) {
  cv::setNumThreads(0);  // single thread, like ours
  cv::Mat src(kH * 3 / 2, kW, CV_8UC1, in.data());
  cv::Mat dst(kH, kW, type);
  loop(state, dst.data, [&] { cv::cvtColor(src, dst, code); });
}

void BM_nv21_rgba_opencv(benchmark::State& s) {
  opencv_decode(s, cv::COLOR_YUV2RGBA_NV21, CV_8UC4);
}
void BM_nv21_bgr24_opencv(benchmark::State& s) {
  opencv_decode(s, cv::COLOR_YUV2BGR_NV21, CV_8UC3);
}

void BM_i420_rgba_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 4);
  const uint8_t* y = photo_i420().data();
  const uint8_t* u = y + kW * kH;
  // U and V hold 640 * 360 = 230400 bytes each, a quarter of the luma, so V starts at byte 1152000
  // of the frame.
  const uint8_t* v = u + kW * kH / 4;
  loop(state, out.data(),
       [&] { libyuv::I420ToARGB(y, kW, u, kW / 2, v, kW / 2, out.data(), kW * 4, kW, kH); });
}

void BM_i420_rgba_opencv(benchmark::State& s) {
  opencv_decode(s, cv::COLOR_YUV2RGBA_I420, CV_8UC4, photo_i420());
}

using Encode = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// The reverse layout of ours_decode: a packed four-channel source and a one-channel destination of
// 1080 rows with a stride of 1280. fn must therefore write a 4:2:0 frame, 1382400 bytes in all.
void ours_encode(benchmark::State& state, Encode fn, std::vector<uint8_t>& in = rgba()) {
  std::vector<uint8_t> out(kW * kH * 3 / 2);
  FastImageMat src = velrix_mat_u8(4, kW, kH, 0, in.data());
  FastImageMat dst = velrix_mat_u8(1, kW, kH * 3 / 2, kW, out.data());
  loop(state, out.data(), [&] {
    if (fn(&src, &dst) != MVR_SUCCESS) state.SkipWithError("conversion failed");
  });
}

void BM_rgba_nv21_ours(benchmark::State& s) { ours_encode(s, velrix_rgba_to_nv21); }
void BM_rgba_nv12_ours(benchmark::State& s) { ours_encode(s, velrix_rgba_to_nv12); }
void BM_rgba_i420_ours(benchmark::State& s) {
  // Uses the photograph, as both peers of this case do, so that the three run on the same pixels.
  ours_encode(s, velrix_rgba_to_i420, photo_rgba());
}

void BM_rgba_nv21_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3 / 2);
  loop(state, out.data(), [&] {
    // The interleaved chroma follows the luma directly at byte 921600, which matches the layout
    // our encoder is given.
    libyuv::ARGBToNV21(rgba().data(), kW * 4, out.data(), kW, out.data() + kW * kH, kW, kW, kH);
  });
}
void BM_rgba_nv12_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3 / 2);
  loop(state, out.data(), [&] {
    libyuv::ARGBToNV12(rgba().data(), kW * 4, out.data(), kW, out.data() + kW * kH, kW, kW, kH);
  });
}
void BM_rgba_i420_libyuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3 / 2);
  uint8_t* u = out.data() + kW * kH;
  loop(state, out.data(), [&] {
    // U and V are separate planes of 640 bytes per row, V starting 230400 bytes after U.
    libyuv::ARGBToI420(photo_rgba().data(), kW * 4, out.data(), kW, u, kW / 2,
                       u + kW * kH / 4, kW / 2, kW, kH);
  });
}

void BM_rgba_i420_opencv(benchmark::State& state) {
  cv::setNumThreads(0);
  cv::Mat src(kH, kW, CV_8UC4, photo_rgba().data());
  // Allocated ahead with the shape cvtColor produces for I420, so the loop times the conversion
  // and no allocation.
  cv::Mat dst(kH * 3 / 2, kW, CV_8UC1);
  loop(state, dst.data, [&] { cv::cvtColor(src, dst, cv::COLOR_RGBA2YUV_I420); });
}

}  // namespace

// Our function appears in two pairs where both libraries have a peer; NV21 and NV12 encoding are
// paired with libyuv alone.
DZ_BENCH_PAIR("nv21_to_rgba_720p_vs_libyuv", BM_nv21_rgba_ours, BM_nv21_rgba_libyuv);
DZ_BENCH_PAIR("nv21_to_rgba_720p_vs_opencv", BM_nv21_rgba_ours, BM_nv21_rgba_opencv);
DZ_BENCH_PAIR("nv21_to_bgr24_720p_vs_libyuv", BM_nv21_bgr24_ours, BM_nv21_bgr24_libyuv);
DZ_BENCH_PAIR("nv21_to_bgr24_720p_vs_opencv", BM_nv21_bgr24_ours, BM_nv21_bgr24_opencv);
DZ_BENCH_PAIR("i420_to_rgba_720p_vs_libyuv", BM_i420_rgba_ours, BM_i420_rgba_libyuv);
DZ_BENCH_PAIR("i420_to_rgba_720p_vs_opencv", BM_i420_rgba_ours, BM_i420_rgba_opencv);
DZ_BENCH_PAIR("rgba_to_nv21_720p_vs_libyuv", BM_rgba_nv21_ours, BM_rgba_nv21_libyuv);
DZ_BENCH_PAIR("rgba_to_nv12_720p_vs_libyuv", BM_rgba_nv12_ours, BM_rgba_nv12_libyuv);
DZ_BENCH_PAIR("rgba_to_i420_720p_vs_libyuv", BM_rgba_i420_ours, BM_rgba_i420_libyuv);
DZ_BENCH_PAIR("rgba_to_i420_720p_vs_opencv", BM_rgba_i420_ours, BM_rgba_i420_opencv);
