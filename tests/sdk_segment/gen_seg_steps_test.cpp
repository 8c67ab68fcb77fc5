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
}

TEST(GenSegCleanup, LargestRegionFirstOnTie) {
  GenSeg g;
  ShadowBlob m = Map(1, 10, 10, -1.0f);
  for (int p : {11, 12, 77, 78}) F(m)[p] = 1.0f;
  g.KeepLargestRegion(m);
  EXPECT_EQ(F(m)[11], 1.0f);
  EXPECT_EQ(F(m)[77], static_cast<float>(0.0 - 0.1));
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
  float mean[3] = {-1, -1, -1};
  std::vector<float> hist(1024, 0);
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
  cv_segmenting_roi_list_t rois{};
  rois.image_width = 1280;
  rois.image_height = 720;
  rois.p_count = 2;
  rois.select_num = 1;
  rois.targets = t;
  cv_segmenting_bbox_t bbox{};
  g.TrackRois(&rois, &bbox);
  ASSERT_EQ(bbox.count, 1u);
  EXPECT_EQ(bbox.ids[0], 8);
  // cx 649.5, S 100: left int(569.5) = 569, right int(729.5) = 729.
  EXPECT_FLOAT_EQ(bbox.boxes[0], 569.0f / 1279);
  EXPECT_FLOAT_EQ(bbox.boxes[2], 729.0f / 1279);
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
