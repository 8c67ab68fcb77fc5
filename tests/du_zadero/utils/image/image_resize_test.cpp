#include <gtest/gtest.h>

#include <string>

#include "du_zadero_image_utils.h"
#include "image_test_util.h"
#include "utils/image/utils_image.h"

namespace {

using image_test::PackedCopy;
using image_test::TestImage;

// Every exported 8-bit format resizes the same with padded rows as with
// packed ones, for both flags, and never writes into the padding.
TEST(ImageResizeTest, PaddedStridesGiveThePackedResult) {
  for (int format = 0; format <= 7; ++format) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("format " + std::to_string(format) + " flag " + std::to_string(flag));
      TestImage src(format, 20, 14, 6, format + 1);
      TestImage packed_src = PackedCopy(src);
      TestImage dst(format, 8, 6, 4, 99, 0x5A);
      TestImage packed_dst(format, 8, 6, 0, 99);
      ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
      ASSERT_EQ(du_zadero_image_resize(&packed_src.image, &packed_dst.image, flag), 0);
      EXPECT_EQ(dst.Packed(), packed_dst.buffer);
      if (format != GX_PIX_FMT_YUV420P) {
        for (int r = 0; r < image_test::StorageRows(format, 6); ++r) {
          EXPECT_EQ(dst.buffer[r * dst.image.stride + dst.image.stride - 1], 0x5A) << r;
        }
      }
    }
  }
}

// Flat chroma stays flat and in its place: NV12/NV21 chroma moves as pairs,
// I420 as two planes, whichever flag is given.
TEST(ImageResizeTest, ChromaLayoutFollowsTheFormat) {
  for (int format : {1, 2, 3}) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("format " + std::to_string(format) + " flag " + std::to_string(flag));
      TestImage src(format, 16, 8, 0);
      unsigned char* chroma = src.buffer.data() + 16 * 8;
      for (int i = 0; i < 16 * 4; ++i) {
        chroma[i] = format == 1 ? (i < 32 ? 50 : 200) : (i % 2 == 0 ? 50 : 200);
      }
      TestImage dst(format, 8, 4, 0);
      ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
      const unsigned char* out = dst.buffer.data() + 8 * 4;
      for (int i = 0; i < 8 * 2; ++i) {
        const int want = format == 1 ? (i < 8 ? 50 : 200) : (i % 2 == 0 ? 50 : 200);
        EXPECT_EQ(out[i], want) << i;
      }
    }
  }
}

TEST(ImageResizeTest, RefusesBadImages) {
  TestImage src(GX_PIX_FMT_BGRA8888, 8, 4, 0);
  TestImage dst(GX_PIX_FMT_BGRA8888, 4, 2, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(du_zadero_image_resize(nullptr, &dst.image, 1), -1);
  // Reported through the logger at error level, which writes to standard
  // output until redirected.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "du_zadero_image_resize: invalid source image"),
            std::string::npos);
  EXPECT_EQ(du_zadero_image_resize(&src.image, nullptr, 1), -1);
  gx_image_t narrow = src.image;
  narrow.stride = 3 * narrow.width;
  EXPECT_EQ(du_zadero_image_resize(&narrow, &dst.image, 1), -1);
  TestImage bgr(GX_PIX_FMT_BGR888, 4, 2, 0);
  EXPECT_EQ(du_zadero_image_resize(&src.image, &bgr.image, 1), -1);

  // Float has no resize: refused, destination untouched.
  std::vector<float> fsrc(16, 1.0f), fdst(4, 7.0f);
  gx_image_t f_in = {reinterpret_cast<unsigned char*>(fsrc.data()), GX_PIX_FMT_FLOAT, 4, 4, 16, 0};
  gx_image_t f_out = {reinterpret_cast<unsigned char*>(fdst.data()), GX_PIX_FMT_FLOAT, 2, 2, 8, 0};
  EXPECT_EQ(du_zadero_image_resize(&f_in, &f_out, 1), -6);
  EXPECT_EQ(fdst, std::vector<float>(4, 7.0f));
}

TEST(ImageResizeTest, OddFramesAreRefusedWithStatus7) {
  for (int format : {1, 2, 3}) {
    for (int flag : {0, 1}) {
      TestImage odd(format, 9, 6, 0);
      TestImage even(format, 4, 4, 0);
      const std::vector<unsigned char> before = even.buffer;
      EXPECT_EQ(du_zadero_image_resize(&odd.image, &even.image, flag), 7);
      EXPECT_EQ(du_zadero_image_resize(&even.image, &odd.image, flag), 7);
      EXPECT_EQ(even.buffer, before);
    }
  }
}

TEST(ImageResizeTest, UtilsResizeCopiesTheLeadingFields) {
  TestImage src(GX_PIX_FMT_GRAY8, 8, 8, 0);
  TestImage dst(GX_PIX_FMT_GRAY8, 4, 4, 0);
  TestImage expected(GX_PIX_FMT_GRAY8, 4, 4, 0);
  dovoradad::utils_image_header_t in = {src.image.data, 0, 8, 8, 8};
  dovoradad::utils_image_header_t out = {dst.image.data, 0, 4, 4, 4};
  ASSERT_EQ(dovoradad::utils_image_resize(&in, &out, 1), 0);
  ASSERT_EQ(du_zadero_image_resize(&src.image, &expected.image, 1), 0);
  EXPECT_EQ(dst.buffer, expected.buffer);
}

}  // namespace
