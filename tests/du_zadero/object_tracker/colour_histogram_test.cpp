// A box's colours: the histogram of its inner three fifths in every packed
// colour layout, the formats and boxes that have none, and the share two
// histograms have in common.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "object_tracker/colour_histogram.h"

namespace {

using dovoradad::BoxColours;
using dovoradad::ColourLikeness;

// A 40 x 30 frame: the left half one colour, the right half another (or
// the top and bottom halves, with `rows`), in blue, green, red order;
// written in the layout of `format` with `pad` bytes after each row.
std::vector<uint8_t> Halves(int format, const uint8_t left[3], const uint8_t right[3], int pad, int* stride,
                            bool rows = false) {
  const int bytes = format == GX_PIX_FMT_BGRA8888 || format == GX_PIX_FMT_RGBA8888 ? 4 : 3;
  const bool rgb = format == GX_PIX_FMT_RGB888 || format == GX_PIX_FMT_RGBA8888;
  *stride = 40 * bytes + pad;
  std::vector<uint8_t> f(static_cast<size_t>(*stride) * 30, 7);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint8_t* c = (rows ? y < 15 : x < 20) ? left : right;
      uint8_t* p = &f[static_cast<size_t>(y * *stride + x * bytes)];
      p[0] = rgb ? c[2] : c[0];
      p[1] = c[1];
      p[2] = rgb ? c[0] : c[2];
    }
  return f;
}

TEST(BoxColours, EveryPackedLayoutGivesTheSameColours) {
  const uint8_t blue[3] = {200, 40, 10}, orange[3] = {10, 120, 230};
  int stride = 0;
  const std::vector<uint8_t> bgr = Halves(GX_PIX_FMT_BGR888, blue, orange, 0, &stride);
  // The inner three fifths of the whole frame: x 8..31, half of each colour.
  const std::vector<float> reference = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 40, 30});
  ASSERT_EQ(reference.size(), 512u);
  EXPECT_FLOAT_EQ(reference[(200 >> 5) * 64 + (40 >> 5) * 8 + (10 >> 5)], 0.5f);
  EXPECT_FLOAT_EQ(reference[(10 >> 5) * 64 + (120 >> 5) * 8 + (230 >> 5)], 0.5f);
  for (int format : {GX_PIX_FMT_RGB888, GX_PIX_FMT_BGRA8888, GX_PIX_FMT_RGBA8888}) {
    int padded = 0;
    const std::vector<uint8_t> f = Halves(format, blue, orange, 5, &padded);
    EXPECT_EQ(BoxColours(f.data(), format, 40, 30, padded, {0, 0, 40, 30}), reference) << format;
  }
  // A box on the left half shows only blue; the two share half their colour
  // mass, which the Bhattacharyya coefficient gives as sqrt(0.5).
  const std::vector<float> left = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 20, 30});
  EXPECT_FLOAT_EQ(ColourLikeness(left, left), 1.0f);
  EXPECT_NEAR(ColourLikeness(left, reference), 0.70710678f, 1e-6f);
  const std::vector<float> right = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {20, 0, 40, 30});
  EXPECT_FLOAT_EQ(ColourLikeness(left, right), 0.0f);
  // A box reaching past the right or the bottom edge (a target leaving the
  // frame) counts its inner part up to the frame's last column or row: x
  // 12..47, 8 columns of blue and 20 of orange; y 10..39, 5 rows of blue
  // and 15 of orange.
  const int orangeBin = (10 >> 5) * 64 + (120 >> 5) * 8 + (230 >> 5);
  const std::vector<float> leaving = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 60, 30});
  ASSERT_EQ(leaving.size(), 512u);
  EXPECT_FLOAT_EQ(leaving[orangeBin], 20.0f / 28.0f);
  const std::vector<uint8_t> stacked = Halves(GX_PIX_FMT_BGR888, blue, orange, 0, &stride, true);
  const std::vector<float> sinking = BoxColours(stacked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 40, 50});
  ASSERT_EQ(sinking.size(), 512u);
  EXPECT_FLOAT_EQ(sinking[orangeBin], 15.0f / 20.0f);
}

TEST(BoxColours, FramesAndBoxesWithoutColours) {
  const uint8_t a[3] = {1, 2, 3};
  int stride = 0;
  const std::vector<uint8_t> bgr = Halves(GX_PIX_FMT_BGR888, a, a, 0, &stride);
  const struct {
    int format, stride;
    gx_rect_t box;
    bool colours;
  } cases[] = {
      {GX_PIX_FMT_GRAY8, 120, {0, 0, 40, 30}, false},   // grey: the tracker's own view
      {GX_PIX_FMT_NV12, 120, {0, 0, 40, 30}, false},    // 4:2:0: only the first plane is read
      {GX_PIX_FMT_BGR888, 119, {0, 0, 40, 30}, false},  // rows shorter than the width
      {GX_PIX_FMT_BGR888, 120, {45, 0, 90, 30}, false}, // right of the frame
      {GX_PIX_FMT_BGR888, 120, {10, 10, 10, 20}, false},  // empty
      {GX_PIX_FMT_BGR888, 120, {-2147483647, -5, 2147483647, 40}, true},  // huge, clipped
      {GX_PIX_FMT_BGR888, 120, {30, 20, 60, 50}, true},  // half out, its inner part partly in
  };
  for (const auto& c : cases) {
    const std::vector<float> h = BoxColours(bgr.data(), c.format, 40, 30, c.stride, c.box);
    EXPECT_EQ(!h.empty(), c.colours) << c.format << " " << c.box.left << "," << c.box.top;
  }
  EXPECT_EQ(BoxColours(nullptr, GX_PIX_FMT_BGR888, 40, 30, 120, {0, 0, 40, 30}).size(), 0u);
  EXPECT_EQ(ColourLikeness({}, BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {0, 0, 40, 30})), -1.0f);
}

}  // namespace
