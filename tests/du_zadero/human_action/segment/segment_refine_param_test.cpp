#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "human_action/segment/segment_refine_param.h"
#include "log_capture.h"

namespace {

using namespace dovoradad;

struct Map {
  Map(int w, int h) : pixels(static_cast<size_t>(w) * h) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0.5f + static_cast<float>(i);
    image.data = reinterpret_cast<unsigned char*>(pixels.data());
    image.pixel_format = CV_PIX_FMT_GRAYF32;
    image.width = w;
    image.height = h;
    image.stride = 4 * w;
  }
  std::vector<float> pixels;
  cv_image_t image{};
};

std::vector<float> Stats() {
  std::vector<float> s(1024);
  for (int i = 0; i < 1024; ++i) s[i] = i * 0.25f;
  return s;
}

TEST(SegmentRefineParam, LayoutAndRoundTrip) {
  Map m(2, 2);
  const std::vector<float> stats = Stats();
  std::shared_ptr<unsigned char> holder;
  int length = -1;
  ASSERT_EQ(SerializeSegmentRefineParam(stats.data(), &m.image, &holder, &length, 0.7f, 0.2f, 0.9f), 1);
  EXPECT_EQ(length, 4156);
  unsigned char* b = holder.get();
  float f;
  std::memcpy(&f, b + 48, 4);
  EXPECT_EQ(f, 0.0f);
  std::memcpy(&f, b + 52, 4);
  EXPECT_EQ(f, 0.25f);
  std::memcpy(&f, b + 4144, 4);
  EXPECT_EQ(f, 0.7f);
  std::memcpy(&f, b + 4152, 4);
  EXPECT_EQ(f, 0.9f);

  // A copy at another address reads its own pixels.
  std::vector<unsigned char> copy(b, b + length);
  SegmentRefineParam p;
  ClearSegmentRefineParam(&p);
  ASSERT_EQ(UnserializeSegmentRefineParam(copy.data(), length, &p), 1);
  EXPECT_EQ(p.image.data, copy.data() + 32);
  EXPECT_EQ(p.image.width, 2);
  EXPECT_EQ(p.image.pixel_format, GX_PIX_FMT_FLOAT);
  EXPECT_EQ(reinterpret_cast<float*>(p.image.data)[3], 3.5f);
  EXPECT_EQ(p.statistics[1023], 1023 * 0.25f);
  EXPECT_EQ(p.threshold_low, 0.2f);
  gx_image_t* tmp = getSegmentTmpImg(copy.data(), length);
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tmp->data, copy.data() + 32);

  // A new buffer replaces the holder's previous one.
  std::weak_ptr<unsigned char> old = holder;
  ASSERT_EQ(SerializeSegmentRefineParam(stats.data(), &m.image, &holder, &length, 0, 0, 0), 1);
  EXPECT_TRUE(old.expired());
}

TEST(SegmentRefineParam, ShortAndMalformedBuffers) {
  Map m(3, 2);
  const std::vector<float> stats = Stats();
  std::shared_ptr<unsigned char> holder;
  int length = 0;
  ASSERT_EQ(SerializeSegmentRefineParam(stats.data(), &m.image, &holder, &length, 0, 0, 0), 1);
  std::vector<unsigned char> buf(holder.get(), holder.get() + length + 10);
  SegmentRefineParam p;

  std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(UnserializeSegmentRefineParam(buf.data(), 4140, &p), 0); });
  EXPECT_NE(log.find("UnserializeSegmentRefineParam error , buffer too short"), std::string::npos);
  log = dz_test::CapturedLog([&] { EXPECT_EQ(UnserializeSegmentRefineParam(buf.data(), length - 1, &p), 0); });
  EXPECT_NE(log.find("error , buffer size"), std::string::npos);
  log = dz_test::CapturedLog([&] { EXPECT_EQ(getSegmentTmpImg(buf.data(), 4000), nullptr); });
  EXPECT_NE(log.find("getSegmentTmpImg error , buffer too short"), std::string::npos);
  EXPECT_EQ(UnserializeSegmentRefineParam(nullptr, length, &p), 0);
  EXPECT_EQ(getSegmentTmpImg(buf.data(), 0), nullptr);

  struct Case {
    const char* what;
    int width, height, format, stride;
  } cases[] = {
      {"negative width", -3, 2, GX_PIX_FMT_FLOAT, -12},
      {"zero height", 3, 0, GX_PIX_FMT_FLOAT, 12},
      {"product past 32 bits", 65536, 65536, GX_PIX_FMT_FLOAT, 262144},
      {"negative product that fits", -1, -1, GX_PIX_FMT_FLOAT, -4},
      {"other format", 3, 2, GX_PIX_FMT_RGBA8888, 12},
      {"other stride", 3, 2, GX_PIX_FMT_FLOAT, 16},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = buf;
    gx_image_t h;
    std::memcpy(&h, bad.data(), sizeof(h));
    h.width = c.width;
    h.height = c.height;
    h.pixel_format = static_cast<gx_pixel_format>(c.format);
    h.stride = c.stride;
    std::memcpy(bad.data(), &h, sizeof(h));
    dz_test::CapturedLog([&] {
      EXPECT_EQ(UnserializeSegmentRefineParam(bad.data(), length, &p), 0) << c.what;
      EXPECT_EQ(getSegmentTmpImg(bad.data(), length), nullptr) << c.what;
    });
  }

  Map odd(3, 2);
  odd.image.pixel_format = CV_PIX_FMT_GRAY8;
  EXPECT_EQ(SerializeSegmentRefineParam(stats.data(), &odd.image, &holder, &length, 0, 0, 0), 0);
  EXPECT_EQ(length, 0);
}

}  // namespace
