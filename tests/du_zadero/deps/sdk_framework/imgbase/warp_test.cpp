#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "WarpPespective.h"

using namespace imgbase;

namespace {
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

TEST(WarpBilinear, IdentityReproducesAllButLastRowAndColumn) {
  const int w = 5, h = 4;
  std::vector<uint8_t> src(w * h);
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<uint8_t>(10 * i + 3);
  CImageRef<unsigned char> s(src.data(), w, h);
  for (int border : {0, 1, 2}) {
    std::vector<uint8_t> dst(w * h, 0xEE);
    CImageRef<unsigned char> d(dst.data(), w, h);
    const unsigned char bv = 9;
    warpPerspectiveBilinear(s, d, kIdentity, border, &bv);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool edge = x == w - 1 || y == h - 1;
        const int expect = !edge ? src[y * w + x] : border == 0 ? 0 : border == 1 ? 9 : src[y * w + x];
        EXPECT_EQ(dst[y * w + x], expect) << border << " " << x << "," << y;
      }
  }
}

TEST(WarpBilinear, HalfPixelShiftRoundsPerPixelType) {
  // Source columns 10 and 15: halfway is 12.5, truncated for grey, rounded
  // (12.5 + 0.5) for multi-byte pixels.
  const uint8_t grey[4] = {10, 15, 10, 15};
  const float shift[9] = {1, 0, 0.5f, 0, 1, 0, 0, 0, 1};
  uint8_t g[2];
  CImageRef<unsigned char> gs(grey, 2, 2), gd(g, 1, 1);
  warpPerspectiveBilinear(gs, gd, shift, 0, static_cast<const unsigned char*>(nullptr));
  EXPECT_EQ(g[0], 12);
  const Pixel_BGR_888 c[4] = {{10, 0, 0}, {15, 0, 0}, {10, 0, 0}, {15, 0, 0}};
  Pixel_BGR_888 o;
  CImageRef<Pixel_BGR_888> cs(c, 2, 2), cd(&o, 1, 1);
  warpPerspectiveBilinear(cs, cd, shift, 0, static_cast<const Pixel_BGR_888*>(nullptr));
  EXPECT_EQ(o.b, 13);
  // Weighted sum in the stated order, in float.
  const uint8_t q[4] = {0, 100, 200, 50};
  const float m[9] = {1, 0, 0.25f, 0, 1, 0.75f, 0, 0, 1};
  float f;
  CImageRef<unsigned char> qs(q, 2, 2);
  CImageRef<float> fd(&f, 1, 1);
  warpPerspectiveToFloat(qs, fd, m, 0, nullptr);
  const float fx = 0.25f, fy = 0.75f;
  EXPECT_EQ(f, (((1 - fx) * (1 - fy) * 0 + fx * (1 - fy) * 100) + (1 - fx) * fy * 200) + fx * fy * 50);
}

// Float maps warp into float images: the grey-to-float sums over values that
// are not bytes, with the constant border outside and no rounding anywhere.
TEST(WarpBilinear, FloatMapIntoFloat) {
  const float q[6] = {0.0f, 0.25f, -3.5f, 1.0f, 0.125f, 1e6f};
  const float m[9] = {1, 0, 0.25f, 0, 1, 0.75f, 0, 0, 1};
  float f[3] = {9, 9, 9};
  CImageRef<float> qs(q, 3, 2);
  CImageRef<float> fd(f, 3, 1);
  const float border = 1.0f;
  warpPerspectiveBilinear(qs, fd, m, 1, &border);
  const float fx = 0.25f, fy = 0.75f;
  for (int x = 0; x < 2; ++x)
    EXPECT_EQ(f[x], (((1 - fx) * (1 - fy) * q[x] + fx * (1 - fy) * q[x + 1]) + (1 - fx) * fy * q[x + 3]) +
                        fx * fy * q[x + 4])
        << x;
  EXPECT_EQ(f[2], 1.0f);  // sx = 2.25 lies beyond the last column
  float r[3];
  CImageRef<float> rd(r, 3, 1);
  warpPerspectiveBilinearReference(qs, rd, m, 1, &border);
  EXPECT_EQ(std::memcmp(f, r, sizeof f), 0);
}

TEST(WarpBilinear, ExtrapolationBetweenMinusOneAndZeroSaturates) {
  // sx = -0.5 truncates to 0 and counts as inside: 1.5 * 250 - 0.5 * 0 = 375,
  // which must saturate rather than wrap to 119.
  const uint8_t src[4] = {250, 0, 250, 0};
  const float m[9] = {1, 0, -0.5f, 0, 1, 0, 0, 0, 1};
  uint8_t out = 0;
  CImageRef<unsigned char> s(src, 2, 2), d(&out, 1, 1);
  warpPerspectiveBilinear(s, d, m, 0, static_cast<const unsigned char*>(nullptr));
  EXPECT_EQ(out, 255);
}

TEST(WarpBilinear, NonPositiveDenominatorIsOutside) {
  // W = 1 - 0.5 x: zero at x = 2 and negative beyond, where X / W would flip
  // back into the image.
  std::vector<uint8_t> src(16 * 16, 80), dst(6);
  const float m[9] = {1, 0, 0, 0, 1, 0, -0.5f, 0, 1};
  CImageRef<unsigned char> s(src.data(), 16, 16), d(dst.data(), 6, 1);
  const unsigned char bv = 7;
  warpPerspectiveBilinear(s, d, m, 1, &bv);
  EXPECT_EQ(dst[0], 80);
  EXPECT_EQ(dst[1], 80);
  for (int x = 2; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
  warpPerspectiveNearest(s, d, m, 1, &bv);
  for (int x = 2; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
  const float nan_m[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
  warpPerspectiveBilinear(s, d, nan_m, 2, &bv);
  EXPECT_EQ(dst[0], 0);
  // A negative denominator everywhere (the identity times -1) is behind the
  // view even though X / W lands inside.
  const float flipped[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
  warpPerspectiveBilinear(s, d, flipped, 1, &bv);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
  warpPerspectiveNearest(s, d, flipped, 1, &bv);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
  // One coordinate that is not a number is enough to be outside.
  const float inf_x[9] = {INFINITY, 0, 0, 0, 1, 0, 0, 0, 1};
  warpPerspectiveNearest(s, d, inf_x, 1, &bv);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
  warpPerspectiveBilinear(s, d, inf_x, 1, &bv);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[x], 7) << x;
}

TEST(WarpBilinear, ReplicateFarOutsideAndDefaultBorders) {
  const Pixel_BGRA_8888 src[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const float far[9] = {1, 0, 50, 0, 1, -50, 0, 0, 1};
  Pixel_BGRA_8888 o;
  CImageRef<Pixel_BGRA_8888> s(src, 2, 2), d(&o, 1, 1);
  warpPerspectiveBilinear(s, d, far, 2, static_cast<const Pixel_BGRA_8888*>(nullptr));
  EXPECT_EQ(o.b, 5);  // top-right pixel repeated
  EXPECT_EQ(o.a, 8);
  warpPerspectiveBilinear(s, d, far, 1, static_cast<const Pixel_BGRA_8888*>(nullptr));
  EXPECT_EQ(o.b, 127);
  EXPECT_EQ(o.a, 255);
  warpPerspectiveNearest(s, d, far, 2, static_cast<const Pixel_BGRA_8888*>(nullptr));
  EXPECT_EQ(o.r, 0);  // no replication in nearest mode
  float f = 1;
  const uint8_t g[4] = {1, 2, 3, 4};
  CImageRef<unsigned char> gs(g, 2, 2);
  CImageRef<float> fd(&f, 1, 1);
  warpPerspectiveToFloat(gs, fd, far, 1, nullptr);
  EXPECT_EQ(f, 0.0f);
}

TEST(WarpNearest, LastColumnIsInside) {
  const uint8_t src[3] = {10, 20, 30};
  const float m[9] = {1, 0, 2, 0, 1, 0, 0, 0, 1};  // sx = 2 = width - 1
  uint8_t out;
  CImageRef<unsigned char> s(src, 3, 1), d(&out, 1, 1);
  warpPerspectiveNearest(s, d, m, 0, static_cast<const unsigned char*>(nullptr));
  EXPECT_EQ(out, 30);
  warpPerspectiveBilinear(s, d, m, 0, static_cast<const unsigned char*>(nullptr));
  EXPECT_EQ(out, 0);
}

TEST(StableTransform, ThresholdZeroEqualPairsAndNonFiniteKeptPair) {
  AlignTransform kept, cand;
  updateStableTransform(kept, cand, 64, 64, 0.0f);  // equal: never copied
  EXPECT_EQ(kept.patch_to_image[2], 0.0f);
  cand.patch_to_image[2] = 0.01f;
  cand.image_to_patch[2] = -0.01f;
  updateStableTransform(kept, cand, 64, 64, 0.0f);
  EXPECT_EQ(kept.patch_to_image[2], 0.01f);
  EXPECT_EQ(kept.image_to_patch[2], -0.01f);
  // Half a pixel on a 64-pixel patch with threshold 0.02 keeps the pair.
  AlignTransform moved = kept;
  moved.patch_to_image[2] += 0.5f;
  updateStableTransform(kept, moved, 64, 64, 0.02f);
  EXPECT_EQ(kept.patch_to_image[2], 0.01f);
  AlignTransform zero;
  std::fill(zero.patch_to_image, zero.patch_to_image + 9, 0.0f);
  updateStableTransform(zero, cand, 64, 64, 0.0f);
  EXPECT_EQ(zero.patch_to_image[8], 0.0f);
}

TEST(WarpByPointPairs, SimilarityAndPerspectiveAdoptTransform) {
  // Image 2x the patch: key points are the reference points doubled.
  const int pw = 8, ph = 8;
  std::vector<uint8_t> img(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) img[y * 16 + x] = static_cast<uint8_t>(x * 10 + y);
  std::vector<Point2f> ref = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
  std::vector<Point3f> kp;
  for (auto p : ref) kp.push_back({2 * p.x, 2 * p.y, 0});
  std::vector<uint8_t> patch(pw * ph);
  CImageRef<unsigned char> s(img.data(), 16, 16), d(patch.data(), pw, ph);
  for (bool similarity : {true, false}) {
    AlignTransform t;
    warpByPointPairs(kp, ref, s, d, t, static_cast<const unsigned char*>(nullptr), similarity, 1,
                     0.02f);
    EXPECT_NEAR(t.patch_to_image[0], 2.0f, 1e-4) << similarity;
    EXPECT_NEAR(t.patch_to_image[2], 0.0f, 1e-3);
    EXPECT_NEAR(t.image_to_patch[0], 0.5f, 1e-4);
    if (!similarity) {
      EXPECT_EQ(t.image_to_patch[8], 1.0f);
    }
    EXPECT_EQ(patch[3 * pw + 2], img[6 * 16 + 4]) << similarity;  // nearest sample
  }
}

// The perspective pair: patch_to_image maps the references onto the key
// points, image_to_patch is its inverse scaled to a last entry of 1.
TEST(WarpByPointPairs, PerspectivePairIsMapAndInverse) {
  const float h[9] = {1.5f, 0.2f, 3.0f, -0.1f, 1.2f, 4.0f, 0.01f, 0.02f, 1.0f};
  const std::vector<Point2f> ref = {{0, 0}, {10, 0}, {10, 12}, {0, 12}};
  std::vector<Point3f> kp;
  for (const Point2f& p : ref) {
    const float w = h[6] * p.x + h[7] * p.y + h[8];
    kp.push_back({(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w, 0});
  }
  const AlignTransform t = estimatePointPairTransform(kp, ref, false);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(t.patch_to_image[k], h[k], 1e-3) << k;
  EXPECT_EQ(t.image_to_patch[8], 1.0f);
  // The product is a multiple of the identity (the scale that makes the
  // last entry 1).
  float s[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      s[r][c] = 0;
      for (int k = 0; k < 3; ++k) s[r][c] += t.image_to_patch[3 * r + k] * t.patch_to_image[3 * k + c];
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s[r][c] / s[2][2], r == c ? 1.0f : 0.0f, 1e-4) << r << "," << c;
}

TEST(CopySwapRB, RgbAndRgbaIntoBgrInPlace) {
  std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::vector<uint8_t> bgr(18);
  CImageRef<Pixel_RGB_888> s(rgb.data(), 3, 2);
  CImageRef<Pixel_BGR_888> d(bgr.data(), 3, 2), same(rgb.data(), 3, 2);
  copySwapRB(s, d);
  copySwapRB(s, same);
  for (int p = 0; p < 6; ++p)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(bgr[3 * p + c], 3 * p + 3 - c);
      EXPECT_EQ(rgb[3 * p + c], 3 * p + 3 - c);
    }
  const uint8_t rgba[4] = {10, 20, 30, 40};
  uint8_t out[3];
  CImageRef<Pixel_RGBA_8888> s4(rgba, 1, 1);
  CImageRef<Pixel_BGR_888> d3(out, 1, 1);
  copySwapRB(s4, d3);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{30, 20, 10}));
}

TEST(WarpDeathTest, DestinationWithoutData) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t src[4] = {};
  CImageRef<unsigned char> s(src, 2, 2), d(nullptr, 2, 2);
  EXPECT_DEATH(warpPerspectiveBilinear(s, d, kIdentity, 0, static_cast<const unsigned char*>(nullptr)),
               "Assert failed: !dst.IsNull\\(\\)");
}

// An image one pixel tall or wide has no interior: positions in (-1, 0) along
// that side are border pixels (they used to read a second row or column past
// the image).
TEST(WarpBilinear, SinglePixelRowOrColumnHasNoInterior) {
  const std::vector<uint8_t> row = {10, 20, 30, 40};
  const float up[9] = {1, 0, 0, 0, 1, -0.5f, 0, 0, 1};     // y - 0.5
  const float left[9] = {1, 0, -0.5f, 0, 1, 0, 0, 0, 1};   // x - 0.5
  struct Case {
    int w, h;
    const float* m;
  };
  for (const Case& c : {Case{4, 1, up}, Case{1, 4, left}}) {
    CImageRef<unsigned char> s(row.data(), c.w, c.h);
    std::vector<uint8_t> out(4, 0xEE);
    CImageRef<unsigned char> d(out.data(), c.w, c.h);
    const unsigned char bv = 9;
    warpPerspectiveBilinear(s, d, c.m, WARP_BORDER_CONSTANT, &bv);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 9)) << c.w << "x" << c.h;
  }
}

// Bands of destination rows, warped one by one (out of order, crossing the
// 32-row tiles), give the whole warp's bytes and touch no other row; bands
// reaching past the image are clamped, an empty or inverted one writes
// nothing.
TEST(WarpRows, BandsEqualWholeWarpAndLeaveOtherRows) {
  const int sw = 97, sh = 83, dw = 45, dh = 70;
  std::vector<Pixel_BGR_888> src(sw * sh);
  for (int i = 0; i < sw * sh; ++i)
    src[i] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13 + 5), static_cast<uint8_t>(i / 3)};
  std::vector<uint8_t> grey(sw * sh);
  for (int i = 0; i < sw * sh; ++i) grey[i] = static_cast<uint8_t>(i * 11 + i / sw);
  // Turned, scaled and with a mild perspective, partly outside the source.
  const float m[9] = {1.3f, 0.4f, -6.5f, -0.35f, 1.2f, 9.25f, 0.0004f, -0.0003f, 1.0f};
  const WarpRows bands[] = {{40, 66}, {-5, 3}, {66, 500}, {3, 40}};
  auto check = [&](const auto* pixels, auto tag) {
    using T = decltype(tag);
    CImageRef<T> s(pixels, sw, sh);
    for (bool nearest : {false, true})
      for (int border : {0, 1}) {
        std::vector<T> whole(dw * dh), banded(dw * dh);
        std::memset(whole.data(), 0x5A, whole.size() * sizeof(T));
        std::memset(banded.data(), 0x5A, banded.size() * sizeof(T));
        CImageRef<T> a(whole.data(), dw, dh), b(banded.data(), dw, dh);
        if (nearest)
          warpPerspectiveNearest(s, a, m, border, static_cast<const T*>(nullptr));
        else
          warpPerspectiveBilinear(s, a, m, border, static_cast<const T*>(nullptr));
        for (const WarpRows& r : {WarpRows{30, 20}, WarpRows{12, 12}}) {
          if (nearest)
            warpPerspectiveNearestRows(s, b, m, border, static_cast<const T*>(nullptr), r);
          else
            warpPerspectiveBilinearRows(s, b, m, border, static_cast<const T*>(nullptr), r);
        }
        for (const T& p : banded) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&p)[0], 0x5A);
        for (size_t k = 0; k < 2; ++k) {
          if (nearest)
            warpPerspectiveNearestRows(s, b, m, border, static_cast<const T*>(nullptr), bands[k]);
          else
            warpPerspectiveBilinearRows(s, b, m, border, static_cast<const T*>(nullptr), bands[k]);
        }
        // Rows 3 .. 39 and 66 .. 69 not yet warped.
        for (int y = 3; y < 40; ++y)
          EXPECT_EQ(reinterpret_cast<const uint8_t*>(&banded[y * dw])[0], 0x5A) << y;
        for (size_t k = 2; k < 4; ++k) {
          if (nearest)
            warpPerspectiveNearestRows(s, b, m, border, static_cast<const T*>(nullptr), bands[k]);
          else
            warpPerspectiveBilinearRows(s, b, m, border, static_cast<const T*>(nullptr), bands[k]);
        }
        EXPECT_EQ(std::memcmp(whole.data(), banded.data(), whole.size() * sizeof(T)), 0)
            << nearest << " " << border;
      }
  };
  check(src.data(), Pixel_BGR_888{});
  check(grey.data(), static_cast<unsigned char>(0));
}
