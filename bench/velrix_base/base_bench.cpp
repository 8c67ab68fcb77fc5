// 1280x720 conversions: ours against cv::cvtColor / split / merge /
// convertTo / ROI copyTo and libyuv. libyuv's "ARGB" is B, G, R, A in memory
// and its "RGB24" is B, G, R, so its pairs do the same byte moves as ours.
#include <libyuv.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "dz_bench.h"
#include "velrix_color_basic.h"
#include "velrix_convert.h"
#include "velrix_crop.h"

namespace {

// Runs pixel layout, grey and scale conversions on one frame size and sets each beside OpenCV, and
// some also beside libyuv. bytes() and floats3() build shared inputs once, while each benchmark
// allocates its own output before timing starts. Conversions with the plain source and destination
// signature go through ours() or cv_cvt(); split, merge, scaling and crop set up their own
// headers. All of them hand a lambda to loop(), which holds the timed loop.
constexpr int kW = 1280, kH = 720;

// One buffer per channel count, built on the first request and kept for the process. The count is
// the array index, so it must be 1 to 4. Wrappers cast the const away because the image headers
// take plain pointers; the buffers are shared, so kernels may only read them.
const std::vector<uint8_t>& bytes(int channels) {
  static std::vector<uint8_t> v[5];
  if (v[channels].empty()) {
    v[channels].resize(static_cast<size_t>(kW) * kH * channels);
    // i * 13 repeats every 256 bytes, and a four-channel row is 5120 bytes, a multiple of 256, so
    // without the second term all such rows would be identical. With it, byte 0 is 0 and byte 5120
    // is 1.
    for (size_t i = 0; i < v[channels].size(); ++i)
      v[channels][i] = static_cast<uint8_t>(i * 13 + i / 5120);
  }
  return v[channels];
}

const std::vector<float>& floats3() {
  // The lambda runs once, on the first call, so the fill does not recur for later callers.
  static std::vector<float> v = [] {
    std::vector<float> f(static_cast<size_t>(kW) * kH * 3);
    // Values run from -20.5 to 278.5, so some fall below 0 and some above 255 and a conversion to
    // bytes meets both ends. Each one ends in .5, which makes rounding ties the normal case.
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>((i * 7) % 300) - 20.5f;
    return f;
  }();
  return v;
}

// Takes the work as a template argument, so the compiler can inline it into the loop. The thread
// setting is made before timing starts, and the clobber keeps the output writes from being dropped
// as dead.
template <class F>
void loop(benchmark::State& state, F&& f) {
  cv::setNumThreads(1);  // every kernel here runs on one thread
  for (auto _ : state) {
    f();
    benchmark::ClobberMemory();
  }
}

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// cs and cd must be the channel counts fn works with, because they size the buffers: 4 to 1 means
// 3,686,400 bytes in and 921,600 out. The buffers have no room for row padding.
void ours(benchmark::State& state, Entry fn, int cs, int cd) {
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * cd);
  FastImageMat s = velrix_mat_u8(cs, kW, kH, 0, const_cast<uint8_t*>(bytes(cs).data()));
  FastImageMat d = velrix_mat_u8(cd, kW, kH, 0, out.data());
  loop(state, [&] { fn(&s, &d); });
}

void cv_cvt(benchmark::State& state, int code, int cs, int cd) {
  cv::Mat s(kH, kW, CV_8UC(cs), const_cast<uint8_t*>(bytes(cs).data()));
  // Already has the size and type cvtColor will produce, so no allocation falls inside the timing.
  // That holds only while cd matches the channels that code yields.
  cv::Mat d(kH, kW, CV_8UC(cd));
  loop(state, [&] { cv::cvtColor(s, d, code); });
}

// Grey.
void BM_grey_bgra_ours(benchmark::State& s) { ours(s, velrix_bgra_to_gray, 4, 1); }
void BM_grey_bgra_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_BGRA2GRAY, 4, 1); }
void BM_grey_bgra_yuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH);
  // Strides are in bytes, 5120 for the source and 1280 for the grey plane. libyuv's I400 is
  // limited-range luma, so white comes out as 235 where OpenCV's grey gives 255; compare the
  // speed, not the pixels.
  loop(state, [&] { libyuv::ARGBToI400(bytes(4).data(), kW * 4, out.data(), kW, kW, kH); });
}
void BM_grey_bgr_ours(benchmark::State& s) { ours(s, velrix_bgr24_to_gray, 3, 1); }
void BM_grey_bgr_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_BGR2GRAY, 3, 1); }
void BM_gray_to_bgra_ours(benchmark::State& s) { ours(s, velrix_gray_to_c4, 1, 4); }
void BM_gray_to_bgra_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_GRAY2BGRA, 1, 4); }

// Channel order.
void BM_c3_to_c4_ours(benchmark::State& s) { ours(s, velrix_c3_to_c4, 3, 4); }
void BM_c3_to_c4_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_BGR2BGRA, 3, 4); }
void BM_c3_to_c4_yuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 4);
  // The source advances 3840 bytes per row and the destination 5120.
  loop(state, [&] { libyuv::RGB24ToARGB(bytes(3).data(), kW * 3, out.data(), kW * 4, kW, kH); });
}
void BM_c4_to_c3_ours(benchmark::State& s) { ours(s, velrix_c4_to_c3, 4, 3); }
void BM_c4_to_c3_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_BGRA2BGR, 4, 3); }
void BM_c4_to_c3_yuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3);
  loop(state, [&] { libyuv::ARGBToRGB24(bytes(4).data(), kW * 4, out.data(), kW * 3, kW, kH); });
}
void BM_swap_rb_c4_ours(benchmark::State& s) { ours(s, velrix_swap_rb_c4, 4, 4); }
void BM_swap_rb_c4_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_RGBA2BGRA, 4, 4); }
void BM_swap_rb_c4_yuv(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 4);
  // libyuv's ABGR is R, G, B, A in memory, so this call exchanges bytes 0 and 2 of each pixel.
  loop(state, [&] { libyuv::ABGRToARGB(bytes(4).data(), kW * 4, out.data(), kW * 4, kW, kH); });
}
void BM_swap_rb_c3_ours(benchmark::State& s) { ours(s, velrix_swap_rb_c3, 3, 3); }
void BM_swap_rb_c3_cv(benchmark::State& s) { cv_cvt(s, cv::COLOR_RGB2BGR, 3, 3); }

// Split and merge of three byte channels.
void BM_split_ours(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3);
  FastImageMat s = velrix_mat_u8(3, kW, kH, 0, const_cast<uint8_t*>(bytes(3).data()));
  FastImageMat p[3];
  // The three planes lie back to back in one buffer, plane k starting at k * 921,600.
  for (int k = 0; k < 3; ++k) p[k] = velrix_mat_u8(1, kW, kH, 0, out.data() + k * kW * kH);
  loop(state, [&] { velrix_split_u8_c3(&s, p); });
}
void BM_split_cv(benchmark::State& state) {
  cv::Mat s(kH, kW, CV_8UC3, const_cast<uint8_t*>(bytes(3).data()));
  // Planes of the right size and type, which cv::split then fills in place without allocating.
  cv::Mat p[3] = {cv::Mat(kH, kW, CV_8UC1), cv::Mat(kH, kW, CV_8UC1), cv::Mat(kH, kW, CV_8UC1)};
  loop(state, [&] { cv::split(s, p); });
}
void BM_merge_ours(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3);
  FastImageMat p[3];
  // Reads the interleaved buffer as if it were three planes. Merging moves bytes without looking
  // at them, so any content will do, and the size fits: 3 * 921,600 bytes.
  for (int k = 0; k < 3; ++k)
    p[k] = velrix_mat_u8(1, kW, kH, 0, const_cast<uint8_t*>(bytes(3).data()) + k * kW * kH);
  FastImageMat d = velrix_mat_u8(3, kW, kH, 0, out.data());
  loop(state, [&] { velrix_merge_u8_c3(p, &d); });
}
void BM_merge_cv(benchmark::State& state) {
  uint8_t* b = const_cast<uint8_t*>(bytes(3).data());
  // The same three offsets as in our version, so both merge identical bytes.
  cv::Mat p[3] = {cv::Mat(kH, kW, CV_8UC1, b), cv::Mat(kH, kW, CV_8UC1, b + kW * kH),
                  cv::Mat(kH, kW, CV_8UC1, b + 2 * kW * kH)};
  cv::Mat d(kH, kW, CV_8UC3);
  loop(state, [&] { cv::merge(p, 3, d); });
}

// Scale conversions, three channels.
void BM_u8_to_f32_ours(benchmark::State& state) {
  std::vector<float> out(kW * kH * 3);
  FastImageMat s = velrix_mat_u8(3, kW, kH, 0, const_cast<uint8_t*>(bytes(3).data()));
  FastImageMat d = velrix_mat_f32(3, kW, kH, 0, out.data());
  // The factor maps 255 to 1.0, as the double 1.0 / 255.0 does in the OpenCV call.
  loop(state, [&] { velrix_u8_to_f32_c3(&s, &d, 1.0f / 255.0f); });
}
void BM_u8_to_f32_cv(benchmark::State& state) {
  cv::Mat s(kH, kW, CV_8UC3, const_cast<uint8_t*>(bytes(3).data()));
  cv::Mat d(kH, kW, CV_32FC3);
  loop(state, [&] { s.convertTo(d, CV_32F, 1.0 / 255.0); });
}
void BM_f32_to_u8_ours(benchmark::State& state) {
  std::vector<uint8_t> out(kW * kH * 3);
  FastImageMat s = velrix_mat_f32(3, kW, kH, 0, const_cast<float*>(floats3().data()));
  FastImageMat d = velrix_mat_u8(3, kW, kH, 0, out.data());
  loop(state, [&] { velrix_f32_to_u8_c3(&s, &d, 1.0f); });
}
void BM_f32_to_u8_cv(benchmark::State& state) {
  cv::Mat s(kH, kW, CV_32FC3, const_cast<float*>(floats3().data()));
  cv::Mat d(kH, kW, CV_8UC3);
  // With a scale of 1 only rounding and saturation remain: OpenCV turns -20.5 into 0 and 278.5
  // into 255.
  loop(state, [&] { s.convertTo(d, CV_8U, 1.0); });
}

// Crop of a 640x360 window from a 1280x720 RGBA frame.
void BM_crop_ours(benchmark::State& state) {
  std::vector<uint8_t> out(640 * 360 * 4);
  FastImageMat s = velrix_mat_u8(4, kW, kH, 0, const_cast<uint8_t*>(bytes(4).data()));
  FastImageMat d = velrix_mat_u8(4, 640, 360, 0, out.data());
  // The window is centred: (1280 - 640) / 2 = 320 and (720 - 360) / 2 = 180. Its size is given by
  // the destination header, so d must be exactly 640x360.
  loop(state, [&] { velrix_crop_u8_c4(&s, VelrixPoint{320, 180}, 1, &d); });
}
void BM_crop_cv(benchmark::State& state) {
  cv::Mat s(kH, kW, CV_8UC4, const_cast<uint8_t*>(bytes(4).data()));
  cv::Mat d(360, 640, CV_8UC4);
  // Taking the sub-rectangle only makes a new header; the work timed is copyTo moving 360 rows of
  // 2560 bytes.
  loop(state, [&] { s(cv::Rect(320, 180, 640, 360)).copyTo(d); });
}

}  // namespace

// Where there are two references, the same function of ours is registered under two names, so it
// is measured again next to each of them.
DZ_BENCH_PAIR("grey_bgra_720p_vs_opencv", BM_grey_bgra_ours, BM_grey_bgra_cv);
DZ_BENCH_PAIR("grey_bgra_720p_vs_libyuv", BM_grey_bgra_ours, BM_grey_bgra_yuv);
DZ_BENCH_PAIR("grey_bgr_720p_vs_opencv", BM_grey_bgr_ours, BM_grey_bgr_cv);
DZ_BENCH_PAIR("gray_to_bgra_720p_vs_opencv", BM_gray_to_bgra_ours, BM_gray_to_bgra_cv);
DZ_BENCH_PAIR("c3_to_c4_720p_vs_opencv", BM_c3_to_c4_ours, BM_c3_to_c4_cv);
DZ_BENCH_PAIR("c3_to_c4_720p_vs_libyuv", BM_c3_to_c4_ours, BM_c3_to_c4_yuv);
DZ_BENCH_PAIR("c4_to_c3_720p_vs_opencv", BM_c4_to_c3_ours, BM_c4_to_c3_cv);
DZ_BENCH_PAIR("c4_to_c3_720p_vs_libyuv", BM_c4_to_c3_ours, BM_c4_to_c3_yuv);
DZ_BENCH_PAIR("swap_rb_c4_720p_vs_opencv", BM_swap_rb_c4_ours, BM_swap_rb_c4_cv);
DZ_BENCH_PAIR("swap_rb_c4_720p_vs_libyuv", BM_swap_rb_c4_ours, BM_swap_rb_c4_yuv);
DZ_BENCH_PAIR("swap_rb_c3_720p_vs_opencv", BM_swap_rb_c3_ours, BM_swap_rb_c3_cv);
DZ_BENCH_PAIR("split_u8_c3_720p_vs_opencv", BM_split_ours, BM_split_cv);
DZ_BENCH_PAIR("merge_u8_c3_720p_vs_opencv", BM_merge_ours, BM_merge_cv);
DZ_BENCH_PAIR("u8_to_f32_c3_720p_vs_opencv", BM_u8_to_f32_ours, BM_u8_to_f32_cv);
DZ_BENCH_PAIR("f32_to_u8_c3_720p_vs_opencv", BM_f32_to_u8_ours, BM_f32_to_u8_cv);
DZ_BENCH_PAIR("crop_u8_c4_640x360_vs_opencv", BM_crop_ours, BM_crop_cv);
