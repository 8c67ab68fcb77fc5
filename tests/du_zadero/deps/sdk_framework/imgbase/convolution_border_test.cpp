// Separable filters against plain loops written from the formula: replicated
// edges, the kernel anchor at width / 2 (also for even widths), kernels wider
// than the image, one-pixel and one-row images, both accumulator widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Convolution2D.h"

using namespace imgbase;

namespace {

int clamp_index(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

std::vector<uint8_t> border_ramp(int w, int h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 89 + i * i * 7 + 13) & 255);
  return v;
}

// out(y, x) = store(sum_k kh[k] sum_i kv[i] src(clamp(y - n/2 + i), clamp(x - n/2 + k)))
template <typename K, typename Store>
std::vector<uint8_t> plain_convolution(const std::vector<uint8_t>& src, int w, int h, const K* kh, const K* kv, int n,
                                       Store store) {
  std::vector<uint8_t> out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u = 0;
      for (int k = 0; k < n; ++k) {
        double t = 0;
        for (int i = 0; i < n; ++i)
          t += static_cast<double>(kv[i]) *
               src[clamp_index(y - n / 2 + i, 0, h - 1) * w + clamp_index(x - n / 2 + k, 0, w - 1)];
        u += static_cast<double>(kh[k]) * t;
      }
      out[static_cast<size_t>(y) * w + x] = store(u);
    }
  return out;
}

uint8_t store_fixed_point(double u) {
  return u < 0 ? 0 : (u >= 255.0 * 65536 ? 255 : static_cast<uint8_t>(static_cast<int64_t>(u) >> 16));
}

struct BorderSize {
  int w, h;
};
const BorderSize kBorderSizes[] = {{1, 1}, {1, 5}, {6, 1}, {2, 3}, {7, 4}, {19, 9}, {33, 3}};

}  // namespace

TEST(ConvolutionBorders, ByteKernelsMatchPlainLoop) {
  // Asymmetric taps show a mirrored kernel or a shifted anchor; the last pair
  // overflows 32-bit sums and takes the 64-bit accumulator.
  const std::vector<std::vector<int>> kernels = {{256},
                                                 {64, 192},
                                                 {40, -30, 250},
                                                 {10, 200, -70, 120},
                                                 {5, 30, 90, 160, -40},
                                                 {300, 0, 0, 0, 0, 0, 0},
                                                 {9000, -4000, 6000}};
  for (const BorderSize& sz : kBorderSizes)
    for (size_t a = 0; a < kernels.size(); ++a) {
      const std::vector<int>& kh = kernels[a];
      std::vector<int> kv(kh.rbegin(), kh.rend());  // a different vertical kernel
      const int n = static_cast<int>(kh.size());
      const std::vector<uint8_t> src = border_ramp(sz.w, sz.h);
      const std::vector<uint8_t> want = plain_convolution(src, sz.w, sz.h, kh.data(), kv.data(), n, store_fixed_point);
      for (int native = 0; native < 2; ++native) {
        std::vector<uint8_t> dst(src.size(), 0xA5);
        CImageRef<unsigned char> s(src.data(), sz.w, sz.h), d(dst.data(), sz.w, sz.h);
        if (native)
          convolve2D(s, d, kh.data(), kv.data(), n);
        else
          convolve2DReference(s, d, kh.data(), kv.data(), n);
        EXPECT_EQ(dst, want) << sz.w << "x" << sz.h << " kernel " << a << " native " << native;
      }
    }
  // 2902 * 2902 * 255 is just past 2^31: a white pixel needs the 64-bit sums.
  const int tap[1] = {2902};
  std::vector<uint8_t> white(3, 255), out(3, 0);
  CImageRef<unsigned char> s(white.data(), 3, 1), d(out.data(), 3, 1);
  convolve2D(s, d, tap, tap, 1);
  EXPECT_EQ(out, white);
}

TEST(ConvolutionBorders, FloatKernelsMatchPlainLoop) {
  // Dyadic taps keep every sum exact in float, so the comparison is exact.
  const std::vector<std::vector<float>> kernels = {
      {1.0f}, {0.25f, 0.75f}, {0.5f, -0.25f, 0.875f}, {0.125f, 0.5f, -0.375f, 0.75f, 0.0625f}};
  for (const BorderSize& sz : kBorderSizes)
    for (size_t a = 0; a < kernels.size(); ++a) {
      const std::vector<float>& kh = kernels[a];
      std::vector<float> kv(kh.rbegin(), kh.rend());
      const int n = static_cast<int>(kh.size());
      const std::vector<uint8_t> src = border_ramp(sz.w, sz.h);
      // Bytes: truncation toward zero, then saturation.
      const std::vector<uint8_t> want = plain_convolution(src, sz.w, sz.h, kh.data(), kv.data(), n, [](double u) {
        return static_cast<uint8_t>(std::min(255.0, std::max(0.0, static_cast<double>(static_cast<int>(u)))));
      });
      std::vector<uint8_t> dst(src.size(), 0xA5);
      CImageRef<unsigned char> s(src.data(), sz.w, sz.h), d(dst.data(), sz.w, sz.h);
      convolve2DFloatKernel(s, d, kh.data(), kv.data(), n);
      EXPECT_EQ(dst, want) << sz.w << "x" << sz.h << " kernel " << a;

      // Floats: the same sums unstored; src / 4 keeps the values dyadic.
      std::vector<float> fs(src.size()), fd(src.size(), -1.0f);
      for (size_t i = 0; i < src.size(); ++i) fs[i] = src[i] * 0.25f;
      CImageRef<float> s2(fs.data(), sz.w, sz.h), d2(fd.data(), sz.w, sz.h);
      convolve2D(s2, d2, kh.data(), kv.data(), n);
      for (int y = 0; y < sz.h; ++y)
        for (int x = 0; x < sz.w; ++x) {
          double u = 0;
          for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
              u += static_cast<double>(kh[k]) * kv[i] *
                   fs[clamp_index(y - n / 2 + i, 0, sz.h - 1) * sz.w + clamp_index(x - n / 2 + k, 0, sz.w - 1)];
          EXPECT_EQ(fd[y * sz.w + x], static_cast<float>(u)) << sz.w << "x" << sz.h << " " << x << "," << y;
        }
    }
}

TEST(ConvolutionBorders, BoxAndMedianReplicateEdges) {
  for (const BorderSize& sz : kBorderSizes) {
    const std::vector<uint8_t> src = border_ramp(sz.w, sz.h);
    CImageRef<unsigned char> s(src.data(), sz.w, sz.h);
    for (int m : {1, 3, 5}) {
      std::vector<uint8_t> dst(src.size(), 0xA5);
      CImageRef<unsigned char> d(dst.data(), sz.w, sz.h);
      medianBlur(s, d, m);
      for (int y = 0; y < sz.h; ++y)
        for (int x = 0; x < sz.w; ++x) {
          std::vector<uint8_t> win;
          for (int i = -m / 2; i <= m / 2; ++i)
            for (int j = -m / 2; j <= m / 2; ++j)
              win.push_back(src[clamp_index(y + i, 0, sz.h - 1) * sz.w + clamp_index(x + j, 0, sz.w - 1)]);
          std::nth_element(win.begin(), win.begin() + win.size() / 2, win.end());
          EXPECT_EQ(dst[y * sz.w + x], win[win.size() / 2]) << sz.w << "x" << sz.h << " m " << m;
        }
    }
    // Width 4: taps of 1/4 are exact; the window is rows and columns -2..1.
    const float q[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<uint8_t> box(src.size(), 0xA5);
    CImageRef<unsigned char> b(box.data(), sz.w, sz.h);
    boxBlur(s, b, 4);
    EXPECT_EQ(box, plain_convolution(src, sz.w, sz.h, q, q, 4, [](double u) { return static_cast<uint8_t>(u); }))
        << sz.w << "x" << sz.h;
  }
}

TEST(ConvolutionBorders, DerivativeKernelsFromBinomials) {
  // Order d of size s: the binomial row of s - d - 1 convolved d times with
  // (-1, 1); normalised, scaled by 2^-(s - d - 1).
  auto expected = [](int s, int d, bool norm) {
    std::vector<double> k{1};
    auto conv = [&](double a, double b) {
      std::vector<double> r(k.size() + 1, 0);
      for (size_t i = 0; i < k.size(); ++i) r[i] += a * k[i], r[i + 1] += b * k[i];
      k = r;
    };
    for (int i = 0; i < s - d - 1; ++i) conv(1, 1);
    for (int i = 0; i < d; ++i) conv(-1, 1);
    if (norm)
      for (double& v : k) v /= static_cast<double>(1 << (s - d - 1));
    return k;
  };
  float kx[CONV2D_MAX_SIZE], ky[CONV2D_MAX_SIZE];
  for (int s : {3, 5, 7})
    for (int d : {1, 2})
      for (bool norm : {false, true}) {
        ASSERT_EQ(getDerivKernels(d, 0, s, norm, kx, ky), 1);
        const std::vector<double> ex = expected(s, d, norm), ey = expected(s, 0, norm);
        for (int i = 0; i < s; ++i) {
          EXPECT_FLOAT_EQ(kx[i], static_cast<float>(ex[i])) << s << " " << d << " " << norm << " " << i;
          EXPECT_FLOAT_EQ(ky[i], static_cast<float>(ey[i])) << s << " " << d << " " << norm << " " << i;
        }
        ASSERT_EQ(getDerivKernels(0, d, s, norm, kx, ky), 1);
        for (int i = 0; i < s; ++i) EXPECT_FLOAT_EQ(ky[i], static_cast<float>(ex[i])) << s << " " << d;
      }
}

TEST(ConvolutionBorders, SobelVerticalEdgeAtTheLastRow) {
  // Rows 0..3 = 0, row 4 = 1: dy = 1 gives (row below - row above) * 256 * (1 + 2 + 1) * 256 >> 16,
  // i.e. 4 at rows 3 and 4 (the last row repeats below itself), 0 above.
  const int w = 3, h = 5;
  std::vector<uint8_t> src(w * h, 0), dst(w * h, 0xA5);
  for (int x = 0; x < w; ++x) src[4 * w + x] = 1;
  CImageRef<unsigned char> s(src.data(), w, h), d(dst.data(), w, h);
  sobel(s, d, 0, 1, 3);
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(dst[3 * w + x], 4) << x;  // 1 * 256 * 1024 >> 16
    EXPECT_EQ(dst[4 * w + x], 4) << x;
    EXPECT_EQ(dst[2 * w + x], 0) << x;
  }
  sobel(s, d, 0, 1, 1);  // three-tap derivative, unit smoothing across
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(dst[3 * w + x], 1) << x;
    EXPECT_EQ(dst[4 * w + x], 1) << x;
    EXPECT_EQ(dst[2 * w + x], 0) << x;
  }
}

TEST(ConvolutionBorders, SobelSizeOneDoesNotSmoothAcross) {
  // dx = 1 with size 1: (-1, 0, 1) along the row and a single unit tap down
  // the column, so rows with different edges stay apart: 10, 20, 30.
  const int w = 5, h = 3;
  std::vector<uint8_t> src(w * h, 0), dst(w * h, 0xA5);
  for (int y = 0; y < h; ++y) src[y * w + 4] = static_cast<uint8_t>(10 * (y + 1));
  CImageRef<unsigned char> s(src.data(), w, h), d(dst.data(), w, h);
  sobel(s, d, 1, 0, 1);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(dst[y * w + 3], 10 * (y + 1)) << y;
    EXPECT_EQ(dst[y * w + 4], 10 * (y + 1)) << y;  // the last column repeats to its right
    EXPECT_EQ(dst[y * w + 2], 0) << y;
  }
}

TEST(ConvolutionBorders, SobelOfAFlatImageIsZero) {
  // Every derivative kernel sums to zero, so a constant image has no response
  // anywhere, edges included.
  struct Case {
    int dx, dy, k;
  } cases[] = {{1, 0, 3}, {0, 1, 3}, {1, 1, 3}, {1, 0, 5}, {2, 0, 5}, {0, 2, 7}, {1, 0, 1}, {0, 1, 1}};
  for (int v : {1, 200, 255})
    for (const Case& c : cases) {
      std::vector<uint8_t> src(7 * 6, static_cast<uint8_t>(v)), dst(7 * 6, 0xA5);
      CImageRef<unsigned char> s(src.data(), 7, 6), d(dst.data(), 7, 6);
      sobel(s, d, c.dx, c.dy, c.k);
      EXPECT_EQ(dst, std::vector<uint8_t>(7 * 6, 0)) << v << ": " << c.dx << "," << c.dy << " size " << c.k;
    }
}

TEST(ConvolutionBorders, ChannelsWithOffsets) {
  Pixel_BGR_888 px[2 * 3];
  for (int i = 0; i < 6; ++i)
    px[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i)};
  std::vector<uint8_t> plane(6, 0xEE);
  CImageRef<Pixel_BGR_888> img(px, 3, 2);
  CImageRef<unsigned char> p(plane.data(), 3, 2);
  extractChannel(p, img, 2, 1);  // columns 1.. get channel 2 of columns 0..
  EXPECT_EQ(plane, (std::vector<uint8_t>{0xEE, 20, 21, 0xEE, 23, 24}));
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6};
  CImageRef<unsigned char> q(const_cast<uint8_t*>(src.data()), 3, 2);
  insertChannel(img, q, 1, 0);  // channel 0 of columns 0.. gets columns 1..
  EXPECT_EQ(px[0].b, 2);
  EXPECT_EQ(px[1].b, 3);
  EXPECT_EQ(px[2].b, 2);  // untouched
  EXPECT_EQ(px[3].b, 5);
  EXPECT_EQ(px[0].g, 10);
}
