// The helpers the portable engine adds to the image base library.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ColorConvert.h"
#include "internal_cpu/imgbase_extras.h"
#include "test_images.h"

namespace imgbase {
namespace {

// Image position of patch point (px, py) through M.
Point2f Apply(const float* M, float px, float py) {
  return {M[0] * px + M[1] * py + M[2], M[3] * px + M[4] * py + M[5]};
}

TEST(RectCropAffine, PairsThePatchCornersByDegree) {
  const Rect rect{10, 20, 40, 30};
  const int W = 8, H = 6;
  // Patch corner paired with the rectangle's top-left corner, per degree.
  const float corner[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  const int degrees[4] = {0, 90, 180, 270};
  for (int k = 0; k < 4; ++k) {
    float M[9];
    get_rect_crop_affine(W, H, rect, degrees[k], M);
    const Point2f p = Apply(M, corner[k][0], corner[k][1]);
    EXPECT_NEAR(p.x, 10.f, 1e-3f) << degrees[k];
    EXPECT_NEAR(p.y, 20.f, 1e-3f) << degrees[k];
    EXPECT_EQ(M[6], 0.f);
    EXPECT_EQ(M[8], 1.f);
  }
  float M[9];
  get_rect_crop_affine(W, H, rect, 90, M);
  const Point2f p1 = Apply(M, 0, 0);  // paired with (x, y + height)
  EXPECT_NEAR(p1.x, 10.f, 1e-3f);
  EXPECT_NEAR(p1.y, 50.f, 1e-3f);
}

TEST(Warp16, RectWarpGivesItsMatrixAndInverse) {
  std::vector<uint16_t> src(16, 1000), dst(9 * 7);
  CImageRef<unsigned short> s(src.data(), 4, 4), d(dst.data(), 9, 7);
  float m[18];
  warpRectToImage(s, d, Rect{0, 0, 4, 4}, true, m, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      float v = 0;
      for (int k = 0; k < 3; ++k) v += m[r * 3 + k] * m[9 + k * 3 + c];
      EXPECT_NEAR(v, r == c ? 1.f : 0.f, 1e-5f);
    }
  }
  // Uniform in, uniform out, edges included; the weights' float sum may fall
  // just short of 1 and the sample is truncated.
  for (uint16_t v : dst) {
    EXPECT_GE(v, 999);
    EXPECT_LE(v, 1000);
  }
}

// Scaling the whole matrix by 2 changes no source position (both scalings
// are exact) but takes the general tiled path instead of the axis-aligned one.
TEST(Warp16, AxisAlignedPathMatchesTheGeneralPath) {
  std::vector<uint16_t> src(7 * 5);
  for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint16_t>(k * 977 % 65536);
  CImageRef<unsigned short> s(src.data(), 7, 5);
  const float m[9] = {0.6f, 0, -1.5f, 0, 0.55f, 0.25f, 0, 0, 1};
  float m2[9];
  for (int k = 0; k < 9; ++k) m2[k] = 2 * m[k];
  for (int border : {WARP_BORDER_ZERO, WARP_BORDER_CONSTANT, WARP_BORDER_REPLICATE}) {
    std::vector<uint16_t> a(13 * 11), b(13 * 11);
    CImageRef<unsigned short> da(a.data(), 13, 11), db(b.data(), 13, 11);
    const unsigned short fill = 4242;
    warpPerspectiveBilinear<unsigned short, unsigned short>(s, da, m, border, &fill);
    warpPerspectiveBilinear<unsigned short, unsigned short>(s, db, m2, border, &fill);
    EXPECT_EQ(a, b) << border;
  }
}

TEST(Warp16, NearestFillsOutsideWithTheDefaultBorder) {
  std::vector<uint16_t> src = {1, 2, 3, 4}, dst(4, 9);
  CImageRef<unsigned short> s(src.data(), 2, 2), d(dst.data(), 2, 2);
  const float shift[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
  warpPerspectiveNearest<unsigned short>(s, d, shift, WARP_BORDER_CONSTANT, nullptr);
  EXPECT_EQ(dst, (std::vector<uint16_t>{2, 32767, 4, 32767}));
  warpPerspectiveNearest<unsigned short>(s, d, shift, WARP_BORDER_REPLICATE, nullptr);
  EXPECT_EQ(dst, (std::vector<uint16_t>{2, 0, 4, 0}));
}

// The identity keeps every pixel with a right and a lower neighbour,
// column 0 and row 0 included; the last column and row take the constant.
// Nearest sampling rounds half up: a 0.6 shift reads the next column.
TEST(Warp16, IdentityKeepsInnerPixelsAndNearestRounds) {
  const int w = 4, h = 3;
  std::vector<uint16_t> src(w * h);
  for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint16_t>(100 + 37 * k);
  CImageRef<unsigned short> s(src.data(), w, h);
  const unsigned short fill = 4242;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float shift[9] = {1, 0, 0.6f, 0, 1, 0, 0, 0, 1};
  std::vector<uint16_t> bilinear(w * h), nearest(w * h);
  CImageRef<unsigned short> db(bilinear.data(), w, h), dn(nearest.data(), w, h);
  warpPerspectiveBilinear<unsigned short, unsigned short>(s, db, identity, WARP_BORDER_CONSTANT, &fill);
  warpPerspectiveNearest<unsigned short>(s, dn, shift, WARP_BORDER_CONSTANT, &fill);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y * w + x);
      EXPECT_EQ(bilinear[k], x < w - 1 && y < h - 1 ? src[k] : fill) << x << "," << y;
      EXPECT_EQ(nearest[k], x < w - 1 ? src[k + 1] : fill) << x << "," << y;
    }
  // Wholly outside the source, the zero border leaves 0 over whatever the
  // destination held.
  std::vector<uint16_t> cleared(w * h, 9);
  CImageRef<unsigned short> dc(cleared.data(), w, h);
  const float far[9] = {1, 0, 10, 0, 1, 0, 0, 0, 1};
  warpPerspectiveBilinear<unsigned short, unsigned short>(s, dc, far, WARP_BORDER_ZERO, &fill);
  EXPECT_EQ(cleared, std::vector<uint16_t>(w * h, 0));
}

TEST(BgraDrivers, RefuseNullAndEmptyInput) {
  std::vector<uint8_t> buf(64);
  CImageRef<Pixel_BGRA_8888> empty;
  EXPECT_EQ(bgraToI420(empty, buf.data()), 0);
  EXPECT_EQ(bgraToNV12(empty, buf.data()), 0);
  CImageRef<Pixel_BGRA_8888> view(buf.data(), 2, 2);
  EXPECT_EQ(bgraToNV21(view, nullptr), 0);
  EXPECT_EQ(i420ToBGRA(nullptr, view), 0);
  CImageRef<Pixel_ARGB_8888> argb(buf.data() + 16, 2, 2);
  EXPECT_EQ(bgraToARGB(empty, argb), 0);
  // Alpha carries over between the two four-byte orders.
  const uint8_t px[4] = {1, 2, 3, 4};
  std::memcpy(buf.data(), px, 4);
  ASSERT_EQ(bgraToARGB(view, argb), 1);
  EXPECT_EQ((std::vector<uint8_t>(buf.begin() + 16, buf.begin() + 20)),
            (std::vector<uint8_t>{4, 3, 2, 1}));
}

// At odd sizes the last row pairs with itself and the last column's chroma
// covers one pixel: the BGRA drivers agree with the image base library's BGR
// drivers on the same colours.
TEST(BgraDrivers, OddSizesAgreeWithTheBgrDrivers) {
  const struct {
    int w, h;
  } sizes[] = {{5, 7}, {7, 4}, {4, 3}, {1, 1}};
  using ToYuv4 = int (*)(const CImageRef<Pixel_BGRA_8888>&, unsigned char*);
  using ToYuv3 = int (*)(const CImageRef<Pixel_BGR_888>&, unsigned char*);
  const struct {
    const char* name;
    ToYuv4 four;
    ToYuv3 three;
  } drivers[] = {{"I420", bgraToI420, bgrToI420},
                 {"NV12", bgraToNV12, bgrToNV12},
                 {"NV21", bgraToNV21, bgrToNV21}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const size_t yuv = n + 2 * static_cast<size_t>((s.w + 1) / 2) * ((s.h + 1) / 2);
    std::vector<uint8_t> bgra(4 * n), bgr(3 * n);
    for (size_t k = 0; k < bgra.size(); ++k) bgra[k] = static_cast<uint8_t>(k * 37 + 11);
    for (size_t k = 0; k < n; ++k) std::memcpy(&bgr[3 * k], &bgra[4 * k], 3);
    const CImageRef<Pixel_BGRA_8888> four(bgra.data(), s.w, s.h);
    const CImageRef<Pixel_BGR_888> three(bgr.data(), s.w, s.h);
    for (const auto& d : drivers) {
      std::vector<uint8_t> a(yuv), b(yuv);
      ASSERT_EQ(d.four(four, a.data()), 1) << d.name;
      ASSERT_EQ(d.three(three, b.data()), 1) << d.name;
      EXPECT_EQ(a, b) << d.name;
    }
    std::vector<uint8_t> i420(yuv);
    for (size_t k = 0; k < yuv; ++k) i420[k] = static_cast<uint8_t>(k * 53 + 7);
    std::vector<uint8_t> back4(4 * n), back3(3 * n);
    CImageRef<Pixel_BGRA_8888> to4(back4.data(), s.w, s.h);
    CImageRef<Pixel_BGR_888> to3(back3.data(), s.w, s.h);
    ASSERT_EQ(i420ToBGRA(i420.data(), to4), 1);
    ASSERT_EQ(i420ToBGR(i420.data(), to3), 1);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_EQ(std::vector<uint8_t>(&back4[4 * k], &back4[4 * k] + 3),
                std::vector<uint8_t>(&back3[3 * k], &back3[3 * k] + 3))
          << "pixel " << k;
      ASSERT_EQ(back4[4 * k + 3], 255) << "pixel " << k;
    }
  }
}

// With blurFourth false the fourth channel is the source's, in a separate
// output and in place; the other three are blurred as with blurFourth true.
TEST(GaussianBlurRGBA, FourthChannelKeptUnlessBlurred) {
  const int w = 7, h = 5;
  std::vector<uint8_t> src(4 * w * h);
  for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 97 + 13);
  const CImageRef<Pixel_BGRA_8888> in(src.data(), w, h);
  std::vector<uint8_t> all(src.size()), kept(src.size()), inplace = src;
  CImageRef<Pixel_BGRA_8888> all_view(all.data(), w, h), kept_view(kept.data(), w, h),
      inplace_view(inplace.data(), w, h);
  gaussianBlurRGBA(in, all_view, 5, true, 0.f);
  gaussianBlurRGBA(in, kept_view, 5, false, 0.f);
  gaussianBlurRGBA(inplace_view, inplace_view, 5, false, 0.f);
  for (size_t k = 0; k < src.size(); ++k) {
    const uint8_t want = k % 4 == 3 ? src[k] : all[k];
    ASSERT_EQ(kept[k], want) << "byte " << k;
    ASSERT_EQ(inplace[k], want) << "byte " << k;
  }
  bool alpha_blurred = false;
  for (size_t k = 3; k < src.size(); k += 4) alpha_blurred = alpha_blurred || all[k] != src[k];
  EXPECT_TRUE(alpha_blurred);
}

TEST(CopyChannel, MovesOneChannel) {
  std::vector<uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8}, plane(2, 0);
  CImageRef<Pixel_BGRA_8888> four(bgra.data(), 2, 1);
  CImageRef<unsigned char> one(plane.data(), 2, 1);
  copyChannel(one, four, 2, 0);
  EXPECT_EQ(plane, (std::vector<uint8_t>{3, 7}));
  copyChannel(four, one, 0, 3);
  EXPECT_EQ(bgra, (std::vector<uint8_t>{1, 2, 3, 3, 5, 6, 7, 7}));
}

class ImgbaseExtrasDeath : public ::testing::Test {
 protected:
  void SetUp() override { sdk_cv::itest::UseThreadsafeDeathTests(); }
};

TEST_F(ImgbaseExtrasDeath, SizeAndDegreeChecks) {
  float M[9];
  EXPECT_DEATH(get_rect_crop_affine(4, 4, Rect{0, 0, 2, 2}, 45, M), "Assert failed: false");
  std::vector<uint8_t> a(16), b(16);
  CImageRef<Pixel_BGRA_8888> four(a.data(), 2, 2);
  CImageRef<unsigned char> wide(b.data(), 3, 2);
  EXPECT_DEATH(copyChannel(wide, four, 0, 0), "srcImg.Width\\(\\)==Width\\(\\)");
  CImageRef<unsigned char> tall(b.data(), 2, 3);
  EXPECT_DEATH(copyChannel(tall, four, 0, 0), "srcImg.Height\\(\\)==Height\\(\\)");
  EXPECT_DEATH(mapPixels(four, wide, [](const Pixel_BGRA_8888& p) { return p.b; }),
               "src.Width\\(\\)==dst.Width\\(\\) && src.Height\\(\\)==dst.Height\\(\\)");
}

}  // namespace
}  // namespace imgbase
