// Border padding of grey views against OpenCV, margins wider than the
// source included.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <random>

#include "CopyMakeBorder.h"

namespace {

using imgbase::CImageRef;

// Equal seeds give equal pictures, since std::mt19937 yields the same sequence everywhere; the
// cast keeps the low eight bits of each draw. Pixels are drawn row by row, so width and height
// shape the picture too.
cv::Mat RandomGrey(int w, int h, unsigned seed) {
  cv::Mat m(h, w, CV_8UC1);
  std::mt19937 rng(seed);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) m.at<uint8_t>(r, c) = static_cast<uint8_t>(rng());
  }
  return m;
}

TEST(CopyMakeBorder, MatchesOpenCvByteForByte) {
  // Indexed by the type number handed to imgbase::CopyMakeBorder, so the order is part of the
  // test: 0 replicate, 1 reflect, 2 reflect-101, 3 wrap. Swapping two entries would compare
  // different border rules.
  const int cv_types[4] = {cv::BORDER_REPLICATE, cv::BORDER_REFLECT, cv::BORDER_REFLECT_101,
                           cv::BORDER_WRAP};
  struct Size {
    int w, h;
  };
  // Sides of 1, 2 and 3 pixels under margins of 14 and more make one reflection land outside
  // again, so the index has to fold repeatedly. With a side of 2, position -14 reflects to index
  // 1.
  const Size sizes[] = {{7, 5}, {1, 1}, {2, 3}, {33, 17}};
  // One side alone, each, as well as all of them.
  const int margins[][4] = {{14, 14, 14, 14}, {0, 3, 20, 1}, {25, 0, 0, 40}, {3, 0, 0, 0},
                            {0, 2, 0, 0},     {0, 0, 4, 0},  {0, 0, 0, 1}};
  for (const Size& s : sizes) {
    const cv::Mat src = RandomGrey(s.w, s.h, static_cast<unsigned>(s.w * 31 + s.h));
    for (int type = 0; type < 4; ++type) {
      for (const auto& m : margins) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " type " << type << " margins "
                                        << m[0] << "," << m[1] << "," << m[2] << "," << m[3]);
        // OpenCV refuses reflect-101 of a one-pixel side; ours maps it to 0.
        cv::Mat expected;
        // Replicating stands in for reflect-101 because the one size caught here is 1x1, where
        // both axes hold index 0 alone. A 1x5 source would need real reflection along its long
        // side and could not use this shortcut.
        if (type == 2 && (s.w == 1 || s.h == 1)) {
          cv::copyMakeBorder(src, expected, m[0], m[1], m[2], m[3], cv::BORDER_REPLICATE);
        } else {
          cv::copyMakeBorder(src, expected, m[0], m[1], m[2], m[3], cv_types[type]);
        }
        // Source view with a padded stride; destination allocated by the call.
        cv::Mat wide(s.h, s.w + 5, CV_8UC1, cv::Scalar(0xEE));
        // The region has the size and type of src, so the copy lands inside wide and leaves five
        // 0xEE bytes after each row. Code that took the stride for the width would pull those
        // bytes into the right margin.
        src.copyTo(wide(cv::Rect(0, 0, s.w, s.h)));
        CImageRef<unsigned char> in(wide.data, s.w, s.h, static_cast<int>(wide.step));
        CImageRef<unsigned char> out;
        ASSERT_TRUE(imgbase::CopyMakeBorder(in, out, m[0], m[1], m[2], m[3], type));
        ASSERT_EQ(out.Width(), expected.cols);
        ASSERT_EQ(out.Height(), expected.rows);
        // Compared one row at a time over the visible width, so the strides of the two images need
        // not agree.
        for (int r = 0; r < expected.rows; ++r) {
          ASSERT_EQ(0, std::memcmp(out.Row(r), expected.ptr(r), expected.cols)) << "row " << r;
        }
        out.Free();
      }
    }
  }
}

TEST(CopyMakeBorder, ZeroMarginsCopyAndSizesAreChecked) {
  const cv::Mat src = RandomGrey(9, 4, 3);
  std::vector<unsigned char> buffer(9 * 4);
  CImageRef<unsigned char> in(src.data, 9, 4), out(buffer.data(), 9, 4);
  ASSERT_TRUE(imgbase::CopyMakeBorder(in, out, 0, 0, 0, 0, 1));
  EXPECT_EQ(0, std::memcmp(buffer.data(), src.data, buffer.size()));
  // A destination of another size is refused.
  EXPECT_FALSE(imgbase::CopyMakeBorder(in, out, 1, 0, 0, 0, 1));
  // An unknown border type fills the margins with 0 and says so.
  std::vector<unsigned char> padded(11 * 6, 0x55);
  // 11 x 6 is the 9 x 4 source plus one pixel on each side. The 0x55 filling proves that the zero
  // margin is really written.
  CImageRef<unsigned char> big(padded.data(), 11, 6);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(imgbase::CopyMakeBorder(in, big, 1, 1, 1, 1, 9));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown/unsupported border type"),
            std::string::npos);
  EXPECT_EQ(padded[0], 0);
  // Row 1, column 1 of the padded image is where the first source pixel belongs with top and left
  // margins of 1.
  EXPECT_EQ(padded[11 + 1], src.at<uint8_t>(0, 0));
  // A source without rows has nothing to mirror: the margins become 0.
  CImageRef<unsigned char> empty(buffer.data(), 3, 0), margins;
  ASSERT_TRUE(imgbase::CopyMakeBorder(empty, margins, 1, 2, 1, 1, imgbase::BORDER_TYPE_REFLECT));
  ASSERT_EQ(margins.Width(), 5);
  ASSERT_EQ(margins.Height(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(margins.Row(r)[c], 0) << r << "," << c;
  margins.Free();
}

TEST(CopyMakeBorder, SourceIndexOutsideKnownTypesIsMinusOne) {
  EXPECT_EQ(imgbase::borderSourceIndex(-1, 4, 9), -1);
  EXPECT_EQ(imgbase::borderSourceIndex(4, 4, -1), -1);
  // Length 0 has no edge pixel to repeat, so even a known type yields -1.
  EXPECT_EQ(imgbase::borderSourceIndex(0, 0, imgbase::BORDER_TYPE_REPLICATE), -1);
  EXPECT_EQ(imgbase::borderSourceIndex(2, 4, 9), 2);  // inside needs no rule
}

TEST(CopyMakeBorderDeathTest, NegativeMarginAborts) {
  // This style starts the test binary afresh for the child process, which keeps threads already
  // running here from disturbing it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const cv::Mat src = RandomGrey(3, 3, 1);
  CImageRef<unsigned char> in(src.data, 3, 3);
  CImageRef<unsigned char> out;
  EXPECT_DEATH(imgbase::CopyMakeBorder(in, out, 0, -1, 0, 0, 1),
               "Assert failed: top >= 0 && bottom >= 0 && left >= 0 && right >= 0");
}

}  // namespace
