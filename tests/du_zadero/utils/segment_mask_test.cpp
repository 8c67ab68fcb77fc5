// Segment masks read as grey levels: grey masks viewed in place, float masks
// converted, everything else refused.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "du_zadero_utils.h"
#include "utils/segment_mask.h"

namespace {

using dovoradad::GreyMaskOf;
using dovoradad::GreyMaskView;

TEST(SegmentMask, GreyIsViewedInPlace) {
  unsigned char pixels[10] = {};
  std::vector<uint8_t> scratch;
  struct Case {
    int stride, want_stride;
  };
  for (const Case c : {Case{0, 3}, Case{3, 3}, Case{5, 5}}) {
    const gx_image_t image{pixels, GX_PIX_FMT_GRAY8, 3, 2, c.stride, 0.0};
    GreyMaskView view;
    ASSERT_TRUE(GreyMaskOf(&image, scratch, &view)) << c.stride;
    EXPECT_EQ(view.data, pixels);
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 2);
    EXPECT_EQ(view.stride, c.want_stride);
  }
  EXPECT_TRUE(scratch.empty());
}

// Clamped to 0..1 (NaN as 0), times 255, rounded half away from zero.
TEST(SegmentMask, FloatIsConvertedRowByRow) {
  const float values[2][3] = {{-0.5f, 0.0f, 0.5f}, {1.0f, 2.0f, NAN}};
  const float small[3] = {0.2f, 0.002f, 0.001f};  // 51.0, 0.51, 0.255
  const uint8_t want[2][3] = {{0, 0, 128}, {255, 255, 0}};
  for (const int stride : {0, 12, 13}) {
    SCOPED_TRACE(stride);
    const int row = stride == 0 ? 12 : stride;
    // Three rows stored; the first two are the mask, the third checks that
    // nothing past the height is read into the result.
    std::vector<unsigned char> bytes(static_cast<size_t>(row) * 3 + 1, 0xEE);
    for (int y = 0; y < 2; ++y) std::memcpy(&bytes[1 + y * row], values[y], 12);
    std::memcpy(&bytes[1 + 2 * row], small, 12);
    // Started one byte in: float rows need not be aligned.
    const gx_image_t two_rows{&bytes[1], GX_PIX_FMT_FLOAT, 3, 2, stride, 0.0};
    std::vector<uint8_t> scratch;
    GreyMaskView view;
    ASSERT_TRUE(GreyMaskOf(&two_rows, scratch, &view));
    EXPECT_EQ(view.data, scratch.data());
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 2);
    EXPECT_EQ(view.stride, 3);
    ASSERT_EQ(scratch.size(), 6u);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(scratch[y * 3 + x], want[y][x]) << x << ", " << y;

    const gx_image_t third_row{&bytes[1 + 2 * row], GX_PIX_FMT_FLOAT, 3, 1, stride, 0.0};
    ASSERT_TRUE(GreyMaskOf(&third_row, scratch, &view));
    ASSERT_EQ(scratch.size(), 3u);
    EXPECT_EQ(scratch[0], 51);
    EXPECT_EQ(scratch[1], 1);
    EXPECT_EQ(scratch[2], 0);
  }
}

TEST(SegmentMask, Refusals) {
  du_zadero_set_log_level(5);  // the refusals log errors
  unsigned char pixels[64] = {};
  std::vector<uint8_t> scratch;
  GreyMaskView view;
  struct Case {
    gx_pixel_format format;
    int width, height, stride;
    bool accepted;
  };
  const Case cases[] = {
      {GX_PIX_FMT_GRAY8, 3, 2, 2, false},   // stride below the row
      {GX_PIX_FMT_FLOAT, 3, 2, 11, false},  // below the row's 12 bytes
      {GX_PIX_FMT_GRAY8, 0, 2, 0, false},
      {GX_PIX_FMT_GRAY8, 3, 0, 0, false},
      {GX_PIX_FMT_GRAY8, -1, 2, 0, false},
      {GX_PIX_FMT_RGBA8888, 2, 2, 8, false},
      {GX_PIX_FMT_BGR888, 2, 2, 6, false},
      {GX_PIX_FMT_BGRA8888, 2, 2, 8, false},
      {GX_PIX_FMT_RGB888, 2, 2, 6, false},
      {GX_PIX_FMT_YUV420P, 2, 2, 2, false},
      {GX_PIX_FMT_NV12, 2, 2, 2, false},
      {GX_PIX_FMT_NV21, 2, 2, 2, false},
      {static_cast<gx_pixel_format>(9), 2, 2, 8, false},
      // Only 0 means tight rows: a negative stride is no row length.
      {GX_PIX_FMT_GRAY8, 3, 2, -3, false},
      {GX_PIX_FMT_FLOAT, 3, 2, -12, false},
      // Up to INT_MAX bytes of rows: grey rows are not read, only viewed.
      {GX_PIX_FMT_GRAY8, 1, 1, INT_MAX, true},
      {GX_PIX_FMT_GRAY8, 1, 2, INT_MAX, false},
      {GX_PIX_FMT_GRAY8, 1, 32767, 65536, true},
      {GX_PIX_FMT_GRAY8, 1, 32768, 65536, false},
  };
  for (const Case& c : cases) {
    const gx_image_t image{pixels, c.format, c.width, c.height, c.stride, 0.0};
    EXPECT_EQ(GreyMaskOf(&image, scratch, &view), c.accepted)
        << c.format << ": " << c.width << " x " << c.height << ", stride " << c.stride;
  }
  const gx_image_t no_pixels{nullptr, GX_PIX_FMT_GRAY8, 2, 2, 2, 0.0};
  EXPECT_FALSE(GreyMaskOf(&no_pixels, scratch, &view));
  const gx_image_t fine{pixels, GX_PIX_FMT_GRAY8, 2, 2, 2, 0.0};
  EXPECT_FALSE(GreyMaskOf(nullptr, scratch, &view));
  EXPECT_FALSE(GreyMaskOf(&fine, scratch, nullptr));
  du_zadero_set_log_level(3);
}

}  // namespace
