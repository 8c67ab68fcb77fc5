// The matting engine against OpenCV counterparts and the frame budget:
//  - one matting frame besides the network (trimap generator, decoding,
//    pasting, fast guided filter r 15 s 4, stretch) on 1280x720 with a
//    480x288 process size, against 33 ms (printed as ours / 33 ms);
//  - the trimap generator's box filter (13 x 13 on 480x288 bytes) against
//    cv::boxFilter;
//  - the FBA trimap transform (exact distance and three Gaussian planes) on
//    480x288 against cv::distanceTransform (DIST_L2, precise) and cv::exp.
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <vector>

#include "dz_bench.h"
#include "matting/GenMatting.h"
#include "velrix_filters.h"

namespace {

constexpr int kFW = 1280, kFH = 720, kPW = 480, kPH = 288;

// A network that answers alpha 0.5 at the size of its input.
class HalfAlphaNetwork : public protector::CaffeModel {
 public:
  bool Init(const protector::EntryList&, const std::string&, int64_t, EngineConfig*) override { return true; }
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>& in, const char*,
                                         const char*, bool) override {
    const auto& s = in.at(0).shape_;
    // Allocates and fills only when the pixel count changes. At a steady size only the first run
    // pays for it, and later frames time the matting code with almost no network cost.
    if (out_.count_ != s[2] * s[3]) {
      out_ = protector::ShadowBlob(std::array<int, 4>{1, 1, s[2], s[3]}, sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
      std::fill(static_cast<float*>(out_.data()), static_cast<float*>(out_.data()) + out_.count_, 0.5f);
    }
    return {out_};
  }
  int GetInputCount() override { return 1; }
  int GetOutputCount() override { return 1; }
  protector::ShadowBlob GetBlobByName(const std::string&, bool) override { return out_; }
  std::array<int, 4> GetInputShape(int) override { return {1, 4, kPH, kPW}; }
  std::array<int, 4> GetOutputShape(int) override { return {1, 1, kPH, kPW}; }
  int GetOutputElementCount() override { return kPW * kPH; }

 private:
  // Starts with a single element, so the first input of a real size triggers the allocation in
  // Run.
  protector::ShadowBlob out_{std::array<int, 4>{1, 1, 1, 1}, sdk_cv::ELEM_F32,
                             protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW};
};

// Builds a header over the caller's bytes without copying, so the vector must outlive the image
// and not be resized. Rows are packed without padding: 1280 pixels of 4 bytes give a stride of
// 5120.
cv_image_t Wrap(std::vector<unsigned char>& bytes, int w, int h, int format, int bpp) {
  cv_image_t im{};
  im.data = bytes.data();
  im.pixel_format = format;
  im.width = w;
  im.height = h;
  im.stride = w * bpp;
  return im;
}

void BM_matting_frame(benchmark::State& state) {
  GenMatting g;
  g.m_net = std::make_unique<HalfAlphaNetwork>();
  g.m_is_trimap = 1;
  g.output_name = {"alpha"};
  g.m_guided_kernel = 13;
  std::vector<unsigned char> frame(kFW * kFH * 3), alpha(kFW * kFH * 4), mask(kFW * kFH * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>((i * 31) % 253);
  cv_image_t f = Wrap(frame, kFW, kFH, CV_PIX_FMT_BGR888, 3);
  cv_image_t a = Wrap(alpha, kFW, kFH, CV_PIX_FMT_GRAYF32, 4);
  cv_image_t m = Wrap(mask, kFW, kFH, CV_PIX_FMT_GRAYF32, 4);
  // The mask's byte vector was sized at four bytes per pixel, so it can be filled as one float per
  // pixel.
  auto* mv = reinterpret_cast<float*>(mask.data());
  // A standing figure in the middle third: the crop is the whole frame's
  // height, so the process size is 480 x 288.
  for (int y = 0; y < kFH; ++y)
    for (int x = 0; x < kFW; ++x) mv[y * kFW + x] = (x > 200 && x < 1080) ? (x > 300 && x < 980 ? 1.0f : 0.5f) : 0.0f;
  // Height first, then width.
  const int shape[2] = {kFH, kFW};
  for (auto _ : state) {
    cv_image_t *crop = nullptr, *trimap = nullptr;
    GenMattingRect rect{};
    // Allocates crop and trimap through the double pointers and fills rect. Process takes all
    // three, so the two calls must stay in this order.
    g.GuidedGenerator(&f, &m, &crop, &trimap, &rect);
    const bool ok = g.Process(crop, trimap, &f, 12, &a, nullptr, nullptr, nullptr, nullptr, shape, &rect);
    benchmark::DoNotOptimize(ok);
    // Both images are made anew for each frame. Without these releases, memory would grow with
    // every iteration.
    cv_image_release(crop);
    cv_image_release(trimap);
  }
}

void BM_matting_frame_budget(benchmark::State& state) {
  for (auto _ : state) {
    // Spins instead of sleeping, so that CPU time as well as wall time comes to 33 ms and either
    // one can serve as the denominator. The steady clock is not affected by changes to the system
    // time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(33000);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
}

// Three vertical bands: 0 in columns 0 to 149, 128 in 150 to 329 and 255 from 330 on. The filter
// meets both flat areas and edges.
std::vector<uint8_t> TrimapBytes() {
  std::vector<uint8_t> t(kPW * kPH);
  for (int y = 0; y < kPH; ++y)
    for (int x = 0; x < kPW; ++x) t[y * kPW + x] = x < 150 ? 0 : (x < 330 ? 128 : 255);
  return t;
}

void BM_trimap_box_ours(benchmark::State& state) {
  std::vector<uint8_t> src = TrimapBytes(), dst(src.size());
  FastImageMat s = velrix_mat_u8(1, kPW, kPH, 0, src.data());
  FastImageMat d = velrix_mat_u8(1, kPW, kPH, 0, dst.data());
  const int32_t k[2] = {13, 13}, anchor[2] = {-1, -1};
  for (auto _ : state) benchmark::DoNotOptimize(velrix_box_filter_u8(&s, k, anchor, &d, 1));
}

void BM_trimap_box_peer(benchmark::State& state) {
  std::vector<uint8_t> src = TrimapBytes();
  cv::Mat s(kPH, kPW, CV_8UC1, src.data()), d;
  // A depth of -1 keeps the 8-bit type, and the anchor of -1 centres the window, 6 pixels to each
  // side. The sum is normalised by 169. The first pass allocates d and later ones reuse it.
  for (auto _ : state) cv::boxFilter(s, d, -1, cv::Size(13, 13), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
}

// One 100 x 100 square of ones, columns 200 to 299 and rows 100 to 199, on a field of zeros.
std::vector<float> OneHot() {
  std::vector<float> p(kPW * kPH, 0.0f);
  for (int y = 100; y < 200; ++y)
    for (int x = 200; x < 300; ++x) p[y * kPW + x] = 1.0f;
  return p;
}

void BM_fba_ours(benchmark::State& state) {
  // Room for three planes of the input's size, one for each Gaussian.
  std::vector<float> p = OneHot(), out(3 * p.size());
  for (auto _ : state) benchmark::DoNotOptimize(fba_trimap_transform(p.data(), kPW, kPH, out.data()));
}

void BM_fba_peer(benchmark::State& state) {
  std::vector<float> p = OneHot();
  cv::Mat q(kPH, kPW, CV_8UC1), d, d2, e;
  // Inverts the plane, because distanceTransform measures the distance to the nearest zero pixel:
  // the square becomes 0 and the rest 255.
  for (int i = 0; i < kPW * kPH; ++i) q.data[i] = static_cast<uint8_t>((1.0f - p[i]) * 255.0f);
  const double div[3] = {81.92, 1310.72, 5242.88};
  for (auto _ : state) {
    cv::distanceTransform(q, d, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // The transform returns plain distances, while the exponent below needs their squares.
    cv::multiply(d, d, d2);
    // Computes exp(-d^2 / k) for each divisor. Ten pixels from the square this is about 0.295,
    // 0.927 and 0.981. Each plane overwrites the last in e, as only the time matters.
    for (double k : div) cv::exp(d2 * (-1.0 / k), e);
  }
}

}  // namespace

DZ_BENCH_PAIR("matting_frame_1280x720_480x288_r15_s4_vs_33ms", BM_matting_frame, BM_matting_frame_budget);
DZ_BENCH_PAIR("trimap_box13_480x288_u8", BM_trimap_box_ours, BM_trimap_box_peer);
DZ_BENCH_PAIR("fba_trimap_transform_480x288", BM_fba_ours, BM_fba_peer);
