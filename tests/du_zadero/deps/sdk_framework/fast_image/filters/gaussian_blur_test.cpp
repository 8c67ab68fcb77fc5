/*
 * Tests the Gaussian blur entry points for byte and float images with one, three or four channels.
 * A scalar reference repeats the arithmetic of the kernels, a horizontal pass followed by a
 * vertical one, in the same single-precision order, so results can be compared exactly rather than
 * within a tolerance. The coefficient lists are checked on their own first, since the reference
 * takes its weights from the same function and could not notice an error in them. Further tests
 * cover argument checks, rounding order and the rules for size and sigma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dz/saturate.h"
#include "filter_test_util.h"
#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

namespace {

using GaussFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, int32_t, float);

// One pass of the blur, one value at a time, in the order the kernels use: interior
// sums of grey bytes with seven taps carry the rounding half after the first
// product, everything else adds it at the end.
std::vector<double> ref_pass(const std::vector<double>& in, int rows, int cols, int ch, int k,
                             const std::vector<float>& w, bool bytes, bool horizontal) {
  // For even k the window reaches one further back than forward: k = 4 gives a = 2 and covers pos
  // - 2 to pos + 1.
  const int a = k / 2;
  const int len = horizontal ? cols : rows;
  const bool seven = bytes && ch == 1 && k == 7;
  std::vector<double> out(in.size());
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      for (int c = 0; c < ch; ++c) {
        const int pos = horizontal ? x : y;
        // Interior means that the whole window lies inside the line. With len 12 and k 7 that is
        // pos 3 to 8, where pos 8 reads 5 to 11.
        const bool interior = pos >= a && pos <= a + len - k;
        // The sum must stay in float and run from the first tap to the last; a double sum or
        // another order would round differently and break the exact comparison.
        float acc = 0.0f;
        for (int t = 0; t < k; ++t) {
          // A single reflection stays in range only while the window reaches less than len past an
          // edge: pos 0 with a = 4 and len 9 reads index 4 for -4.
          const int u = filter_test::reflect(pos - a + t, len);
          const double v = horizontal ? in[(static_cast<size_t>(y) * cols + u) * ch + c]
                                      : in[(static_cast<size_t>(u) * cols + x) * ch + c];
          // Inputs are bytes or floats held in doubles, so this cast loses nothing.
          acc = acc + w[t] * static_cast<float>(v);
          if (seven && interior && t == 0) acc = acc + 0.5f;
        }
        double r = acc;
        if (bytes) {
          // The half already sits inside acc for interior seven-tap sums and must not be added
          // twice. The cap below then keeps the result within a byte.
          const uint32_t q = dz::saturate_f32_to_u32(seven && interior ? acc : acc + 0.5f);
          r = q > 255 ? 255 : q;
        }
        out[(static_cast<size_t>(y) * cols + x) * ch + c] = r;
      }
  return out;
}

// Byte images are rounded to whole values after the horizontal pass, so swapping the passes or
// rounding once at the end could change the result.
std::vector<double> ref_blur(const GuardedImage& src, int k, float sigma) {
  const Layout l = src.layout();
  std::vector<double> in;
  for (int r = 0; r < src.rows(); ++r)
    for (int i = 0; i < src.values_per_row(); ++i) in.push_back(src.value(r, i));
  // The fraction of sigma is dropped before the weights are made: 2.5 gives the weights of 2.
  const std::vector<float> w = velrix_gaussian_coefficients(k, static_cast<int>(sigma));
  const bool bytes = l.elem_size == 1;
  auto tmp = ref_pass(in, src.rows(), src.cols(), l.channels, k, w, bytes, true);
  return ref_pass(tmp, src.rows(), src.cols(), l.channels, k, w, bytes, false);
}

using Form = filter_test::Form<GaussFn>;
const Form kForms[] = {
    {"u8_c1", velrix_gaussian_blur_u8_c1, U8(1)},
    {"u8_c3", velrix_gaussian_blur_u8_c3, U8(3)},
    {"u8_c4", velrix_gaussian_blur_u8_c4, U8(4)},
    {"f32_c1", velrix_gaussian_blur_f32_c1, F32(1)},
    {"f32_c3", velrix_gaussian_blur_f32_c3, F32(3)},
    {"f32_c4", velrix_gaussian_blur_f32_c4, F32(4)},
};

}  // namespace

TEST(GaussianCoefficients, KnownLists) {
  struct Case {
    int n;
    double sigma;
    std::vector<double> want;
  };
  // The small sizes with sigma 0 expect fixed lists, while the nine-tap list follows a sampled
  // curve of sigma 1.7: exp(-1 / (2 * 1.7^2)) = 0.8411 = 0.198829 / 0.2363835. For even sizes the
  // samples sit at half steps, so size 4 uses distances 0.5 and 1.5.
  const Case cases[] = {
      {9,
       0.0,
       {0.01483945, 0.04981729, 0.1183225, 0.198829, 0.2363835, 0.198829, 0.1183225, 0.04981729,
        0.01483945}},
      {7, 2.0, {0.07015932, 0.1310749, 0.1907128, 0.2161059, 0.1907128, 0.1310749, 0.07015932}},
      {1, 0.0, {1.0}},
      {3, 0.0, {0.25, 0.5, 0.25}},
      {5, 0.0, {0.0625, 0.25, 0.375, 0.25, 0.0625}},
      {7, 0.0, {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125}},
      {2, 0.0, {0.5, 0.5}},
      // A sigma of 1 is sampled, for small odd sizes too: exp(-d^2 / 2) normalised.
      {3, 1.0, {0.27406862, 0.45186276, 0.27406862}},
      {4, 1.0, {0.13447071, 0.36552929, 0.36552929, 0.13447071}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::vector<float> w = velrix_gaussian_coefficients(c.n, c.sigma);
    // A fatal check, because the loop below indexes both lists up to w.size().
    ASSERT_EQ(w.size(), c.want.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.want[i], 5e-8) << i;
  }
  EXPECT_TRUE(velrix_gaussian_coefficients(0, 0).empty());
}

TEST(GaussianBlur, StatusTable) {
  using namespace velrix_test;
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    auto call = [&](int32_t ksize, float sigma) {
      return [=](Call& c) { return f.fn(c.s[0], c.d[0], ksize, sigma); };
    };
    run_status_table(
        f.layout, f.layout, 12, 10, call(5, 0.0f),
        {
            {"null src data", null_src_data(), MVR_NULL_POINTER},
            {"null dst data", null_dst_data(), MVR_NULL_POINTER},
            {"src dims", src_dims0(), MVR_NOT_INITIALIZED},
            {"dst dims", dst_dims0(), MVR_NOT_INITIALIZED},
            {"null dst data beats dims", both(null_dst_data(), src_dims0()), MVR_NULL_POINTER},
            {"cols differ", [](Call& c) { c.dst[0].cols = 11; }, MVR_INVALID_ARGUMENTS},
            {"rows differ", [](Call& c) { c.dst[0].rows = 9; }, MVR_INVALID_ARGUMENTS},
            {"short step", src_step_short(), MVR_INVALID_ARGUMENTS},
        });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With ksize 0 and a positive sigma the size is chosen by the callee; the last two options
    // locate it by accepting an image of exactly this size and refusing one column less.
    const int default_size = f.layout.elem_size == 1 ? 7 : 9;
    struct Opt {
      int32_t ksize;
      float sigma;
      int cols, rows;
      mvr_status want;
    };
    // On the 12 x 10 image the smaller side decides: 10 taps pass, 11 do not, although 11 would
    // fit the width.
    const Opt opts[] = {
        {0, 0.0f, 12, 10, MVR_INVALID_ARGUMENTS},
        {-3, -1.0f, 12, 10, MVR_INVALID_ARGUMENTS},
        {0, nan, 12, 10, MVR_INVALID_ARGUMENTS},
        {0, 2.0f, 12, 10, MVR_SUCCESS},
        // Kernels wider or taller than the image would mirror past its far edge.
        {13, 0.0f, 12, 10, MVR_INVALID_ARGUMENTS},
        {11, 0.0f, 12, 10, MVR_INVALID_ARGUMENTS},
        {10, 0.0f, 12, 10, MVR_SUCCESS},
        {0, 1.0f, default_size - 1, 20, MVR_INVALID_ARGUMENTS},
        {0, 1.0f, default_size, default_size, MVR_SUCCESS},
    };
    for (const Opt& o : opts) {
      SCOPED_TRACE(testing::Message() << "ksize " << o.ksize << " sigma " << o.sigma << " size "
                                      << o.cols << "x" << o.rows);
      run_status_table(f.layout, f.layout, o.cols, o.rows, call(o.ksize, o.sigma), {}, o.want);
    }
  }
}

// Every form against the scalar reference over widths where vector blocks and
// tails meet, odd and even sizes; bytes and floats must match bit for bit.
TEST(GaussianBlur, MatchesReference) {
  std::mt19937 rng(3);
  // The largest size equals the smallest width and stays below the 11 rows, so no combination is
  // refused for being too big.
  const int sizes[] = {1, 2, 3, 4, 5, 7, 9};
  const int widths[] = {9, 17, 33};
  for (const Form& f : kForms)
    for (int k : sizes)
      for (int w : widths) {
        for (float sigma : {0.0f, 2.5f}) {
          SCOPED_TRACE(testing::Message() << f.name << " k " << k << " w " << w << " s " << sigma);
          GuardedImage src(f.layout, w, 11), dst(f.layout, w, 11);
          src.fill_random(rng, -1, 2);
          ASSERT_EQ(f.fn(src.hdr(), dst.hdr(), k, sigma), MVR_SUCCESS);
          ASSERT_TRUE(dst.guards_intact());
          const std::vector<double> want = ref_blur(src, k, sigma);
          // Runs on across rows because the reference is one flat list without row padding.
          size_t i = 0;
          for (int r = 0; r < dst.rows(); ++r)
            for (int v = 0; v < dst.values_per_row(); ++v, ++i)
              ASSERT_EQ(dst.value(r, v), want[i]) << "row " << r << " value " << v;
        }
      }
}

// The seven-tap grey path adds the rounding half after the first product;
// this window's sum lies within rounding noise of 187, so only that order
// gives 186. Three-channel bytes add the half at the end.
TEST(GaussianBlur, SevenTapGreyRoundsEarly) {
  // The weighted sum is 12.418 + 40.502 + 82.579 + 51.001 = 186.500, and the half takes it to the
  // edge of 187.
  const int pattern[7] = {113, 107, 180, 236, 253, 202, 64};
  GuardedImage grey(U8(1), 7, 7), grey_out(U8(1), 7, 7), colour(U8(3), 7, 7),
      colour_out(U8(3), 7, 7);
  // All rows are equal, so the vertical pass meets constant columns and keeps what the horizontal
  // pass decided. With seven columns only column 3 has a full window.
  grey.fill([&](int, int i) { return pattern[i]; });
  colour.fill([&](int, int i) { return pattern[i / 3]; });
  ASSERT_EQ(velrix_gaussian_blur_u8_c1(grey.hdr(), grey_out.hdr(), 7, 2.0f), MVR_SUCCESS);
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(colour.hdr(), colour_out.hdr(), 7, 2.0f), MVR_SUCCESS);
  EXPECT_EQ(grey_out.u8(3, 3), 186);
  // Values 9 to 11 of the row are the three channels of pixel 3.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(colour_out.u8(3, 9 + c), 187);
}

TEST(GaussianBlur, SizeAndSigmaRules) {
  // ksize 3, sigma 0: column 0 becomes 0.5 p0 + 0.5 p1 in each pass.
  {
    GuardedImage src(F32(1), 4, 3), dst(F32(1), 4, 3);
    // Row 0 is (8, 4, 0, 0) and the others are 0. At column 0 the left tap reflects onto p1, hence
    // 0.5 * 8 + 0.5 * 4 = 6.
    src.fill([](int r, int i) { return (r == 0 ? 1 : 0) * (i == 0 ? 8.0 : (i == 1 ? 4.0 : 0.0)); });
    ASSERT_EQ(velrix_gaussian_blur_f32_c1(src.hdr(), dst.hdr(), 3, 0.0f), MVR_SUCCESS);
    // Row pass: row 0 -> (6, 4, 1, 0); column pass at row 0: 0.5 * r0 + 0.5 * r1.
    EXPECT_FLOAT_EQ(dst.f32(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(dst.f32(0, 1), 2.0f);
    // Row 1 sees row 0 through one outer tap: 0.25 * 6.
    EXPECT_FLOAT_EQ(dst.f32(1, 0), 1.5f);
  }
  // Sigma 1.9 acts as 1; ksize 1 copies; a constant byte image stays constant;
  // blurring in place equals blurring into another image.
  std::mt19937 rng(5);
  GuardedImage src(U8(3), 21, 13), a(U8(3), 21, 13), b(U8(3), 21, 13);
  src.fill_random(rng);
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(src.hdr(), a.hdr(), 3, 1.9f), MVR_SUCCESS);
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(src.hdr(), b.hdr(), 3, 1.0f), MVR_SUCCESS);
  EXPECT_EQ(a.pixels(), b.pixels());
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(src.hdr(), a.hdr(), 1, 0.0f), MVR_SUCCESS);
  EXPECT_EQ(a.pixels(), src.pixels());
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(src.hdr(), a.hdr(), 5, 0.0f), MVR_SUCCESS);
  // b still holds an earlier result, so it is reloaded with the source before being blurred onto
  // itself.
  b.fill([&](int r, int i) { return src.value(r, i); });
  ASSERT_EQ(velrix_gaussian_blur_u8_c3(b.hdr(), b.hdr(), 5, 0.0f), MVR_SUCCESS);
  EXPECT_EQ(a.pixels(), b.pixels());

  GuardedImage flat(U8(1), 19, 12), out(U8(1), 19, 12);
  flat.fill([](int, int) { return 173; });
  // Covers even sizes, the early-rounding seven-tap path and a longer kernel; weights that did not
  // sum to 1 closely enough would shift 173.
  for (int k : {2, 4, 7, 9}) {
    ASSERT_EQ(velrix_gaussian_blur_u8_c1(flat.hdr(), out.hdr(), k, 3.0f), MVR_SUCCESS);
    EXPECT_EQ(out.pixels(), flat.pixels()) << k;
  }
}
