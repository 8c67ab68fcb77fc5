#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "segment/gen_seg.h"

namespace {

using protector::ShadowBlob;

ShadowBlob Map(int c, int h, int w, float fill) {
  ShadowBlob b(std::array<int, 4>{1, c, h, w}, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
               sdk_cv::LAYOUT_NCHW);
  std::fill(static_cast<float*>(b.data()), static_cast<float*>(b.data()) + b.count_, fill);
  return b;
}

float* F(ShadowBlob& b) { return static_cast<float*>(b.data()); }

TEST(GenSegCleanup, HoleReductionIslandsAndHoles) {
  GenSeg g;  // hole_reducing_param 0.006, threshold_low 0
  struct Case {
    std::vector<int> island;  // pixels of value 2.0 in a 40 x 25 map of -1.0
    float expect;
  } cases[] = {{{410, 411, 412}, -2.0f}, {{410, 411, 412, 450, 451, 452}, 2.0f}};
  for (const Case& c : cases) {
    ShadowBlob m = Map(1, 25, 40, -1.0f);
    for (int p : c.island) F(m)[p] = 2.0f;
    ComponentList comps;
    g.ReduceHoles(m, &comps);
    EXPECT_EQ(F(m)[410], c.expect);
    ASSERT_EQ(comps.size(), 1u);  // listed before relabelling
    EXPECT_EQ(comps[0].size(), c.island.size());
  }
  // A small hole in row 0 takes the label of its left neighbour; a small
  // component seeded at the top-left keeps its own.
  ShadowBlob m = Map(1, 25, 40, 1.0f);
  F(m)[0] = -1.0f;
  F(m)[20] = -1.0f;
  ComponentList comps;
  g.ReduceHoles(m, &comps);
  EXPECT_EQ(F(m)[0], -1.0f);
  EXPECT_EQ(F(m)[20], 1.0f);
  // Two channels swap in relabelled pixels.
  ShadowBlob two = Map(2, 25, 40, 0.0f);
  for (int p = 0; p < 1000; ++p) F(two)[p] = 1.0f;
  F(two)[1000 + 500] = 3.0f;
  g.ReduceHoles(two, &comps);
  EXPECT_EQ(F(two)[500], 3.0f);
  EXPECT_EQ(F(two)[1500], 1.0f);
  // Three labels: rows 0..4 label 1, the rest label 2 but for a one-pixel
  // hole of label 0 at (5, 5). It takes the label above it, not the left one.
  const int N = 1000, hole = 5 * 40 + 5;
  ShadowBlob three = Map(3, 25, 40, 0.0f);
  for (int p = 0; p < N; ++p) F(three)[(p < 200 ? 1 : 2) * N + p] = 1.0f;
  F(three)[2 * N + hole] = 0.0f;
  F(three)[hole] = 3.0f;
  g.ReduceHoles(three, &comps);
  EXPECT_EQ(F(three)[N + hole], 3.0f);
  EXPECT_EQ(F(three)[2 * N + hole], 0.0f);
}

TEST(GenSegCleanup, LargestRegionFirstOnTie) {
  GenSeg g;
  ShadowBlob m = Map(1, 10, 10, -1.0f);
  for (int p : {11, 12, 77, 78}) F(m)[p] = 1.0f;
  g.KeepLargestRegion(m);
  EXPECT_EQ(F(m)[11], 1.0f);
  EXPECT_EQ(F(m)[77], static_cast<float>(0.0 - 0.1));
}

TEST(GenSegCleanup, ValuesOnTheLowThresholdAreBackground) {
  GenSeg g;  // threshold_low 0
  // Hole reduction: six pixels of exactly 0 in a plane of -1 form no component.
  ShadowBlob m = Map(1, 25, 40, -1.0f);
  for (int p : {410, 411, 412, 450, 451, 452}) F(m)[p] = 0.0f;
  ComponentList comps;
  g.ReduceHoles(m, &comps);
  EXPECT_TRUE(comps.empty());
  // Largest region: three pixels of exactly 0 do not outweigh two above it.
  ShadowBlob k = Map(1, 10, 10, -1.0f);
  for (int p : {11, 12}) F(k)[p] = 1.0f;
  for (int p : {55, 56, 57}) F(k)[p] = 0.0f;
  g.KeepLargestRegion(k);
  EXPECT_EQ(F(k)[11], 1.0f);
  EXPECT_EQ(F(k)[55], 0.0f);
}

TEST(GenSegCleanup, TrackedBoxSpansComponentsOfAHundredthOfTheLargest) {
  GenSeg g;
  // A 5 x 5 block at the top-left and one pixel at the bottom-right (1 / 25 of
  // the block): the box spans the map, so the region stays the whole frame.
  ShadowBlob m = Map(1, 10, 10, -1.0f);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) F(m)[y * 10 + x] = 1.0f;
  F(m)[99] = 1.0f;
  ComponentList comps;
  const SegBox R = {0, 0, 1, 1};
  EXPECT_EQ(g.UpdateRoi(nullptr, m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.0f), R);
  // Without the pixel the block alone sets the box: 0..4 of 0..9.
  F(m)[99] = -1.0f;
  const SegBox r = g.UpdateRoi(nullptr, m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.0f);
  EXPECT_FLOAT_EQ(r[2], 4.0f / 9);
  EXPECT_FLOAT_EQ(r[3], 4.0f / 9);
}

TEST(GenSegCleanup, FloodFillAllForeground4096) {
  const int n = 4096;
  std::vector<int> labels(static_cast<size_t>(n) * n, 1), ids(labels.size(), -1);
  std::vector<int> pixels;
  EXPECT_EQ(flood_fill_component(labels.data(), 0, 0, n, n, 0, 1, ids.data(), &pixels), n * n);
  EXPECT_EQ(pixels.size(), labels.size());
}

TEST(GenSegCleanup, ColourStatistics) {
  GenSeg g;
  g.m_net_params.color_stat = true;
  ShadowBlob m = Map(1, 4, 4, 5.0f);
  for (int fmt : {CV_PIX_FMT_BGR888, CV_PIX_FMT_RGB888}) {
    std::vector<unsigned char> px(8 * 8 * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
      px[i] = 10;
      px[i + 1] = 20;
      px[i + 2] = 30;
    }
    float mean[3] = {-1, -1, -1};
    std::vector<float> hist(1024, 0);
    g.ComputeColorStatistics(m, px.data(), 8, 8, 0, fmt, mean, hist.data());
    const float blue = fmt == CV_PIX_FMT_BGR888 ? 10 : 30;
    EXPECT_EQ(mean[0], blue);
    EXPECT_EQ(hist[static_cast<int>(blue)], 1.0f);
    if (fmt == CV_PIX_FMT_BGR888) {
      EXPECT_EQ(hist[790], 1.0f);
    }
  }
  {
    // Samples at x = 0, 7/3, 14/3, 7 of a blue ramp of 10 x: 0, 23.3, 46.7,
    // 70, binned to the nearest byte.
    std::vector<unsigned char> ramp(8 * 8 * 3, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ramp[(y * 8 + x) * 3] = static_cast<unsigned char>(10 * x);
    float mean[3] = {-1, -1, -1};
    std::vector<float> hist(1024, 0);
    g.ComputeColorStatistics(m, ramp.data(), 8, 8, 0, CV_PIX_FMT_BGR888, mean, hist.data());
    EXPECT_NEAR(mean[0], 35.0f, 1e-4);
    for (int b : {0, 23, 47, 70}) EXPECT_EQ(hist[b], 0.25f) << b;
    EXPECT_EQ(hist[46], 0.0f);
  }
  float mean[3] = {-1, -1, -1};
  std::vector<float> hist(1024, 0);
  // Map values on threshold_high (0.85) are not inside.
  ShadowBlob edge = Map(1, 4, 4, 0.85f);
  g.ComputeColorStatistics(edge, std::vector<unsigned char>(8 * 8 * 3, 1).data(), 8, 8, 0, CV_PIX_FMT_BGR888,
                           mean, hist.data());
  EXPECT_EQ(mean[0], -1.0f);
  ShadowBlob none = Map(1, 4, 4, -5.0f);
  std::vector<unsigned char> px(8 * 8 * 3, 1);
  g.ComputeColorStatistics(none, px.data(), 8, 8, 0, CV_PIX_FMT_BGR888, mean, hist.data());
  EXPECT_EQ(mean[0], -1.0f);
  EXPECT_EQ(hist[5], -1.0f);
}

TEST(GenSegCleanup, MaskScore) {
  std::vector<float> a(100, -5.0f);
  EXPECT_EQ(mask_confidence_score(a.data(), nullptr, 10, 10, 2.197f, 0.008f), 0.0f);
  std::fill(a.begin(), a.end(), 5.0f);
  EXPECT_FLOAT_EQ(mask_confidence_score(a.data(), nullptr, 10, 10, 2.197f, 0.008f),
                  static_cast<float>(100 / 100.001));
  struct Case {
    float low_half, high_half, join, expect;
  } cases[] = {
      {1.0f, 1.0f, 2.197f, 0.0f},                      // no confident pixel: no region counts
      {0.25f, 5.0f, 2.197f, static_cast<float>(100 / 100.001)},  // 0 <= d counts as inside
      {-0.25f, 5.0f, 2.197f, static_cast<float>(50 / 100.001)},  // d < 0 counts against
      {-2.3f, 5.0f, 3.0f, static_cast<float>(50 / 50.001)},      // joined, at or below -2.197: left out
  };
  for (const Case& c : cases) {
    // Rows 0..4 hold low_half, rows 5..9 high_half.
    for (int p = 0; p < 100; ++p) a[p] = p < 50 ? c.low_half : c.high_half;
    EXPECT_FLOAT_EQ(mask_confidence_score(a.data(), nullptr, 10, 10, c.join, 0.008f), c.expect)
        << c.low_half << " " << c.high_half;
  }
}

TEST(GenSegCleanup, UpdateRoiShapeAndHysteresis) {
  GenSeg g;
  ShadowBlob m = Map(1, 4, 4, 0.0f);
  ComponentList comps;
  const SegBox R = {0, 0, 1, 1};
  struct Case {
    std::array<float, 5> box;
    float aspect;  // expected width / height before clipping
  } cases[] = {{{0.4f, 0.4f, 0.52f, 0.5f, 1}, 1.33f},
               {{0.4f, 0.4f, 0.49f, 0.5f, 1}, 1 / 1.33f},
               {{0.4f, 0.4f, 0.5f, 0.5f, 1}, 1.0f}};
  for (const Case& c : cases) {
    const SegBox r = g.UpdateRoi(c.box.data(), m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.4f);
    EXPECT_NEAR((r[2] - r[0]) / (r[3] - r[1]), c.aspect, 1e-4);
  }
  std::array<float, 5> low = {0.4f, 0.4f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(g.UpdateRoi(low.data(), m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.4f), R);
  // A score on the minimum is enough.
  std::array<float, 5> on = {0.4f, 0.4f, 0.5f, 0.5f, 0.8f};
  EXPECT_NE(g.UpdateRoi(on.data(), m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.4f), R);
  // A region edge moving inward by less than the threshold stays.
  std::array<float, 5> near = {0.1f, 0.1f, 0.9f, 0.9f, 1};
  const SegBox r = g.UpdateRoi(near.data(), m, R, &comps, false, 0.006f, 1.33f, 0.8f, 1.0f);
  EXPECT_EQ(r, R);
}

TEST(GenSegResample, Geometry) {
  // Identity: a crop of the whole frame at the map size is copied.
  std::vector<float> src(5 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i) * 0.37f;
  std::vector<float> dst(5 * 4, -9.0f);
  resize_map_bicubic(src.data(), 5, 4, dst.data(), 5, 4, nullptr, 5, 4, 5, 4);
  EXPECT_EQ(dst, src);
  // A half-width rectangle on a 101-column map writes columns 0..50.
  std::vector<float> one(3 * 3, 1.0f), wide(101 * 2, -5.0f);
  const float R[4] = {0, 0, 0.5f, 1};
  resize_map_bilinear(one.data(), 3, 3, wide.data(), 101, 2, R, 101, 2, 3, 3);
  EXPECT_EQ(wide[50], 1.0f);
  EXPECT_EQ(wide[51], -5.0f);
  // A window starting between columns (25.5) starts at the lower one.
  std::fill(wide.begin(), wide.end(), -5.0f);
  const float late[4] = {0.255f, 0, 1, 1};
  resize_map_bilinear(one.data(), 3, 3, wide.data(), 101, 2, late, 101, 2, 3, 3);
  EXPECT_EQ(wide[24], -5.0f);
  EXPECT_EQ(wide[25], 1.0f);
  // Bicubic at X = 0.5 of a two-pixel step: taps -1 (moved, 0.0001), 0, 1, 2.
  std::vector<float> s4 = {1, 2, 4, 8};
  std::vector<float> d(1, 0);
  const float w0 = 0.0001f, w1 = 0.59375f, w2 = 0.59375f, w3 = -0.09375f;
  const float sum = w0 + w1 + w2 + w3;
  const float expect = w0 / sum * 1 + w1 / sum * 1 + w2 / sum * 2 + w3 / sum * 4;
  // One destination column, frame 2 wide, crop 2 wide, source 4: X = 3 * (1 * (0.5 - 0) - 0.5) = 0
  // gives t = 0; use a frame of 4 columns to land on X = 0.5.
  resize_map_bicubic(s4.data(), 4, 1, d.data(), 1, 1, nullptr, 1, 1, 1, 1);
  EXPECT_NEAR(d[0], 1.0f, 1e-6);
  std::vector<float> d2(4, 0);
  resize_map_bicubic(s4.data(), 4, 1, d2.data(), 2, 1, nullptr, 2, 1, 4, 1);
  // Column 0: X = 1 * (2 * (0.5 * 1 - 0) - 0.5) = 0.5.
  EXPECT_NEAR(d2[0], expect, 1e-6);
}

// The build's row pass (gathers on x86) gives the portable pass's bits, over
// enlargements, reductions, unit steps and region windows, small maps and
// frame-size ones, with infinities among the scores; with a score for
// outside, the rest of the plane holds it.
TEST(GenSegResample, NativeRowsMatchTheReference) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-8.0f, 8.0f);
  const float half[4] = {0.1f, 0.2f, 0.55f, 0.9f};
  const struct {
    int Ws, Hs, W, H, Wr, Hr;
    const float* R;
  } cases[] = {{256, 256, 1280, 720, 256, 256, nullptr}, {33, 17, 101, 40, 33, 17, nullptr},
               {64, 48, 20, 13, 64, 48, nullptr},        {40, 30, 40, 30, 40, 30, nullptr},
               {65, 65, 300, 200, 129, 129, half},       {7, 5, 9, 31, 7, 5, half},
               // Frame-size maps of odd sizes: a unit-step copy, row ends
               // that are no whole block, and a region window.
               {257, 255, 1279, 721, 257, 255, nullptr}, {1031, 517, 1031, 517, 1031, 517, nullptr},
               {129, 129, 1201, 901, 257, 257, half}};
  for (const auto& c : cases)
    for (bool cubic : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Ws << "x" << c.Hs << " -> " << c.W << "x" << c.H << (cubic ? " cubic" : ""));
      std::vector<float> src(static_cast<size_t>(c.Ws) * c.Hs);
      for (float& v : src) v = u(rng);
      src[3] = INFINITY;
      src[src.size() / 2] = -INFINITY;
      std::vector<float> want(static_cast<size_t>(c.W) * c.H, 7.0f), got(want), bytes_src(want);
      std::vector<uint8_t> bytes(want.size(), 200);
      resize_map_reference(src.data(), c.Ws, c.Hs, want.data(), c.W, c.H, c.R, c.W, c.H, c.Wr, c.Hr, cubic);
      const float outside = -5.0f;
      (cubic ? resize_map_bicubic : resize_map_bilinear)(src.data(), c.Ws, c.Hs, got.data(), c.W, c.H, c.R, c.W,
                                                         c.H, c.Wr, c.Hr, &outside);
      (cubic ? resize_map_bicubic_u8 : resize_map_bilinear_u8)(src.data(), c.Ws, c.Hs, bytes.data(), c.W, c.H, c.R,
                                                               c.W, c.H, c.Wr, c.Hr, &outside);
      size_t differ = 0, outside_wrong = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        // The reference leaves 7 outside the window.
        const bool in = want[i] != 7.0f;
        const float expect = in ? want[i] : outside;
        uint32_t a, b;
        std::memcpy(&a, &expect, 4);
        std::memcpy(&b, &got[i], 4);
        if (a != b && !(std::isnan(expect) && std::isnan(got[i]))) ++differ;
        if (bytes[i] != seg_encode_byte(expect)) ++differ;
        if (!in && got[i] != outside) ++outside_wrong;
      }
      EXPECT_EQ(differ, 0u);
      EXPECT_EQ(outside_wrong, 0u);
    }
}

TEST(GenSegResample, ByteEncoding) {
  struct Case {
    float v;
    uint8_t b;
  } cases[] = {{-7.0f, 0}, {0.0f, 127}, {0.1f, 130}, {5.0f, 255}, {9.0f, 255}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(seg_encode_byte(c.v), c.b) << c.v;
}

// A 1280 x 720 frame's list of the two targets `t`, one of them to be chosen.
cv_segmenting_roi_list_t OneOfTwoTargets(cv_target_t* t) {
  cv_segmenting_roi_list_t rois{};
  rois.image_width = 1280;
  rois.image_height = 720;
  rois.p_count = 2;
  rois.select_num = 1;
  rois.targets = t;
  return rois;
}

TEST(GenSegRois, TargetsChosenRankedAndFollowed) {
  GenSeg g;
  std::istringstream in(R"({"width": 9, "height": 9})");
  ASSERT_TRUE(g.ParseParam(in));
  cv_target_t t[2] = {};
  auto set = [](cv_target_t& x, int l, int tp, int r, int b, float s, int id) {
    x.detection.rect = {l, tp, r, b};
    x.detection.score = s;
    x.id = id;
  };
  set(t[0], 100, 300, 199, 399, 0.9f, 7);   // far from the centre
  set(t[1], 600, 310, 699, 409, 0.9f, 8);   // central: ranked first
  cv_segmenting_roi_list_t rois = OneOfTwoTargets(t);
  cv_segmenting_bbox_t bbox{};
  g.TrackRois(&rois, &bbox);
  ASSERT_EQ(bbox.count, 1u);
  EXPECT_EQ(bbox.ids[0], 8);
  // cx 649.5, S 100: left int(569.5) = 569, right int(729.5) = 729.
  EXPECT_FLOAT_EQ(bbox.boxes[0], 569.0f / 1279);
  EXPECT_FLOAT_EQ(bbox.boxes[2], 729.0f / 1279);
  // cy 359.5: top int(259.5) = 259, bottom int(419.5) = 419.
  EXPECT_FLOAT_EQ(bbox.boxes[1], 259.0f / 719);
  EXPECT_FLOAT_EQ(bbox.boxes[3], 419.0f / 719);
  GenSeg::ReleaseBoxArrays(&bbox);
  // Moved 10 rows down: the top moves less than "updatebbox_thr" and stays.
  set(t[1], 600, 320, 699, 419, 0.9f, 8);
  g.TrackRois(&rois, &bbox);
  EXPECT_FLOAT_EQ(bbox.boxes[1], 259.0f / 719);
  EXPECT_FLOAT_EQ(bbox.boxes[3], 429.0f / 719);
  GenSeg::ReleaseBoxArrays(&bbox);
  // The followed target stays chosen although the other now ranks higher.
  set(t[0], 590, 310, 689, 409, 0.9f, 7);
  set(t[1], 1100, 310, 1199, 409, 0.9f, 8);
  g.TrackRois(&rois, &bbox);
  EXPECT_EQ(bbox.ids[0], 8);
  GenSeg::ReleaseBoxArrays(&bbox);
  // Too small a frame: targets ignored.
  rois.image_width = 1;
  bbox = {};
  g.TrackRois(&rois, &bbox);
  EXPECT_EQ(bbox.count, 0u);
  EXPECT_EQ(bbox.boxes, nullptr);
}

// A face in the frame's bottom-right corner: its region ends on the last
// column and row (1.0), never past them; moved 40 columns left, the left
// edge follows and the right one, 16 columns (0.0125) in, holds.
TEST(GenSegRois, RegionAtTheCornerEndsOnTheLastPixelAndHoldsItsRightEdge) {
  GenSeg g;
  std::istringstream in(R"({"width": 9, "height": 9})");
  ASSERT_TRUE(g.ParseParam(in));
  cv_target_t t[1] = {};
  t[0].detection.rect = {1200, 650, 1279, 719};  // cx 1239.5, cy 684.5, S 80
  t[0].detection.score = 0.9f;
  t[0].id = 3;
  cv_segmenting_roi_list_t rois = OneOfTwoTargets(t);
  rois.p_count = 1;
  cv_segmenting_bbox_t bbox{};
  g.TrackRois(&rois, &bbox);
  ASSERT_EQ(bbox.count, 1u);
  EXPECT_FLOAT_EQ(bbox.boxes[0], 1175.0f / 1279);  // int(1239.5 - 64)
  EXPECT_FLOAT_EQ(bbox.boxes[1], 604.0f / 719);    // int(684.5 - 80)
  EXPECT_FLOAT_EQ(bbox.boxes[2], 1.0f);            // int(1303.5), clipped
  EXPECT_FLOAT_EQ(bbox.boxes[3], 1.0f);            // int(732.5), clipped
  GenSeg::ReleaseBoxArrays(&bbox);
  t[0].detection.rect = {1160, 650, 1239, 719};  // right int(1263.5) = 1263
  g.TrackRois(&rois, &bbox);
  ASSERT_EQ(bbox.count, 1u);
  EXPECT_FLOAT_EQ(bbox.boxes[0], 1135.0f / 1279);
  EXPECT_FLOAT_EQ(bbox.boxes[2], 1.0f);
  GenSeg::ReleaseBoxArrays(&bbox);
}

// The region a fresh engine reading `doc` gives the one target it picks of
// two (ids 1 and 2, score 0.9) on a 1280 x 720 frame.
SegBox ChosenRegion(const char* doc, const cv_rect_t& a, const cv_rect_t& b, int* id) {
  GenSeg g;
  std::istringstream in(doc);
  EXPECT_TRUE(g.ParseParam(in));
  cv_target_t t[2] = {};
  t[0].detection.rect = a;
  t[1].detection.rect = b;
  t[0].detection.score = t[1].detection.score = 0.9f;
  t[0].id = 1;
  t[1].id = 2;
  cv_segmenting_roi_list_t rois = OneOfTwoTargets(t);
  cv_segmenting_bbox_t bbox{};
  g.TrackRois(&rois, &bbox);
  SegBox box = {-1, -1, -1, -1};
  *id = 0;
  if (bbox.count == 1) {
    std::memcpy(box.data(), bbox.boxes, sizeof(box));
    *id = bbox.ids[0];
  }
  GenSeg::ReleaseBoxArrays(&bbox);
  return box;
}

TEST(GenSegRois, EqualRanksKeepTheirOrder) {
  // Mirror images about the frame's centre rank alike: the first listed wins.
  int id = 0;
  ChosenRegion(R"({"width": 9, "height": 9})", {100, 300, 199, 399}, {1080, 300, 1179, 399}, &id);
  EXPECT_EQ(id, 1);
}

// A target ranks by its edge farthest from the frame's centre: each target
// below has one edge 0.92 of the half frame out and the others near the
// centre, and gives way to a small one whose farthest edge (its top) is
// 0.72 out.
TEST(GenSegRois, TheFarthestEdgeRanks) {
  const cv_rect_t small = {400, 100, 499, 199};
  const struct {
    const char* what;
    cv_rect_t a;
  } cases[] = {{"left", {50, 330, 650, 390}},
               {"right", {630, 330, 1230, 390}},
               {"top", {610, 30, 670, 370}},
               {"bottom", {610, 350, 670, 690}}};
  for (const auto& c : cases) {
    int id = 0;
    ChosenRegion(R"({"width": 9, "height": 9})", c.a, small, &id);
    EXPECT_EQ(id, 2) << c.what;
  }
}

TEST(GenSegRois, ANeighbourBelowCutsTheRegion) {
  // Target A (cx 639.5, cy 359.5, S 100) with smaller minimum coefficients
  // {0.5, 1, 0.5, 0.3}; B below it reaches up to 449.5 - 0.8 * 100 = 369.
  const char* doc = R"({"width": 9, "height": 9, "faceminrect_coeff": [0.5, 1, 0.5, 0.3]})";
  const cv_rect_t a = {590, 310, 689, 409};
  int id = 0;
  SegBox box = ChosenRegion(doc, a, {600, 400, 699, 499}, &id);
  EXPECT_EQ(id, 1);
  // B's extended box covers 99 x 50 of 99 x 130: the bottom goes up to the
  // larger of 369 and the minimum int(359.5 + 30) = 389. Still overlapping
  // (20 rows of 130): the sides shrink to the minimum, 589 and 689.
  EXPECT_FLOAT_EQ(box[0], 589.0f / 1279);
  EXPECT_FLOAT_EQ(box[1], 259.0f / 719);
  EXPECT_FLOAT_EQ(box[2], 689.0f / 1279);
  EXPECT_FLOAT_EQ(box[3], 389.0f / 719);
  // B 37 rows lower reaches up to 406: 99 x 13 of 99 x 130 is a tenth, not
  // above it, and A keeps its whole region.
  box = ChosenRegion(doc, a, {600, 437, 699, 536}, &id);
  EXPECT_EQ(id, 1);
  EXPECT_FLOAT_EQ(box[0], 559.0f / 1279);
  EXPECT_FLOAT_EQ(box[3], 419.0f / 719);
}

// Key points of a 101 x 51 frame's target: normalised by the frame, then
// placed in its crop (0.25, 0.2)-(0.75, 0.8); an index past the target's
// points reads as (0, 0).
TEST(GenSegRois, KeyPointsMapIntoTheirCrop) {
  GenSeg g;
  g.m_net_params.keypoints_idx = {0, 1, 2};
  std::vector<float> points = {50, 25, 0, 25, 40, 0};
  cv_target_t t{};
  t.id = 4;
  t.landmarks.points = points.data();
  t.landmarks.point_count = 2;
  const cv_segmenting_roi_list_t rois{0, nullptr, 0, 101, 51, 1, &t};
  cv_segmenting_bbox_t bbox{};
  bbox.count = 1;
  bbox.ids = new int[1]{4};
  std::vector<std::vector<float>> lists;
  g.MapKeypoints(&rois, &bbox, {SegBox{0.25f, 0.2f, 0.75f, 0.8f}}, &lists);
  const std::vector<float> frame = {0.5f, 0.5f, 0.25f, 0.8f, 0.0f, 0.0f};
  const std::vector<float> crop = {0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f};
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].size(), crop.size());
  for (size_t k = 0; k < crop.size(); ++k) {
    EXPECT_NEAR(bbox.keypoints[k], frame[k], 1e-6) << k;
    EXPECT_NEAR(lists[0][k], crop[k], 1e-6) << k;
  }
  GenSeg::ReleaseBoxArrays(&bbox);
}

TEST(GenSegFrames, Nv21NearestAndWindows) {
  // A 2 x 2 NV21 frame: luma 10..40, one V, U pair; out Y, U, V per pixel.
  const unsigned char nv21[6] = {10, 20, 30, 40, 200, 100};
  unsigned char out[12] = {};
  nv21_to_yuv_nearest(nv21, 2, 2, 2, out, 2, 2);
  const unsigned char expect[12] = {10, 100, 200, 20, 100, 200, 30, 100, 200, 40, 100, 200};
  EXPECT_EQ(0, std::memcmp(out, expect, sizeof(out)));
  // Windows reach out: floor of the start, ceiling of the end.
  const float r[4] = {0.5f, 0.25f, 0.5f, 0.75f};
  EXPECT_EQ(seg_window(r, 4, 5), (SegPixBox{1, 1, 2, 3}));
  EXPECT_EQ(seg_window(nullptr, 4, 5), (SegPixBox{0, 0, 3, 4}));
}

}  // namespace

#include "segment/fill_input.h"

namespace {

TEST(GenSegFillInput, VectorRowsEqualScalarRows) {
  const int kIdx[2][3] = {{0, 1, 2}, {2, 1, 0}};
  const float mean[3] = {103.94f, 116.78f, 123.68f}, scale[3] = {0.017f, 0.0175f, 0.0171f};
  for (int bpp : {3, 4})
    for (const auto& idx : kIdx)
      for (bool interleaved : {false, true})
        for (int w : {1, 15, 16, 17, 47, 64}) {
          std::vector<uint8_t> src(static_cast<size_t>(w) * bpp);
          for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + 7);
          const int64_t plane = w;
          std::vector<uint8_t> a(3 * w, 0), b(3 * w, 1);
          fill_input_row_u8(src.data(), w, bpp, idx, interleaved, a.data(), plane, true);
          fill_input_row_u8(src.data(), w, bpp, idx, interleaved, b.data(), plane, false);
          EXPECT_EQ(a, b) << bpp << " " << interleaved << " " << w;
          std::vector<float> fa(3 * w, 0), fb(3 * w, 1);
          fill_input_row_f32(src.data(), w, bpp, idx, interleaved, fa.data(), plane, mean, scale, true);
          fill_input_row_f32(src.data(), w, bpp, idx, interleaved, fb.data(), plane, mean, scale, false);
          EXPECT_EQ(0, std::memcmp(fa.data(), fb.data(), fa.size() * 4)) << bpp << " " << w;
        }
}

}  // namespace
