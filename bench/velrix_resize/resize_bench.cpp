// Resize at camera-frame sizes: ours against cv::resize and libyuv. The
// detection input, RGBA and grey 1280x720 -> 320x180, is the case that sets
// the bar. libyuv's ARGB is four bytes per pixel like our RGBA.
#include <libyuv.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "dz_bench.h"
#include "velrix_resize.h"

namespace {

// All cases share one buffer that only grows, so a smaller request gets the front of a larger
// buffer. Growth may move the data and leave earlier pointers dangling, so each case must fetch
// its pointer anew, as the callers below do.
const std::vector<uint8_t>& input(size_t n) {
  static std::vector<uint8_t> v;
  if (v.size() < n) {
    v.resize(n);
    // 5120 bytes is one RGBA row of 1280 pixels, and 5120 * 13 is a multiple of 256, so without
    // the second term those rows would be identical. With it byte 0 is 0 and byte 5120 is 1.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + i / 5120);
  }
  return v;
}

template <class F>
void loop(benchmark::State& state, F&& f) {
  cv::setNumThreads(1);  // every kernel here runs on one thread
  for (auto _ : state) {
    f();
    // Makes the compiler treat memory as read here, so the writes of f cannot be dropped.
    benchmark::ClobberMemory();
  }
}

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// The output vector has no room for row padding. The const_cast only suits the descriptor's
// pointer type: the source is the shared buffer, and a kernel writing to it would change the input
// of later cases.
void ours(benchmark::State& st, Entry fn, int cn, int W, int H, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * cn);
  FastImageMat s = velrix_mat_u8(cn, W, H, 0, const_cast<uint8_t*>(input(size_t(W) * H * cn).data()));
  FastImageMat d = velrix_mat_u8(cn, w, h, 0, out.data());
  loop(st, [&] { fn(&s, &d); });
}
// The name does not hide the OpenCV namespace, since lookup of a name before :: ignores functions.
// d already has the size and type of the result, so cv::resize allocates nothing inside the loop.
void cv(benchmark::State& st, int interp, int cn, int W, int H, int w, int h) {
  cv::Mat s(H, W, CV_8UC(cn), const_cast<uint8_t*>(input(size_t(W) * H * cn).data()));
  cv::Mat d(h, w, CV_8UC(cn));
  loop(st, [&] { cv::resize(s, d, cv::Size(w, h), 0, 0, interp); });
}
void yuv(benchmark::State& st, libyuv::FilterMode mode, int cn, int W, int H, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * cn);
  const uint8_t* s = input(size_t(W) * H * cn).data();
  // libyuv strides are in bytes: 1280 pixels make 5120 for RGBA and 1280 for grey. A cn other than
  // 4 is scaled as a single plane, so only 1 and 4 fit.
  if (cn == 4)
    loop(st, [&] { libyuv::ARGBScale(s, W * 4, W, H, out.data(), w * 4, w, h, mode); });
  else
    loop(st, [&] { libyuv::ScalePlane(s, W, W, H, out.data(), w, w, h, mode); });
}

// The tag becomes part of the function names and of the labels, so it must be unique and valid in
// an identifier. The expansion ends in a semicolon, which is why the uses have none.
#define RESIZE_CASE(tag, cn, W, H, w, h)                                                            \
  void BM_##tag##_bl_ours(benchmark::State& s) {                                                    \
    ours(s, cn == 4 ? velrix_resize_bilinear_u8_c4 : velrix_resize_bilinear_u8_c1, cn, W, H, w, h); \
  }                                                                                                 \
  void BM_##tag##_bl_cv(benchmark::State& s) { cv(s, cv::INTER_LINEAR, cn, W, H, w, h); }           \
  void BM_##tag##_bl_yuv(benchmark::State& s) { yuv(s, libyuv::kFilterBilinear, cn, W, H, w, h); }  \
  void BM_##tag##_nn_ours(benchmark::State& s) {                                                    \
    ours(s, cn == 4 ? velrix_resize_nearest_u8_c4 : velrix_resize_nearest_u8_c1, cn, W, H, w, h);   \
  }                                                                                                 \
  void BM_##tag##_nn_cv(benchmark::State& s) { cv(s, cv::INTER_NEAREST, cn, W, H, w, h); }          \
  void BM_##tag##_nn_yuv(benchmark::State& s) { yuv(s, libyuv::kFilterNone, cn, W, H, w, h); }      \
  void BM_##tag##_area_ours(benchmark::State& s) {                                                  \
    ours(s, cn == 4 ? velrix_resize_area_u8_c4 : velrix_resize_area_u8_c1, cn, W, H, w, h);         \
  }                                                                                                 \
  void BM_##tag##_area_cv(benchmark::State& s) { cv(s, cv::INTER_AREA, cn, W, H, w, h); }           \
  void BM_##tag##_area_yuv(benchmark::State& s) { yuv(s, libyuv::kFilterBox, cn, W, H, w, h); }     \
  DZ_BENCH_PAIR(#tag "_bilinear_vs_opencv", BM_##tag##_bl_ours, BM_##tag##_bl_cv);                  \
  DZ_BENCH_PAIR(#tag "_bilinear_vs_libyuv", BM_##tag##_bl_ours, BM_##tag##_bl_yuv);                 \
  DZ_BENCH_PAIR(#tag "_nearest_vs_opencv", BM_##tag##_nn_ours, BM_##tag##_nn_cv);                   \
  DZ_BENCH_PAIR(#tag "_nearest_vs_libyuv", BM_##tag##_nn_ours, BM_##tag##_nn_yuv);                  \
  DZ_BENCH_PAIR(#tag "_area_vs_opencv", BM_##tag##_area_ours, BM_##tag##_area_cv);                  \
  DZ_BENCH_PAIR(#tag "_area_vs_libyuv_box", BM_##tag##_area_ours, BM_##tag##_area_yuv);

// The 427x240 case is the one with an uneven ratio: 1280 / 427 is about 2.998, while its rows
// shrink by exactly 3.
RESIZE_CASE(rgba_720p_to_640x360, 4, 1280, 720, 640, 360)
RESIZE_CASE(rgba_720p_to_320x180, 4, 1280, 720, 320, 180)
RESIZE_CASE(rgba_720p_to_427x240, 4, 1280, 720, 427, 240)
RESIZE_CASE(rgba_320x180_to_720p, 4, 320, 180, 1280, 720)
RESIZE_CASE(grey_720p_to_320x180, 1, 1280, 720, 320, 180)

// 4:2:0 frames 1280x720 -> 640x360, bilinear.
constexpr int kW = 1280, kH = 720, kw = 640, kh = 360;
void BM_nv21_ours(benchmark::State& st) {
  std::vector<uint8_t> out(kw * kh * 3 / 2);
  // The frame is passed as one grey image of 720 * 3 / 2 = 1080 rows: 720 of luma, then 360 of
  // interleaved chroma.
  FastImageMat s = velrix_mat_u8(1, kW, kH * 3 / 2, kW, const_cast<uint8_t*>(input(kW * kH * 3 / 2).data()));
  FastImageMat d = velrix_mat_u8(1, kw, kh * 3 / 2, kw, out.data());
  loop(st, [&] { velrix_resize_bilinear_nv21(&s, &d); });
}
void BM_nv21_yuv(benchmark::State& st) {
  std::vector<uint8_t> out(kw * kh * 3 / 2);
  const uint8_t* s = input(kW * kH * 3 / 2).data();
  loop(st, [&] {
    // The NV12 scaler serves for NV21 because both bytes of a chroma pair are filtered alike,
    // whichever comes first. Chroma starts at byte 921600 of the source and 230400 of the output.
    libyuv::NV12Scale(s, kW, s + kW * kH, kW, kW, kH, out.data(), kw, out.data() + kw * kh, kw, kw, kh,
                      libyuv::kFilterBilinear);
  });
}
void BM_i420_ours(benchmark::State& st) {
  std::vector<uint8_t> out(kw * kh * 3 / 2);
  FastImageMat s = velrix_mat_u8(1, kW, kH * 3 / 2, kW, const_cast<uint8_t*>(input(kW * kH * 3 / 2).data()));
  FastImageMat d = velrix_mat_u8(1, kw, kh * 3 / 2, kw, out.data());
  loop(st, [&] { velrix_resize_bilinear_i420(&s, &d); });
}
void BM_i420_yuv(benchmark::State& st) {
  std::vector<uint8_t> out(kw * kh * 3 / 2);
  const uint8_t* s = input(kW * kH * 3 / 2).data();
  uint8_t* o = out.data();
  loop(st, [&] {
    // U starts after the luma at 921600 and V a quarter of the luma size later, at 1152000; in the
    // output they start at 230400 and 288000. Chroma strides are half the luma stride.
    libyuv::I420Scale(s, kW, s + kW * kH, kW / 2, s + kW * kH * 5 / 4, kW / 2, kW, kH, o, kw,
                      o + kw * kh, kw / 2, o + kw * kh * 5 / 4, kw / 2, kw, kh, libyuv::kFilterBilinear);
  });
}

}  // namespace

DZ_BENCH_PAIR("nv21_720p_to_640x360_bilinear_vs_libyuv", BM_nv21_ours, BM_nv21_yuv);
DZ_BENCH_PAIR("i420_720p_to_640x360_bilinear_vs_libyuv", BM_i420_ours, BM_i420_yuv);
