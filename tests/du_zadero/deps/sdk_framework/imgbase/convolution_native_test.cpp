// Separable byte convolution against its reference flavour (no native
// blocks), byte for byte: widths 1..67 with odd heights and padded rows,
// kernels of 1 to 9 taps with negative taps and sums past both ends of the
// byte range, and the photograph's grey frame under the library's Gaussians.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Convolution2D.h"
#include "velrix_photo.h"

using namespace imgbase;

namespace {

constexpr int kGuard = 64;
constexpr uint8_t kMarker = 0xA5;

void expect_same(const std::vector<uint8_t>& src, int w, int h, int sstride, const int* kh,
                 const int* kv, int width) {
  const int dstride = w + 3;
  const size_t bytes = static_cast<size_t>(dstride) * h;
  std::vector<uint8_t> out[2];
  const CImageRef<unsigned char> s(src.data(), w, h, sstride);
  for (int native = 0; native < 2; ++native) {
    out[native].assign(bytes + 2 * kGuard, kMarker);
    CImageRef<unsigned char> d(out[native].data() + kGuard, w, h, dstride);
    if (native)
      convolve2D(s, d, kh, kv, width);
    else
      convolve2DReference(s, d, kh, kv, width);
  }
  ASSERT_TRUE(out[0] == out[1]);
  for (int g = 0; g < kGuard; ++g) {
    ASSERT_EQ(out[1][g], kMarker);
    ASSERT_EQ(out[1][kGuard + bytes + g], kMarker);
  }
}

}  // namespace

TEST(ConvolutionNative, MatchesReferenceOverWidthsAndKernels) {
  std::mt19937 rng(39);
  std::uniform_int_distribution<int> byte(0, 255), tap(-60, 300);  // sums stay within 32 bits: the native path
  for (int w = 1; w <= 67; ++w) {
    const int h = 1 + 2 * (w % 4), sstride = w + w % 5;
    std::vector<uint8_t> src(static_cast<size_t>(sstride) * h);
    for (auto& b : src) b = static_cast<uint8_t>(byte(rng));
    for (int width = 1; width <= 9; width += 2) {
      int kh[9], kv[9];
      for (int i = 0; i < width; ++i) kh[i] = tap(rng), kv[i] = tap(rng);
      SCOPED_TRACE(testing::Message() << w << "x" << h << " taps " << width);
      expect_same(src, w, h, sstride, kh, kv, width);
    }
  }
}

TEST(ConvolutionNative, MatchesReferenceOnPhotoWithGaussians) {
  const int w = 1280, h = 720;
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h);
  ASSERT_FALSE(rgb.empty());
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[3 * i + 1];
  for (const int width : {3, 5, 15}) {
    float k[CONV2D_MAX_SIZE];
    gaussianKernel(k, width, 0.0f);
    int taps[CONV2D_MAX_SIZE];
    for (int i = 0; i < width; ++i) taps[i] = static_cast<int>(k[i] * 256.0f + 0.5f);
    expect_same(grey, w, h, w, taps, taps, width);
  }
}

// Non-negative vertical taps summing to at most 257 take 16-bit sums; white
// rows reach 255 * 257, the largest such sum, and 258 leaves the 16-bit path.
TEST(ConvolutionNative, MatchesReferenceAtTheSixteenBitLimit) {
  const int w = 53, h = 9;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h, 255);
  for (int x = 0; x < w; x += 7) src[static_cast<size_t>(4) * w + x] = 0;
  const int kh[3] = {60, 140, 56};
  const int kernels[][3] = {{100, 57, 100}, {0, 257, 0}, {100, 58, 100}, {0, 0, 1}};
  for (const auto& kv : kernels) {
    SCOPED_TRACE(testing::Message() << kv[0] << " " << kv[1] << " " << kv[2]);
    expect_same(src, w, h, w, kh, kv, 3);
  }
}
