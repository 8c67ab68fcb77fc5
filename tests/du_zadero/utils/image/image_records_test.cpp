#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ColorConvert.h"
#include "du_zadero_color_convert.h"
#include "image_test_util.h"
#include "utils/image/utils_image.h"

namespace {

using namespace dovoradad;
using image_test::TestImage;

TEST(ImageRecordsTest, ConvertsBetweenRecordTypes) {
  unsigned char pixels[16] = {};
  const gx_image_t gx = {pixels, GX_PIX_FMT_FLOAT, 2, 2, 8, 3.5};
  cv_image_t cv{};
  cv.number = 9;
  ASSERT_EQ(gx_image_to_cv_image(&gx, &cv), 1);
  EXPECT_EQ(cv.pixel_format, CV_PIX_FMT_GRAYF32);
  EXPECT_EQ(cv.stride, 8);
  EXPECT_EQ(cv.number, 0);
  gx_image_t back{};
  ASSERT_EQ(cv_image_to_gx_image(&cv, &back), 1);
  EXPECT_EQ(back.pixel_format, GX_PIX_FMT_FLOAT);
  EXPECT_EQ(back.time_stamp, 0.0);
  const gx_image_t empty = {nullptr, GX_PIX_FMT_NV21, 2, 2, 2, 0};
  EXPECT_EQ(gx_image_to_cv_image(&empty, &cv), 0);
  EXPECT_EQ(cv_image_to_gx_image(nullptr, &back), 0);
  const gx_pixel_format nv21 = GX_PIX_FMT_NV21;
  EXPECT_EQ(utils_pixel_format_to_cv(&nv21), CV_PIX_FMT_NV21);
}

TEST(ImageRecordsTest, BufferSizesAndMirroring) {
  EXPECT_EQ(utils_image_buffer_size(4, 4, GX_PIX_FMT_NV21), 24);
  EXPECT_EQ(utils_image_buffer_size(4, 4, GX_PIX_FMT_FLOAT), 64);
  EXPECT_EQ(utils_image_buffer_size(4, 4, GX_PIX_FMT_RGB888), 48);
  EXPECT_EQ(utils_image_buffer_size(4, 4, 42), 16);
  // 64-bit: a large RGBA frame does not wrap.
  EXPECT_EQ(utils_image_buffer_size(30000, 30000, GX_PIX_FMT_RGBA8888), 3600000000LL);

  utils_rect_t rect = {10, 5, 19, 7};
  flip_rect_horizontal(100, &rect);
  EXPECT_EQ(rect.left, 80);
  EXPECT_EQ(rect.right, 89);
  EXPECT_EQ(rect.top, 5);
  EXPECT_EQ(rect.bottom, 7);

  unsigned char row[3] = {1, 2, 3};
  gx_image_t grey = {row, GX_PIX_FMT_GRAY8, 3, 1, 3, 0};
  flip_image_horizontal(&grey);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[2], 1);
  unsigned char padded[10] = {1, 2, 3, 4, 9, 5, 6, 7, 8, 9};
  gx_image_t wide = {padded, GX_PIX_FMT_GRAY8, 4, 2, 5, 0};
  flip_image_horizontal(&wide);
  const unsigned char want[10] = {4, 3, 2, 1, 9, 8, 7, 6, 5, 9};
  EXPECT_EQ(0, std::memcmp(padded, want, 10));
  float values[2] = {0.0f, -0.0f};
  gx_image_t f = {reinterpret_cast<unsigned char*>(values), GX_PIX_FMT_FLOAT, 2, 1, 8, 0};
  flip_image_horizontal(&f);
  EXPECT_FALSE(std::signbit(values[0]));  // equal values stay in place
  // A stride of 9 bytes puts the second row's floats at unaligned addresses.
  alignas(4) unsigned char odd[18] = {};
  const float in[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  std::memcpy(odd, in, 8);
  std::memcpy(odd + 9, in + 2, 8);
  gx_image_t unaligned = {odd, GX_PIX_FMT_FLOAT, 2, 2, 9, 0};
  flip_image_horizontal(&unaligned);
  float out[4];
  std::memcpy(out, odd, 8);
  std::memcpy(out + 2, odd + 9, 8);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{2.5f, 1.5f, 4.5f, 3.5f}));
  // Rows shorter than their pixels, or reaching past the frame limit, are
  // refused untouched.
  unsigned char grey_rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<unsigned char> grey_before(grey_rows, grey_rows + 12);
  float float_rows[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const gx_image_t refused[] = {
      {grey_rows, GX_PIX_FMT_GRAY8, 4, 3, 3, 0},        // 3-byte rows of 4 pixels
      {grey_rows, GX_PIX_FMT_GRAY8, 4, 3, 1 << 30, 0},  // 3 rows 2^30 bytes apart
      {reinterpret_cast<unsigned char*>(float_rows), GX_PIX_FMT_FLOAT, 4, 1, 8, 0},
  };
  for (gx_image_t image : refused) {
    EXPECT_FALSE(flip_image_horizontal(&image)) << image.pixel_format << " at " << image.stride;
  }
  EXPECT_EQ(std::vector<unsigned char>(grey_rows, grey_rows + 12), grey_before);
  EXPECT_EQ(std::vector<float>(float_rows, float_rows + 4),
            (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST(ImageRecordsTest, CopiesPlanesIntoOneBuffer) {
  // I420 4 x 2 with padded planes.
  const unsigned char y[12] = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0};
  const unsigned char u[3] = {10, 11, 0};
  const unsigned char v[3] = {20, 21, 0};
  const unsigned char* planes[3] = {y, u, v};
  const int strides[3] = {6, 3, 3};
  // Four guard bytes after the 12 of the frame: nothing is written there.
  unsigned char out[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
  const unsigned char guard[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  utils_copy_planes_to_buffer(planes, strides, GX_PIX_FMT_YUV420P, 4, 2, out);
  const unsigned char want[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21};
  EXPECT_EQ(0, std::memcmp(out, want, 12));
  EXPECT_EQ(0, std::memcmp(out + 12, guard, 4));
  const unsigned char uv[6] = {10, 20, 11, 21, 0, 0};
  const unsigned char* nv_planes[3] = {y, uv, nullptr};
  const int nv_strides[3] = {6, 6, 0};
  utils_copy_planes_to_buffer(nv_planes, nv_strides, GX_PIX_FMT_NV12, 4, 2, out);
  const unsigned char want_nv[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 11, 21};
  EXPECT_EQ(0, std::memcmp(out, want_nv, 12));
  EXPECT_EQ(0, std::memcmp(out + 12, guard, 4));
  // I420 without its third plane: the luma is copied, no plane is read
  // from a null pointer.
  std::memset(out, 0, 12);
  const unsigned char* two_planes[3] = {y, u, nullptr};
  utils_copy_planes_to_buffer(two_planes, strides, GX_PIX_FMT_YUV420P, 4, 2, out);
  EXPECT_EQ(0, std::memcmp(out, want, 8));
}

TEST(ImageFormatConvertTest, RgbaAndBgrIntoEveryFormat) {
  const int w = 4, h = 2;
  TestImage rgba(GX_PIX_FMT_RGBA8888, w, h, 0);
  TestImage bgr(GX_PIX_FMT_BGR888, w, h, 0);
  struct Case {
    int format;
    int rgba_type;
    int bgr_type;
  };
  for (const Case& c : {Case{1, 41, 1}, Case{2, 32, 3}, Case{3, 42, 5}, Case{4, 27, 13},
                        Case{5, 34, -1}, Case{6, -1, 25}, Case{7, 14, -1}}) {
    SCOPED_TRACE(c.format);
    std::vector<unsigned char> ours(w * h * 4), theirs(w * h * 4);
    if (c.rgba_type >= 0) {
      ASSERT_EQ(utils_rgba_to_format(rgba.image.data, w, h, ours.data(), c.format), 1);
      ASSERT_EQ(du_zadero_color_convert(rgba.image.data, theirs.data(), w, h, c.rgba_type), 0);
      EXPECT_EQ(ours, theirs);
    }
    if (c.bgr_type >= 0) {
      ASSERT_EQ(utils_bgr_to_format(bgr.image.data, w, h, ours.data(), c.format), 1);
      ASSERT_EQ(du_zadero_color_convert(bgr.image.data, theirs.data(), w, h, c.bgr_type), 0);
      EXPECT_EQ(ours, theirs);
    }
  }
  std::vector<unsigned char> out(w * h * 4);
  ASSERT_EQ(utils_rgba_to_format(rgba.image.data, w, h, out.data(), GX_PIX_FMT_RGBA8888), 1);
  EXPECT_EQ(out, rgba.buffer);
  EXPECT_EQ(utils_rgba_to_format(rgba.image.data, w, h, out.data(), GX_PIX_FMT_GRAY8), 0);
  EXPECT_EQ(utils_bgr_to_format(bgr.image.data, 3, 3, out.data(), GX_PIX_FMT_NV21), 0);
  // The own-format copy writes the frame's bytes and no more; negative
  // sides, and formats outside 0 to 7, are refused with nothing written.
  std::vector<unsigned char> copy(w * h * 4, 0xEE);
  ASSERT_EQ(utils_bgr_to_format(bgr.image.data, w, h, copy.data(), GX_PIX_FMT_BGR888), 1);
  EXPECT_EQ(std::vector<unsigned char>(copy.begin(), copy.begin() + w * h * 3), bgr.buffer);
  EXPECT_EQ(std::vector<unsigned char>(copy.begin() + w * h * 3, copy.end()),
            std::vector<unsigned char>(w * h, 0xEE));
  std::vector<unsigned char> untouched(w * h * 4, 0xEE);
  for (auto [cw, ch] : {std::pair{-2, 3}, std::pair{-2, -2}, std::pair{2, -2}}) {
    EXPECT_EQ(utils_rgba_to_format(rgba.image.data, cw, ch, untouched.data(), GX_PIX_FMT_RGBA8888),
              0);
    EXPECT_EQ(utils_bgr_to_format(bgr.image.data, cw, ch, untouched.data(), GX_PIX_FMT_BGR888), 0);
  }
  for (int format : {8, 9, -1}) {
    EXPECT_EQ(utils_rgba_to_format(rgba.image.data, w, h, untouched.data(), format), 0);
    EXPECT_EQ(utils_bgr_to_format(bgr.image.data, w, h, untouched.data(), format), 0);
  }
  EXPECT_EQ(untouched, std::vector<unsigned char>(w * h * 4, 0xEE));
}

// Each converting format goes through its own converter (I420, NV12 and
// NV21 read alike as anything but themselves).
TEST(ImageFormatConvertTest, BgrViews) {
  for (int format : {GX_PIX_FMT_YUV420P, GX_PIX_FMT_NV12, GX_PIX_FMT_NV21, GX_PIX_FMT_BGRA8888}) {
    SCOPED_TRACE("format " + std::to_string(format));
    TestImage src(format, 8, 4, 0, 11);
    imgbase::CRGBImageRef<imgbase::Pixel_BGR_888> view;
    ASSERT_EQ(utils_image_to_bgr_view(src.image.data, format, 8, 4, src.image.stride, view), 0);
    imgbase::CRGBImageRef<imgbase::Pixel_BGR_888> expected(8, 4);
    ASSERT_TRUE(expected.Allocate());
    int ok = 0;
    switch (format) {
      case GX_PIX_FMT_YUV420P: ok = imgbase::i420ToBGR(src.image.data, expected); break;
      case GX_PIX_FMT_NV12: ok = imgbase::nv12ToBGR(src.image.data, expected); break;
      case GX_PIX_FMT_NV21: ok = imgbase::nv21ToBGR(src.image.data, expected); break;
      default:
        ok = imgbase::bgraToBGR(
            imgbase::CImageRef<imgbase::Pixel_BGRA_8888>(src.image.data, 8, 4, src.image.stride), expected);
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(0, std::memcmp(view.RawData(), expected.RawData(), 8 * 4 * 3));
    view.Free();
    expected.Free();
  }

  TestImage bgr(GX_PIX_FMT_BGR888, 4, 2, 2);
  imgbase::CRGBImageRef<imgbase::Pixel_BGR_888> wrap;
  ASSERT_EQ(utils_image_to_bgr_view(bgr.image.data, 5, 4, 2, bgr.image.stride, wrap), 0);
  EXPECT_EQ(wrap.RawData(), bgr.image.data);
  EXPECT_EQ(wrap.Stride(), 14);
  EXPECT_FALSE(wrap.Owns());
  EXPECT_EQ(utils_image_to_bgr_view(bgr.image.data, 6, 4, 2, 16, wrap), -1);
}

// The luma plane as it is, at the caller's stride: row padding is no part
// of the picture, also when the plane is shrunk.
TEST(ConvertImageToGrayTest, GreyFramesHandOutTheirLumaPlane) {
  TestImage nv21(GX_PIX_FMT_NV21, 100, 40, 28);  // stride 128
  for (int y = 0; y < 40; ++y) {
    std::memset(nv21.image.data + y * 128, 40, 100);
    std::memset(nv21.image.data + y * 128 + 100, 250, 28);
  }
  gx_image_t grey{};
  ASSERT_EQ(ConvertImageToGray(nv21.image.data, 3, 100, 40, 128, &grey, 1.0f), 0);
  EXPECT_EQ(grey.data, nv21.image.data);
  EXPECT_EQ(grey.width, 100);
  EXPECT_EQ(grey.height, 40);
  EXPECT_EQ(grey.stride, 128);
  ASSERT_EQ(ConvertImageToGray(nv21.image.data, 3, 100, 40, 128, &grey, 0.5f), 0);
  std::unique_ptr<unsigned char[]> owned(grey.data);
  EXPECT_EQ(grey.width, 50);
  EXPECT_EQ(grey.height, 20);
  EXPECT_EQ(grey.stride, 50);
  for (int i = 0; i < 50 * 20; ++i) ASSERT_EQ(grey.data[i], 40) << "pixel " << i;
  // Shrunk sides round down: 99 x 39 by half is 49 x 19.
  ASSERT_EQ(ConvertImageToGray(nv21.image.data, 3, 99, 39, 128, &grey, 0.5f), 0);
  std::unique_ptr<unsigned char[]> odd(grey.data);
  EXPECT_EQ(grey.width, 49);
  EXPECT_EQ(grey.height, 19);
  // Four rows 2^30 bytes apart pass the frame limit: refused unread.
  EXPECT_EQ(ConvertImageToGray(nv21.image.data, 0, 100, 4, 1 << 30, &grey, 1.0f), -1);
}

// I420 holds limited-range luma where NV12, NV21 and the colour converter's
// grey are full range: its luma comes back stretched to full range, packed,
// in a buffer of its own (the tracker marked on I420 lost the same picture
// given as BGR).
TEST(ConvertImageToGrayTest, I420LumaIsStretchedToFullRange) {
  TestImage i420(GX_PIX_FMT_YUV420P, 4, 2, 4);  // stride 8
  const unsigned char luma[2][4] = {{16, 235, 128, 0}, {255, 17, 126, 200}};
  for (int y = 0; y < 2; ++y) {
    std::memcpy(i420.image.data + y * 8, luma[y], 4);
    std::memset(i420.image.data + y * 8 + 4, 99, 4);
  }
  gx_image_t grey{};
  ASSERT_EQ(ConvertImageToGray(i420.image.data, GX_PIX_FMT_YUV420P, 4, 2, 8, &grey, 1.0f), 0);
  ASSERT_NE(grey.data, i420.image.data);
  std::unique_ptr<unsigned char[]> owned(grey.data);
  EXPECT_EQ(grey.stride, 4);
  const unsigned char full[8] = {0, 255, 130, 0, 255, 1, 128, 214};
  EXPECT_EQ(std::vector<unsigned char>(grey.data, grey.data + 8), std::vector<unsigned char>(full, full + 8));
}

// Every colour layout, with packed and with padded rows, gives the grey of
// the colour converter.
TEST(ConvertImageToGrayTest, ColourFramesAreConverted) {
  const struct {
    int format, conversion;
  } layouts[] = {{GX_PIX_FMT_BGRA8888, GX_BGRA_GRAY},
                 {GX_PIX_FMT_RGBA8888, GX_RGBA_GRAY},
                 {GX_PIX_FMT_BGR888, GX_BGR_GRAY},
                 {GX_PIX_FMT_RGB888, GX_RGB_GRAY}};
  for (const auto& l : layouts) {
    for (int padding : {0, 8}) {
      SCOPED_TRACE("format " + std::to_string(l.format) + " padding " + std::to_string(padding));
      TestImage colour(l.format, 6, 4, padding);
      gx_image_t grey{};
      ASSERT_EQ(ConvertImageToGray(colour.image.data, l.format, 6, 4, colour.image.stride, &grey, 1.0f), 0);
      std::unique_ptr<unsigned char[]> owned(grey.data);
      std::vector<unsigned char> packed = colour.Packed(), expected(24);
      ASSERT_EQ(du_zadero_color_convert(packed.data(), expected.data(), 6, 4, l.conversion), 0);
      EXPECT_EQ(std::vector<unsigned char>(grey.data, grey.data + 24), expected);
      EXPECT_EQ(grey.stride, 6);
    }
  }
  gx_image_t grey{};
  TestImage bgra(GX_PIX_FMT_BGRA8888, 6, 4, 8);
  EXPECT_EQ(ConvertImageToGray(bgra.image.data, 4, 6, 4, 20, &grey, 1.0f), -1);
  EXPECT_EQ(ConvertImageToGray(nullptr, 4, 6, 4, 24, &grey, 1.0f), -1);
}

// A picture one pixel wide is a picture: as it comes (grey or colour), and
// one two pixels wide shrunk by half to one column.
TEST(ConvertImageToGrayTest, OnePixelWideFramesAreConverted) {
  for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_BGR888}) {
    SCOPED_TRACE("format " + std::to_string(format));
    TestImage column(format, 1, 6, 0, 4);
    {
      gx_image_t grey{};
      ASSERT_EQ(ConvertImageToGray(column.image.data, format, 1, 6, column.image.stride, &grey, 1.0f), 0);
      std::unique_ptr<unsigned char[]> owned(grey.data != column.image.data ? grey.data : nullptr);
      EXPECT_EQ(grey.width, 1);
      EXPECT_EQ(grey.height, 6);
    }
    TestImage two(format, 2, 6, 0, 4);  // shrunk by half to one column
    gx_image_t grey{};
    ASSERT_EQ(ConvertImageToGray(two.image.data, format, 2, 6, two.image.stride, &grey, 0.5f), 0);
    std::unique_ptr<unsigned char[]> owned(grey.data);
    EXPECT_EQ(grey.width, 1);
    EXPECT_EQ(grey.height, 3);
  }
}

// A shrink factor far below zero gives sizes below 1 and is refused; the
// float-to-int conversion of the sizes must not overflow on the way.
TEST(ConvertImageToGrayTest, NegativeOrHugeShrinkIsRefused) {
  TestImage nv21(GX_PIX_FMT_NV21, 100, 40, 28);
  gx_image_t grey{};
  EXPECT_EQ(ConvertImageToGray(nv21.image.data, 3, 100, 40, 128, &grey, -1e30f), -1);
  EXPECT_EQ(ConvertImageToGray(nv21.image.data, 3, 100, 40, 128, &grey, -0.5f), -1);
  EXPECT_EQ(ConvertImageToGray(nv21.image.data, 3, 100, 40, 128, &grey,
                               -std::numeric_limits<float>::infinity()),
            -1);
}

}  // namespace
