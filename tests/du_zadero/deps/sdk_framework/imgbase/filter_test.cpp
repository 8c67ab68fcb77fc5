/*
 * Checks the convolution, Gaussian, derivative, Sobel and median filters and the in-place mask
 * operations on small images. Expected values come from hand-worked sums, from formulas rebuilt in
 * the test, from brute-force scans or from OpenCV. Pixels live in vectors or arrays wrapped by
 * CImageRef views, so a call writes straight into the storage that is compared afterwards. Integer
 * taps count 256 as one: a horizontal and a vertical tap multiply to a scale of 65536, which a
 * shift by 16 removes, and sums outside 0..255 are clamped. The mask operations build on each
 * other, with region filtering expected to equal a diamond closing followed by dropping small
 * regions and filling holes.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Convolution2D.h"
#include "Filter2D.h"

using namespace imgbase;

TEST(Convolve2D, UnitTapCopiesAndSumsSaturate) {
  std::vector<uint8_t> src(7 * 5), dst(7 * 5);
  // The cast wraps modulo 256, so neighbours differ widely: index 7 gives 259, stored as 3.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37);
  CImageRef<unsigned char> s(src.data(), 7, 5), d(dst.data(), 7, 5);
  // A single tap of 256 on both axes is the identity: v * 256 * 256 >> 16 = v.
  const int one[1] = {256};
  convolve2D(s, d, one, one, 1);
  EXPECT_EQ(src, dst);
  // Three taps of 100 sum to 300 per axis, so the centre of the flat image is 200 * 300 * 300 >>
  // 16 = 274 and clamps to 255. With a size of 1 just neg[0] counts: 200 * -256 * 256 >> 16 =
  // -200, which clamps to 0.
  const int big[3] = {100, 100, 100}, neg[3] = {-256, 0, 0};
  std::vector<uint8_t> flat(9, 200), out(9);
  CImageRef<unsigned char> fs(flat.data(), 3, 3), fo(out.data(), 3, 3);
  convolve2D(fs, fo, big, big, 3);
  EXPECT_EQ(out[4], 255);
  convolve2D(fs, fo, neg, one, 1);
  EXPECT_EQ(out[4], 0);
}

TEST(Gaussian, KernelFormulaAndDefaultSigma) {
  float k[5];
  gaussianKernel(k, 5, 0.0f);  // sigma = ((5 - 1) * 0.5 - 1) * 0.3 + 0.8 = 1.1
  const float s = 1.1f;
  float e[5], sum = 0;
  // Unnormalised weights around tap 2: about 0.191, 0.662, 1, 0.662, 0.191. Divided by their sum
  // of about 2.706, the centre tap becomes roughly 0.370.
  for (int i = 0; i < 5; ++i) e[i] = std::exp(-0.5f * (i - 2.0f) * (i - 2.0f) / (s * s));
  for (float v : e) sum += v;
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(k[i], e[i] / sum, 1e-6) << i;
  float even[4];
  gaussianKernel(even, 4, 1.0f);
  EXPECT_FLOAT_EQ(even[1], even[2]);  // centre between taps 1 and 2
}

TEST(Gaussian, ImpulseResponseUsesRoundedIntegerTaps) {
  const int n = 5;
  float k[n];
  gaussianKernel(k, n, 1.3f);
  int t[n];
  // Same rounding as the blur is expected to use. For sigma 1.3 the scaled taps 25.3, 61.4 and
  // 82.6 become 25, 61 and 83, so the five add up to 255 and not 256.
  for (int i = 0; i < n; ++i) t[i] = static_cast<int>(k[i] * 256.0f + 0.5f);
  std::vector<uint8_t> src(11 * 11, 0), dst(11 * 11);
  // The impulse sits five pixels from every edge, so the border rule has no part in the 5 x 5
  // response checked below.
  src[5 * 11 + 5] = 255;
  CImageRef<unsigned char> s(src.data(), 11, 11), d(dst.data(), 11, 11);
  gaussianBlur(s, d, n, 1.3f);
  // An output pixel dx to the right of the impulse sees it through tap 2 - dx, and likewise for
  // rows. At the centre that is 83 * 83 * 255 >> 16 = 26.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      EXPECT_EQ(dst[(5 + dy) * 11 + 5 + dx], (t[2 - dx] * t[2 - dy] * 255) >> 16) << dx << dy;
  // A flat image becomes trunc(v * T^2 / 65536).
  int T = 0;
  // The rounded taps need not sum to 256, so a flat image may darken slightly: with T = 255, 201 *
  // 255 * 255 / 65536 truncates to 199.
  for (int v : t) T += v;
  std::vector<uint8_t> flat(36, 201), out(36);
  CImageRef<unsigned char> fs(flat.data(), 6, 6), fo(out.data(), 6, 6);
  gaussianBlur(fs, fo, n, 1.3f);
  for (uint8_t v : out) EXPECT_EQ(v, std::min(255, 201 * T * T / 65536));
}

TEST(Gaussian, ColourBlurFiltersEachPlaneInPlace) {
  // One column of three rows, channel 0 = 0, 0, 255. In place, row 2 reads the
  // already filtered row 1.
  float k[3];
  gaussianKernel(k, 3, 0.0f);
  int t[3];
  for (int i = 0; i < 3; ++i) t[i] = static_cast<int>(k[i] * 256.0f + 0.5f);
  const int T = t[0] + t[1] + t[2];
  // The image is one pixel wide, so all horizontal taps fall on the same pixel and contribute the
  // factor T. The argument is the vertical sum of one output row.
  auto out = [&](int v) { return std::min(255, static_cast<int>((int64_t(v) * T) >> 16)); };
  const int r0 = out(0);
  // With the default sigma of 0.8 the taps are 61, 134, 61 and T is 256. Row 1 sees the filtered
  // row 0, itself and the bright row 2: 61 * 255 = 15555, which gives 60.
  const int r1 = out(t[0] * r0 + t[1] * 0 + t[2] * 255);
  // Row 2 takes the filtered 60 from above, and its own 255 stands in for the row below the image.
  // 61 * 60 + 134 * 255 + 61 * 255 = 53385 gives 208; a separate source plane would give 194.
  const int r2 = out(t[0] * r1 + t[1] * 255 + t[2] * 255);
  Pixel_BGR_888 col[3] = {{0, 1, 1}, {0, 1, 1}, {255, 1, 1}}, res[3];
  CImageRef<Pixel_BGR_888> s(col, 1, 3), d(res, 1, 3);
  gaussianBlurBGR(s, d, 3, 0.0f);
  EXPECT_EQ(res[0].b, r0);
  EXPECT_EQ(res[1].b, r1);
  EXPECT_EQ(res[2].b, r2);
  EXPECT_NE(r2, out(t[0] * 0 + t[1] * 255 + t[2] * 255));  // differs from a fresh plane
}

TEST(GaussianDeathTest, WidthLimits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint8_t> a(4), b(4);
  CImageRef<unsigned char> s(a.data(), 2, 2), d(b.data(), 2, 2);
  // The two sizes stop at different checks: 257 already fails the kernel's width limit, while 256
  // passes that one and fails the stricter limit of the convolution.
  EXPECT_DEATH(gaussianBlur(s, d, 257, 0.0f), "Assert failed: width <= CONV2D_MAX_SIZE");
  EXPECT_DEATH(gaussianBlur(s, d, 256, 0.0f), "Assert failed: ksize < CONV2D_MAX_SIZE");
  EXPECT_DEATH(medianBlur(s, d, 2), "Assert failed: m % 2 != 0");
}

TEST(DerivKernels, SobelShapesAndRefusals) {
  float kx[256], ky[256];
  ASSERT_EQ(getDerivKernels(1, 0, 3, false, kx, ky), 1);
  EXPECT_EQ(std::vector<float>(kx, kx + 3), (std::vector<float>{-1, 0, 1}));
  EXPECT_EQ(std::vector<float>(ky, ky + 3), (std::vector<float>{1, 2, 1}));
  // A derivative cannot be formed from one tap, so size 1 still yields three taps along x; the
  // smoothing side keeps its single tap.
  ASSERT_EQ(getDerivKernels(1, 0, 1, false, kx, ky), 1);
  EXPECT_EQ(std::vector<float>(kx, kx + 3), (std::vector<float>{-1, 0, 1}));
  EXPECT_EQ(ky[0], 1.0f);
  ASSERT_EQ(getDerivKernels(1, 0, 5, false, kx, ky), 1);
  EXPECT_EQ(std::vector<float>(kx, kx + 5), (std::vector<float>{-1, -2, 0, 2, 1}));
  EXPECT_EQ(std::vector<float>(ky, ky + 5), (std::vector<float>{1, 4, 6, 4, 1}));
  // Normalising scales the order-1 kernel of size 5 by 1 / 2^(5 - 1 - 1) = 1/8, so the outer tap
  // -1 becomes -0.125.
  ASSERT_EQ(getDerivKernels(1, 0, 5, true, kx, ky), 1);
  EXPECT_EQ(kx[0], -1.0f / 8);
  // An even size within the arrays is reported on stderr, yet the call still returns 1. The return
  // value 0 belongs to the sizes that would not fit, tested next.
  testing::internal::CaptureStderr();
  EXPECT_EQ(getDerivKernels(1, 0, 4, false, kx, ky), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The kernel size must be odd and not larger than 31");
  EXPECT_EQ(getDerivKernels(1, 0, 256, false, kx, ky), 0);  // would overrun 256-tap arrays
  EXPECT_EQ(getDerivKernels(1, 0, 1001, false, kx, ky), 0);
}

TEST(Sobel, RisingEdgeRespondsFallingEdgeClampsToZero) {
  const uint8_t rowv[6] = {0, 0, 0, 255, 255, 255};
  std::vector<uint8_t> src, dst(18);
  for (int r = 0; r < 3; ++r) src.insert(src.end(), rowv, rowv + 6);
  CImageRef<unsigned char> s(src.data(), 6, 3), d(dst.data(), 6, 3);
  sobel(s, d, 1, 0, 3);
  // At x = 2: (-255 * 0 + 0 + 256 * 255) * (256 + 512 + 256) >> 16 -> saturates.
  EXPECT_EQ(dst[6 + 2], 255);
  EXPECT_EQ(dst[6 + 0], 0);
  // Inverting the picture turns the rising edge into a falling one. The sum at x = 2 becomes -255
  // * 256 * 1024 >> 16 = -1020, which clamps to 0: the result is signed and clamped, not an
  // absolute value.
  for (auto& v : src) v = static_cast<uint8_t>(255 - v);
  sobel(s, d, 1, 0, 3);
  EXPECT_EQ(dst[6 + 2], 0);
  sobel(s, d, 1, 0, 1);  // three-tap derivative, one-tap smoothing
  EXPECT_EQ(dst[6 + 2], 0);
}

TEST(Median, RemovesIsolatedSpike) {
  std::vector<uint8_t> src(25, 10), dst(25);
  // Index 12 is the centre of the 5 x 5 image. A 3 x 3 window holds the spike at most once among
  // nine values, so the fifth in order stays 10.
  src[12] = 250;
  CImageRef<unsigned char> s(src.data(), 5, 5), d(dst.data(), 5, 5);
  medianBlur(s, d, 3);
  for (uint8_t v : dst) EXPECT_EQ(v, 10);
}

TEST(MaskOps, DiamondDilationInvertFillArea) {
  std::vector<uint8_t> m(7 * 5, 0);
  // 101 is the smallest value that counts as bright, since the test for it is value > 100.
  m[2 * 7 + 4] = 101;
  CImageRef<unsigned char> v(m.data(), 7, 5);
  dilateDiamond(v);
  EXPECT_EQ(m[2 * 7 + 2], 255);  // two columns left
  EXPECT_EQ(m[3 * 7 + 2], 0);    // offset (-2, 1): |dx| + |dy| = 3
  EXPECT_EQ(m[2 * 7 + 4], 255);
  invert(v, 255);
  EXPECT_EQ(m[0], 255);
  EXPECT_EQ(m[2 * 7 + 4], 0);

  // The 9s form a wall around the zeros of a 3 x 3 grid. The fill uses 4-neighbours and must reach
  // all four zeros from index 0 without crossing the wall.
  std::vector<uint8_t> buf = {0, 0, 9, 0, 0, 9, 9, 9, 9};
  std::vector<int> seeds = {0};
  floodFillFromSeeds(seeds, buf.data(), 0, 5, 3, 3);
  // The seed itself is reached again through its neighbours.
  EXPECT_EQ(buf, (std::vector<uint8_t>{5, 5, 9, 5, 5, 9, 9, 9, 9}));
  seeds = {0};
  floodFillFromSeeds(seeds, buf.data(), 5, 5, 3, 3);  // equal values: nothing to do
  EXPECT_EQ(seeds.size(), 1u);

  // The function returns twice the area, which keeps it an integer. Two points enclose nothing;
  // the 4 x 3 rectangle gives 2 * 12 = 24.
  EXPECT_EQ(polygonArea2({{0, 0}, {2, 0}}), 0);
  EXPECT_EQ(polygonArea2({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 24);
}

TEST(MaskOps, DiamondDilationMatchesNeighbourScan) {
  const int w = 23, h = 17;
  std::vector<uint8_t> m(w * h);
  // A fixed seed and wrapping 32-bit arithmetic make the same noise on each run.
  uint32_t seed = 12345;
  for (auto& v : m) {
    seed = seed * 1664525u + 1013904223u;
    // About 12 in 256 pixels get 90..129, on both sides of the brightness limit of 100; the others
    // stay at 63 or below. Sparse bright pixels leave areas the dilation must not touch.
    v = (seed >> 24) < 12 ? static_cast<uint8_t>(90 + (seed >> 16) % 40) : (seed >> 20) & 63;
  }
  // Unreached pixels must keep their grey value, so the expectation starts as a copy. The scan
  // reads m and writes expect; reading its own output would let fresh 255s spread further.
  std::vector<uint8_t> expect = m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (std::abs(dx) + std::abs(dy) <= 2 && xx >= 0 && xx < w && yy >= 0 && yy < h &&
              m[yy * w + xx] > 100)
            expect[y * w + x] = 255;
        }
  CImageRef<unsigned char> v(m.data(), w, h);
  dilateDiamond(v);
  EXPECT_EQ(m, expect);
}

TEST(MaskOps, TraceRegionContoursOfRectangle) {
  std::vector<uint8_t> m(6 * 5, 0);
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) m[y * 6 + x] = 1;
  CImageRef<unsigned char> v(m.data(), 6, 5);
  // A stale contour is put in first: the call must replace the list, not append to it.
  std::vector<std::vector<Point2i>> c = {{{9, 9}}};
  traceRegionContours(v, c);
  ASSERT_EQ(c.size(), 1u);
  // The outline starts at the top-left pixel, runs right, then down, left and up, and leaves out
  // the interior pixel (2, 2).
  const std::vector<Point2i> expect = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3},
                                       {2, 3}, {1, 3}, {1, 2}};
  EXPECT_EQ(c[0], expect);
  // The polygon joins pixel centres, so three pixels span a side of 2: area 4, returned doubled as
  // 8.
  EXPECT_EQ(polygonArea2(c[0]), 8);
}

TEST(MaskOps, KeepLargeRegionsDropsSmallBlobsFillsHolesQuietly) {
  const int w = 40, h = 30;
  std::vector<uint8_t> m(w * h, 0);
  // Large ring 20 x 16 with an 8 x 6 hole, and a small 3 x 3 blob far away.
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 22; ++x) m[y * w + x] = 255;
  for (int y = 7; y < 13; ++y)
    for (int x = 8; x < 16; ++x) m[y * w + x] = 0;
  for (int y = 24; y < 27; ++y)
    for (int x = 33; x < 36; ++x) m[y * w + x] = 255;
  CImageRef<unsigned char> v(m.data(), w, h);
  testing::internal::CaptureStdout();
  // Measured between pixel centres the ring spans 19 * 15 = 285 and the blob 2 * 2 = 4, far below
  // a quarter of the largest, so the blob must go.
  keepLargeRegions(v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m[10 * w + 12], 255);  // hole filled
  EXPECT_EQ(m[25 * w + 34], 0);    // small blob gone
  EXPECT_EQ(m[2 * w + 2], 255);
  EXPECT_EQ(m[0], 0);

  // A rectangle against the top and left edges survives the closing unchanged,
  // first row and column included.
  std::vector<uint8_t> r(w * h, 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) r[y * w + x] = 255;
  const std::vector<uint8_t> expect = r;
  CImageRef<unsigned char> rv(r.data(), w, h);
  keepLargeRegions(rv);
  EXPECT_EQ(r, expect);
}

namespace {

// Brute-force diamond dilation (|dx| + |dy| <= 2, bright = value > 100) over
// the pixels inside the image.
std::vector<uint8_t> dilate_diamond_ref(const std::vector<uint8_t>& m, int w, int h) {
  // Results go to a copy while the scan reads the untouched input, so a pixel set here does not
  // count as bright for its neighbours.
  std::vector<uint8_t> out = m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (std::abs(dx) + std::abs(dy) <= 2 && xx >= 0 && xx < w && yy >= 0 && yy < h &&
              m[yy * w + xx] > 100)
            out[y * w + x] = 255;
        }
  return out;
}

// Takes its argument by value, so the caller's mask stays as it was and calls can be nested.
std::vector<uint8_t> inverted(std::vector<uint8_t> m) {
  for (auto& v : m) v = static_cast<uint8_t>(255 - v);
  return m;
}

}  // namespace

TEST(MaskOps, DiamondDilationOfThinMasks) {
  // One-pixel-wide and one-pixel-high masks still spread along their length.
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 6}, {6, 2}};
  for (const auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    std::vector<uint8_t> m(w * h, 0);
    // One bright pixel in the middle: for width 1 and height 9 that is index 4, and the spread
    // must reach rows 2 to 6.
    m[(h / 2) * w + w / 2] = 200;
    const std::vector<uint8_t> expect = dilate_diamond_ref(m, w, h);
    CImageRef<unsigned char> v(m.data(), w, h);
    dilateDiamond(v);
    EXPECT_EQ(m, expect) << w << "x" << h;
  }
}

TEST(MaskOps, FloodFillReachesEveryComponentBesideASeed) {
  // Expected from connected components of the old value (labelled by repeated
  // min-label passes): a component is refilled when one of its pixels is a
  // 4-neighbour of a seed; an old-valued seed with no old neighbour stays.
  const int w = 15, h = 11;
  std::vector<uint8_t> buf(w * h);
  uint32_t r = 777;
  for (auto& v : buf) {
    r = r * 1664525u + 1013904223u;
    v = (r >> 24) < 150 ? 0 : 9;
  }
  std::vector<int> label(w * h);
  // Each open pixel starts with its own index as label; walls get -1 and are skipped from then on.
  for (int i = 0; i < w * h; ++i) label[i] = buf[i] == 0 ? i : -1;
  // Passes repeat until no label drops. Every component then carries the smallest index among its
  // pixels, which serves as its name in filled.
  for (bool changed = true; changed;) {
    changed = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int& l = label[y * w + x];
        if (l < 0) continue;
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : nb)
          if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && label[n[1] * w + n[0]] >= 0 &&
              label[n[1] * w + n[0]] < l)
            l = label[n[1] * w + n[0]], changed = true;
      }
  }
  const std::vector<int> seeds0 = {0, 7 * w + 3, 5 * w + 14, 10 * w + 8, 2 * w + 9};
  std::vector<bool> filled(w * h, false);
  // Mark the components next to a seed, whatever value the seed pixel itself holds; a seed on a
  // wall therefore still opens the zeros beside it.
  for (int p : seeds0) {
    const int x = p % w, y = p / w;
    const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : nb)
      if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && label[n[1] * w + n[0]] >= 0)
        filled[label[n[1] * w + n[0]]] = true;
  }
  std::vector<uint8_t> expect = buf;
  for (int i = 0; i < w * h; ++i)
    if (label[i] >= 0 && filled[label[i]]) expect[i] = 5;
  // The call takes the list by non-const use as working storage, so it gets a copy. Height comes
  // before width in the arguments that follow.
  std::vector<int> seeds = seeds0;
  floodFillFromSeeds(seeds, buf.data(), 0, 5, h, w);
  EXPECT_EQ(buf, expect);
}

TEST(MaskOps, KeepLargeRegionsKeepsASingleRegionAsItsClosing) {
  // One region without holes comes back as its closing (diamond dilation, then
  // dilation of the inverse): every pixel, on every edge, wherever the region
  // starts in scan order.
  const int w = 24, h = 18;
  auto shape = [&](int which) {
    std::vector<uint8_t> m(w * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool on;
        if (which == 0)  // an L against the left edge, starting on row 4 (the
                         // closing pulls regions within two rows onto the edge)
          on = (x >= 4 && x < 16 && y >= 4 && y < 14) || (x < 4 && y >= 8 && y < 14);
        else  // the whole frame but a 6 x 6 notch in the middle of each side
          on = !((x >= 9 && x < 15 && (y < 6 || y >= 12)) || (y >= 6 && y < 12 && (x < 6 || x >= 18)));
        m[y * w + x] = on ? 255 : 0;
      }
    return m;
  };
  for (int which : {0, 1}) {
    std::vector<uint8_t> m = shape(which);
    // Closing spelled out from the inside: dilate the mask, invert it, dilate the background,
    // invert back. The second dilation takes away what the first added outside gaps and corners.
    const std::vector<uint8_t> expect =
        inverted(dilate_diamond_ref(inverted(dilate_diamond_ref(m, w, h)), w, h));
    CImageRef<unsigned char> v(m.data(), w, h);
    keepLargeRegions(v);
    EXPECT_EQ(m, expect) << "shape " << which;
  }
  // A blank mask has no largest region to measure against and must come back blank.
  std::vector<uint8_t> blank(w * h, 0);
  CImageRef<unsigned char> b(blank.data(), w, h);
  keepLargeRegions(b);
  EXPECT_EQ(blank, std::vector<uint8_t>(w * h, 0));
}

TEST(DerivKernels, MatchOpenCvForEveryOrderAndSize) {
  for (int ksize : {1, 3, 5, 7})
    for (int dx = 0; dx <= 2; ++dx)
      for (int dy = 0; dy <= 2; ++dy)
        for (bool norm : {false, true}) {
          // Order 0 on both axes is no derivative, and OpenCV refuses it. Size 1 is exempt from
          // the order limit because its derivative side widens to three taps.
          if (dx + dy == 0 || (ksize > 1 && std::max(dx, dy) >= ksize)) continue;
          float kx[256], ky[256];
          ASSERT_EQ(getDerivKernels(dx, dy, ksize, norm, kx, ky), 1);
          cv::Mat cx, cy;
          cv::getDerivKernels(cx, cy, dx, dy, ksize, norm, CV_32F);
          // The loop length comes from OpenCV's own column vector, so with size 1 it compares
          // three taps on a derivative axis and one on a smoothing axis.
          for (int i = 0; i < cx.rows; ++i)
            EXPECT_FLOAT_EQ(kx[i], cx.at<float>(i)) << ksize << " " << dx << dy << norm << " x" << i;
          for (int i = 0; i < cy.rows; ++i)
            EXPECT_FLOAT_EQ(ky[i], cy.at<float>(i)) << ksize << " " << dx << dy << norm << " y" << i;
        }
}

TEST(Gaussian, ColourBlurOfWidthOneCopies) {
  // One tap of 256 / 256: every channel passes unchanged.
  Pixel_BGR_888 px[6], out[6];
  for (int i = 0; i < 6; ++i) {
    px[i] = {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(255 - 30 * i), static_cast<uint8_t>(7 + i)};
    // Different starting values in the output show a pixel or channel that was not written.
    out[i] = {1, 2, 3};
  }
  CImageRef<Pixel_BGR_888> s(px, 3, 2), d(out, 3, 2);
  gaussianBlurBGR(s, d, 1, 0.0f);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ((std::vector<int>{out[i].b, out[i].g, out[i].r}), (std::vector<int>{px[i].b, px[i].g, px[i].r})) << i;
}

TEST(MaskOps, KeepLargeRegionsKeepsAQuarterOfTheLargestArea) {
  // Boundary areas through the pixel centres: 9 x 9 pixels -> 64, 5 x 5 -> 16
  // (exactly a quarter: kept), 5 x 4 -> 12 (dropped). Gaps of 8 keep the
  // closing from joining them.
  const int w = 40, h = 30;
  std::vector<uint8_t> m(w * h, 0);
  auto rect = [&](std::vector<uint8_t>& v, int x0, int y0, int rw, int rh) {
    for (int y = y0; y < y0 + rh; ++y)
      for (int x = x0; x < x0 + rw; ++x) v[y * w + x] = 255;
  };
  rect(m, 3, 3, 9, 9);
  rect(m, 20, 3, 5, 5);
  rect(m, 20, 16, 5, 4);
  // The third rectangle is left out on purpose: 4 * 12 = 48 falls short of 64, whereas 4 * 16 = 64
  // just meets it.
  std::vector<uint8_t> expect(w * h, 0);
  rect(expect, 3, 3, 9, 9);
  rect(expect, 20, 3, 5, 5);
  CImageRef<unsigned char> v(m.data(), w, h);
  keepLargeRegions(v);
  EXPECT_EQ(m, expect);
}
