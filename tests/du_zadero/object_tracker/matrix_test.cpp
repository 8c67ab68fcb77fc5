// Matrix operations against OpenCV and against hand-computed values.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <random>
#include <tuple>
#include <vector>

#include "largest_allocation.h"
#include "object_tracker/matrix.h"

namespace dovoradad {
namespace {

Matrix randomMatrix(int w, int h, uint32_t seed, bool integers = true) {
  std::mt19937 rng(seed);
  Matrix m(w, h, 0.0f);
  for (size_t i = 0; i < m.count(); ++i)
    m.data()[i] = integers ? static_cast<float>(rng() % 256) : static_cast<float>(rng() % 25600) / 100.0f;
  return m;
}

cv::Mat asMat(const Matrix& m) { return cv::Mat(m.height(), m.width(), CV_32F, const_cast<float*>(m.data())); }

// Sizes of one row or column take the one-value ends of both passes.
TEST(MatrixTest, ScharrAndSobelEqualOpenCvWithReplicatedBorder) {
  for (const auto& size : {std::pair<int, int>{37, 23}, {2, 5}, {9, 2}, {1, 6}, {7, 1}, {3, 3}}) {
    const Matrix m = randomMatrix(size.first, size.second, 3);
    Matrix gx, gy, sx, sy;
    m.scharrX(gx);
    m.scharrY(gy);
    m.sobelX(sx);
    m.sobelY(sy);
    cv::Mat cx, cy, ox, oy;
    cv::Scharr(asMat(m), cx, CV_32F, 1, 0, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Scharr(asMat(m), cy, CV_32F, 0, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(asMat(m), ox, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(asMat(m), oy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    EXPECT_EQ(cv::norm(asMat(gx), cx, cv::NORM_INF), 0.0) << size.first << "x" << size.second;
    EXPECT_EQ(cv::norm(asMat(gy), cy, cv::NORM_INF), 0.0) << size.first << "x" << size.second;
    EXPECT_EQ(cv::norm(asMat(sx), ox, cv::NORM_INF), 0.0) << size.first << "x" << size.second;
    EXPECT_EQ(cv::norm(asMat(sy), oy, cv::NORM_INF), 0.0) << size.first << "x" << size.second;
  }
}

// The blur against OpenCV's, and against each value summed on its own in
// kernel order with the taps past an edge repeating it: the frame-wide
// loops must round as that sum does.
TEST(MatrixTest, GaussianBlurMatchesOpenCvAndThePerValueSum) {
  // Size 0 takes 6 sigma + 1 taps: 10, one more as it is even.
  for (const auto& c : {std::tuple<int, int, int, float>{37, 23, 9, 2.0f}, {2, 5, 9, 2.0f}, {9, 2, 4, 1.0f},
                        {20, 15, 0, 1.5f}}) {
    const int w = std::get<0>(c), h = std::get<1>(c), size = std::get<2>(c);
    const float sigma = std::get<3>(c);
    const Matrix m = randomMatrix(w, h, 11, false);
    Matrix blurred = m;
    blurred.gaussianBlur(size, sigma);
    const int taps = size > 0 ? size : static_cast<int>(6 * sigma + 1);
    const int k = taps % 2 == 0 ? taps + 1 : taps, half = k / 2;
    std::vector<float> g(static_cast<size_t>(k));
    float sum = 0.0f;
    for (int t = -half; t <= half; ++t) {
      g[t + half] = static_cast<float>(std::exp(-(t * t) / (2.0 * sigma * sigma)) / (sigma * 2.5066282746350725));
      sum += g[t + half];
    }
    for (float& v : g) v /= sum;
    Matrix across(w, h, 0.0f), expected(w, h, 0.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0.0f;
        for (int t = -half; t <= half; ++t) acc += g[t + half] * m.at(std::min(std::max(x + t, 0), w - 1), y);
        across.at(x, y) = acc;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0.0f;
        for (int t = -half; t <= half; ++t) acc += g[t + half] * across.at(x, std::min(std::max(y + t, 0), h - 1));
        expected.at(x, y) = acc;
      }
    EXPECT_EQ(std::memcmp(blurred.data(), expected.data(), m.count() * sizeof(float)), 0) << w << "x" << h;
    cv::Mat reference;
    cv::GaussianBlur(asMat(m), reference, cv::Size(k, k), sigma, sigma, cv::BORDER_REPLICATE);
    EXPECT_LT(cv::norm(asMat(blurred), reference, cv::NORM_INF), 1e-3) << w << "x" << h;
  }
  // No blur without a finite positive sigma.
  const Matrix m = randomMatrix(5, 4, 2, false);
  for (float sigma : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    Matrix same = m;
    same.gaussianBlur(5, sigma);
    EXPECT_EQ(std::memcmp(same.data(), m.data(), m.count() * sizeof(float)), 0) << sigma;
  }
}

TEST(MatrixTest, DifferencesAreUnhalvedAndOneSidedAtTheEnds) {
  Matrix m(4, 1, 0.0f);
  const float values[] = {1, 4, 9, 16};
  std::copy(values, values + 4, m.data());
  Matrix d;
  m.diffX(d);
  EXPECT_EQ(std::vector<float>(d.data(), d.data() + 4), (std::vector<float>{3, 8, 12, 7}));
}

TEST(MatrixTest, HalfSizeSizesAndWeights) {
  Matrix out;
  Matrix(5, 5, 1.0f).halfSize(out);
  EXPECT_EQ(out.width(), 3);
  EXPECT_EQ(out.height(), 3);
  Matrix(4, 4, 1.0f).halfSize(out);
  EXPECT_EQ(out.width(), 2);
  EXPECT_EQ(out.height(), 2);
  // One row of 5: 3/4, 1/4 at the ends; 1/4, 1/2, 1/4 inside.
  Matrix row(5, 1, 0.0f);
  const float v[] = {4, 8, 16, 32, 64};
  std::copy(v, v + 5, row.data());
  row.halfSize(out);
  ASSERT_EQ(out.width(), 3);
  EXPECT_FLOAT_EQ(out.at(0, 0), 0.75f * 4 + 0.25f * 8);
  EXPECT_FLOAT_EQ(out.at(1, 0), 0.5f * 16 + 0.25f * (8 + 32));
  EXPECT_FLOAT_EQ(out.at(2, 0), 0.75f * 64 + 0.25f * 32);
}

// Output (x, y) weighs source columns 2x - 1, 2x, 2x + 1 and rows
// 2y - 1, 2y, 2y + 1 by 1/4, 1/2, 1/4, a tap past an edge repeating it.
TEST(MatrixTest, HalfSizeIsTheSeparableQuarterHalfQuarterSum) {
  for (const auto& size : {std::pair<int, int>{7, 5}, {6, 4}, {5, 8}, {2, 3}, {1, 5}, {5, 1}}) {
    const int w = size.first, h = size.second;
    const Matrix m = randomMatrix(w, h, 21);
    Matrix out;
    m.halfSize(out);
    ASSERT_EQ(out.width(), (w + 1) / 2);
    ASSERT_EQ(out.height(), (h + 1) / 2);
    auto clamp = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
    const double taps[3] = {0.25, 0.5, 0.25};
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        double expected = 0.0;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i)
            expected += taps[i] * taps[j] * m.at(clamp(2 * x + i - 1, w), clamp(2 * y + j - 1, h));
        EXPECT_NEAR(out.at(x, y), expected, 1e-4) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(MatrixTest, ShrinkingByAreaMatchesOpenCv) {
  struct Case {
    int w, h, nw, nh;
  } cases[] = {{30, 30, 15, 15}, {40, 33, 15, 15}, {97, 61, 15, 15}, {26, 26, 15, 15}, {15, 40, 15, 15}, {43, 39, 15, 15},
                 // the lengths of the first case to other sizes: no table is reused
                 {30, 30, 10, 12}, {30, 30, 15, 11}};
  for (const Case& c : cases) {
    Matrix m = randomMatrix(c.w, c.h, 11);
    cv::Mat expected;
    cv::resize(asMat(m), expected, cv::Size(c.nw, c.nh), 0, 0, cv::INTER_AREA);
    m.resizeArea(c.nw, c.nh);
    ASSERT_EQ(m.width(), c.nw);
    ASSERT_EQ(m.height(), c.nh);
    EXPECT_LT(cv::norm(asMat(m), expected, cv::NORM_INF), 2e-3) << c.w << "x" << c.h;
  }
}

TEST(MatrixTest, AreaResizeOfTwoByTwoBlocksAndMixedDirections) {
  Matrix m = randomMatrix(30, 30, 5);
  const Matrix original = m;
  m.resizeArea(15, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      const float mean = (original.at(2 * x, 2 * y) + original.at(2 * x + 1, 2 * y) +
                          original.at(2 * x, 2 * y + 1) + original.at(2 * x + 1, 2 * y + 1)) / 4;
      EXPECT_NEAR(m.at(x, y), mean, 1e-3);
    }
  // 10 x 20 -> 15 x 15: shrink the height first, then enlarge the width.
  // A constant stays constant through both passes.
  Matrix flat(10, 20, 7.0f);
  flat.resizeArea(15, 15);
  ASSERT_EQ(flat.width(), 15);
  ASSERT_EQ(flat.height(), 15);
  for (size_t i = 0; i < flat.count(); ++i) EXPECT_NEAR(flat.data()[i], 7.0f, 1e-5);
  // Enlarging 2 -> 3 along x: outputs take 1, 1/2 + 1/2, 1 of the sources.
  Matrix two(2, 1, 0.0f);
  two.at(0, 0) = 3;
  two.at(1, 0) = 9;
  two.enlargeArea(3, 1);
  EXPECT_FLOAT_EQ(two.at(0, 0), 3);
  EXPECT_FLOAT_EQ(two.at(1, 0), 6);
  EXPECT_FLOAT_EQ(two.at(2, 0), 9);
}

TEST(MatrixTest, BilinearResizeMatchesOpenCv) {
  struct Case {
    int w, h, nw, nh;
  } cases[] = {{13, 9, 29, 17}, {23, 19, 14, 11}, {10, 20, 15, 8}, {1, 4, 3, 7}};
  for (const Case& c : cases) {
    Matrix m = randomMatrix(c.w, c.h, 13, false);
    cv::Mat expected;
    cv::resize(asMat(m), expected, cv::Size(c.nw, c.nh), 0, 0, cv::INTER_LINEAR);
    m.resizeBilinear(c.nw, c.nh);
    ASSERT_EQ(m.width(), c.nw);
    ASSERT_EQ(m.height(), c.nh);
    EXPECT_LT(cv::norm(asMat(m), expected, cv::NORM_INF), 1e-3) << c.w << "x" << c.h;
  }
  Matrix empty;
  empty.resizeBilinear(4, 4);
  EXPECT_TRUE(empty.empty());
  for (const auto& size : {std::pair<int, int>{0, 4}, {4, 0}}) {
    Matrix kept(3, 2, 1.0f);
    kept.resizeBilinear(size.first, size.second);
    EXPECT_EQ(kept.width(), 3);
    EXPECT_EQ(kept.height(), 2);
  }
}

// Shrinking a block of a wider frame into a matrix that already has the
// output's size: its old values must not add in.
TEST(MatrixTest, ShrinkingABlockIntoAMatrixOfTheSameSize) {
  const Matrix frame = randomMatrix(7, 5, 19);
  Matrix out(2, 2, 99.0f);
  out.shrinkAreaOf(frame.data() + 1 + 7, 7, 4, 4, 2, 2);  // the 4 x 4 block at (1, 1)
  ASSERT_EQ(out.width(), 2);
  ASSERT_EQ(out.height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      float sum = 0.0f;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) sum += frame.at(1 + 2 * x + i, 1 + 2 * y + j);
      EXPECT_NEAR(out.at(x, y), sum / 4, 1e-4) << x << "," << y;
    }
  // No source or no size: empty.
  out.shrinkAreaOf(nullptr, 7, 4, 4, 2, 2);
  EXPECT_TRUE(out.empty());
  Matrix none(2, 2, 1.0f);
  none.shrinkAreaOf(frame.data(), 7, 4, 4, 0, 2);
  EXPECT_TRUE(none.empty());
}

// Memory may run out at any request a shrink makes, its tables' included
// (each thread keeps its last ones): the next shrink of those sizes on that
// thread gives the whole result, not one read through a table left half
// built, and neither does a shrink of the sizes the tables held before.
// Each step runs on a thread of its own: its tables first hold a corner's
// small sizes, so the refused shrink's tables grow.
TEST(MatrixTest, AShrinkThatRunsOutOfMemoryLeavesNoHalfTable) {
  const Matrix frame = randomMatrix(61, 47, 23);
  auto shrink = [&] {
    Matrix out;
    out.shrinkAreaOf(frame.data(), 61, 61, 47, 15, 13);
    return out;
  };
  auto shrinkCorner = [&] {
    Matrix out;
    out.shrinkAreaOf(frame.data(), 61, 8, 6, 3, 2);
    return out;
  };
  auto expectSame = [](const Matrix& got, const Matrix& expected) {
    ASSERT_EQ(got.count(), expected.count());
    for (size_t i = 0; i < expected.count(); ++i) {
      ASSERT_EQ(got.data()[i], expected.data()[i]) << i;
    }
  };
  const Matrix whole = shrink();
  const Matrix corner = shrinkCorner();
  long requests = 0;
  std::thread([&] {
    shrinkCorner();
    dz_test::RefusedAllocation count(0);
    shrink();
    requests = count.requests();
  }).join();
  ASSERT_GT(requests, 0);
  // The shrink after the refused one, on the same thread.
  auto after = [&](long refused, auto next) {
    Matrix result;
    std::thread([&] {
      shrinkCorner();
      try {
        dz_test::RefusedAllocation watch(refused);
        shrink();
      } catch (const std::bad_alloc&) {
      }
      result = next();
    }).join();
    return result;
  };
  for (long refused = 1; refused <= requests; ++refused) {
    SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
    expectSame(after(refused, shrink), whole);
    expectSame(after(refused, shrinkCorner), corner);
  }
}

// Along each axis, output o stands for source span [o g, (o + 1) g) with
// g = old / new length, and takes source value i by the length it shares
// with [i, i + 1), over g: means when shrinking, shares of unit outputs
// when enlarging, and the two mixed.
TEST(MatrixTest, AreaResizeWeighsTheSharedSpansInEveryDirection) {
  auto share = [](int o, int i, int n, int newLength) {
    const double g = static_cast<double>(n) / newLength;
    return std::max(0.0, std::min((o + 1) * g, i + 1.0) - std::max(o * g, static_cast<double>(i))) / g;
  };
  struct Case {
    int w, h, nw, nh;
  } cases[] = {{3, 4, 7, 9}, {5, 2, 8, 5}, {20, 10, 15, 15}, {10, 20, 15, 15},
               {23, 17, 9, 7}, {6, 5, 1, 3}, {5, 6, 3, 1}, {4, 3, 4, 7}};
  for (const Case& c : cases) {
    const Matrix m = randomMatrix(c.w, c.h, 17);
    Matrix out = m;
    out.resizeArea(c.nw, c.nh);
    ASSERT_EQ(out.width(), c.nw);
    ASSERT_EQ(out.height(), c.nh);
    for (int y = 0; y < c.nh; ++y)
      for (int x = 0; x < c.nw; ++x) {
        double expected = 0.0;
        for (int j = 0; j < c.h; ++j)
          for (int i = 0; i < c.w; ++i) expected += share(x, i, c.w, c.nw) * share(y, j, c.h, c.nh) * m.at(i, j);
        EXPECT_NEAR(out.at(x, y), expected, 1e-3) << c.w << "x" << c.h << " to " << c.nw << "x" << c.nh << " at "
                                                  << x << "," << y;
      }
  }  // A size below 1 leaves the matrix as it was.
  for (const auto& size : {std::pair<int, int>{0, 3}, {3, -1}}) {
    Matrix kept(4, 2, 1.0f);
    kept.resizeArea(size.first, size.second);
    kept.shrinkArea(size.first, size.second);
    kept.enlargeArea(size.first, size.second);
    EXPECT_EQ(kept.width(), 4);
    EXPECT_EQ(kept.height(), 2);
  }
}

TEST(MatrixTest, NccMatchesOpenCvAndHandlesFlatAndUnequal) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Matrix a = randomMatrix(10, 10, seed, false), b = randomMatrix(10, 10, seed + 10, false);
    cv::Mat result;
    cv::matchTemplate(asMat(a), asMat(b), result, cv::TM_CCOEFF_NORMED);
    EXPECT_NEAR(ncc(a, b), result.at<float>(0, 0), 1e-5);
  }
  const Matrix a = randomMatrix(10, 10, 9);
  EXPECT_NEAR(ncc(a, a), 1.0, 1e-9);
  EXPECT_EQ(ncc(Matrix(10, 10, 4.0f), a), 0.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ncc(Matrix(10, 10, 1.0f), Matrix(9, 10, 1.0f)), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ncc called for matrices with unequal size!\n");
}

TEST(MatrixTest, SubPixelPatchInterpolatesInsideAndFillsOutsideWithTheMean) {
  Matrix ramp(20, 20, 0.0f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ramp.at(x, y) = static_cast<float>(x + 100 * y);
  const Matrix inside = ramp.subPixelPatch(4, 4, 10.25f, 5.5f);
  // Corner at (8.75, 4.0): a linear ramp interpolates exactly.
  EXPECT_FLOAT_EQ(inside.at(0, 0), 8.75f + 400.0f);
  EXPECT_FLOAT_EQ(inside.at(3, 3), 11.75f + 700.0f);
  const float mean = ramp.mean();
  const Matrix border = ramp.subPixelPatch(4, 4, 0.5f, 0.5f);  // corner (-1, -1)
  EXPECT_FLOAT_EQ(border.at(0, 0), mean);
  EXPECT_FLOAT_EQ(border.at(3, 0), mean);  // row -1
  EXPECT_FLOAT_EQ(border.at(0, 1), mean);  // column -1
  EXPECT_FLOAT_EQ(border.at(1, 1), 0.0f);
  // Fractional along both axes, inside and against the right and bottom
  // edges, where a value's lower-right neighbour would lie outside.
  const Matrix both = ramp.subPixelPatch(4, 4, 10.3f, 5.6f);  // corner (8.8, 4.1)
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 4; ++u) EXPECT_NEAR(both.at(u, v), 8.8f + u + 100 * (4.1f + v), 1e-3) << u << "," << v;
  // Corners (17.3, 9.6), (9.3, 17.6) and (17.3, 17.6): the last column or
  // row of the patch, or both, fall on the frame's last column or row.
  for (const auto& centre : {std::pair<float, float>{18.3f, 10.6f}, {10.3f, 18.6f}, {18.3f, 18.6f}}) {
    const Matrix edge = ramp.subPixelPatch(3, 3, centre.first, centre.second);
    const float x0 = centre.first - 1, y0 = centre.second - 1;
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u) {
        const bool outside = x0 + u > 19 || y0 + v > 19;
        const float expected = outside ? mean : x0 + u + 100 * (y0 + v);
        EXPECT_NEAR(edge.at(u, v), expected, 1e-3) << centre.first << "," << centre.second << ": " << u << "," << v;
      }
  }
  const Matrix far = ramp.subPixelPatch(4, 4, std::nanf(""), 1e30f);
  for (size_t i = 0; i < far.count(); ++i) EXPECT_FLOAT_EQ(far.data()[i], mean);
}

TEST(MatrixTest, IntegralTablesMatchOpenCv) {
  // Small enough for every float sum to be exact.
  const Matrix m = randomMatrix(12, 9, 2);
  std::vector<float> sums, squares;
  m.integralAndSquares(sums, squares);
  cv::Mat s, q;
  cv::integral(asMat(m), s, q, CV_64F, CV_64F);
  for (int y = 0; y <= 9; ++y)
    for (int x = 0; x <= 12; ++x) {
      EXPECT_EQ(sums[x + y * 13], s.at<double>(y, x));
      EXPECT_EQ(squares[x + y * 13], q.at<double>(y, x));
    }
  EXPECT_EQ(m.integral(), sums);
}

TEST(MatrixTest, AlgebraInvertsMultipliesAndReportsMisuse) {
  Matrix a(3, 3, 0.0f);
  const float values[] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  std::copy(values, values + 9, a.data());
  Matrix inverse = a;
  inverse.invert3x3();
  const Matrix product = multiply(a, inverse);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.at(c, r), r == c ? 1.0f : 0.0f, 1e-6);
  // Determinant 1, every entry of the first column in it: an integer inverse.
  Matrix b(3, 3, 0.0f);
  const float bValues[] = {1, 2, 3, 0, 1, 4, 5, 6, 0}, bInverse[] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
  std::copy(bValues, bValues + 9, b.data());
  b.invert3x3();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(b.data()[i], bInverse[i], 1e-4) << i;
  // Row i of a times column j of b: (2 x 1) x (1 x 2) gives 2 x 2.
  Matrix column(1, 2, 0.0f), row(2, 1, 0.0f);
  column.at(0, 0) = 2;
  column.at(0, 1) = 3;
  row.at(0, 0) = 5;
  row.at(1, 0) = 7;
  const Matrix outer = multiply(column, row);
  ASSERT_EQ(outer.width(), 2);
  ASSERT_EQ(outer.height(), 2);
  EXPECT_EQ(outer.at(1, 1), 21.0f);
  EXPECT_EQ(outer.at(0, 1), 15.0f);

  testing::internal::CaptureStderr();
  Matrix wide(4, 3, 1.0f);
  wide.invert3x3();
  EXPECT_TRUE(multiply(row, row).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot invert non 3x3 matrices!\ncannot multiply incompatible matrices!\n");
  EXPECT_EQ(wide.at(3, 2), 1.0f);
}

TEST(MatrixTest, WarpPatchWithIdentityCopiesTheBox) {
  const Matrix m = randomMatrix(20, 20, 4);
  Matrix identity(3, 3, 0.0f);
  for (int i = 0; i < 3; ++i) identity.at(i, i) = 1.0f;
  tld::TrackBox box;
  box.x = 3;
  box.y = 4;
  box.width = 6;
  box.height = 5;
  const Matrix patch = m.warpPatch(identity, box);
  ASSERT_EQ(patch.width(), 6);
  ASSERT_EQ(patch.height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_FLOAT_EQ(patch.at(x, y), m.at(3 + x, 4 + y));
}

// Warps worked by hand: a half turn about the box centre mirrors the box
// both ways; a zoom by 2 about the centre samples a ramp (which bilinear
// weights reproduce exactly) at half the distance from the centre; a shift
// past the frame's corner repeats the edge values.
TEST(MatrixTest, WarpPatchTurnsZoomsAndShiftsAboutTheBoxCentre) {
  auto affine = [](float a, float b, float dx, float c, float d, float dy) {
    Matrix t(3, 3, 0.0f);
    const float v[] = {a, b, dx, c, d, dy, 0, 0, 1};
    std::copy(v, v + 9, t.data());
    return t;
  };
  auto box = [](float x, float y, float w, float h) {
    tld::TrackBox b;
    b.x = x;
    b.y = y;
    b.width = w;
    b.height = h;
    return b;
  };
  const Matrix m = randomMatrix(20, 20, 7);
  const Matrix turned = m.warpPatch(affine(-1, 0, 0, 0, -1, 0), box(3, 4, 6, 5));
  ASSERT_EQ(turned.width(), 6);
  ASSERT_EQ(turned.height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(turned.at(x, y), m.at(3 + 5 - x, 4 + 4 - y)) << x << "," << y;
  // A quarter turn about the centre (5, 6) of a 5 x 5 box at (3, 4): patch
  // (x, y) samples the frame at (3 + y, 8 - x).
  const Matrix quarter = m.warpPatch(affine(0, -1, 0, 1, 0, 0), box(3, 4, 5, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(quarter.at(x, y), m.at(3 + y, 8 - x)) << x << "," << y;
  // Patch sides stop at 65536.
  EXPECT_EQ(m.warpPatch(affine(1, 0, 0, 0, 1, 0), box(0, 0, 1, 70000)).height(), 65536);
  EXPECT_EQ(m.warpPatch(affine(1, 0, 0, 0, 1, 0), box(0, 0, 70000, 1)).width(), 65536);
  // No finite place to sample (a singular transform), or nothing to sample:
  // zeros of the box's size.
  for (const Matrix& frame : {m, Matrix()}) {
    const Matrix none = frame.warpPatch(frame.empty() ? affine(1, 0, 0, 0, 1, 0) : Matrix(3, 3, 0.0f), box(3, 4, 6, 5));
    ASSERT_EQ(none.width(), 6);
    ASSERT_EQ(none.height(), 5);
    EXPECT_EQ(std::vector<float>(none.data(), none.data() + none.count()), std::vector<float>(30, 0.0f));
  }

  Matrix ramp(20, 20, 0.0f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ramp.at(x, y) = static_cast<float>(x + 100 * y);
  // Centre (7.5, 8.5): patch (0, 0) at frame (4, 6) samples (5.75, 7.25).
  const Matrix zoomed = ramp.warpPatch(affine(2, 0, 0, 0, 2, 0), box(4, 6, 8, 6));
  EXPECT_FLOAT_EQ(zoomed.at(0, 0), 5.75f + 725.0f);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_NEAR(zoomed.at(x, y), (4 + x - 7.5) / 2 + 7.5 + 100 * ((6 + y - 8.5) / 2 + 8.5), 1e-3) << x << "," << y;

  // Sampled at (x - 2.5, y + 1.5) from the box at (0, 16).
  const Matrix shifted = ramp.warpPatch(affine(1, 0, 2.5f, 0, 1, -1.5f), box(0, 16, 6, 4));
  const float across[] = {0, 0, 0, 0.5f, 1.5f, 2.5f}, down[] = {17.5f, 18.5f, 19, 19};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_FLOAT_EQ(shifted.at(x, y), across[x] + 100 * down[y]) << x << "," << y;
  // And past the opposite corner: (x + 2.5, y - 1.5) from the box at (16, 0).
  const Matrix back = ramp.warpPatch(affine(1, 0, -2.5f, 0, 1, 1.5f), box(16, 0, 4, 4));
  const float backAcross[] = {18.5f, 19, 19, 19}, backDown[] = {0, 0, 0.5f, 1.5f};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(back.at(x, y), backAcross[x] + 100 * backDown[y]) << x << "," << y;
}

// The learning step warps only the pixels its ferns compare: those values
// must be the whole patch's, bit for bit, also where the warp leaves the
// frame and is clamped, and for a box of fractional size.
TEST(MatrixTest, WarpAtPositionsIsTheWholePatchThere) {
  const Matrix m = randomMatrix(40, 30, 6, false);
  const struct {
    float angle, scale, dx, dy, x, y, w, h;
  } cases[] = {{0.3f, 1.02f, 0.5f, -0.7f, 5, 4, 21, 17}, {-0.35f, 0.98f, -1.2f, 0.4f, 0, 0, 40, 30},
               {0.1f, 1.0f, 0.0f, 0.0f, 30.5f, 20.25f, 9.7f, 9.2f}};
  for (const auto& c : cases) {
    Matrix t(3, 3, 0.0f);
    t.at(0, 0) = c.scale * std::cos(c.angle);
    t.at(1, 0) = -c.scale * std::sin(c.angle);
    t.at(2, 0) = c.dx;
    t.at(0, 1) = c.scale * std::sin(c.angle);
    t.at(1, 1) = c.scale * std::cos(c.angle);
    t.at(2, 1) = c.dy;
    t.at(2, 2) = 1.0f;
    tld::TrackBox box;
    box.x = c.x;
    box.y = c.y;
    box.width = c.w;
    box.height = c.h;
    const Matrix patch = m.warpPatch(t, box);
    std::vector<int32_t> positions;
    for (int32_t k = static_cast<int32_t>(patch.count()) - 1; k >= 0; k -= 3) positions.push_back(k);
    std::vector<float> values(positions.size(), -1.0f);
    m.warpPatchAt(t, box, positions, values.data());
    for (size_t k = 0; k < positions.size(); ++k)
      ASSERT_EQ(std::memcmp(&values[k], patch.data() + positions[k], sizeof(float)), 0)
          << "position " << positions[k] << " of " << patch.width() << "x" << patch.height();
  }
}

TEST(MatrixTest, CopiesCropsAndSelfAssignment) {
  Matrix m = randomMatrix(8, 6, 8);
  const Matrix copy = m;
  Matrix& alias = m;
  m = alias;
  EXPECT_EQ(std::vector<float>(m.data(), m.data() + m.count()),
            std::vector<float>(copy.data(), copy.data() + copy.count()));
  Matrix crop;
  m.cropRange(crop, 2, 1, 4, 3);
  ASSERT_EQ(crop.width(), 3);
  ASSERT_EQ(crop.height(), 3);
  EXPECT_EQ(crop.at(0, 0), m.at(2, 1));
  EXPECT_EQ(crop.at(2, 2), m.at(4, 3));
  m.cropByIntBox(crop, {6, 0, 3, 2});  // one column past the edge
  EXPECT_TRUE(crop.empty());
  EXPECT_TRUE(Matrix().empty());
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  Matrix small;
  small.ensureSize(3, 2);
  small.assignBytes(bytes);
  EXPECT_EQ(small.at(2, 1), 6.0f);
  EXPECT_FLOAT_EQ(arrayVariance(small.data(), 6), 35.0f / 12.0f);
}

TEST(MatrixTest, SizesCopiesAndElementWiseOperationsByHand) {
  for (const auto& size : {std::pair<int, int>{-3, 4}, {3, 0}, {0, 0}}) {
    const Matrix none(size.first, size.second, 1.0f);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
  }
  Matrix m(2, 2, 5.0f);
  m.ensureSize(2, 2);  // same size: values kept
  EXPECT_EQ(m.at(1, 1), 5.0f);
  m.assignBytes(nullptr);
  EXPECT_EQ(m.at(1, 1), 5.0f);
  m.ensureSize(3, 2);
  EXPECT_EQ(std::vector<float>(m.data(), m.data() + m.count()), std::vector<float>(6, 0.0f));

  // A 4 x 3 source with value 10 * row + column.
  const float source[] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  Matrix rows;
  rows.copyRows(source, 4, 2, 3);
  EXPECT_EQ(std::vector<float>(rows.data(), rows.data() + rows.count()), (std::vector<float>{0, 1, 10, 11, 20, 21}));
  Matrix whole;
  whole.copyRows(source, 4, 4, 3);
  Matrix crop;
  whole.cropByFloatBox(crop, 1.9f, 0.5f, 2.7f, 2.2f);  // truncated to (1, 0, 2, 2)
  EXPECT_EQ(std::vector<float>(crop.data(), crop.data() + crop.count()), (std::vector<float>{1, 2, 11, 12}));
  tld::TrackBox box;
  box.x = 2;
  box.y = 1;
  box.width = 2;
  box.height = 2;
  whole.cropBox(crop, box);
  EXPECT_EQ(std::vector<float>(crop.data(), crop.data() + crop.count()), (std::vector<float>{12, 13, 22, 23}));
  whole.cropByIntBox(crop, {0, 2, 2, 2});  // one row past the bottom
  EXPECT_TRUE(crop.empty());
  whole.cropByIntBox(crop, {0, 0, 1, 3});  // the first column
  EXPECT_EQ(std::vector<float>(crop.data(), crop.data() + crop.count()), (std::vector<float>{0, 10, 20}));
  whole.cropByIntBox(crop, {0, 0, 4, 1});  // the first row
  EXPECT_EQ(std::vector<float>(crop.data(), crop.data() + crop.count()), (std::vector<float>{0, 1, 2, 3}));
  rows.copyRows(nullptr, 4, 2, 3);  // no source: zeros
  EXPECT_EQ(std::vector<float>(rows.data(), rows.data() + rows.count()), std::vector<float>(6, 0.0f));
  EXPECT_EQ(Matrix().mean(), 0.0f);

  Matrix v(5, 1, 0.0f);
  const float values[] = {-4, -0.5f, 1, 3, 9};  // -0.5: just under the clamp's floor
  std::copy(values, values + 5, v.data());
  EXPECT_FLOAT_EQ(v.mean(), 1.7f);
  EXPECT_FLOAT_EQ(v.sumOfSquares(), 16 + 0.25f + 1 + 9 + 81);
  v.clampValues(0, 3);
  EXPECT_EQ(std::vector<float>(v.data(), v.data() + 5), (std::vector<float>{0, 0, 1, 3, 3}));
  v.addScalar(2);
  v.scaleBy(-0.5f);
  EXPECT_EQ(std::vector<float>(v.data(), v.data() + 5), (std::vector<float>{-1, -1, -1.5f, -2.5f, -2.5f}));
  v.fill(7);
  EXPECT_EQ(std::vector<float>(v.data(), v.data() + 5), std::vector<float>(5, 7.0f));
  EXPECT_EQ(arrayMean(values, 0), 0.0f);
  EXPECT_EQ(arrayVariance(values, 0), 0.0f);
  EXPECT_FLOAT_EQ(arrayMean(values, 4), -0.125f);
}

TEST(MatrixTest, AveragesOfThreeMatricesAndOfThreeBytePlanes) {
  Matrix a(2, 1, 1.0f), b(2, 1, 2.0f), c(2, 1, 0.0f);
  c.at(0, 0) = 6;
  c.at(1, 0) = 0.5f;
  Matrix avg;
  avg.averageOf(a, b, c);
  ASSERT_EQ(avg.width(), 2);
  EXPECT_FLOAT_EQ(avg.at(0, 0), 3.0f);
  EXPECT_FLOAT_EQ(avg.at(1, 0), 3.5f / 3);
  // Sizes that differ leave the matrix as it was.
  avg.averageOf(a, b, Matrix(3, 1, 1.0f));
  avg.averageOf(a, Matrix(1, 1, 1.0f), c);
  EXPECT_FLOAT_EQ(avg.at(0, 0), 3.0f);
  EXPECT_EQ(avg.count(), 2u);

  // Planes of 2 x 2: first, second and third channel one after another.
  const uint8_t planes[] = {0, 3, 30, 255, 0, 6, 60, 255, 3, 0, 90, 255};
  Matrix grey(2, 2, -1.0f);
  grey.averageChannels(planes);
  EXPECT_EQ(std::vector<float>(grey.data(), grey.data() + 4), (std::vector<float>{1, 3, 60, 255}));
  grey.averageChannels(nullptr);
  EXPECT_EQ(grey.at(0, 0), 1.0f);
}

}  // namespace
}  // namespace dovoradad
