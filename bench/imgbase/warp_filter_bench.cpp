// Patch warps out of camera frames against cv::warpAffine / warpPerspective,
// and mask filters against cv::GaussianBlur and cv::dilate.
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "Convolution2D.h"
#include "Filter2D.h"
#include "WarpPespective.h"
#include "dz_bench.h"
#include "frames.h"

using namespace imgbase;
using imgbench::Frame;

namespace {

// Patch-to-frame matrices: a rotated, scaled crop around the frame centre, and
// the same with a mild perspective term.
void patch_matrix(int patch, bool perspective, float* m) {
  // The crop covers 400 frame pixels a side at either patch size: one patch pixel steps 400 / 112
  // = 3.57 frame pixels, or 400 / 256 = 1.56. Turned by 0.3 radians it spans about 500 pixels, so
  // it stays inside a 1280 x 720 frame and no border pixels are sampled.
  const float s = 400.0f / patch, a = 0.3f;
  const float c = s * std::cos(a), d = s * std::sin(a);
  // The translation sends the patch centre (patch / 2, patch / 2) to (640, 360). With the
  // perspective row that point is also divided by w, 1.019 for a 256 patch, so it lands near (628,
  // 353).
  const float cx = 640 - (c * patch / 2 - d * patch / 2), cy = 360 - (d * patch / 2 + c * patch / 2);
  const float r[9] = {c, -d, cx, d, c, cy, perspective ? 1e-4f : 0.0f, perspective ? 5e-5f : 0.0f, 1};
  for (int k = 0; k < 9; ++k) m[k] = r[k];
}

// The frame as pixels of cn bytes: its luma plane (the tracker's grey
// frame), BGR or RGBA.
uint8_t* pixels(Frame& f, int cn) {
  return cn == 1 ? f.nv21.data() : (cn == 3 ? f.bgr.data() : f.rgba.data());
}

template <typename P, int kPatch, bool kPersp>
void ours(benchmark::State& st) {
  Frame& f = imgbench::frame(0);
  // The pixel size doubles as the channel count, which holds for byte channels without padding: 1,
  // 3 or 4.
  const int cn = sizeof(P);
  CImageRef<P> src(pixels(f, cn), f.w, f.h);
  CImageRef<P> dst(f.out4.data(), kPatch, kPatch);
  float m[9];
  patch_matrix(kPatch, kPersp, m);
  const P* none = nullptr;
  for (auto _ : st) {
    warpPerspectiveBilinear(src, dst, m, WARP_BORDER_CONSTANT, none);
    benchmark::ClobberMemory();
  }
}

template <typename P, int kPatch, bool kPersp>
void peer(benchmark::State& st) {
  Frame& f = imgbench::frame(0);
  const int cn = sizeof(P);
  // Both headers wrap the buffers that the other side uses, without copying. As dst already has
  // the requested size and type, OpenCV writes into it and allocates nothing in the loop.
  cv::Mat src(f.h, f.w, CV_8UC(cn), pixels(f, cn));
  cv::Mat dst(kPatch, kPatch, CV_8UC(cn), f.out4.data());
  float m[9];
  patch_matrix(kPatch, kPersp, m);
  const cv::Scalar grey(127, 127, 127, 255);
  for (auto _ : st) {
    // The matrix already maps patch to frame, hence WARP_INVERSE_MAP; without it OpenCV would
    // invert it first. The affine call reads the first six floats of m, since the last row is 0,
    // 0, 1 there.
    if (kPersp)
      cv::warpPerspective(src, dst, cv::Mat(3, 3, CV_32F, m), dst.size(),
                          cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, grey);
    else
      cv::warpAffine(src, dst, cv::Mat(2, 3, CV_32F, m), dst.size(),
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, grey);
    benchmark::ClobberMemory();
  }
}

// The tag names the two wrapper functions and the row, so it must be unique. The wrappers are
// needed because the commas in ours<P, N, PERSP> would split a macro argument.
#define WARP_PAIR(tag, P, N, PERSP)                                            \
  void BM_##tag##_ours(benchmark::State& s) { ours<P, N, PERSP>(s); }           \
  void BM_##tag##_peer(benchmark::State& s) { peer<P, N, PERSP>(s); }           \
  DZ_BENCH_PAIR(#tag, BM_##tag##_ours, BM_##tag##_peer)

WARP_PAIR(warp_affine_grey_720p_to_112, unsigned char, 112, false);
WARP_PAIR(warp_affine_grey_720p_to_256, unsigned char, 256, false);
WARP_PAIR(warp_affine_bgr_720p_to_112, Pixel_BGR_888, 112, false);
WARP_PAIR(warp_affine_bgr_720p_to_256, Pixel_BGR_888, 256, false);
WARP_PAIR(warp_affine_rgba_720p_to_112, Pixel_RGBA_8888, 112, false);
WARP_PAIR(warp_affine_rgba_720p_to_256, Pixel_RGBA_8888, 256, false);
WARP_PAIR(warp_persp_bgr_720p_to_112, Pixel_BGR_888, 112, true);
WARP_PAIR(warp_persp_bgr_720p_to_256, Pixel_BGR_888, 256, true);
WARP_PAIR(warp_persp_rgba_720p_to_112, Pixel_RGBA_8888, 112, true);
WARP_PAIR(warp_persp_rgba_720p_to_256, Pixel_RGBA_8888, 256, true);

// 640 x 480 masks: a filled ellipse with soft noise.
struct MaskFrame {
  cv::Mat mask, out;
  MaskFrame() : mask(480, 640, CV_8UC1, cv::Scalar(0)), out(480, 640, CV_8UC1) {
    cv::ellipse(mask, cv::Point(320, 240), cv::Size(180, 140), 20, 0, 360, cv::Scalar(255), -1);
    // Into unsigned bytes the negative half of the noise saturates to 0. The sum saturates too, so
    // the ellipse stays at 255 and the noise shows outside it.
    cv::randn(out, 0, 30);
    mask += out;
  }
};
MaskFrame& masks() {
  static MaskFrame m;
  return m;
}

template <int kWidth>
void BM_gauss_ours(benchmark::State& st) {
  MaskFrame& m = masks();
  CImageRef<unsigned char> s(m.mask.data, 640, 480), d(m.out.data, 640, 480);
  for (auto _ : st) {
    gaussianBlur(s, d, kWidth, 0.0f);
    benchmark::ClobberMemory();
  }
}
template <int kWidth>
void BM_gauss_peer(benchmark::State& st) {
  MaskFrame& m = masks();
  for (auto _ : st) {
    // A sigma of 0 lets OpenCV derive it from the kernel size: 0.3 * ((15 - 1) / 2 - 1) + 0.8 =
    // 2.6 for 15.
    cv::GaussianBlur(m.mask, m.out, cv::Size(kWidth, kWidth), 0, 0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
}

void BM_dilate_ours(benchmark::State& st) {
  MaskFrame& m = masks();
  cv::Mat work = m.mask.clone();
  CImageRef<unsigned char> v(work.data, 640, 480);
  for (auto _ : st) {
    // The dilation works in place, so without a fresh copy the shape would grow from one iteration
    // to the next.
    m.mask.copyTo(work);
    dilateDiamond(v);
    benchmark::ClobberMemory();
  }
}
void BM_dilate_peer(benchmark::State& st) {
  MaskFrame& m = masks();
  cv::Mat work = m.mask.clone();
  // Rows of 1, 3, 5, 3 and 1 taps: the 13 positions with |dx| + |dy| <= 2.
  cv::Mat diamond = (cv::Mat_<uint8_t>(5, 5) << 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0,
                     1, 1, 1, 0, 0, 0, 1, 0, 0);
  for (auto _ : st) {
    // This dilation leaves work unchanged; the copy is repeated so that both sides carry the same
    // cost in the timing.
    m.mask.copyTo(work);
    cv::dilate(work, m.out, diamond);
    benchmark::ClobberMemory();
  }
}

void BM_gauss5_ours(benchmark::State& s) { BM_gauss_ours<5>(s); }
void BM_gauss5_peer(benchmark::State& s) { BM_gauss_peer<5>(s); }
void BM_gauss15_ours(benchmark::State& s) { BM_gauss_ours<15>(s); }
void BM_gauss15_peer(benchmark::State& s) { BM_gauss_peer<15>(s); }

}  // namespace

DZ_BENCH_PAIR("gaussian_blur_mask_640x480_k5", BM_gauss5_ours, BM_gauss5_peer);
DZ_BENCH_PAIR("gaussian_blur_mask_640x480_k15", BM_gauss15_ours, BM_gauss15_peer);
DZ_BENCH_PAIR("dilate_diamond_mask_640x480", BM_dilate_ours, BM_dilate_peer);
