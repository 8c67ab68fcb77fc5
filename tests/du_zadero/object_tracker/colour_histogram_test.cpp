// A box's colours: the histogram of its inner three fifths in every packed
// colour layout, the formats and boxes that have none, the share two
// histograms have in common, and that share with the colours around the
// marked box weighed down.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "object_tracker/colour_histogram.h"

namespace {

using dovoradad::BackgroundWeights;
using dovoradad::BoxColours;
using dovoradad::ColourFactors;
using dovoradad::ColourLikeness;
using dovoradad::ColoursAtExposure;
using dovoradad::FineBoxColours;
using dovoradad::GreyShare;
using dovoradad::SurroundColours;
using dovoradad::WeightedColourLikeness;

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
  // The inner three fifths of the height: y 6..23, half of each colour.
  const std::vector<float> tall = BoxColours(stacked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 40, 30});
  ASSERT_EQ(tall.size(), 512u);
  EXPECT_FLOAT_EQ(tall[orangeBin], 0.5f);
  // A box one pixel thin counts its one column or row: the last of blue.
  const std::vector<float> column = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {19, 0, 20, 30});
  const std::vector<float> row = BoxColours(stacked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 14, 40, 15});
  ASSERT_EQ(column.size(), 512u);
  ASSERT_EQ(row.size(), 512u);
  EXPECT_EQ(column[orangeBin], 0.0f);
  EXPECT_EQ(row[orangeBin], 0.0f);
  const std::vector<float> sinking = BoxColours(stacked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, {0, 0, 40, 50});
  ASSERT_EQ(sinking.size(), 512u);
  EXPECT_FLOAT_EQ(sinking[orangeBin], 15.0f / 20.0f);
}

// A frame the camera darkened or brightened, binned at the factor that
// brings it back, gives the colours of the frame as it was; levels raised
// past 255 bin as 255.
TEST(BoxColours, AFactorBringsAScaledFrameBackToItsColours) {
  const uint8_t blue[3] = {200, 40, 10}, orange[3] = {10, 120, 200};
  const uint8_t darkBlue[3] = {100, 20, 5}, darkOrange[3] = {5, 60, 100};
  const uint8_t brightBlue[3] = {250, 50, 13}, brightOrange[3] = {13, 150, 250};
  int stride = 0;
  const std::vector<uint8_t> marked = Halves(GX_PIX_FMT_BGR888, blue, orange, 0, &stride);
  const std::vector<uint8_t> dark = Halves(GX_PIX_FMT_BGR888, darkBlue, darkOrange, 0, &stride);
  const std::vector<uint8_t> bright = Halves(GX_PIX_FMT_BGR888, brightBlue, brightOrange, 0, &stride);
  const gx_rect_t all{0, 0, 40, 30};
  const std::vector<float> reference = BoxColours(marked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, all);
  EXPECT_EQ(BoxColours(dark.data(), GX_PIX_FMT_BGR888, 40, 30, stride, all, ColourFactors(2.0f)), reference);
  EXPECT_EQ(BoxColours(bright.data(), GX_PIX_FMT_BGR888, 40, 30, stride, all, ColourFactors(0.8f)), reference);
  EXPECT_FLOAT_EQ(ColourLikeness(BoxColours(dark.data(), GX_PIX_FMT_BGR888, 40, 30, stride, all), reference), 0.0f);
  // 200 * 1.5 bins as 255: the top bin.
  const std::vector<float> raised =
      BoxColours(marked.data(), GX_PIX_FMT_BGR888, 40, 30, stride, all, ColourFactors(1.5f));
  ASSERT_EQ(raised.size(), 512u);
  EXPECT_FLOAT_EQ(raised[7 * 64 + (60 >> 5) * 8 + (15 >> 5)], 0.5f);
  EXPECT_FLOAT_EQ(raised[(15 >> 5) * 64 + (180 >> 5) * 8 + 7], 0.5f);
}

// The marked box's colours as a frame of another exposure shows them: at
// the marked exposure its own colours; in a frame 1.6 times as bright
// (binned at 0.625) what that frame's box gives, its 200s clipped to 255;
// in a darker one its own colours again.
TEST(ColoursAtExposure, GivesTheMarkedColoursAsAnotherExposureShowsThem) {
  const uint8_t blue[3] = {200, 40, 10}, orange[3] = {10, 120, 96};
  const uint8_t brightBlue[3] = {255, 64, 16}, brightOrange[3] = {16, 192, 154};
  int stride = 0;
  const std::vector<uint8_t> marked = Halves(GX_PIX_FMT_RGB888, blue, orange, 0, &stride);
  const std::vector<uint8_t> bright = Halves(GX_PIX_FMT_RGB888, brightBlue, brightOrange, 0, &stride);
  const gx_rect_t all{0, 0, 40, 30};
  const std::vector<float> fine = FineBoxColours(marked.data(), GX_PIX_FMT_RGB888, 40, 30, stride, all);
  ASSERT_EQ(fine.size(), 32u * 32u * 32u);
  EXPECT_FLOAT_EQ(fine[(200 >> 3) * 1024 + (40 >> 3) * 32 + (10 >> 3)], 0.5f);
  const std::vector<float> reference = BoxColours(marked.data(), GX_PIX_FMT_RGB888, 40, 30, stride, all);
  EXPECT_EQ(ColoursAtExposure(fine, ColourFactors(1.0f)), reference);
  EXPECT_EQ(ColoursAtExposure(fine, ColourFactors(2.0f)), reference);
  const std::vector<float> brighter =
      BoxColours(bright.data(), GX_PIX_FMT_RGB888, 40, 30, stride, all, ColourFactors(0.625f));
  EXPECT_NE(brighter, reference);
  EXPECT_EQ(ColoursAtExposure(fine, ColourFactors(0.625f)), brighter);
  EXPECT_TRUE(ColoursAtExposure(reference, ColourFactors(0.625f)).empty());
  // In a frame 3.9 times as dark a level of 66 shows as 17 and comes back
  // as 66, in the bin of 64-95, as its fine level's middle (67.5) does; the
  // level's foot (64) would come back as 62.4, a bin lower.
  const uint8_t green[3] = {10, 66, 10}, darkGreen[3] = {3, 17, 3};
  const std::vector<uint8_t> greens = Halves(GX_PIX_FMT_RGB888, green, green, 0, &stride);
  const std::vector<uint8_t> darkGreens = Halves(GX_PIX_FMT_RGB888, darkGreen, darkGreen, 0, &stride);
  EXPECT_EQ(
      ColoursAtExposure(FineBoxColours(greens.data(), GX_PIX_FMT_RGB888, 40, 30, stride, all), ColourFactors(3.9f)),
      BoxColours(darkGreens.data(), GX_PIX_FMT_RGB888, 40, 30, stride, all, ColourFactors(3.9f)));
  EXPECT_TRUE(FineBoxColours(marked.data(), GX_PIX_FMT_GRAY8, 40, 30, 40, all).empty());
}

// A frame whose white balance changed (blue halved, red 1.25 times, green
// as it was), binned at a factor a channel, gives the marked colours in
// every packed layout, but for the red the camera clipped: the marked 240
// is shown as 255 and brought back to 204, a bin lower, which the marked
// colours drawn at those factors (ColoursAtExposure) give too. One factor
// for all three, as a change of exposure needs, leaves the tint in.
TEST(BoxColours, AFactorEachBringsATintedFrameBackToItsColours) {
  const uint8_t left[3] = {200, 40, 16}, right[3] = {10, 120, 240};
  const uint8_t tintedLeft[3] = {100, 40, 20}, tintedRight[3] = {5, 120, 255};
  const ColourFactors back(2.0f, 1.0f, 0.8f);
  const gx_rect_t all{0, 0, 40, 30};
  for (const int format : {GX_PIX_FMT_BGR888, GX_PIX_FMT_RGB888, GX_PIX_FMT_BGRA8888, GX_PIX_FMT_RGBA8888}) {
    int stride = 0;
    const std::vector<uint8_t> marked = Halves(format, left, right, 4, &stride);
    const std::vector<uint8_t> tinted = Halves(format, tintedLeft, tintedRight, 4, &stride);
    const std::vector<float> shown = BoxColours(tinted.data(), format, 40, 30, stride, all, back);
    ASSERT_EQ(shown.size(), 512u) << format;
    EXPECT_FLOAT_EQ(shown[6 * 64 + 1 * 8 + 0], 0.5f) << format;
    EXPECT_FLOAT_EQ(shown[0 * 64 + 3 * 8 + 6], 0.5f) << format;
    const std::vector<float> reference = BoxColours(marked.data(), format, 40, 30, stride, all);
    EXPECT_FLOAT_EQ(reference[0 * 64 + 3 * 8 + 7], 0.5f) << format;
    EXPECT_FLOAT_EQ(ColourLikeness(shown, reference), 0.5f) << format;
    const std::vector<float> fine = FineBoxColours(marked.data(), format, 40, 30, stride, all);
    EXPECT_EQ(ColoursAtExposure(fine, back), shown) << format;
    EXPECT_LT(ColourLikeness(BoxColours(tinted.data(), format, 40, 30, stride, all, ColourFactors(1.2f)), reference),
              0.01f)
        << format;
  }
}

// The ring around a box leaves out the box, its right column and bottom row
// excluded: a box on the left half's columns 5..19 (ring x 0..26) sees 5
// columns of the left colour and 7 of the right; one on rows 5..14 of the
// top half (ring y 0..19) 5 rows of each.
TEST(BoxColours, TheRingLeavesOutExactlyTheBox) {
  const uint8_t blue[3] = {200, 40, 10}, orange[3] = {10, 120, 230};
  const int orangeBin = (10 >> 5) * 64 + (120 >> 5) * 8 + (230 >> 5);
  const struct {
    bool rows;
    gx_rect_t box;
    float orange;
  } cases[] = {{false, {5, 0, 20, 30}, 7.0f / 12.0f}, {true, {0, 5, 40, 15}, 0.5f}};
  for (const auto& c : cases) {
    int stride = 0;
    const std::vector<uint8_t> f = Halves(GX_PIX_FMT_BGR888, blue, orange, 0, &stride, c.rows);
    const std::vector<float> ring = SurroundColours(f.data(), GX_PIX_FMT_BGR888, 40, 30, stride, c.box);
    ASSERT_EQ(ring.size(), 512u);
    EXPECT_FLOAT_EQ(ring[orangeBin], c.orange) << c.rows;
  }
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
  // A frame of one pixel has that pixel's colour.
  const uint8_t pixel[4] = {200, 40, 10, 0};
  const std::vector<float> one = BoxColours(pixel, GX_PIX_FMT_BGRA8888, 1, 1, 4, {0, 0, 1, 1});
  ASSERT_EQ(one.size(), 512u);
  EXPECT_EQ(one[(200 >> 5) * 64 + (40 >> 5) * 8 + (10 >> 5)], 1.0f);
  // Colours against none (a box outside the frame) have no likeness.
  const std::vector<float> all = BoxColours(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {0, 0, 40, 30});
  EXPECT_EQ(ColourLikeness({}, all), -1.0f);
  EXPECT_EQ(ColourLikeness(all, {}), -1.0f);
  EXPECT_EQ(WeightedColourLikeness(std::vector<float>(all.size(), 1.0f), all, {}), -1.0f);
}

// Which pictures are grey: the two halves of the 40 x 30 frame in channel
// values (blue, green, red) from grey to plainly coloured, in every packed
// layout; the share covers the box with its ring (here the whole frame for
// a centred box, half of it for the left half's box, clipped at the edges).
TEST(GreyShare, CountsThePixelsWhoseChannelsAgree) {
  const uint8_t grey[3] = {90, 90, 90}, nearGrey[3] = {96, 90, 98}, edge[3] = {99, 91, 91},
                tinted[3] = {100, 90, 91}, green[3] = {90, 120, 90}, orange[3] = {10, 120, 230};
  const struct {
    const uint8_t *left, *right;
    gx_rect_t box;
    float share;
    bool rows = false;
  } cases[] = {
      {grey, grey, {10, 8, 30, 22}, 1.0f},
      {grey, nearGrey, {10, 8, 30, 22}, 1.0f},  // within the spread of 8
      {grey, edge, {10, 8, 30, 22}, 1.0f},      // at it
      {grey, tinted, {10, 8, 30, 22}, 0.5f},    // just past it, on the right half
      {grey, green, {10, 8, 30, 22}, 0.5f},     // green alone away from blue and red
      {grey, orange, {10, 8, 30, 22}, 0.5f},
      {orange, orange, {10, 8, 30, 22}, 0.0f},
      {grey, orange, {0, 0, 12, 30}, 1.0f},           // with its ring x 0..17, all grey
      {grey, orange, {26, 0, 40, 30}, 1.0f / 21.0f},  // x 19..39, one grey column
      // Grey above orange (rows 0..14 grey): the ring above and below.
      {grey, orange, {0, 0, 40, 12}, 15.0f / 18.0f, true},  // y 0..17
      {grey, orange, {0, 12, 40, 24}, 9.0f / 24.0f, true},  // y 6..29
  };
  for (const auto& c : cases)
    for (int format : {GX_PIX_FMT_BGR888, GX_PIX_FMT_RGB888, GX_PIX_FMT_BGRA8888, GX_PIX_FMT_RGBA8888}) {
      int stride = 0;
      const std::vector<uint8_t> f = Halves(format, c.left, c.right, 3, &stride, c.rows);
      EXPECT_FLOAT_EQ(GreyShare(f.data(), format, 40, 30, stride, c.box), c.share)
          << format << " box " << c.box.left << "," << c.box.top;
    }
  int stride = 0;
  const std::vector<uint8_t> bgr = Halves(GX_PIX_FMT_BGR888, grey, grey, 0, &stride);
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_GRAY8, 40, 30, 120, {10, 8, 30, 22}), -1.0f);
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_NV21, 40, 30, 120, {10, 8, 30, 22}), -1.0f);
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {60, 0, 90, 30}), -1.0f);
  // Boxes whose ring ends just at the frame's right or bottom edge.
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {45, 0, 55, 30}), -1.0f);
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {0, 35, 40, 45}), -1.0f);
  EXPECT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {10, 10, 10, 20}), -1.0f);
  EXPECT_EQ(GreyShare(nullptr, GX_PIX_FMT_BGR888, 40, 30, 120, {10, 8, 30, 22}), -1.0f);
  EXPECT_FLOAT_EQ(GreyShare(bgr.data(), GX_PIX_FMT_BGR888, 40, 30, 120, {-2147483647, -5, 2147483647, 40}), 1.0f);
}

// A thin figure in a loose box is mostly ground: in an 80 x 40 grey frame a
// red bar 4 pixels wide stands in the middle of the marked 20 x 20 box, and
// a blue one in another box. Each box's inner part is two thirds ground, so
// the plain share (2/3) passes any floor up to it, though the figures have
// no colour in common. Weighed by the marked box's surroundings (all
// ground: weight kBackgroundShare), the ground counts for little.
TEST(BoxColours, TheMarkedBoxSurroundingsWeighLittle) {
  const uint8_t grey[3] = {100, 100, 100}, red[3] = {10, 40, 200}, blue[3] = {200, 40, 10};
  std::vector<uint8_t> f(80 * 40 * 3);
  auto paint = [&](int x0, int x1, int y0, int y1, const uint8_t c[3]) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < 3; ++k) f[static_cast<size_t>((y * 80 + x) * 3 + k)] = c[k];
  };
  paint(0, 80, 0, 40, grey);
  paint(18, 22, 10, 30, red);
  paint(58, 62, 10, 30, blue);
  paint(78, 80, 0, 40, red);  // beyond the marked box's surroundings
  const gx_rect_t marked{10, 10, 30, 30}, other{50, 10, 70, 30};
  const std::vector<float> a = BoxColours(f.data(), GX_PIX_FMT_BGR888, 80, 40, 240, marked);
  const std::vector<float> b = BoxColours(f.data(), GX_PIX_FMT_BGR888, 80, 40, 240, other);
  EXPECT_NEAR(ColourLikeness(a, b), 2.0f / 3.0f, 1e-6f);

  // The ring reaches 10 pixels past every side, clipped at the frame's top
  // and bottom (x 0..39, y 0..39), and leaves the box out: all ground.
  const std::vector<float> ring = SurroundColours(f.data(), GX_PIX_FMT_BGR888, 80, 40, 240, marked);
  const int greyBin = (100 >> 5) * 64 + (100 >> 5) * 8 + (100 >> 5);
  ASSERT_EQ(ring.size(), 512u);
  EXPECT_FLOAT_EQ(ring[greyBin], 1.0f);
  const std::vector<float> weights = BackgroundWeights(ring);
  ASSERT_EQ(weights.size(), 512u);
  EXPECT_FLOAT_EQ(weights[greyBin], dovoradad::kBackgroundShare);
  EXPECT_FLOAT_EQ(weights[(10 >> 5) * 64 + (40 >> 5) * 8 + (200 >> 5)], 1.0f);

  // Only the ground is shared: w * 2/3 over the weighted masses 1/3 + w * 2/3.
  const double w = dovoradad::kBackgroundShare;
  EXPECT_NEAR(WeightedColourLikeness(weights, a, b), w * (2.0 / 3) / (1.0 / 3 + w * 2.0 / 3), 1e-6);
  EXPECT_FLOAT_EQ(WeightedColourLikeness(weights, a, a), 1.0f);
  // A histogram without mass is like nothing.
  EXPECT_EQ(WeightedColourLikeness(weights, a, std::vector<float>(512, 0.0f)), 0.0f);
  // Without weights (a grey frame, a box filling the frame) the share is the
  // plain one; histograms that do not match give -1.
  EXPECT_EQ(SurroundColours(f.data(), GX_PIX_FMT_BGR888, 80, 40, 240, {0, 0, 80, 40}).size(), 0u);
  EXPECT_EQ(SurroundColours(f.data(), GX_PIX_FMT_GRAY8, 80, 40, 240, marked).size(), 0u);
  EXPECT_EQ(BackgroundWeights({}).size(), 0u);
  EXPECT_FLOAT_EQ(WeightedColourLikeness({}, a, b), ColourLikeness(a, b));
  EXPECT_EQ(WeightedColourLikeness(weights, {}, b), -1.0f);
  // No weighted mass left to bring back to a sum of 1: nothing in common.
  EXPECT_EQ(WeightedColourLikeness(weights, std::vector<float>(512, 0.0f), b), 0.0f);
  EXPECT_EQ(WeightedColourLikeness(std::vector<float>(512, 0.0f), a, b), 0.0f);
  EXPECT_EQ(WeightedColourLikeness(std::vector<float>(3, 1.0f), a, b), -1.0f);
}

}  // namespace
