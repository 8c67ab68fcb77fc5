// Plane walkers over 4:2:0 batches and border-value conversion.
#include <gtest/gtest.h>

#include <vector>

#include "ImageAPI/EngineHelpers.h"

namespace sdk_cv {
namespace {

TEST(EngineHelpers, Yuv420PlanesOfEveryImage) {
  IMat nv12(DEV_CPU, 2, 4, 6, PIX_FMT_NV12);
  std::vector<PlaneRef> planes;
  ForEachYuv420Plane(nv12, [&](const PlaneRef& p) { planes.push_back(p); });
  ASSERT_EQ(planes.size(), 4u);
  EXPECT_EQ(planes[0].data, nv12.Data(0));
  EXPECT_EQ(planes[1].data, nv12.Data(0) + 24);
  EXPECT_EQ(planes[1].width, 3);
  EXPECT_EQ(planes[1].height, 2);
  EXPECT_EQ(planes[1].step, 6);
  EXPECT_EQ(planes[2].data, nv12.Data(1));

  IMat i420(DEV_CPU, 1, 4, 6, PIX_FMT_YUV420P);
  IMat i420_out(DEV_CPU, 1, 4, 6, PIX_FMT_YUV420P);
  std::vector<std::pair<PlaneRef, PlaneRef>> pairs;
  ForEachYuv420PlanePair(i420, i420_out,
                         [&](const PlaneRef& a, const PlaneRef& b) { pairs.emplace_back(a, b); });
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[2].first.data, i420.Data(0) + 24 + 6);
  EXPECT_EQ(pairs[2].second.data, i420_out.Data(0) + 24 + 6);
  EXPECT_EQ(pairs[2].first.step, 3);

  IMat gray(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  EXPECT_THROW(ForEachYuv420Plane(gray, [](const PlaneRef&) {}), std::invalid_argument);
}

TEST(EngineHelpers, BorderValuesTruncateAndSaturate) {
  uint8_t three[3];
  uint8_t four[4];
  BorderValueToBytes3(Vec4d{{1.9, 255.5, -3.0, 7.0}}, three);
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[1], 255);
  EXPECT_EQ(three[2], 0);
  BorderValueToBytes4(Vec4d{{0.0, 300.0, 12.7, 128.0}}, four);
  EXPECT_EQ(four[1], 255);
  EXPECT_EQ(four[2], 12);
  EXPECT_EQ(four[3], 128);
}

// Each form writes exactly its own number of bytes, every one of them.
TEST(EngineHelpers, BorderValuesFillTheirBytes) {
  uint8_t bytes[4] = {9, 9, 9, 9};
  BorderValueToBytes4(Vec4d{{1.0, 2.0, 3.0, 4.0}}, bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  uint8_t three[4] = {9, 9, 9, 9};
  BorderValueToBytes3(Vec4d{{5.0, 6.0, 7.0, 8.0}}, three);
  EXPECT_EQ(std::vector<uint8_t>(three, three + 4), (std::vector<uint8_t>{5, 6, 7, 9}));
}

// 4:2:0 chroma covers 2 x 2 blocks: an odd column count is refused, as an odd
// row count is when the image is made.
TEST(EngineHelpers, Yuv420PlanesNeedEvenColumns) {
  for (PixelFormat f : {PIX_FMT_NV12, PIX_FMT_NV21, PIX_FMT_YUV420P}) {
    IMat odd(DEV_CPU, 1, 4, 5, f);
    EXPECT_THROW(ForEachYuv420Plane(odd, [](const PlaneRef&) {}), std::invalid_argument) << f;
    EXPECT_THROW(ForEachYuv420PlanePair(odd, odd, [](const PlaneRef&, const PlaneRef&) {}),
                 std::invalid_argument)
        << f;
  }
  // A pair walks planes of one layout only.
  IMat nv12(DEV_CPU, 1, 4, 6, PIX_FMT_NV12), i420(DEV_CPU, 1, 4, 6, PIX_FMT_YUV420P);
  EXPECT_THROW(ForEachYuv420PlanePair(nv12, i420, [](const PlaneRef&, const PlaneRef&) {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace sdk_cv
