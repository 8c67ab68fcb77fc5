/*
 * Checks how ShadowBlob sizes, shares and reorders its memory, reading its public fields directly.
 * Blobs laid over a caller's pointer are compared with blobs that allocate, and layout conversions
 * run both ways on numbered elements. ConvertShape is tested on bare shapes, and the last test
 * runs failing assertions in child processes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "shadow_blob.h"

namespace {

using protector::ShadowBlob;

TEST(ShadowBlobTest, ViewsAndOwningBlobs) {
  // The view's shape 1 x 3 x 8 x 8 gives 192 elements, exactly the vector's length.
  std::vector<float> buffer(192, 1.5f);
  {
    ShadowBlob view(buffer.data(), 1, 3, 8, 8, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                    sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    EXPECT_EQ(view.count_, 192);
    EXPECT_FALSE(view.own_data_);
    // The copy takes over the pointer, so neither destructor at the end of this block may free the
    // vector's memory.
    ShadowBlob copy = view;
    EXPECT_EQ(copy.data(), buffer.data());
  }
  EXPECT_EQ(buffer[0], 1.5f);  // nothing released
  ShadowBlob bytes(2, 3, 4, 5, sdk_cv::ELEM_U8, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  EXPECT_EQ(bytes.ByteSize(), 120u);
  EXPECT_TRUE(bytes.own_data_);
  ShadowBlob floats({2, 3, 4, 5}, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  EXPECT_EQ(floats.ByteSize(), 480u);
  EXPECT_EQ(floats.device_, sdk_cv::DEV_CPU);
}

TEST(ShadowBlobTest, CountsOutsideIntRefused) {
  // A negative dimension, then products of 2^32, 2^32 and 2^31. In 32 bits the first two wrap to 0
  // and would pass for an empty blob; 2^31 is one past the largest int.
  const std::array<int, 4> shapes[] = {
      {-1, 3, 4, 5}, {65536, 65536, 1, 1}, {2, 2, 1 << 30, 1}, {2, 1 << 30, 1, 1}};
  for (const auto& s : shapes) {
    EXPECT_THROW(ShadowBlob(s, sdk_cv::ELEM_U8, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW),
                 std::bad_alloc);
    // A view allocates nothing: its count alone is refused.
    unsigned char byte = 0;
    EXPECT_THROW(ShadowBlob(&byte, s, sdk_cv::ELEM_U8, ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                            sdk_cv::LAYOUT_NCHW),
                 std::bad_alloc);
  }
}

TEST(ShadowBlobTest, LayoutChanges) {
  ShadowBlob planes(1, 3, 2, 2, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  auto* v = static_cast<float*>(planes.data());
  for (int i = 0; i < 12; ++i) v[i] = static_cast<float>(i);
  planes.name_ = "in";
  const ShadowBlob nhwc = planes.ToNHWC();
  EXPECT_EQ(nhwc.layout_, sdk_cv::LAYOUT_NHWC);
  EXPECT_EQ(nhwc.name_, "in");
  // The planes hold 0-3, 4-7 and 8-11, so the first pixel gathers 0, 4, 8.
  const float expected[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
  EXPECT_EQ(std::memcmp(nhwc.data(), expected, sizeof(expected)), 0);
  const ShadowBlob back = nhwc.ToLayout(false);
  EXPECT_EQ(std::memcmp(back.data(), v, sizeof(expected)), 0);
  EXPECT_EQ(planes.ToNCHW().data(), planes.data());  // same layout: shared

  // With one channel both layouts order the bytes alike, so only the label has to change.
  ShadowBlob grey(1, 1, 2, 2, sdk_cv::ELEM_U8, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  const ShadowBlob relabelled = grey.ToNHWC();
  EXPECT_EQ(relabelled.data(), grey.data());
  EXPECT_EQ(relabelled.layout_, sdk_cv::LAYOUT_NHWC);
}

TEST(ShadowBlobTest, ConvertShape) {
  using protector::ConvertShape;
  EXPECT_EQ(ConvertShape({1, 3, 4, 5}, sdk_cv::LAYOUT_NCHW, sdk_cv::LAYOUT_NHWC),
            (std::array<int, 4>{1, 4, 5, 3}));
  EXPECT_EQ(ConvertShape({1, 4, 5, 3}, sdk_cv::LAYOUT_NHWC, sdk_cv::LAYOUT_NCHW),
            (std::array<int, 4>{1, 3, 4, 5}));
  EXPECT_EQ(ConvertShape({1, 4, 5, 3}, sdk_cv::LAYOUT_NHWC, sdk_cv::LAYOUT_NHWC),
            (std::array<int, 4>{1, 4, 5, 3}));
}

TEST(ShadowBlobDeathTest, InvariantFailures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int x = 0;
  // Labelled CUDA but laid over a host int: building the view passes, and it is Clone that
  // asserts.
  ShadowBlob other_device(&x, 1, 1, 1, 1, sdk_cv::ELEM_S32, ShadowBlob::RESHAPE_ANY,
                          sdk_cv::DEV_CUDA, sdk_cv::LAYOUT_NCHW);
  EXPECT_DEATH(other_device.Clone(), "Assert failed: device_ == sdk_cv::DEV_CPU");
  EXPECT_DEATH(protector::ConvertShape({1, 1, 1, 1}, sdk_cv::LAYOUT_NCHW, static_cast<sdk_cv::DataLayout>(5)),
               "Assert failed: !\"ConvertShape: unsupported layout change\"");
}

}  // namespace
