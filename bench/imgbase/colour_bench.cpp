// Colour conversions at camera sizes against libyuv and OpenCV. libyuv names
// formats by 32-bit words: its "ABGR" is R, G, B, A in memory, "ARGB" is B, G,
// R, A, and "RGB24" is B, G, R.
#include <libyuv.h>

#include <opencv2/imgproc.hpp>

#include "ColorConvert.h"
#include "ColorRowKernels.h"
#include "dz_bench.h"
#include "frames.h"

using namespace imgbase;
using imgbench::Frame;

namespace {

// Runs one conversion per iteration. ClobberMemory makes the compiler treat memory as read, so
// writes to an output buffer that nothing looks at are not removed.
template <typename F>
void loop(benchmark::State& st, F f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
}

// RGBA -> I420 the way the engines run it: row kernels over row pairs.
void rgba_to_i420_rows(const uint8_t* rgba, int w, int h, uint8_t* dst) {
  uint8_t* y = dst;
  uint8_t* u = dst + size_t(w) * h;
  // The chroma planes are rounded up for odd sizes. A 5 x 3 image has 15 luma bytes, u at offset
  // 15 and v at 15 + 3 * 2 = 21.
  uint8_t* v = u + size_t((w + 1) / 2) * ((h + 1) / 2);
  for (int r = 0; r < h; r += 2) {
    const uint8_t* row = rgba + size_t(r) * 4 * w;
    // On the last row of an odd height there is no row below; a stride of 0 pairs the row with
    // itself instead of pointing past the image.
    const int stride = r + 1 < h ? 4 * w : 0;
    rgba_to_uv_row(row, stride, u, v, w);
    rgba_to_y_row(row, y, w);
    if (r + 1 < h) rgba_to_y_row(row + 4 * w, y + w, w);
    // Two luma rows go with one chroma row, so y moves twice the width and u and v half of it.
    y += 2 * w;
    u += (w + 1) / 2;
    v += (w + 1) / 2;
  }
}

// Pastes the two code snippets into a pair of benchmark functions, where they may use f, w and h.
// The void casts quiet warnings for snippets that don't need the sizes. A snippet can't contain a
// comma outside parentheses, as the preprocessor would take it for the next argument. S must be a
// plain digit, because it becomes part of the function names.
#define SIZE_PAIR(name, S, ours, peer)                                              \
  void BM_##name##_ours_##S(benchmark::State& st) {                                  \
    Frame& f = imgbench::frame(S);                                                   \
    const int w = f.w, h = f.h;                                                      \
    (void)w, (void)h;                                                                \
    loop(st, [&] { ours; });                                                         \
  }                                                                                  \
  void BM_##name##_peer_##S(benchmark::State& st) {                                  \
    Frame& f = imgbench::frame(S);                                                   \
    const int w = f.w, h = f.h;                                                      \
    (void)w, (void)h;                                                                \
    loop(st, [&] { peer; });                                                         \
  }                                                                                  \
  DZ_BENCH_PAIR(#name "_" #S, BM_##name##_ours_##S, BM_##name##_peer_##S)

// The last pair has no semicolon of its own; the line using the macro supplies it.
#define BOTH_SIZES(name, ours, peer) \
  SIZE_PAIR(name, 0, ours, peer);    \
  SIZE_PAIR(name, 1, ours, peer)

// These view macros declare a local named bgr or out, so a snippet can use just one of each. They
// expand inside the timed body, as do the cv::Mat headers of the peers, so building them counts on
// both sides.
#define BGR_VIEW CRGBImageRef<Pixel_BGR_888> bgr(f.bgr.data(), w, h)
#define BGR_OUT CRGBImageRef<Pixel_BGR_888> out(f.out3.data(), w, h)
#define RGBA_OUT CRGBAImageRef<Pixel_RGBA_8888> out(f.out4.data(), w, h)
#define BGRA_OUT CRGBAImageRef<Pixel_BGRA_8888> out(f.out4.data(), w, h)
// Both macros read w and h from the surrounding function and expect a plain pointer name. At 1280
// x 720, U_ is offset 921600 and V_ is 921600 + 640 * 360 = 1152000. For NV12 and NV21, U_ is the
// start of the interleaved chroma plane.
#define U_(p) (p + size_t(w) * h)
#define V_(p) (p + size_t(w) * h + size_t(w / 2) * (h / 2))

// Size index 0 is 1280x720, 1 is 1920x1080.
BOTH_SIZES(bgr_to_i420_vs_libyuv, BGR_VIEW; bgrToI420(bgr, f.yuv_out.data()),
           uint8_t* d = f.yuv_out.data();
           libyuv::RGB24ToI420(f.bgr.data(), 3 * w, d, w, U_(d), w / 2, V_(d), w / 2, w, h));
// OpenCV keeps I420 as one single-channel image of h * 3 / 2 rows, 1080 rows for a 720-line frame.
// The destination already has the size and type cvtColor wants, so it writes into yuv_out without
// allocating.
BOTH_SIZES(bgr_to_i420_vs_opencv, BGR_VIEW; bgrToI420(bgr, f.yuv_out.data()),
           cv::Mat s(h, w, CV_8UC3, f.bgr.data());
           cv::Mat d(h * 3 / 2, w, CV_8UC1, f.yuv_out.data());
           cv::cvtColor(s, d, cv::COLOR_BGR2YUV_I420));
// libyuv has no packed-BGR -> NV12; its closest is the BGRA ("ARGB") source.
BOTH_SIZES(bgr_to_nv12_vs_libyuv_bgra, BGR_VIEW; bgrToNV12(bgr, f.yuv_out.data()),
           uint8_t* d = f.yuv_out.data();
           libyuv::ARGBToNV12(f.rgba.data(), 4 * w, d, w, U_(d), w, w, h));
BOTH_SIZES(bgr_to_nv21_vs_libyuv_bgra, BGR_VIEW; bgrToNV21(bgr, f.yuv_out.data()),
           uint8_t* d = f.yuv_out.data();
           libyuv::ARGBToNV21(f.rgba.data(), 4 * w, d, w, U_(d), w, w, h));
BOTH_SIZES(rgba_to_i420_vs_libyuv, rgba_to_i420_rows(f.rgba.data(), w, h, f.yuv_out.data()),
           uint8_t* d = f.yuv_out.data();
           libyuv::ABGRToI420(f.rgba.data(), 4 * w, d, w, U_(d), w / 2, V_(d), w / 2, w, h));
BOTH_SIZES(rgba_to_i420_vs_opencv, rgba_to_i420_rows(f.rgba.data(), w, h, f.yuv_out.data()),
           cv::Mat s(h, w, CV_8UC4, f.rgba.data());
           cv::Mat d(h * 3 / 2, w, CV_8UC1, f.yuv_out.data());
           cv::cvtColor(s, d, cv::COLOR_RGBA2YUV_I420));
BOTH_SIZES(i420_to_bgr_vs_libyuv, BGR_OUT; i420ToBGR(f.i420.data(), out),
           const uint8_t* s = f.i420.data();
           libyuv::I420ToRGB24(s, w, U_(s), w / 2, V_(s), w / 2, f.out3.data(), 3 * w, w, h));
BOTH_SIZES(i420_to_bgr_vs_opencv, BGR_OUT; i420ToBGR(f.i420.data(), out),
           cv::Mat s(h * 3 / 2, w, CV_8UC1, f.i420.data());
           cv::Mat d(h, w, CV_8UC3, f.out3.data()); cv::cvtColor(s, d, cv::COLOR_YUV2BGR_I420));
// The interleaved chroma row holds w / 2 pairs of two bytes, hence a chroma stride of w where the
// I420 calls pass w / 2.
BOTH_SIZES(nv12_to_bgr_vs_libyuv, BGR_OUT; nv12ToBGR(f.nv12.data(), out),
           const uint8_t* s = f.nv12.data();
           libyuv::NV12ToRGB24(s, w, U_(s), w, f.out3.data(), 3 * w, w, h));
BOTH_SIZES(nv12_to_bgr_vs_opencv, BGR_OUT; nv12ToBGR(f.nv12.data(), out),
           cv::Mat s(h * 3 / 2, w, CV_8UC1, f.nv12.data());
           cv::Mat d(h, w, CV_8UC3, f.out3.data()); cv::cvtColor(s, d, cv::COLOR_YUV2BGR_NV12));
// The nv21 buffer holds the same random bytes as nv12; only the order in which the chroma pair is
// read differs.
BOTH_SIZES(nv21_to_bgr_vs_libyuv, BGR_OUT; nv21ToBGR(f.nv21.data(), out),
           const uint8_t* s = f.nv21.data();
           libyuv::NV21ToRGB24(s, w, U_(s), w, f.out3.data(), 3 * w, w, h));
BOTH_SIZES(nv12_to_rgba_vs_libyuv, RGBA_OUT; nv12ToRGBA(f.nv12.data(), out),
           const uint8_t* s = f.nv12.data();
           libyuv::NV12ToABGR(s, w, U_(s), w, f.out4.data(), 4 * w, w, h));
BOTH_SIZES(nv12_to_rgba_vs_opencv, RGBA_OUT; nv12ToRGBA(f.nv12.data(), out),
           cv::Mat s(h * 3 / 2, w, CV_8UC1, f.nv12.data());
           cv::Mat d(h, w, CV_8UC4, f.out4.data()); cv::cvtColor(s, d, cv::COLOR_YUV2RGBA_NV12));
BOTH_SIZES(nv21_to_rgba_vs_libyuv, RGBA_OUT; nv21ToRGBA(f.nv21.data(), out),
           const uint8_t* s = f.nv21.data();
           libyuv::NV21ToABGR(s, w, U_(s), w, f.out4.data(), 4 * w, w, h));
// Pixel_BGRA_8888 and libyuv's ARGB are both B, G, R, A in memory, so the two sides write the same
// layout.
BOTH_SIZES(nv21_to_bgra_vs_libyuv, BGRA_OUT; nv21ToBGRA(f.nv21.data(), out),
           const uint8_t* s = f.nv21.data();
           libyuv::NV21ToARGB(s, w, U_(s), w, f.out4.data(), 4 * w, w, h));

}  // namespace
