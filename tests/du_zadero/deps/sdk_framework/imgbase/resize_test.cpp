#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageResize.h"
#include "random_bytes.h"

using namespace imgbase;

// OpenCV's INTER_LINEAR on 8-bit data uses the same 11-bit coefficients, pixel
// centre rule and vertical formula; with exactly representable scales (so its
// double-precision scale equals ours) the bytes must agree.
TEST(ResizeBilinear, MatchesOpenCvLinearOnExactScales) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{16, 12, 32, 24}, {64, 48, 16, 12}, {40, 30, 20, 15}, {7, 5, 28, 20},
               {20, 20, 5, 40},  {3, 1, 12, 4},    {1, 1, 4, 4},    {33, 17, 66, 34}};
  for (const Case& c : cases)
    for (int cn : {1, 3, 4}) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh
                                      << " cn " << cn);
      auto src = random_bytes(size_t(c.sw) * c.sh * cn, c.sw * 31 + cn);
      std::vector<uint8_t> ours(size_t(c.dw) * c.dh * cn);
      resizeBilinear(src.data(), c.sw, c.sh, ours.data(), c.dw, c.dh, c.sw * cn, c.dw * cn);
      cv::Mat s(c.sh, c.sw, CV_8UC(cn), src.data()), d;
      cv::resize(s, d, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_LINEAR);
      ASSERT_EQ(0, std::memcmp(d.data, ours.data(), ours.size()));
    }
}

TEST(ResizeBilinear, FloatFollowsTheSameTables) {
  auto b = random_bytes(24 * 18, 3);
  std::vector<float> src(b.begin(), b.end()), ours(48 * 9);
  resizeBilinear(src.data(), 24, 18, ours.data(), 48, 9, 24 * 4, 48 * 4);
  cv::Mat s(18, 24, CV_32F, src.data()), d;
  cv::resize(s, d, cv::Size(48, 9), 0, 0, cv::INTER_LINEAR);
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], d.ptr<float>()[i], 1e-4) << i;
}

TEST(ResizeBilinear, WorkedRules) {
  // A single pixel enlarged repeats everywhere.
  const uint8_t one[3] = {10, 200, 77};
  std::vector<uint8_t> big(5 * 4 * 3);
  resizeBilinear(one, 1, 1, big.data(), 5, 4, 3, 15);
  for (size_t i = 0; i < big.size(); ++i) EXPECT_EQ(big[i], one[i % 3]);
  // 2x enlargement of [0, 255]: positions -0.25, 0.25, 0.75, 1.25 clamp at the
  // ends; the middle columns get 0.25/0.75 weights: 1536/512 in 11 bits.
  const uint8_t row[2] = {0, 255};
  uint8_t out[4];
  resizeBilinear(row, 2, 1, out, 4, 1, 2, 4);
  const uint32_t h1 = 255 * 512, h2 = 255 * 1536;
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], (((h1 >> 4) * 2048 >> 16) + 2) >> 2);
  EXPECT_EQ(out[2], (((h2 >> 4) * 2048 >> 16) + 2) >> 2);
  EXPECT_EQ(out[3], 255);
}

TEST(ResizeArea, TwoByTwoReductionRoundsBlockMean) {
  for (int cn : {1, 3, 4}) {
    auto src = random_bytes(size_t(10) * 6 * cn, cn);
    std::vector<uint8_t> ours(5 * 3 * cn);
    resizeArea(src.data(), 10, 6, ours.data(), 5, 3, 10 * cn, 5 * cn);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5 * cn; ++x) {
        const int k = x % cn, px = x / cn;
        auto at = [&](int yy, int xx) { return src[(size_t(yy) * 10 + xx) * cn + k]; };
        const int sum = at(2 * y, 2 * px) + at(2 * y, 2 * px + 1) + at(2 * y + 1, 2 * px) +
                        at(2 * y + 1, 2 * px + 1);
        ASSERT_EQ(ours[size_t(y) * 5 * cn + x], (sum + 2) >> 2);
      }
    cv::Mat s(6, 10, CV_8UC(cn), src.data()), d;
    cv::resize(s, d, cv::Size(5, 3), 0, 0, cv::INTER_AREA);
    EXPECT_EQ(0, std::memcmp(d.data, ours.data(), ours.size()));
  }
}

TEST(ResizeArea, GeneralPathWeightsFiveToTwo) {
  // Column weights 0.4, 0.4, 0.2 and 0.2, 0.4, 0.4 (columns 2, 3, 4).
  const float src[5] = {10, 20, 40, 80, 160};
  float out[2];
  resizeArea(src, 5, 1, out, 2, 1, 20, 8);
  EXPECT_NEAR(out[0], 0.4f * 10 + 0.4f * 20 + 0.2f * 40, 1e-4);
  EXPECT_NEAR(out[1], 0.2f * 40 + 0.4f * 80 + 0.4f * 160, 1e-4);
  const uint8_t s8[5] = {10, 20, 40, 80, 160};
  uint8_t o8[2];
  resizeArea(s8, 5, 1, o8, 2, 1, 5, 2);
  EXPECT_EQ(o8[0], 20);   // 20.0 + 0.5 truncated
  EXPECT_EQ(o8[1], 104);  // 104.0
  // Means 0.4 and 0.8 round to the nearer byte.
  const uint8_t f8[5] = {1, 0, 0, 1, 1};
  resizeArea(f8, 5, 1, o8, 2, 1, 5, 2);
  EXPECT_EQ(o8[0], 0);  // 0.4
  EXPECT_EQ(o8[1], 1);  // 0.8
}

// Each destination cell averages the source over the area it covers: the
// overlap of [d, d + 1) S / D with [i, i + 1), over S / D, in both directions;
// reductions by fractions, by whole factors (also uneven, 3 x 2) and
// enlargements, where a cell covers parts of at most two pixels.
TEST(ResizeArea, CellsAverageTheCoveredSourceArea) {
  auto weight = [](int d, int i, int S, int D) {
    const double a = d * double(S) / D, b = (d + 1) * double(S) / D;
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))) / (b - a);
  };
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{5, 4, 2, 3}, {7, 9, 3, 4}, {6, 4, 2, 2}, {9, 4, 3, 2}, {3, 2, 5, 3}, {4, 3, 7, 5}};
  for (const Case& c : cases)
    for (int cn : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh << " cn " << cn);
      const auto bytes = random_bytes(size_t(c.sw) * c.sh * cn, c.sw * 7 + c.dh);
      const std::vector<float> src(bytes.begin(), bytes.end());
      std::vector<float> out(size_t(c.dw) * c.dh * cn);
      resizeArea(src.data(), c.sw, c.sh, out.data(), c.dw, c.dh, c.sw * cn * 4, c.dw * cn * 4);
      const bool whole = c.sw % c.dw == 0 && c.sh % c.dh == 0;
      std::vector<uint8_t> o8(out.size()), r8(out.size());
      resizeInterleaved(bytes.data(), c.sw, c.sh, c.sw * cn, o8.data(), c.dw, c.dh, c.dw * cn, cn, true);
      resizeInterleavedReference(bytes.data(), c.sw, c.sh, c.sw * cn, r8.data(), c.dw, c.dh, c.dw * cn, cn,
                                 true);
      for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x)
          for (int k = 0; k < cn; ++k) {
            double want = 0;
            for (int i = 0; i < c.sh; ++i)
              for (int j = 0; j < c.sw; ++j)
                want += weight(y, i, c.sh, c.dh) * weight(x, j, c.sw, c.dw) * src[(size_t(i) * c.sw + j) * cn + k];
            const size_t at = (size_t(y) * c.dw + x) * cn + k;
            ASSERT_NEAR(out[at], want, 1e-3) << x << "," << y;
            // Whole factors: block sums are exact, the mean rounds half up.
            if (whole) {
              ASSERT_EQ(o8[at], int(std::floor(want + 0.5 + 1e-9))) << x << "," << y;
              ASSERT_EQ(r8[at], o8[at]) << x << "," << y;
            }
          }
    }
}

TEST(ResizeArea, IntegerFactorWithEdgeBlocksAndEnlargement) {
  // 3x reduction of 7 columns: two full blocks and one cut block of one column.
  const uint8_t src[7] = {3, 6, 9, 30, 60, 90, 200};
  uint8_t out[2];
  resizeArea(src, 6, 1, out, 2, 1, 6, 2);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 60);
  // Enlargement uses area coefficients: 2 -> 4 gives each source pixel twice.
  const uint8_t two[2] = {10, 250};
  uint8_t four[4];
  resizeArea(two, 2, 1, four, 4, 1, 2, 4);
  EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{10, 10, 250, 250}));
}

TEST(Resize, EqualSizesCopyRowByRowIntoNarrowerStride) {
  // Three-channel rows of 15 bytes, the source padded to 16, the destination
  // packed: a whole-buffer copy of height x source stride would run 4 bytes
  // past the destination.
  auto src = random_bytes(16 * 4, 9);
  std::vector<uint8_t> dst(15 * 4);
  resizeBilinear(src.data(), 5, 4, dst.data(), 5, 4, 16, 15);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 15; ++c) EXPECT_EQ(dst[r * 15 + c], src[r * 16 + c]);
  // The same buffer is left untouched.
  auto keep = src;
  resizeArea(src.data(), 4, 4, src.data(), 4, 4, 16, 16);
  EXPECT_EQ(src, keep);
}

TEST(Resize, StridedAndViewEntriesAgreeWithPacked) {
  auto packed = random_bytes(30 * 20, 4);
  std::vector<uint8_t> padded(40 * 20);
  for (int r = 0; r < 20; ++r) std::copy_n(&packed[r * 30], 30, &padded[r * 40]);
  std::vector<uint8_t> a(13 * 9), b(16 * 9);
  resizeBilinear(packed.data(), 30, 20, a.data(), 13, 9, 30, 13);
  resizeBilinearStrided(padded.data(), 30, 20, b.data(), 13, 9, 40, 16);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(0, std::memcmp(&a[r * 13], &b[r * 16], 13));
  resizeArea(packed.data(), 30, 20, a.data(), 13, 9, 30, 13);
  resizeAreaStrided(padded.data(), 30, 20, b.data(), 13, 9, 40, 0);
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), 13 * 9));

  CImageRef<Pixel_BGR_888> sv(packed.data(), 10, 20), dv(nullptr, 5, 9);
  ASSERT_TRUE(dv.Allocate());
  resizeBilinearView(sv, dv);
  std::vector<uint8_t> c(5 * 9 * 3);
  resizeBilinear(packed.data(), 10, 20, c.data(), 5, 9, 30, 15);
  EXPECT_EQ(0, std::memcmp(c.data(), dv.RawData(), c.size()));
  dv.Free();
}

TEST(Resize, NearestTakesTruncatedPositions) {
  const uint8_t src[5] = {0, 10, 20, 30, 40};
  uint8_t out[3];
  CImageRef<unsigned char> s(src, 5, 1), d(out, 3, 1);
  resizeNearest(s, d);  // scale 5/3: columns 0, 1, 3
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0, 10, 30}));
  // Scales 7/4 and 3/2 into padded rows: the padding keeps its bytes.
  uint8_t grid[3][7];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 7; ++c) grid[r][c] = static_cast<uint8_t>(10 * r + c);
  uint8_t padded[2][6];
  std::memset(padded, 0xEE, sizeof padded);
  CImageRef<unsigned char> gs(&grid[0][0], 7, 3), gd(&padded[0][0], 4, 2, 6);
  resizeNearest(gs, gd);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(padded[r][c], grid[r * 3 / 2][c * 7 / 4]) << r << "," << c;
    EXPECT_EQ(padded[r][4], 0xEE) << r;
    EXPECT_EQ(padded[r][5], 0xEE) << r;
  }
}

TEST(ResizeDeathTest, ChannelCountsMustAgree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t a[12], b[12];
  EXPECT_DEATH(resizeBilinear(a, 4, 1, b, 2, 1, 12, 2),
               "Assert failed: STRIDEsrc / Wsrc == STRIDEdst / Wdst");
}
