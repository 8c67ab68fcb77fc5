/*
 * Checks the BGR, I420, NV12 and NV21 converters and the repacking between three-byte, four-byte
 * and grey pixels. Encoding runs a random padded image through the drivers and compares the planes
 * with ones computed here from the yuvref formulas; decoding starts from random planes and
 * compares each pixel with yuvref::rgb. Buffers are prefilled with marker bytes, so a write into
 * row padding or by a refused call can be seen. The drivers are expected to return 1 on success
 * and 0 when they refuse their arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ColorConvert.h"
#include "random_bytes.h"
#include "yuv_reference.h"

using namespace imgbase;

namespace {

struct Size {
  int w, h;
};

// Odd widths and heights leave chroma blocks with fewer than four pixels, down to a single one for
// 1x1. The widths also fall on and to either side of 8 and 16.
const Size kSizes[] = {{1, 1}, {3, 3}, {5, 3}, {7, 2}, {8, 5}, {9, 1}, {15, 4},
                       {16, 3}, {17, 5}, {33, 2}, {33, 7}, {2, 1}, {1, 4}};

// A random BGR source whose rows are 5 bytes longer than their pixels. The padding is filled with
// random bytes too, so a driver that ignores the stride picks up wrong values.
struct Bgr {
  int w, h, stride;
  std::vector<uint8_t> buf;
  Bgr(int w_, int h_, uint32_t seed) : w(w_), h(h_), stride(3 * w_ + 5) {
    buf.resize(static_cast<size_t>(stride) * h);
    std::mt19937 rng(seed);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    // A few saturating pixels so clamped chroma is exercised.
    buf[2] = 255, buf[1] = 0, buf[0] = 0;
  }
  // Channel 0 is blue, 1 green and 2 red. For a width of 3 the stride is 14, so red of pixel (2,
  // 1) is at 14 + 6 + 2 = 22. Coordinates are not range checked; callers clamp them.
  int c(int x, int y, int ch) const { return buf[static_cast<size_t>(y) * stride + 3 * x + ch]; }
};

// Packed 4:2:0 size with chroma rounded up: 3x3 needs 9 + 2 * 2 * 2 = 17 bytes.
size_t yuv_size(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// Expected Y plane followed by ceil-sized U and V planes.
void expected_planes(const Bgr& img, std::vector<uint8_t>& Y, std::vector<uint8_t>& U,
                     std::vector<uint8_t>& V) {
  const int cw = (img.w + 1) / 2, ch = (img.h + 1) / 2;
  Y.resize(size_t(img.w) * img.h);
  U.resize(size_t(cw) * ch);
  V.resize(size_t(cw) * ch);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      Y[size_t(y) * img.w + x] = yuvref::y(img.c(x, y, 2), img.c(x, y, 1), img.c(x, y, 0));
  for (int i = 0; i < ch; ++i)
    for (int j = 0; j < cw; ++j) {
      // On an odd height the last block has no second row, so r1 falls back to r0 and that row
      // counts twice.
      const int r0 = 2 * i, r1 = std::min(2 * i + 1, img.h - 1);
      int comp[3];
      for (int k = 0; k < 3; ++k) {
        // A missing right column is handled differently from a missing row: only the two pixels of
        // the left column are averaged. In the last block of a 3x3 image both cases meet and (p +
        // p) >> 1 gives the corner pixel itself. The shifts drop the fraction, so 1, 2, 2, 2
        // averages to 7 >> 2 = 1.
        if (2 * j + 1 < img.w)
          comp[k] = (img.c(2 * j, r0, k) + img.c(2 * j + 1, r0, k) + img.c(2 * j, r1, k) +
                     img.c(2 * j + 1, r1, k)) >> 2;
        else
          comp[k] = (img.c(2 * j, r0, k) + img.c(2 * j, r1, k)) >> 1;
      }
      // Colours are averaged first and converted once per block. `comp` is in B, G, R order while
      // yuvref takes red first, hence the reversed indices.
      U[size_t(i) * cw + j] = yuvref::u(comp[2], comp[1], comp[0]);
      V[size_t(i) * cw + j] = yuvref::v(comp[2], comp[1], comp[0]);
    }
}

}  // namespace

TEST(ColorDrivers, BgrToYuvMatchesBlockRuleForOddAndPaddedSizes) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    // The seed depends on the size, so each size gets its own repeatable picture.
    Bgr img(s.w, s.h, s.w * 100 + s.h);
    CRGBImageRef<Pixel_BGR_888> view(img.buf.data(), s.w, s.h, img.stride);
    std::vector<uint8_t> Y, U, V;
    expected_planes(img, Y, U, V);
    const size_t n = yuv_size(s.w, s.h), ys = Y.size(), cs = U.size();

    std::vector<uint8_t> i420(n), nv12(n), nv21(n);
    ASSERT_EQ(bgrToI420(view, i420.data()), 1);
    ASSERT_EQ(bgrToNV12(view, nv12.data()), 1);
    ASSERT_EQ(bgrToNV21(view, nv21.data()), 1);
    EXPECT_TRUE(std::equal(Y.begin(), Y.end(), i420.begin()));
    EXPECT_TRUE(std::equal(Y.begin(), Y.end(), nv12.begin()));
    EXPECT_TRUE(std::equal(Y.begin(), Y.end(), nv21.begin()));
    // For 3x3, ys is 9 and cs is 4: I420 keeps U in bytes 9 to 12 and V in 13 to 16, while NV12
    // starts with U at 9 and V at 10 and NV21 has the two swapped.
    for (size_t k = 0; k < cs; ++k) {
      EXPECT_EQ(i420[ys + k], U[k]) << k;
      EXPECT_EQ(i420[ys + cs + k], V[k]) << k;
      EXPECT_EQ(nv12[ys + 2 * k], U[k]) << k;
      EXPECT_EQ(nv12[ys + 2 * k + 1], V[k]) << k;
      EXPECT_EQ(nv21[ys + 2 * k], V[k]) << k;
      EXPECT_EQ(nv21[ys + 2 * k + 1], U[k]) << k;
    }
  }
}

TEST(ColorDrivers, YuvToColourViewsMatchPixelRuleAndKeepPadding) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const int cw = (s.w + 1) / 2, ch = (s.h + 1) / 2;
    const size_t ys = size_t(s.w) * s.h, cs = size_t(cw) * ch;
    std::vector<uint8_t> i420(yuv_size(s.w, s.h)), nv12(i420.size()), nv21(i420.size());
    std::mt19937 rng(s.w * 7 + s.h);
    for (auto& b : i420) b = static_cast<uint8_t>(rng());
    std::copy(i420.begin(), i420.begin() + ys, nv12.begin());
    std::copy(i420.begin(), i420.begin() + ys, nv21.begin());
    // The semi-planar frames are interleaved from the I420 samples, so all three describe the same
    // picture and one expectation serves every converter.
    for (size_t k = 0; k < cs; ++k) {
      nv12[ys + 2 * k] = i420[ys + k];
      nv12[ys + 2 * k + 1] = i420[ys + cs + k];
      nv21[ys + 2 * k] = i420[ys + cs + k];
      nv21[ys + 2 * k + 1] = i420[ys + k];
    }
    // The pixels of a 2x2 block share one chroma sample. In a 5x3 image cw is 3, so pixel (4, 2)
    // uses sample 1 * 3 + 2 = 5, the last of the six.
    auto expect_at = [&](int x, int y) {
      const size_t c = size_t(y / 2) * cw + x / 2;
      return yuvref::rgb(i420[size_t(y) * s.w + x], i420[ys + c], i420[ys + cs + c]);
    };

    const int s3 = 3 * s.w + 7, s4 = 4 * s.w + 8;
    std::vector<uint8_t> o3(size_t(s3) * s.h, 0xAB), o4(size_t(s4) * s.h, 0xAB);
    CRGBImageRef<Pixel_BGR_888> bgr(o3.data(), s.w, s.h, s3);
    // Both four-byte views lie over the same buffer, so each conversion has to be checked before
    // the next one overwrites it.
    CRGBAImageRef<Pixel_BGRA_8888> bgra(o4.data(), s.w, s.h, s4);
    CRGBAImageRef<Pixel_RGBA_8888> rgba(o4.data(), s.w, s.h, s4);

    // A failed ASSERT inside the lambda leaves only the lambda; the test goes on with the next
    // conversion.
    auto check3 = [&](const char* what) {
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const yuvref::Rgb e = expect_at(x, y);
          const uint8_t* p = &o3[size_t(y) * s3 + 3 * x];
          ASSERT_EQ(p[0], e.b) << what << " " << x << "," << y;
          ASSERT_EQ(p[1], e.g) << what;
          ASSERT_EQ(p[2], e.r) << what;
        }
        for (int k = 3 * s.w; k < s3; ++k) ASSERT_EQ(o3[size_t(y) * s3 + k], 0xAB) << what;
      }
    };
    // `ro` and `bo` are the byte positions of red and blue. Green at 1 and alpha at 3 are the same
    // in both layouts.
    auto check4 = [&](const char* what, int ro, int bo) {
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const yuvref::Rgb e = expect_at(x, y);
          const uint8_t* p = &o4[size_t(y) * s4 + 4 * x];
          ASSERT_EQ(p[ro], e.r) << what << " " << x << "," << y;
          ASSERT_EQ(p[1], e.g) << what;
          ASSERT_EQ(p[bo], e.b) << what;
          ASSERT_EQ(p[3], 255) << what;
        }
        for (int k = 4 * s.w; k < s4; ++k) ASSERT_EQ(o4[size_t(y) * s4 + k], 0xAB) << what;
      }
    };
    ASSERT_EQ(i420ToBGR(i420.data(), bgr), 1);
    check3("i420");
    ASSERT_EQ(nv12ToBGR(nv12.data(), bgr), 1);
    check3("nv12");
    ASSERT_EQ(nv21ToBGR(nv21.data(), bgr), 1);
    check3("nv21");
    ASSERT_EQ(nv12ToBGRA(nv12.data(), bgra), 1);
    check4("nv12 bgra", 2, 0);
    ASSERT_EQ(nv21ToBGRA(nv21.data(), bgra), 1);
    check4("nv21 bgra", 2, 0);
    ASSERT_EQ(nv12ToRGBA(nv12.data(), rgba), 1);
    check4("nv12 rgba", 0, 2);
    ASSERT_EQ(nv21ToRGBA(nv21.data(), rgba), 1);
    check4("nv21 rgba", 0, 2);
    // The buffer still holds the correct result of nv21ToRGBA, and no status is checked for the
    // direct converter, so it is reset to make sure the pixels checked next were written by this
    // call.
    std::fill(o4.begin(), o4.end(), 0xAB);
    nv21ToRGBADirect(nv21.data(), rgba);
    check4("nv21 direct", 0, 2);
  }
}

TEST(ColorDrivers, RefusalsWriteNothing) {
  // Six bytes are exactly one 2x2 frame, 4 of luma and one each of U and V. The marker values let
  // the counts further down prove that nothing was written.
  std::vector<uint8_t> img(12, 1), yuv(6, 0x5A);
  CRGBImageRef<Pixel_BGR_888> ok(img.data(), 2, 2), empty_w(img.data(), 0, 2),
      null_view(nullptr, 2, 2);
  EXPECT_EQ(bgrToI420(ok, nullptr), 0);
  EXPECT_EQ(bgrToNV12(empty_w, yuv.data()), 0);
  EXPECT_EQ(bgrToNV21(null_view, yuv.data()), 0);
  EXPECT_EQ(std::count(yuv.begin(), yuv.end(), 0x5A), 6);
  EXPECT_EQ(i420ToBGR(nullptr, ok), 0);
  EXPECT_EQ(nv12ToBGR(yuv.data(), null_view), 0);
  // A destination without rows or columns converts nothing and says so.
  CRGBImageRef<Pixel_BGR_888> empty_h(img.data(), 2, 0);
  EXPECT_EQ(nv12ToBGR(yuv.data(), empty_h), 0);
  EXPECT_EQ(i420ToBGR(yuv.data(), empty_w), 0);
  CRGBAImageRef<Pixel_BGRA_8888> bgra0(img.data(), 1, 0);
  EXPECT_EQ(nv21ToBGRA(yuv.data(), bgra0), 0);
  CRGBAImageRef<Pixel_RGBA_8888> rgba(img.data(), 1, 2);
  // The cast gives the null pointer a definite type for the call. No result is looked at here; the
  // count of untouched bytes is the check.
  nv21ToRGBADirect(static_cast<const unsigned char*>(nullptr), rgba);
  EXPECT_EQ(std::count(img.begin(), img.end(), 1), 12);
}

// The steps build on each other: `a` and `b` are filled from the BGR source first and then serve
// as sources for the conversions back and to RGBA.
TEST(ColorDrivers, ViewConverters) {
  const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
  uint8_t argb[8], bgra[8], back[6], rgba[8];
  CImageRef<Pixel_BGR_888> s(bgr, 2, 1);
  CImageRef<Pixel_ARGB_8888> a(argb, 2, 1);
  CImageRef<Pixel_BGRA_8888> b(bgra, 2, 1);
  CImageRef<Pixel_BGR_888> o(back, 2, 1);
  CImageRef<Pixel_RGBA_8888> r(rgba, 2, 1);
  ASSERT_EQ(bgrToARGB(s, a), 1);
  EXPECT_EQ(std::vector<int>(argb, argb + 4), (std::vector<int>{255, 3, 2, 1}));
  ASSERT_EQ(bgrToBGRA(s, b), 1);
  EXPECT_EQ(std::vector<int>(bgra, bgra + 4), (std::vector<int>{1, 2, 3, 255}));
  ASSERT_EQ(argbToBGR(a, o), 1);
  EXPECT_EQ(std::vector<int>(back, back + 6), std::vector<int>(bgr, bgr + 6));
  ASSERT_EQ(bgraToRGBA(b, r), 1);
  // Looks at the second pixel, B, G, R = 4, 5, 6, so a converter that handles only the first one
  // is caught.
  EXPECT_EQ(std::vector<int>(rgba + 4, rgba + 8), (std::vector<int>{6, 5, 4, 255}));
  const uint8_t grey[2] = {7, 9};
  CImageRef<unsigned char> g(grey, 2, 1), g1(grey, 1, 1);
  // Overwrites `bgra`, which is possible only because bgraToRGBA has already read it.
  ASSERT_EQ(grayToBGRA(g, b), 1);
  EXPECT_EQ(std::vector<int>(bgra + 4, bgra + 8), (std::vector<int>{9, 9, 9, 255}));
  EXPECT_EQ(grayToBGR(g1, o), 0);  // sizes differ
  // From here on, first a null source and then a null destination, with matching sizes so that the
  // pointer is the only reason to refuse.
  CImageRef<Pixel_BGR_888> none(nullptr, 2, 1);
  EXPECT_EQ(bgrToARGB(none, a), 0);
  CImageRef<Pixel_ARGB_8888> nowhere(nullptr, 2, 1);
  EXPECT_EQ(bgrToARGB(s, nowhere), 0);
  CImageRef<unsigned char> no_grey(nullptr, 2, 1);
  CImageRef<Pixel_BGR_888> no_bgr(nullptr, 2, 1);
  CImageRef<Pixel_BGRA_8888> no_bgra(nullptr, 2, 1);
  EXPECT_EQ(grayToBGR(no_grey, o), 0);
  EXPECT_EQ(grayToBGR(g, no_bgr), 0);
  EXPECT_EQ(grayToBGRA(no_grey, b), 0);
  EXPECT_EQ(grayToBGRA(g, no_bgra), 0);
}

TEST(ColorDrivers, CopyPlaneToPaddedView) {
  // A packed 3 x 3 plane goes row by row into a view whose rows are 5 bytes
  // apart; the padding stays.
  const uint8_t plane[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<uint8_t> buf(15, 0xEE);
  CImageRef<unsigned char> v(buf.data(), 3, 3, 5);
  copyPlaneToView(plane, v);
  EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 0xEE, 0xEE}));
}

// The four-pixel shuffle steps and the per-pixel tail must agree on every
// field for every width, with padded destination rows left alone.
TEST(ColorDrivers, ThreeFourByteRepackingAtEveryWidth) {
  // Widths up to 13 meet each remainder modulo four at least three times, alone and after one or
  // more full groups of four.
  for (int w = 1; w <= 13; ++w) {
    const int h = 2;
    // 4 * w + 4 bytes per row are more than the stride of 3 * w + 2 used below, so the view stays
    // inside the buffer.
    std::vector<uint8_t> bytes = random_bytes(static_cast<size_t>(4 * w + 4) * h, 70 + w);
    CImageRef<Pixel_BGR_888> bgr(reinterpret_cast<Pixel_BGR_888*>(bytes.data()), w, h, 3 * w + 2);
    // Each destination row has one spare pixel at index w with known marker values; the strides
    // passed to the views are in bytes, hence 4 * (w + 1).
    std::vector<Pixel_ARGB_8888> argb(static_cast<size_t>(w + 1) * h, Pixel_ARGB_8888{1, 2, 3, 4});
    std::vector<Pixel_BGRA_8888> bgra(static_cast<size_t>(w + 1) * h, Pixel_BGRA_8888{1, 2, 3, 4});
    CImageRef<Pixel_ARGB_8888> a(argb.data(), w, h, 4 * (w + 1));
    CImageRef<Pixel_BGRA_8888> b(bgra.data(), w, h, 4 * (w + 1));
    ASSERT_EQ(bgrToARGB(bgr, a), 1);
    ASSERT_EQ(bgrToBGRA(bgr, b), 1);
    std::vector<Pixel_BGR_888> back1(static_cast<size_t>(w + 1) * h, Pixel_BGR_888{9, 9, 9}), back2 = back1;
    CImageRef<Pixel_BGR_888> r1(back1.data(), w, h, 3 * (w + 1)), r2(back2.data(), w, h, 3 * (w + 1));
    // Converting back from both layouts has to restore the source pixels, which also checks that
    // alpha is dropped and not taken for a colour.
    ASSERT_EQ(argbToBGR(a, r1), 1);
    ASSERT_EQ(bgraToBGR(b, r2), 1);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Pixel_BGR_888 p = bgr.Row(y)[x];
        const Pixel_ARGB_8888 q = a.Row(y)[x];
        const Pixel_BGRA_8888 o = b.Row(y)[x];
        // Fields are compared by name, whatever their order in memory. The extra parentheses keep
        // the commas in the braces from splitting the macro arguments.
        EXPECT_EQ((std::vector<int>{q.a, q.r, q.g, q.b}), (std::vector<int>{255, p.r, p.g, p.b})) << w << " " << x;
        EXPECT_EQ((std::vector<int>{o.b, o.g, o.r, o.a}), (std::vector<int>{p.b, p.g, p.r, 255})) << w << " " << x;
        for (const Pixel_BGR_888& t : {r1.Row(y)[x], r2.Row(y)[x]})
          EXPECT_EQ((std::vector<int>{t.b, t.g, t.r}), (std::vector<int>{p.b, p.g, p.r})) << w << " " << x;
      }
      // Index w is the spare pixel behind the row; its first field must still hold the marker it
      // was built with.
      EXPECT_EQ(a.Row(y)[w].a, 1);
      EXPECT_EQ(b.Row(y)[w].b, 1);
      EXPECT_EQ(r1.Row(y)[w].b, 9);
      EXPECT_EQ(r2.Row(y)[w].b, 9);
    }
  }
}

TEST(ColorDriversDeathTest, RepackingRefusesASmallerDestination) {
  // The threadsafe style runs the test binary again for each death check instead of continuing in
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<Pixel_BGR_888> bgr(6);
  std::vector<Pixel_BGRA_8888> bgra(6);
  CImageRef<Pixel_BGR_888> s(bgr.data(), 3, 2);
  // `narrow` lacks a column although its stride has room for three pixels, and `low` has the full
  // width but lacks a row, so each breaks one dimension only.
  CImageRef<Pixel_BGRA_8888> narrow(bgra.data(), 2, 2, 4 * 3), low(bgra.data(), 3, 1);
  EXPECT_DEATH(bgrToBGRA(s, narrow), "Assert failed: dst.Width\\(\\) >= src.Width\\(\\)");
  // The width is sufficient here, yet the message expected is the same: the pattern only has to
  // match part of the output, and it covers the start of the asserted condition.
  EXPECT_DEATH(bgrToBGRA(s, low), "Assert failed: dst.Width\\(\\) >= src.Width\\(\\)");
}
