#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "densecrf/dense_crf_model.h"
#include "segment/gen_seg.h"

namespace {

// A one-plane image record over its own pixels.
struct Plane {
  Plane(int w, int h, int format, float fill = 0.0f)
      : bytes(static_cast<size_t>(w) * h * (format == CV_PIX_FMT_GRAYF32 ? 4 : format == CV_PIX_FMT_BGR888 ? 3 : 1)) {
    image.data = bytes.data();
    image.pixel_format = format;
    image.width = w;
    image.height = h;
    image.stride = static_cast<int>(bytes.size() / h);
    if (format == CV_PIX_FMT_GRAYF32) Fill(fill);
  }
  void Fill(float v) {
    for (size_t i = 0; i < bytes.size() / 4; ++i) f()[i] = v;
  }
  float* f() { return reinterpret_cast<float*>(bytes.data()); }
  std::vector<unsigned char> bytes;
  cv_image_t image{};
};

TEST(GenSegCompose, Thresholds) {
  struct Case {
    uint32_t flags;
    float hi, lo;
  } cases[] = {{0, 0.85f, 0.0f},
               {SEG_FLAG_BYTE_OUTPUT, 149.0f, 127.0f},
               {SEG_FLAG_CRF, 0.7006f, 0.5f},
               {SEG_FLAG_CRF | SEG_FLAG_IMAGE_MODE, 0.85f, 0.0f},
               {SEG_FLAG_PROBABILITY_OUTPUT | SEG_FLAG_BYTE_OUTPUT, 0.7006f, 0.5f}};
  for (const Case& c : cases) {
    GenSeg g;
    g.m_flags = c.flags;
    float hi = 0, lo = 0;
    g.GetThresholds(&hi, &lo);
    EXPECT_NEAR(hi, c.hi, 1e-4) << c.flags;
    EXPECT_NEAR(lo, c.lo, 1e-6) << c.flags;
  }
}

TEST(GenSegCompose, ValueConversions) {
  struct Case {
    uint32_t flags;
    float v, temperature;
    int out_format;
    float expect;
  } cases[] = {
      {0, 2.0f, -1, CV_PIX_FMT_GRAYF32, 1.0f},
      {0, 0.25f, -1, CV_PIX_FMT_GRAYF32, 0.25f},
      {0, -1.0f, -1, CV_PIX_FMT_GRAYF32, 0.0f},
      {0, 2.0f, -1, CV_PIX_FMT_GRAY8, 255},
      {0, 0.25f, -1, CV_PIX_FMT_GRAY8, 63},
      {0, 1.0f, -1, CV_PIX_FMT_GRAYF32, 1.0f / (1.0f + 0.000001f)},
      {SEG_FLAG_BINARY_OUTPUT, 1.0f, -1, CV_PIX_FMT_GRAYF32, 1.0f},
      {SEG_FLAG_BINARY_OUTPUT, 0.99f, -1, CV_PIX_FMT_GRAY8, 0},
      {SEG_FLAG_PROBABILITY_OUTPUT, 0.0f, -1, CV_PIX_FMT_GRAYF32, 0.5074f},
      {SEG_FLAG_PROBABILITY_OUTPUT, 1.0f, -1, CV_PIX_FMT_GRAYF32, 0.7274f},
      {SEG_FLAG_PROBABILITY_OUTPUT, 1.0f, -10, CV_PIX_FMT_GRAYF32, 1.0f / (seg_fast_exp(-5) + 1)},
      {SEG_FLAG_PROBABILITY_OUTPUT, 1e30f, -1, CV_PIX_FMT_GRAYF32, 1.0f / (seg_fast_exp(-87) + 1)},
  };
  for (const Case& c : cases) {
    GenSeg g;
    g.m_flags = c.flags;
    g.m_seg_params.prob_temperature = c.temperature;
    Plane map(4, 4, CV_PIX_FMT_GRAYF32, c.v), out(4, 4, c.out_format);
    cv_image_t* maps[1] = {&map.image};
    ASSERT_TRUE(g.ComposeOutput(maps, 1, nullptr, &out.image, 1.0f, 0.0f));
    const float got = c.out_format == CV_PIX_FMT_GRAYF32 ? out.f()[5] : out.bytes[5];
    EXPECT_NEAR(got, c.expect, 1e-4) << c.flags << " " << c.v;
  }
}

TEST(GenSegCompose, LabelsWindowsAndByteResampling) {
  GenSeg g;
  Plane a(4, 4, CV_PIX_FMT_GRAYF32, -2.0f), b(4, 4, CV_PIX_FMT_GRAYF32, -1.0f), out(4, 4, CV_PIX_FMT_GRAYF32);
  cv_image_t* maps[2] = {&a.image, &b.image};
  ASSERT_TRUE(g.ComposeOutput(maps, 2, nullptr, &out.image, 1, 0));
  EXPECT_EQ(out.f()[0], 0.0f);  // all negative: label 0
  b.Fill(-0.5f);                // whichever is the higher
  ASSERT_TRUE(g.ComposeOutput(maps, 2, nullptr, &out.image, 1, 0));
  EXPECT_EQ(out.f()[0], 0.0f);
  a.Fill(0.4f);
  b.Fill(0.6f);
  ASSERT_TRUE(g.ComposeOutput(maps, 2, nullptr, &out.image, 1, 0));
  EXPECT_EQ(out.f()[0], 1.0f);
  b.Fill(0.4f);  // a tie goes to the first map
  ASSERT_TRUE(g.ComposeOutput(maps, 2, nullptr, &out.image, 1, 0));
  EXPECT_EQ(out.f()[0], 0.0f);

  Plane wide(101, 101, CV_PIX_FMT_GRAYF32, 3.0f), o(101, 101, CV_PIX_FMT_GRAYF32, 9.0f);
  cv_segmenting_bbox_t box{};
  const float r[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  std::memcpy(box.rect, r, sizeof(r));
  cv_image_t* one[1] = {&wide.image};
  ASSERT_TRUE(g.ComposeOutput(one, 1, &box, &o.image, 1, 0));
  EXPECT_EQ(o.f()[25 * 101 + 25], 1.0f);
  EXPECT_EQ(o.f()[75 * 101 + 75], 1.0f);
  EXPECT_EQ(o.f()[24 * 101 + 50], 0.0f);
  EXPECT_EQ(o.f()[50 * 101 + 76], 0.0f);

  // Byte maps twice the output size: (2x + 0.5, 2y + 0.5) between 10 and 13.
  Plane bm(8, 8, CV_PIX_FMT_GRAY8), bo(4, 4, CV_PIX_FMT_GRAY8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) bm.bytes[y * 8 + x] = x % 2 ? 13 : 10;
  g.m_flags = SEG_FLAG_BYTE_OUTPUT | SEG_FLAG_BINARY_OUTPUT;
  cv_image_t* bmaps[1] = {&bm.image};
  ASSERT_TRUE(g.ComposeOutput(bmaps, 1, nullptr, &bo.image, 11, 0));
  EXPECT_EQ(bo.bytes[5], 255);  // 10 + trunc(0.5 * 3) = 11 reaches hi
  ASSERT_TRUE(g.ComposeOutput(bmaps, 1, nullptr, &bo.image, 12, 0));
  EXPECT_EQ(bo.bytes[5], 0);
}

// A 2 x 2 float map (0 1 / 2 3) up to 4 x 4, read as a ramp of v / 10: the
// first and last output columns and rows take the map's edge values.
TEST(GenSegCompose, UpsampledEdgesTakeTheMapsEdge) {
  GenSeg g;
  Plane map(2, 2, CV_PIX_FMT_GRAYF32), out(4, 4, CV_PIX_FMT_GRAYF32);
  for (int i = 0; i < 4; ++i) map.f()[i] = static_cast<float>(i);
  cv_image_t* maps[1] = {&map.image};
  ASSERT_TRUE(g.ComposeOutput(maps, 1, nullptr, &out.image, 10, 0));
  const struct {
    int x, y;
    float v;
  } cases[] = {{0, 0, 0.0f}, {3, 0, 1.0f}, {0, 3, 2.0f}, {3, 3, 3.0f}, {1, 1, 0.75f}};
  for (const auto& c : cases)
    EXPECT_NEAR(out.f()[c.y * 4 + c.x], c.v / 10, 1e-6) << c.x << ", " << c.y;
}

TEST(GenSegCompose, ByteProbabilitiesAndRegionWindows) {
  // Byte maps read as -5 + 10 b / 255 before the logistic (temperature 1).
  GenSeg g;
  g.m_flags = SEG_FLAG_PROBABILITY_OUTPUT;
  Plane map(4, 4, CV_PIX_FMT_GRAY8), out(4, 4, CV_PIX_FMT_GRAY8);
  cv_image_t* maps[1] = {&map.image};
  for (int b : {0, 255}) {
    std::fill(map.bytes.begin(), map.bytes.end(), static_cast<unsigned char>(b));
    ASSERT_TRUE(g.ComposeOutput(maps, 1, nullptr, &out.image, 1, 0));
    EXPECT_NEAR(out.bytes[5], 255.0 / (1.0 + std::exp(-(-5.0 + 10.0 * b / 255))), 1.0) << b;
  }
  // One output per region, each written inside its own box: left and right
  // halves of a 4-column output (columns 0..2 and 1..3).
  GenSeg r;
  r.m_flags = SEG_FLAG_PER_REGION_OUTPUT;
  Plane m0(4, 4, CV_PIX_FMT_GRAYF32, 2.0f), m1(4, 4, CV_PIX_FMT_GRAYF32, 2.0f);
  Plane o0(4, 4, CV_PIX_FMT_GRAYF32, 9.0f), o1(4, 4, CV_PIX_FMT_GRAYF32, 9.0f);
  float boxes[8] = {0, 0, 0.5f, 1, 0.5f, 0, 1, 1};
  cv_segmenting_bbox_t bbox{};
  bbox.count = 2;
  bbox.boxes = boxes;
  cv_image_t* region_maps[2] = {&m0.image, &m1.image};
  cv_image_t outs[2] = {o0.image, o1.image};
  ASSERT_TRUE(r.ComposeOutput(region_maps, 2, &bbox, outs, 1, 0));
  EXPECT_EQ(o0.f()[0], 1.0f);
  EXPECT_EQ(o0.f()[3], 0.0f);
  EXPECT_EQ(o1.f()[0], 0.0f);
  EXPECT_EQ(o1.f()[3], 1.0f);
}

TEST(GenSegCompose, RefusesWhatItCannotWrite) {
  GenSeg g;
  Plane map(4, 4, CV_PIX_FMT_GRAYF32, 1), bytemap(4, 4, CV_PIX_FMT_GRAY8), other(5, 4, CV_PIX_FMT_GRAYF32);
  Plane thin(1, 4, CV_PIX_FMT_GRAYF32), out(4, 4, CV_PIX_FMT_GRAYF32, 7.0f), bgr(4, 4, CV_PIX_FMT_BGR888);
  cv_image_t* maps[2] = {&map.image, &other.image};
  cv_image_t* bytes[1] = {&bytemap.image};
  EXPECT_FALSE(g.ComposeOutput(maps, 2, nullptr, &out.image, 1, 0));   // sizes differ
  EXPECT_FALSE(g.ComposeOutput(bytes, 1, nullptr, &out.image, 1, 0));  // byte map, float output
  EXPECT_FALSE(g.ComposeOutput(maps, 1, nullptr, &thin.image, 1, 0));
  EXPECT_FALSE(g.ComposeOutput(maps, 1, nullptr, &bgr.image, 1, 0));
  g.m_flags = SEG_FLAG_PER_REGION_OUTPUT;
  EXPECT_FALSE(g.ComposeOutput(maps, 1, nullptr, &out.image, 1, 0));
  EXPECT_EQ(out.f()[0], 7.0f);  // nothing written
  // Per-region outputs of two widths.
  Plane o0(4, 4, CV_PIX_FMT_GRAYF32, 7.0f), o1(5, 4, CV_PIX_FMT_GRAYF32, 7.0f);
  cv_image_t outs[2] = {o0.image, o1.image};
  float boxes[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  cv_segmenting_bbox_t bbox{};
  bbox.count = 2;
  bbox.boxes = boxes;
  cv_image_t* same[2] = {&map.image, &map.image};
  EXPECT_FALSE(g.ComposeOutput(same, 2, &bbox, outs, 1, 0));
  EXPECT_EQ(o0.f()[0], 7.0f);
}

// An engine whose last frame gave maps of w x h.
GenSeg& Sized(GenSeg& g, int w, int h) {
  g.m_map_width = w;
  g.m_map_height = h;
  return g;
}

TEST(GenSegTemporal, BlendsOfOnePixel) {
  GenSeg g;
  const SegPixBox win = {0, 0, 0, 0};
  struct U8 {
    uint8_t cur, prev, expect;
  } u8[] = {{200, 0, 139}, {150, 50, 100}};
  for (const U8& c : u8) {
    uint8_t cur = c.cur;
    g.TemporalBlendU8(&c.prev, &cur, 1, 1, win);
    EXPECT_EQ(cur, c.expect);
  }
  // 156 of 255 is entry 122 of the table, 0.9002: weight 0.7 of that.
  uint8_t at_edge = 156, zero = 0;
  g.TemporalBlendU8(&zero, &at_edge, 1, 1, win);
  EXPECT_EQ(at_edge, static_cast<int>(156 * 0.7 / (1 + std::exp(-2.2))));
  struct F {
    float cur, prev, expect;
  } conf[] = {{3.0f, -1.0f, 1.6672f}, {1.0f, -1.0f, 0.0f},
              {10.0f, 0.0f, static_cast<float>(7.0 / (1 + std::exp(-10.0)))}};  // the last entry
  for (const F& c : conf) {
    float cur = c.cur;
    g.ConfidenceTemporalBlend(&c.prev, &cur, 1, 1, win);
    EXPECT_NEAR(cur, c.expect, 1e-4);
  }
  const uint8_t guide0[3] = {10, 10, 10}, same[3] = {10, 10, 10}, moved[3] = {10, 70, 10};
  float prev = 1.0f, cur = 0.0f;
  g.GuidedTemporalBlend(guide0, same, &prev, &cur, 1, 1, 1, 3, win);
  EXPECT_NEAR(cur, 0.7f, 1e-5);
  cur = 0.0f;
  g.GuidedTemporalBlend(guide0, moved, &prev, &cur, 1, 1, 1, 3, win);
  EXPECT_NEAR(cur, 0.00078f, 2e-5);
  float p = 2.0f, c = 0.3f;
  g.Deflicker(&p, &c, 1, 1, 1, win);
  EXPECT_EQ(c, 2.0f);
  c = -1.0f;
  g.Deflicker(&p, &c, 1, 1, 1, win);
  EXPECT_EQ(p, -1.0f);
  // Several planes: confident when the top two differ by more than 0.41.
  struct Multi {
    std::array<float, 3> cur;
    bool confident;
  } multi[] = {{{0.41f, 0.0f, -1.0f}, false}, {{0.2f, 1.0f, 0.5f}, true}, {{0.5f, 0.2f, 1.0f}, true}};
  for (const Multi& m : multi) {
    std::array<float, 3> prev = {7, 8, 9}, cur = m.cur;
    g.Deflicker(prev.data(), cur.data(), 1, 1, 3, win);
    EXPECT_EQ(cur, m.confident ? m.cur : (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(prev, m.confident ? m.cur : (std::array<float, 3>{7, 8, 9}));
  }
}

TEST(GenSegTemporal, DecayOfOneStillBlends) {
  GenSeg g;
  Sized(g, 4, 4).m_flags = SEG_FLAG_CONFIDENCE_TEMPORAL;
  g.m_seg_params.temporal_decay = 1.0f;
  Plane m(4, 4, CV_PIX_FMT_GRAYF32, -1.0f);
  cv_image_t* maps[1] = {&m.image};
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
  m.Fill(1.0f);  // entry 110 of the table, under 0.9: half and half
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
  EXPECT_EQ(m.f()[0], 0.0f);
}

TEST(GenSegTemporal, BoxFilterWindowAndGuidedBlendWithoutWeights) {
  // A 3-wide window clipped at the ends: 9 at x = 2 spreads to 1..3.
  GenSeg g;
  float row[5] = {0, 0, 9, 0, 0};
  g.BoxFilter(row, 5, 1, 1, {0, 0, 4, 0}, false);
  const float spread[5] = {0, 3, 3, 3, 0};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(row[x], spread[x]) << x;
  // A decay of 1 with a guide that changed completely leaves both weights 0:
  // the value goes to 0, not to NaN.
  g.m_seg_params.temporal_decay = 1.0f;
  const uint8_t before[3] = {0, 0, 0}, after[3] = {255, 255, 255};
  float prev = 1.0f, cur = 0.5f;
  g.GuidedTemporalBlend(before, after, &prev, &cur, 1, 1, 1, 3, {0, 0, 0, 0});
  EXPECT_EQ(cur, 0.0f);
}

// The spatial filter runs on the refinement of a second frame, for bilinear
// maps only; a first frame in video mode is left as it came.
TEST(GenSegTemporal, SpatialFilterOnlyOnRefinedBilinearMaps) {
  for (int resize_type : {0, 1}) {
    GenSeg g;
    Sized(g, 3, 3).m_flags = SEG_FLAG_SPATIAL_FILTER;
    g.m_seg_params.resize_type = resize_type;
    Plane m(3, 3, CV_PIX_FMT_GRAYF32);
    cv_image_t* maps[1] = {&m.image};
    m.f()[4] = 9.0f;
    ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
    EXPECT_EQ(m.f()[4], 9.0f) << resize_type;
    m.Fill(0.0f);
    m.f()[4] = 9.0f;
    ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
    EXPECT_EQ(m.f()[4], resize_type == 0 ? 1.0f : 9.0f) << resize_type;
  }
}

TEST(GenSegTemporal, ByteHistoryAndBoxFilter) {
  GenSeg g;
  Sized(g, 6, 6).m_flags = SEG_FLAG_BYTE_OUTPUT;
  Plane m(6, 6, CV_PIX_FMT_GRAY8);
  for (int i = 0; i < 36; ++i) m.bytes[i] = static_cast<uint8_t>(i * 7);
  const std::vector<unsigned char> first = m.bytes;
  cv_image_t* maps[1] = {&m.image};
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
  EXPECT_EQ(m.bytes, first);  // nothing to compare with yet
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 1, nullptr, nullptr));
  EXPECT_NE(m.bytes, first);
  // Maps of another size are refused untouched.
  Plane other(5, 6, CV_PIX_FMT_GRAY8);
  cv_image_t* bad[1] = {&other.image};
  EXPECT_FALSE(g.PostProcess(nullptr, bad, 1, nullptr, nullptr));
}

TEST(GenSegTemporal, CrfSequence) {
  GenSeg g;
  Sized(g, 8, 8).m_flags = SEG_FLAG_CRF | SEG_FLAG_GUIDED_TEMPORAL;
  g.m_flags = SEG_FLAG_CRF;
  Plane frame(8, 8, CV_PIX_FMT_BGR888);
  for (int i = 0; i < 64; ++i) frame.bytes[i * 3] = frame.bytes[i * 3 + 1] = (i % 8) < 4 ? 20 : 200;
  Plane m(8, 8, CV_PIX_FMT_GRAYF32);
  cv_image_t* maps[1] = {&m.image};
  auto frame_maps = [&] {
    for (int i = 0; i < 64; ++i) m.f()[i] = (i % 8) < 4 ? -2.0f : 2.0f;
  };
  frame_maps();
  ASSERT_TRUE(g.PostProcess(&frame.image, maps, 1, nullptr, nullptr));
  EXPECT_EQ(m.f()[0], -2.0f);
  EXPECT_EQ(g.m_crf, nullptr);
  frame_maps();
  ASSERT_TRUE(g.PostProcess(&frame.image, maps, 1, nullptr, nullptr));
  ASSERT_NE(g.m_crf, nullptr);  // built on the second call
  EXPECT_EQ(m.f()[0], -2.0f);   // still in network units
  frame_maps();
  ASSERT_TRUE(g.PostProcess(&frame.image, maps, 1, nullptr, nullptr));
  EXPECT_GT(m.f()[0], 0.0f);
  EXPECT_LT(m.f()[0], 0.2f);
  EXPECT_GT(m.f()[7], 0.8f);
  EXPECT_LE(m.f()[7], 0.999999f);

  // A new map size without a reset: the model is rebuilt at the new size.
  Sized(g, 6, 6);
  Plane small(6, 6, CV_PIX_FMT_GRAYF32, 1.0f);
  cv_image_t* smaps[1] = {&small.image};
  ASSERT_TRUE(g.PostProcess(&frame.image, smaps, 1, nullptr, nullptr));
  ASSERT_TRUE(g.PostProcess(&frame.image, smaps, 1, nullptr, nullptr));
  EXPECT_EQ(g.m_crf->width(), 6);
  // A grey frame gives no colour guide: the CRF step is skipped.
  Plane grey(6, 6, CV_PIX_FMT_GRAY8);
  small.Fill(1.0f);
  ASSERT_TRUE(g.PostProcess(&grey.image, smaps, 1, nullptr, nullptr));
  EXPECT_EQ(small.f()[0], 1.0f);
}

TEST(GenSegTemporal, CrfProbabilitiesStayInsideTheOpenInterval) {
  // Maps sure of the foreground everywhere: the refined probabilities are
  // held just below 1 (0.999999), never 1 itself.
  GenSeg g;
  Sized(g, 8, 8).m_flags = SEG_FLAG_CRF;
  Plane frame(8, 8, CV_PIX_FMT_BGR888);
  Plane m(8, 8, CV_PIX_FMT_GRAYF32);
  cv_image_t* maps[1] = {&m.image};
  for (int call = 0; call < 3; ++call) {
    m.Fill(30.0f);
    ASSERT_TRUE(g.PostProcess(&frame.image, maps, 1, nullptr, nullptr));
  }
  for (int i : {0, 27, 63}) EXPECT_EQ(m.f()[i], 0.999999f) << i;
}

TEST(GenSegTemporal, CrfInputProbabilitiesAreTemperedInsideTheBand) {
  // Without pairwise weights and without the box filter the CRF hands back
  // the probabilities it was given: 1 / (1 + e^(-v / 2)) for |v| below 2.3,
  // 1 / (1 + e^-v) beyond.
  GenSeg g;
  Sized(g, 4, 1).m_flags = SEG_FLAG_CRF;
  g.m_seg_params.spatial_kernel = 1;
  g.m_crf_settings[9] = g.m_crf_settings[10] = 0.0f;
  Plane frame(4, 1, CV_PIX_FMT_BGR888);
  Plane m(4, 1, CV_PIX_FMT_GRAYF32);
  cv_image_t* maps[1] = {&m.image};
  const float v[4] = {1.0f, 2.2f, 3.0f, -3.0f};
  for (int call = 0; call < 3; ++call) {
    std::copy(v, v + 4, m.f());
    ASSERT_TRUE(g.PostProcess(&frame.image, maps, 1, nullptr, nullptr));
  }
  const double T[4] = {2, 2, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.f()[i], 1.0 / (1.0 + std::exp(-v[i] / T[i])), 1e-5) << v[i];
}

TEST(GenSegTemporal, PerRegionInstancesFollowIds) {
  GenSeg g;
  Sized(g, 4, 4).m_flags = SEG_FLAG_PER_REGION_OUTPUT | SEG_FLAG_CONFIDENCE_TEMPORAL;
  float boxes[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  int ids[2] = {5, -1};
  cv_segmenting_bbox_t bbox{};
  bbox.count = 2;
  bbox.boxes = boxes;
  bbox.ids = ids;
  Plane a(4, 4, CV_PIX_FMT_GRAYF32, -1.0f), b(4, 4, CV_PIX_FMT_GRAYF32, -1.0f);
  cv_image_t* maps[2] = {&a.image, &b.image};
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 2, &bbox, nullptr));
  a.Fill(1.0f);
  b.Fill(1.0f);
  ASSERT_TRUE(g.PostProcess(nullptr, maps, 2, &bbox, nullptr));
  EXPECT_EQ(a.f()[0], 0.0f);  // blended with its previous -1.0
  EXPECT_EQ(b.f()[0], 1.0f);  // id -1: not refined
  EXPECT_FALSE(g.PostProcess(nullptr, maps, 2, nullptr, nullptr));
}

}  // namespace
