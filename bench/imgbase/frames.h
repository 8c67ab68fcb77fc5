// Prepared camera frames for the image base library benchmarks.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace imgbench {

// Our kernels run on one thread; so does the OpenCV peer (libyuv is
// single-threaded anyway).
inline const bool kOpenCvSingleThread = (cv::setNumThreads(1), true);

struct FrameSize {
  int w, h;
};
constexpr FrameSize kSizes[] = {{1280, 720}, {1920, 1080}};

// Smooth random content (so chroma varies but is not pure noise), made once.
struct Frame {
  int w, h;
  std::vector<uint8_t> bgr, rgba, i420, nv12, nv21, out4, out3, yuv_out;
  explicit Frame(FrameSize s) : w(s.w), h(s.h) {
    const size_t n = size_t(w) * h, c = size_t(w / 2) * (h / 2);
    bgr.resize(3 * n);
    rgba.resize(4 * n);
    i420.resize(n + 2 * c);
    nv12.resize(n + 2 * c);
    nv21.resize(n + 2 * c);
    out4.resize(4 * n);
    out3.resize(3 * n);
    yuv_out.resize(n + 2 * c);
    std::mt19937 rng(1);
    for (size_t i = 0; i < n; ++i) {
      const int x = int(i % w), y = int(i / w);
      const uint8_t r = uint8_t(x + (rng() & 15)), g = uint8_t(y + (rng() & 15)),
                    b = uint8_t((x ^ y) + (rng() & 15));
      bgr[3 * i] = b, bgr[3 * i + 1] = g, bgr[3 * i + 2] = r;
      rgba[4 * i] = r, rgba[4 * i + 1] = g, rgba[4 * i + 2] = b, rgba[4 * i + 3] = 255;
    }
    for (auto& v : i420) v = uint8_t(rng());
    nv12 = i420;
    nv21 = i420;
  }
};

inline Frame& frame(int idx) {
  static Frame f720(kSizes[0]), f1080(kSizes[1]);
  return idx == 0 ? f720 : f1080;
}

}  // namespace imgbench
