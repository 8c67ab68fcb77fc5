/*
 * Tests the guided filter, which fits the input as a linear function of the guide in each window
 * and averages the fits that cover a pixel, and its fast form, which fits on reduced images.
 * Direct double-precision references cover the grey, colour and fast grey cases; other tests use
 * identities, such as a constant guide acting as two box filters or factor 1 matching the plain
 * filter. Status tables probe headers, steps, radii, factors and eps, and a last test makes the
 * scratch allocation fail. References and filters must agree on edge reflection, window size and
 * the order of averaging and enlarging.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "filter_test_util.h"
#include "velrix_convert.h"
#include "velrix_filters.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

// Scratch requests that cannot be met come back as null under the address
// sanitizer too, so the allocation test below sees what production code sees.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  // The sanitizer runtime finds this function by its name, hence the C linkage and default
  // visibility; the used attribute keeps it in the binary although no code here calls it.
  return "allocator_may_return_null=1";
}

namespace {

// A plane of doubles for the reference filter.
struct Grid {
  // Values are stored row by row without padding. The constructor takes columns first, while at()
  // takes the row first.
  int cols, rows;
  std::vector<double> v;
  Grid(int c, int r, double x = 0) : cols(c), rows(r), v(static_cast<size_t>(c) * r, x) {}
  double& at(int y, int x) { return v[static_cast<size_t>(y) * cols + x]; }
  double at(int y, int x) const { return v[static_cast<size_t>(y) * cols + x]; }
};

Grid channel(const GuardedImage& g, int c) {
  Grid out(g.cols(), g.rows());
  const int ch = g.layout().channels;
  // Channels are interleaved, so channel c of pixel x is value x * ch + c of its row.
  for (int y = 0; y < g.rows(); ++y)
    for (int x = 0; x < g.cols(); ++x) out.at(y, x) = g.value(y, x * ch + c);
  return out;
}

// Averages a square window of side 2r + 1. Edges reflect once, so r must stay below both image
// sides; r = 0 returns the plane unchanged.
Grid mean(const Grid& a, int r) {
  Grid out(a.cols, a.rows);
  const int k = 2 * r + 1;
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
          s += a.at(filter_test::reflect(y + i, a.rows), filter_test::reflect(x + j, a.cols));
      out.at(y, x) = s / (k * k);
    }
  return out;
}

// The callback gets an index rather than a value, so one lambda can combine several planes of
// equal size; a supplies only the dimensions and the count.
template <class F>
Grid map(const Grid& a, F f) {
  Grid out(a.cols, a.rows);
  for (size_t i = 0; i < a.v.size(); ++i) out.v[i] = f(i);
  return out;
}

// The per-window linear fit P ~ a I + b of a grey guide, in double.
std::pair<Grid, Grid> fit_grey(const Grid& I, const Grid& P, int r, double eps) {
  const Grid mI = mean(I, r), mP = mean(P, r);
  const Grid II = mean(map(I, [&](size_t i) { return I.v[i] * I.v[i]; }), r);
  const Grid IP = mean(map(I, [&](size_t i) { return I.v[i] * P.v[i]; }), r);
  // Slope is covariance over variance plus eps. A covariance of 0.02 with variance 0.03 and eps
  // 0.01 gives 0.5; a flat window gives 0, since eps keeps the divisor positive.
  Grid a = map(I, [&](size_t i) {
    return (IP.v[i] - mI.v[i] * mP.v[i]) / (II.v[i] - mI.v[i] * mI.v[i] + eps);
  });
  // The offset makes the fitted line pass through the window means.
  Grid b = map(I, [&](size_t i) { return mP.v[i] - a.v[i] * mI.v[i]; });
  return {std::move(a), std::move(b)};
}

// The guided filter in double precision, grey guide.
Grid ref_grey(const Grid& I, const Grid& P, int r, double eps) {
  const auto [a, b] = fit_grey(I, P, r, eps);
  // A pixel lies in many windows, each with its own fit, so the coefficients are averaged before
  // they meet the guide.
  const Grid ma = mean(a, r), mb = mean(b, r);
  return map(I, [&](size_t i) { return ma.v[i] * I.v[i] + mb.v[i]; });
}

// Colour guide: a = (Sigma + eps)^-1 cov(I, P) per pixel.
Grid ref_colour(const std::vector<Grid>& I, const Grid& P, int r, double eps) {
  std::vector<Grid> m, t;
  // m holds the guide means, s the means of guide products and t the means of guide times input;
  // covariances follow per pixel as mean of product minus product of means.
  for (int i = 0; i < 3; ++i) m.push_back(mean(I[i], r));
  const Grid mp = mean(P, r);
  std::vector<std::vector<Grid>> s(3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      s[i].push_back(mean(map(P, [&](size_t n) { return I[i].v[n] * I[j].v[n]; }), r));
  for (int i = 0; i < 3; ++i)
    t.push_back(mean(map(P, [&](size_t n) { return I[i].v[n] * P.v[n]; }), r));
  std::vector<Grid> a(3, Grid(P.cols, P.rows));
  Grid b(P.cols, P.rows);
  for (size_t n = 0; n < P.v.size(); ++n) {
    double S[3][3], c[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = t[i].v[n] - m[i].v[n] * mp.v[n];
      // eps goes on the diagonal alone, which keeps the matrix invertible for a flat guide: there
      // it is eps times identity, with determinant 0.02^3 = 8e-6 for eps 0.02.
      for (int j = 0; j < 3; ++j)
        S[i][j] = s[i][j].v[n] - m[i].v[n] * m[j].v[n] + (i == j ? eps : 0);
    }
    // The matrix is symmetric, so six cofactors fill the whole inverse; it stays undivided until
    // the determinant is known.
    const double c00 = S[1][1] * S[2][2] - S[1][2] * S[1][2],
                 c01 = S[1][2] * S[0][2] - S[0][1] * S[2][2],
                 c02 = S[0][1] * S[1][2] - S[1][1] * S[0][2],
                 c11 = S[0][0] * S[2][2] - S[0][2] * S[0][2],
                 c12 = S[0][2] * S[0][1] - S[0][0] * S[1][2],
                 c22 = S[0][0] * S[1][1] - S[0][1] * S[0][1];
    // Expansion along the first row, reusing the cofactors above.
    const double det = c00 * S[0][0] + c01 * S[0][1] + c02 * S[0][2];
    const double inv[3][3] = {{c00, c01, c02}, {c01, c11, c12}, {c02, c12, c22}};
    // Starts at the input mean and loses each slope times its guide mean, the three-channel form
    // of the grey offset.
    double bb = mp.v[n];
    for (int i = 0; i < 3; ++i) {
      double ai = 0;
      for (int j = 0; j < 3; ++j) ai += inv[i][j] * c[j];
      a[i].v[n] = ai / det;
      bb -= a[i].v[n] * m[i].v[n];
    }
    b.v[n] = bb;
  }
  // The averaged offset is the starting value, to which each guide channel adds its averaged slope
  // times the full pixel value.
  Grid out = mean(b, r);
  for (int i = 0; i < 3; ++i) {
    const Grid ma = mean(a[i], r);
    for (size_t n = 0; n < out.v.size(); ++n) out.v[n] += ma.v[n] * I[i].v[n];
  }
  return out;
}

// Bilinear resize in double: pixel centres at (i + 0.5) x size ratio - 0.5,
// neighbours beyond an edge read the edge pixel.
Grid resize(const Grid& a, int cols, int rows) {
  Grid out(cols, rows);
  auto axis = [](int i, int from, int to, int& lo, int& hi, double& t) {
    const double f = (i + 0.5) * from / to - 0.5;
    // floor is needed because f can be negative. Enlarging 18 to 37, i = 0 gives f = -0.257, so s
    // = -1 and t = 0.743; plain truncation would give s = 0 and a negative weight.
    const int s = static_cast<int>(std::floor(f));
    t = f - s;
    // Clamping both neighbours makes them the same pixel beyond an edge, so the weight no longer
    // matters there.
    lo = std::min(std::max(s, 0), from - 1);
    hi = std::min(std::max(s + 1, 0), from - 1);
  };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      int x0, x1, y0, y1;
      double tx, ty;
      axis(x, a.cols, cols, x0, x1, tx);
      axis(y, a.rows, rows, y0, y1, ty);
      out.at(y, x) = (1 - ty) * ((1 - tx) * a.at(y0, x0) + tx * a.at(y0, x1)) +
                     ty * ((1 - tx) * a.at(y1, x0) + tx * a.at(y1, x1));
    }
  return out;
}

// The fast grey form in double: coefficients on the reduced images, their
// window means enlarged back and applied to the full-size guide.
Grid ref_fast_grey(const Grid& I, const Grid& P, int radius, int factor, double eps) {
  // The radius shrinks with the image but never below 1: radius 4 with factor 2 gives 2, radius 1
  // with factor 2 is first raised to 2 and gives 1.
  const int r = std::max(radius, factor) / factor;
  // Integer division drops the remainder, so 37 x 29 at factor 2 becomes 18 x 14 and the resize
  // ratio is not exactly 2.
  const int cols = I.cols / factor, rows = I.rows / factor;
  const auto [a, b] = fit_grey(resize(I, cols, rows), resize(P, cols, rows), r, eps);
  // Window means are taken at the reduced size and enlarged afterwards; the other order would
  // average over a different area.
  const Grid A = resize(mean(a, r), I.cols, I.rows), B = resize(mean(b, r), I.cols, I.rows);
  return map(I, [&](size_t i) { return B.v[i] + I.v[i] * A.v[i]; });
}

// A smooth random image with values in [0, 1].
void fill_smooth(GuardedImage& g, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(0, 1);
  const double fx = d(rng) * 0.5, fy = d(rng) * 0.5, ph = d(rng) * 6;
  g.fill([&](int r, int i) {
    // The wave spans 0.15 to 0.85 and the noise adds at most 0.1, so values stay inside the unit
    // range. The channel index shifts the phase, which keeps colour channels from being copies of
    // one another.
    const double base = 0.5 + 0.35 * std::sin(fx * i + fy * r + ph + i % g.layout().channels);
    return base + 0.1 * d(rng);
  });
}

}  // namespace

TEST(GuidedFilter, GreyMatchesDoubleReference) {
  std::mt19937 rng(41);
  // Radius 0 makes each window one pixel with no variance, so the slope is 0 and the output should
  // equal the input.
  for (int radius : {0, 1, 3}) {
    SCOPED_TRACE(radius);
    GuardedImage I(F32(1), 23, 17), P(F32(1), 23, 17), Q(F32(1), 23, 17);
    fill_smooth(I, rng);
    fill_smooth(P, rng);
    ASSERT_EQ(GuidedFilter(I.hdr(), P.hdr(), Q.hdr(), radius, 0.01f), MVR_SUCCESS);
    ASSERT_TRUE(Q.guards_intact());
    const Grid want = ref_grey(channel(I, 0), channel(P, 0), radius, 0.01);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_NEAR(Q.f32(y, x), want.at(y, x), 2e-4) << y << "," << x;
  }
}

TEST(GuidedFilter, ColourMatchesDoubleReference) {
  std::mt19937 rng(43);
  GuardedImage I(F32(3), 19, 14), P(F32(3), 19, 14), Q(F32(3), 19, 14);
  fill_smooth(I, rng);
  fill_smooth(P, rng);
  ASSERT_EQ(velrix_guided_filter_f32_c3(I.hdr(), P.hdr(), Q.hdr(), 2, 0.02f), MVR_SUCCESS);
  ASSERT_TRUE(Q.guards_intact());
  // Each input channel is fitted against all three guide channels, so the guide planes are
  // extracted once and shared.
  const std::vector<Grid> guide = {channel(I, 0), channel(I, 1), channel(I, 2)};
  for (int c = 0; c < 3; ++c) {
    const Grid want = ref_colour(guide, channel(P, c), 2, 0.02);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 19; ++x)
        ASSERT_NEAR(Q.f32(y, x * 3 + c), want.at(y, x), 2e-3) << y << "," << x << " ch " << c;
  }
}

// A constant guide has no variance: a = 0 and the output is the input box
// filtered twice with the same window.
TEST(GuidedFilter, ConstantGuideIsTwoBoxFilters) {
  std::mt19937 rng(47);
  GuardedImage I(F32(1), 30, 21), P(F32(1), 30, 21), Q(F32(1), 30, 21), once(F32(1), 30, 21),
      twice(F32(1), 30, 21);
  // 0.375 and its square 0.140625 are exact in binary, so storing the guide adds no rounding of
  // its own.
  I.fill([](int, int) { return 0.375; });
  P.fill_random(rng, 0, 1);
  ASSERT_EQ(GuidedFilter(I.hdr(), P.hdr(), Q.hdr(), 3, 0.01f), MVR_SUCCESS);
  // Side 7 is the window of radius 3, 2 * 3 + 1.
  const int32_t k[2] = {7, 7}, centre[2] = {-1, -1};
  ASSERT_EQ(velrix_box_filter_f32(P.hdr(), k, centre, once.hdr(), 1), MVR_SUCCESS);
  // The first box gives b, the window mean of the input, and the second averages b as the filter
  // does.
  ASSERT_EQ(velrix_box_filter_f32(once.hdr(), k, centre, twice.hdr(), 1), MVR_SUCCESS);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_NEAR(Q.f32(y, x), twice.f32(y, x), 1e-5) << y << "," << x;
}

TEST(GuidedFilter, BytesAreTheFloatFilterRounded) {
  std::mt19937 rng(53);
  for (int ch : {1, 3}) {
    SCOPED_TRACE(ch);
    GuardedImage I(U8(ch), 21, 15), P(U8(ch), 21, 15), Q(U8(ch), 21, 15);
    GuardedImage fI(F32(ch), 21, 15), fP(F32(ch), 21, 15), fQ(F32(ch), 21, 15),
        want(U8(ch), 21, 15);
    I.fill_random(rng);
    P.fill_random(rng);
    // The float copies keep the 0 to 255 scale, so both paths take the same eps. On that scale 650
    // corresponds to about 0.01 for unit images, as 650 / 255^2 shows.
    fI.fill([&](int r, int i) { return I.value(r, i); });
    fP.fill([&](int r, int i) { return P.value(r, i); });
    if (ch == 1) {
      ASSERT_EQ(velrix_guided_filter_u8_c1(I.hdr(), P.hdr(), Q.hdr(), 2, 650.0f), MVR_SUCCESS);
      ASSERT_EQ(GuidedFilter(fI.hdr(), fP.hdr(), fQ.hdr(), 2, 650.0f), MVR_SUCCESS);
      ASSERT_EQ(velrix_f32_to_u8_c1(fQ.hdr(), want.hdr(), 1.0f), MVR_SUCCESS);
    } else {
      ASSERT_EQ(velrix_guided_filter_u8_c3(I.hdr(), P.hdr(), Q.hdr(), 2, 650.0f), MVR_SUCCESS);
      ASSERT_EQ(velrix_guided_filter_f32_c3(fI.hdr(), fP.hdr(), fQ.hdr(), 2, 650.0f), MVR_SUCCESS);
      ASSERT_EQ(velrix_f32_to_u8_c3(fQ.hdr(), want.hdr(), 1.0f), MVR_SUCCESS);
    }
    // Equality is exact, so the byte form must round just as the float to byte conversion does.
    EXPECT_EQ(Q.pixels(), want.pixels());
    EXPECT_TRUE(Q.guards_intact());
  }
}

// With factor 1 nothing is reduced: the fast grey form is the plain one with
// a window of at least 3 x 3.
TEST(FastGuidedFilter, FactorOneIsThePlainFilter) {
  std::mt19937 rng(59);
  GuardedImage I(F32(1), 26, 18), P(F32(1), 26, 18), fast(F32(1), 26, 18), plain(F32(1), 26, 18);
  fill_smooth(I, rng);
  fill_smooth(P, rng);
  for (int radius : {0, 1, 2}) {
    SCOPED_TRACE(radius);
    ASSERT_EQ(velrix_fast_guided_filter_f32_c1(I.hdr(), P.hdr(), fast.hdr(), radius, 1, 0.01f),
              MVR_SUCCESS);
    // The fast form raises radius 0 to 1, so the plain filter must be given 1 to use the same
    // window.
    ASSERT_EQ(GuidedFilter(I.hdr(), P.hdr(), plain.hdr(), radius < 1 ? 1 : radius, 0.01f),
              MVR_SUCCESS);
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 26; ++x) ASSERT_NEAR(fast.f32(y, x), plain.f32(y, x), 1e-5);
  }
  GuardedImage I3(F32(3), 26, 18), P3(F32(3), 26, 18), fast3(F32(3), 26, 18),
      plain3(F32(3), 26, 18);
  fill_smooth(I3, rng);
  fill_smooth(P3, rng);
  ASSERT_EQ(velrix_fast_guided_filter_f32_c3(I3.hdr(), P3.hdr(), fast3.hdr(), 2, 1, 0.02f),
            MVR_SUCCESS);
  ASSERT_EQ(velrix_guided_filter_f32_c3(I3.hdr(), P3.hdr(), plain3.hdr(), 2, 0.02f), MVR_SUCCESS);
  // 78 values are 26 pixels of three channels.
  for (int y = 0; y < 18; ++y)
    for (int i = 0; i < 78; ++i) ASSERT_NEAR(fast3.f32(y, i), plain3.f32(y, i), 1e-5);
}

// A textured guide and input with reduction 2 and 3: the enlarged
// coefficients multiply the full-size guide (I x A) and cover the whole image.
TEST(FastGuidedFilter, TexturedGreyMatchesDoubleReference) {
  std::mt19937 rng(67);
  struct Case {
    int factor, radius;
  };
  // The reduced images and radii are 18 x 14 with 2, 12 x 9 with 1, and 18 x 14 with 1; the last
  // case has its radius raised to the factor first.
  for (const Case& c : {Case{2, 4}, Case{3, 2}, Case{2, 1}}) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " radius " << c.radius);
    GuardedImage I(F32(1), 37, 29), P(F32(1), 37, 29), Q(F32(1), 37, 29);
    fill_smooth(I, rng);
    fill_smooth(P, rng);
    ASSERT_EQ(velrix_fast_guided_filter_f32_c1(I.hdr(), P.hdr(), Q.hdr(), c.radius, c.factor,
                                               0.01f),
              MVR_SUCCESS);
    ASSERT_TRUE(Q.guards_intact());
    const Grid want = ref_fast_grey(channel(I, 0), channel(P, 0), c.radius, c.factor, 0.01);
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_NEAR(Q.f32(y, x), want.at(y, x), 5e-4) << y << "," << x;
  }
}

// A constant input is its own least-squares fit (a = 0, b = the constant) for
// any guide, reduction and channel count.
TEST(FastGuidedFilter, ConstantInputStaysConstant) {
  std::mt19937 rng(61);
  struct Case {
    Layout layout;
    int factor, radius;
  };
  // The reduced sizes range from 18 x 14 down to 9 x 7, and each reduced radius fits its image.
  for (const Case& c :
       {Case{F32(1), 2, 4}, Case{F32(3), 3, 1}, Case{U8(1), 4, 8}, Case{U8(3), 2, 3}}) {
    SCOPED_TRACE(testing::Message() << c.layout.channels << "ch elem " << c.layout.elem_size
                                    << " factor " << c.factor);
    GuardedImage I(c.layout, 37, 29), P(c.layout, 37, 29), Q(c.layout, 37, 29);
    const bool bytes = c.layout.elem_size == 1;
    if (bytes)
      I.fill_random(rng);
    else
      fill_smooth(I, rng);
    // 0.625 is exact in float, so the input itself brings no rounding error.
    P.fill([&](int, int) { return bytes ? 140.0 : 0.625; });
    const float eps = bytes ? 650.0f : 0.01f;
    using Fn = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*,
                              int32_t, int32_t, float);
    const Fn fn = bytes ? (c.layout.channels == 1 ? velrix_fast_guided_filter_u8_c1
                                                  : velrix_fast_guided_filter_u8_c3)
                        : (c.layout.channels == 1 ? velrix_fast_guided_filter_f32_c1
                                                  : velrix_fast_guided_filter_f32_c3);
    ASSERT_EQ(fn(I.hdr(), P.hdr(), Q.hdr(), c.radius, c.factor, eps), MVR_SUCCESS);
    ASSERT_TRUE(Q.guards_intact());
    // Bytes must match with no tolerance, because the small error of the float fit has to vanish
    // in rounding.
    for (int y = 0; y < 29; ++y)
      for (int i = 0; i < Q.values_per_row(); ++i)
        ASSERT_NEAR(Q.value(y, i), P.value(y, i), bytes ? 0 : 1e-4) << y << "," << i;
  }
}

TEST(GuidedFilter, StatusTable) {
  using namespace velrix_test;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Fast = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*,
                              int32_t, int32_t, float);
  struct FastForm {
    const char* name;
    Fast fn;
    Layout layout;
  };
  const FastForm forms[] = {
      {"f32_c1", velrix_fast_guided_filter_f32_c1, F32(1)},
      {"f32_c3", velrix_fast_guided_filter_f32_c3, F32(3)},
      {"u8_c1", velrix_fast_guided_filter_u8_c1, U8(1)},
      {"u8_c3", velrix_fast_guided_filter_u8_c3, U8(3)},
  };
  // Rows exactly cols x channels values long: the step test must let them
  // through (and refuse one byte less).
  auto unpadded = [](Layout layout) { return GuardedImage(layout, 12, 10, 0); };
  for (const FastForm& f : forms) {
    SCOPED_TRACE(f.name);
    auto call = [&](int radius, int factor, float eps) {
      return [=](Call& c) { return f.fn(c.s[0], c.s[1], c.d[0], radius, factor, eps); };
    };
    // Source 0 is the guide and source 1 the input; the case indices below follow this order.
    const std::vector<Layout> src = {f.layout, f.layout};
    const std::vector<std::pair<int, int>> size2 = {{12, 10}, {12, 10}}, size1 = {{12, 10}};
    run_status_table(
        src, size2, {f.layout}, size1, call(2, 2, 0.5f),
        {
            {"null guide data", null_src_data(0), MVR_NULL_POINTER},
            {"null input data", null_src_data(1), MVR_NULL_POINTER},
            {"null output data", null_dst_data(), MVR_NULL_POINTER},
            {"input dims", src_dims0(1), MVR_NOT_INITIALIZED},
            {"output dims", dst_dims0(), MVR_NOT_INITIALIZED},
            {"output size", [](Call& c) { c.dst[0].cols = 11; }, MVR_INVALID_ARGUMENTS},
            {"guide size", [](Call& c) { c.src[0].rows = 9; }, MVR_INVALID_ARGUMENTS},
            {"short guide step", src_step_short(0), MVR_INVALID_ARGUMENTS},
            {"short input step", src_step_short(1), MVR_INVALID_ARGUMENTS},
            {"short output step", dst_step_short(), MVR_INVALID_ARGUMENTS},
        });
    {
      // A direct call, since it needs images without padding.
      std::mt19937 rng(5);
      GuardedImage g = unpadded(f.layout), in = unpadded(f.layout), out = unpadded(f.layout);
      g.fill_random(rng, 0, 1);
      in.fill_random(rng, 0, 1);
      EXPECT_EQ(f.fn(g.hdr(), in.hdr(), out.hdr(), 2, 2, 0.5f), MVR_SUCCESS);
      EXPECT_TRUE(out.guards_intact());
    }
    struct Opt {
      int radius, factor;
      float eps;
      mvr_status want;
    };
    // Factor 11 would leave 10 / 11 = 0 rows. NaN fails every ordered comparison, so a check
    // written as eps <= 0 would let it through; the nan row guards against that.
    const Opt opts[] = {
        {2, 0, 0.5f, MVR_INVALID_ARGUMENTS},
        {2, 11, 0.5f, MVR_INVALID_ARGUMENTS},
        {-1, 2, 0.5f, MVR_INVALID_ARGUMENTS},
        {2, 2, 0.0f, MVR_INVALID_ARGUMENTS},
        {2, 2, nan, MVR_INVALID_ARGUMENTS},
        {2, 2, -1.0f, MVR_INVALID_ARGUMENTS},
        // Reduced image 6 x 5: a reduced radius of 5 does not fit, 4 does.
        {10, 2, 0.5f, MVR_INVALID_ARGUMENTS},
        {9, 2, 0.5f, MVR_SUCCESS},
        // Factor 5: a 2 x 2 reduced image takes the 3 x 3 window; factor 10
        // leaves 1 x 1, where it cannot reflect.
        {0, 5, 0.5f, MVR_SUCCESS},
        {0, 10, 0.5f, MVR_INVALID_ARGUMENTS},
    };
    for (const Opt& o : opts) {
      SCOPED_TRACE(testing::Message()
                   << "radius " << o.radius << " factor " << o.factor << " eps " << o.eps);
      run_status_table(src, size2, {f.layout}, size1, call(o.radius, o.factor, o.eps), {}, o.want);
    }
  }
  // The plain forms check their headers and arguments too.
  auto plain = [](int radius, float eps) {
    // radius and eps are copied, since the returned lambda outlives this call.
    return [=](Call& c) { return GuidedFilter(c.s[0], c.s[1], c.d[0], radius, eps); };
  };
  const std::vector<Layout> src = {F32(1), F32(1)};
  const std::vector<std::pair<int, int>> size2 = {{12, 10}, {12, 10}}, size1 = {{12, 10}};
  run_status_table(src, size2, {F32(1)}, size1, plain(2, 0.1f),
                   {
                       {"null guide data", null_src_data(0), MVR_NULL_POINTER},
                       {"guide dims", src_dims0(0), MVR_NOT_INITIALIZED},
                       {"input size", [](Call& c) { c.src[1].cols = 11; }, MVR_INVALID_ARGUMENTS},
                   });
  using Plain = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*,
                               int32_t, float);
  const std::pair<Plain, Layout> plain_forms[] = {{GuidedFilter, F32(1)},
                                                  {velrix_guided_filter_f32_c3, F32(3)},
                                                  {velrix_guided_filter_u8_c1, U8(1)},
                                                  {velrix_guided_filter_u8_c3, U8(3)}};
  for (const auto& [fn, layout] : plain_forms) {
    SCOPED_TRACE(testing::Message() << "plain " << layout.channels << " x " << layout.elem_size);
    // The init capture gives the lambda a copy of fn under its own name, because C++17 does not
    // let a structured binding be captured directly.
    run_status_table({layout, layout}, size2, {layout}, size1,
                     [fn = fn](Call& c) { return fn(c.s[0], c.s[1], c.d[0], 2, 0.1f); },
                     {
                         {"short guide step", src_step_short(0), MVR_INVALID_ARGUMENTS},
                         {"short input step", src_step_short(1), MVR_INVALID_ARGUMENTS},
                         {"short output step", dst_step_short(), MVR_INVALID_ARGUMENTS},
                     });
    std::mt19937 rng(5);
    GuardedImage g = unpadded(layout), in = unpadded(layout), out = unpadded(layout);
    g.fill_random(rng, 0, 1);
    in.fill_random(rng, 0, 1);
    EXPECT_EQ(fn(g.hdr(), in.hdr(), out.hdr(), 2, 0.1f), MVR_SUCCESS);
    EXPECT_TRUE(out.guards_intact());
  }
  run_status_table(src, size2, {F32(1)}, size1, plain(2, 0.0f), {}, MVR_INVALID_ARGUMENTS);
  // The image has 10 rows. Radius 10 would reflect row -10 to row 10, one past the end, while
  // radius 9 reaches row 9 and is accepted below.
  run_status_table(src, size2, {F32(1)}, size1, plain(10, 0.1f), {}, MVR_INVALID_ARGUMENTS);
  run_status_table(src, size2, {F32(1)}, size1, plain(9, 0.1f), {}, MVR_SUCCESS);
}

// Scratch planes that cannot be had end the call with 11 before any pixel is
// read or written (the huge headers point at a few bytes only).
TEST(GuidedFilter, FailedAllocationReturns11) {
  // The output starts at 7, a value neither source contains, so a stray write is likely to show.
  std::vector<float> guide(16, 1.0f), input(16, 2.0f), output(16, 7.0f);
  // A plane of this size has 2^60 pixels, 2^62 bytes as floats: the count still fits 64 bits, but
  // no machine can supply the memory.
  const int32_t big = 1 << 30;
  FastImageMat g = velrix_mat_f32(1, big, big, 0, guide.data());
  FastImageMat i = velrix_mat_f32(1, big, big, 0, input.data());
  FastImageMat o = velrix_mat_f32(1, big, big, 0, output.data());
  EXPECT_EQ(GuidedFilter(&g, &i, &o, 2, 0.1f), MVR_FAILED_ALLOCATION);
  // Factor 1 keeps the planes at full size, so the fast form has to fail in the same way.
  EXPECT_EQ(velrix_fast_guided_filter_f32_c1(&g, &i, &o, 2, 1, 0.1f), MVR_FAILED_ALLOCATION);
  EXPECT_EQ(output, std::vector<float>(16, 7.0f));
}
