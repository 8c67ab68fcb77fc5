#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "scripted_network.h"
#include "segment/gen_seg.h"

namespace {

using protector::ShadowBlob;

struct Frame {
  Frame(int w, int h, int format, int bpp) : bytes(static_cast<size_t>(w) * h * bpp) {
    image.data = bytes.data();
    image.pixel_format = format;
    image.width = w;
    image.height = h;
    image.stride = w * bpp;
  }
  std::vector<unsigned char> bytes;
  cv_image_t image{};
};

Frame Bgr(int w, int h, unsigned char b, unsigned char g, unsigned char r) {
  Frame f(w, h, CV_PIX_FMT_BGR888, 3);
  for (size_t i = 0; i < f.bytes.size(); i += 3) {
    f.bytes[i] = b;
    f.bytes[i + 1] = g;
    f.bytes[i + 2] = r;
  }
  return f;
}

std::unique_ptr<GenSeg> Engine(std::unique_ptr<seg_test::Package>* keep, const std::string& doc) {
  *keep = seg_test::MakePackage(doc);
  auto g = std::make_unique<GenSeg>();
  if (*keep == nullptr || !g->Init(&(*keep)->package)) return nullptr;
  return g;
}

const char* kDoc = R"({"width": 33, "height": 33, "shrink": 8, "output_name": ["seg"], "max_hwratio": 1,
                       "mean": [1, 2, 3], "data_scale": [0.5, 0.25, 0.125]})";

// Network output that is a ramp along x over the whole frame crop, checked
// against the mapping from output pixel centres into the network output.
TEST(GenSegProcess, InputNormalisationAndRampGeometry) {
  std::vector<float> seen;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    const float* d = static_cast<const float*>(in.data());
    seen.assign(d, d + in.count_);
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(1, 1, 33, 33, [](int, int, int, int x) { return x / 32.0f * 10 - 5; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, kDoc);
  ASSERT_NE(g, nullptr);
  Frame f = Bgr(64, 48, 10, 20, 30);
  float score = -1;
  ShadowBlob out = g->Process(&f.image, nullptr, &score, nullptr);
  ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 48, 64}));
  ASSERT_EQ(seen.size(), 3u * 33 * 33);
  EXPECT_EQ(seen[0], 4.5f);
  EXPECT_EQ(seen[33 * 33], 4.5f);
  EXPECT_EQ(seen[2 * 33 * 33 + 5], 3.375f);
  const float* m = static_cast<const float*>(out.data());
  for (int x = 0; x < 64; ++x) {
    const double X = 1.0 * ((33.0 / 64) * ((x + 0.5) * 64 / 64 - 0) - 0.5);
    const double expect = std::min(std::max(X, 0.0), 32.0) / 32 * 10 - 5;
    EXPECT_NEAR(m[20 * 64 + x], expect, 1e-4) << x;
  }
  EXPECT_GT(score, 0.0f);
  // Without a region record the tracked region never moves.
  EXPECT_EQ(g->m_roi, (SegBox{0, 0, 1, 1}));
}

TEST(GenSegProcess, MapSizes) {
  struct Case {
    const char* doc;
    int fw, fh, mw, mh;
  } cases[] = {
      {R"({"width": 257, "height": 257, "post_length": 1, "output_name": ["seg"]})", 1280, 720, 257, 145},
      {R"({"width": 33, "height": 33, "post_length": 512, "output_name": ["seg"]})", 1280, 720, 512, 288},
      {R"({"width": 33, "height": 33, "post_length": 512, "output_name": ["seg"]})", 720, 1280, 288, 512},
      {R"({"width": 33, "height": 33, "output_name": ["seg"]})", 40, 30, 40, 30},
  };
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int, int, int, int) { return 0.0f; })}};
  });
  for (const Case& c : cases) {
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, c.doc);
    ASSERT_NE(g, nullptr);
    Frame f = Bgr(c.fw, c.fh, 1, 2, 3);
    ShadowBlob out = g->Process(&f.image, nullptr, nullptr, nullptr);
    EXPECT_EQ(g->m_map_width, c.mw) << c.doc;
    EXPECT_EQ(g->m_map_height, c.mh) << c.doc;
    EXPECT_EQ(out.shape_[3], c.mw);
  }
}

// Crops close to square (short over long side above "max_hwratio", 0.7 by
// default) shrink the network input to a square of side in_h sqrt(0.7 / r),
// down to 8k + 1.
TEST(GenSegProcess, NearSquareCropsShrinkTheInput) {
  std::array<int, 4> shape{};
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    shape = in.shape_;
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int, int, int, int) { return 0.0f; })}};
  });
  struct Case {
    const char* doc;
    int fw, fh, side;
  } cases[] = {
      // 47 / 64 = 0.734: side int(33 * 0.9763) = 32, aligned down to 25.
      {R"({"width": 33, "height": 33, "output_name": ["seg"]})", 64, 47, 25},
      // 49 / 70 is the threshold itself: the 32 x 32 input stays.
      {R"({"width": 32, "height": 32, "output_name": ["seg"]})", 70, 49, 32},
  };
  for (const Case& c : cases) {
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, c.doc);
    ASSERT_NE(g, nullptr);
    Frame f = Bgr(c.fw, c.fh, 1, 2, 3);
    g->Process(&f.image, nullptr, nullptr, nullptr);
    EXPECT_EQ(shape[2], c.side) << c.fw;
    EXPECT_EQ(shape[3], c.side) << c.fw;
  }
}

// A small confident blob counts for the score once it is 0.8 % of the map:
// 4 pixels of 81.
TEST(GenSegProcess, ScoreOfASmallBlob) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    auto blob = [](int, int, int y, int x) { return (y == 4 || y == 5) && (x == 4 || x == 5) ? 5.0f : -5.0f; };
    return std::map<std::string, ShadowBlob>{{"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, blob)}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg"]})");
  ASSERT_NE(g, nullptr);
  Frame f = Bgr(32, 32, 1, 1, 1);
  float score = -1;
  g->Process(&f.image, nullptr, &score, nullptr);
  EXPECT_FLOAT_EQ(score, static_cast<float>(4 / 4.001));
  // Two crops that score alike: the frame's score is their mean.
  float rects[8] = {0, 0, 0.4f, 0.4f, 0.5f, 0.5f, 1, 1};
  cv_segmenting_roi_list_t rois{};
  rois.count = 2;
  rois.rects = rects;
  cv_segmenting_bbox_t bbox{};
  g->Process(&f.image, &rois, &score, &bbox);
  EXPECT_FLOAT_EQ(score, static_cast<float>(4 / 4.001));
  GenSeg::ReleaseBoxArrays(&bbox);
}

// The crop network and its document serve regions under 0.7 of the frame;
// the main network serves the rest.
TEST(GenSegProcess, SmallRegionsGoToTheCropNetwork) {
  int in_w = 0;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    in_w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int, int, int, int) { return 0.0f; })}};
  });
  auto p = seg_test::MakePackage(R"({"width": 33, "height": 33, "max_hwratio": 1, "output_name": ["seg"]})",
                                 R"({"width": 17, "height": 17, "max_hwratio": 1, "output_name": ["seg"]})", true);
  ASSERT_NE(p, nullptr);
  GenSeg g;
  ASSERT_TRUE(g.Init(&p->package));
  Frame f = Bgr(64, 64, 1, 1, 1);
  g.Process(&f.image, nullptr, nullptr, nullptr);
  EXPECT_EQ(in_w, 33);
  float small[4] = {0.1f, 0.1f, 0.5f, 0.5f};
  cv_segmenting_roi_list_t rois{};
  rois.count = 1;
  rois.rects = small;
  cv_segmenting_bbox_t bbox{};
  g.Process(&f.image, &rois, nullptr, &bbox);
  EXPECT_EQ(in_w, 17);
  GenSeg::ReleaseBoxArrays(&bbox);
}

TEST(GenSegProcess, CropBoxesAndSquareNetworkInput) {
  GenSeg g;
  std::istringstream in(R"({"width": 257, "height": 257})");
  ASSERT_TRUE(g.ParseParam(in));
  std::vector<SegPixBox> boxes;
  std::vector<SegBox> norm;
  g.m_roi = {100.0f / 1279, 0.0f, 300.0f / 1279, 1.0f};
  EXPECT_TRUE(g.ComputeCropBoxes(nullptr, 1280, 720, 8, 0.25f, &boxes, &norm));
  EXPECT_EQ(boxes[0][0], 95);
  EXPECT_EQ(boxes[0][2], 304);
  // The end aligns down to a multiple of the shrink unless within two of the
  // next: row 9 goes to 8, row 14 to 16. Under 0.7 of the frame is small.
  struct Case {
    float y1;
    int row;
    bool small;
  } cases[] = {{9.0f / 32, 8, true}, {14.0f / 32, 16, true}, {0.6f, 24, true}, {0.75f, 24, false}};
  for (const Case& c : cases) {
    g.m_roi = {0.0f, 0.0f, 1.0f, c.y1};
    EXPECT_EQ(g.ComputeCropBoxes(nullptr, 33, 33, 8, 0.25f, &boxes, &norm), c.small) << c.y1;
    EXPECT_EQ(boxes[0][3], c.row) << c.y1;
  }
}

// A frame side two past a multiple of the shrink (its last pixel one past
// one): the whole-frame region kept its aligned end, one short of the
// frame, and the last column or row of the map took the outside score (a
// band of figure along the right or bottom edge of a 565 x 800 frame's
// mask). Every map pixel is the network's even score, the regions ending
// inside the frame aligning as before.
TEST(GenSegProcess, RegionReachingTheFrameEdgeKeepsItsLastPixel) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 33, 33, [](int, int, int, int) { return 1.5f; })}};
  });
  struct Case {
    int fw, fh;
    SegBox roi;
    int x1, y1;  // expected box end
  } cases[] = {
      {26, 33, {0, 0, 1, 1}, 25, 32},
      {33, 26, {0, 0, 1, 1}, 32, 25},
      {226, 320, {0, 0, 1, 1}, 225, 319},
      {34, 42, {0, 0, 1, 1}, 33, 41},
      // Inside the frame, 17 still aligns down to 16.
      {34, 42, {0, 0, 17.0f / 33, 17.0f / 41}, 16, 16},
      // One short of the last pixel is inside too: 33 aligns down to 32.
      {35, 42, {0, 0, 33.25f / 34, 40.25f / 41}, 32, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fw) + " x " + std::to_string(c.fh));
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, kDoc);
    ASSERT_NE(g, nullptr);
    std::vector<SegPixBox> boxes;
    std::vector<SegBox> norm;
    g->m_roi = c.roi;
    g->ComputeCropBoxes(nullptr, c.fw, c.fh, 8, 0.25f, &boxes, &norm);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][2], c.x1);
    EXPECT_EQ(boxes[0][3], c.y1);
    if (c.roi != SegBox{0, 0, 1, 1}) continue;
    Frame f = Bgr(c.fw, c.fh, 40, 80, 120);
    ShadowBlob out = g->Process(&f.image, nullptr, nullptr, nullptr);
    ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, c.fh, c.fw}));
    const float* m = static_cast<const float*>(out.data());
    int off = 0;
    for (int i = 0; i < c.fw * c.fh; ++i) off += m[i] != 1.5f;
    EXPECT_EQ(off, 0) << "last column " << m[c.fw - 1] << ", last row " << m[(c.fh - 1) * c.fw];
  }
}

TEST(GenSegProcess, SquareMovesTrackedRegion) {
  int call = 0;
  int in_w = 0;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    ++call;
    in_w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(1, 1, 33, 33, [](int, int, int y, int x) {
           return (x >= 12 && x <= 20 && y >= 12 && y <= 20) ? 5.0f : -5.0f;
         })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 33, "height": 33, "output_name": ["seg"], "max_hwratio": 1})");
  ASSERT_NE(g, nullptr);
  Frame f = Bgr(64, 48, 50, 50, 50);
  cv_segmenting_bbox_t bbox{};
  ShadowBlob out = g->Process(&f.image, nullptr, nullptr, &bbox);
  ASSERT_EQ(out.shape_[1], 1);
  // Box 12/32..20/32 grown 1.4 times about its centre.
  const float half = 0.125f * 1.4f;
  EXPECT_NEAR(g->m_roi[0], 0.5f - half, 1e-6);
  EXPECT_NEAR(g->m_roi[3], 0.5f + half, 1e-6);
  EXPECT_EQ(bbox.count, 0u);
  // The next frame crops the aligned region: columns 15..48, rows 15..32.
  out = g->Process(&f.image, nullptr, nullptr, &bbox);
  EXPECT_FLOAT_EQ(bbox.rect[0], 15.0f / 63);
  EXPECT_FLOAT_EQ(bbox.rect[2], 48.0f / 63);
  EXPECT_FLOAT_EQ(bbox.rect[1], 15.0f / 47);
  EXPECT_FLOAT_EQ(bbox.rect[3], 32.0f / 47);
  const float* m = static_cast<const float*>(out.data());
  EXPECT_EQ(m[0], -5.0f);  // outside the crop
  EXPECT_EQ(call, 2);
  GenSeg::ReleaseBoxArrays(&bbox);
}

TEST(GenSegProcess, TwoChannelsAndMergedCrops) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 2, 9, 9, [](int, int c, int, int) { return c ? 3.0f : 2.0f; })}};
  });
  for (bool bytes : {false, true}) {
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg"]})");
    ASSERT_NE(g, nullptr);
    if (bytes) g->m_flags |= SEG_FLAG_BYTE_OUTPUT;
    Frame f = Bgr(80, 80, 1, 1, 1);
    float rects[8] = {0, 0, 0.3f, 0.3f, 0.6f, 0.6f, 0.9f, 0.9f};
    cv_segmenting_roi_list_t rois{};
    rois.count = 2;
    rois.rects = rects;
    cv_segmenting_bbox_t bbox{};
    ShadowBlob out = g->Process(&f.image, &rois, nullptr, &bbox);
    ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 80, 80}));
    auto at = [&](int x, int y) {
      return bytes ? static_cast<const uint8_t*>(out.data())[y * 80 + x]
                   : static_cast<const float*>(out.data())[y * 80 + x];
    };
    EXPECT_EQ(at(5, 5), bytes ? seg_encode_byte(1.0f) : 1.0f);
    EXPECT_EQ(at(60, 60), bytes ? seg_encode_byte(1.0f) : 1.0f);
    EXPECT_EQ(at(40, 10), bytes ? 0.0f : -5.0f);  // in the union, in neither crop
    // The union's last row (0.9 of 79 = 71 aligned to 72) is written.
    EXPECT_EQ(at(60, 72), bytes ? seg_encode_byte(1.0f) : 1.0f);
    EXPECT_EQ(bbox.count, 0u);
    EXPECT_EQ(bbox.boxes, nullptr);
    // Whatever the float rounding of the union's normalised end: on a 38-row
    // frame the second crop ends at row 24 (0.6 of 37 = 22, aligned), stored
    // as 24 / 37, which scales back to just under 24.
    Frame low = Bgr(80, 38, 1, 1, 1);
    float low_rects[8] = {0, 0, 0.3f, 0.2f, 0.6f, 0.4f, 0.9f, 0.6f};
    rois.rects = low_rects;
    out = g->Process(&low.image, &rois, nullptr, &bbox);
    ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 38, 80}));
    ASSERT_FLOAT_EQ(bbox.rect[3], 24.0f / 37);
    EXPECT_EQ(at(60, 24), bytes ? seg_encode_byte(1.0f) : 1.0f);
    EXPECT_EQ(at(60, 25), bytes ? 0.0f : -5.0f);  // below the union
  }
}

TEST(GenSegProcess, PerRegionPlanes) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int n, int, int, int) { return n * 1.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg"]})");
  g->m_flags |= SEG_FLAG_PER_REGION_OUTPUT;
  Frame f = Bgr(64, 64, 1, 1, 1);
  float rects[12] = {0, 0, 0.4f, 0.4f, 0.5f, 0.5f, 1, 1, -3, NAN, 2, 0.5f};
  cv_segmenting_roi_list_t rois{};
  rois.count = 3;
  rois.rects = rects;
  cv_segmenting_bbox_t bbox{};
  ShadowBlob out = g->Process(&f.image, &rois, nullptr, &bbox);
  ASSERT_EQ(out.shape_[1], 3);
  ASSERT_EQ(bbox.count, 3u);
  EXPECT_EQ(bbox.ids[2], -1);
  EXPECT_EQ(bbox.boxes[8], 0.0f);   // clamped
  EXPECT_EQ(bbox.boxes[9], 0.0f);   // NaN
  EXPECT_EQ(bbox.boxes[10], 1.0f);
  const float* m = static_cast<const float*>(out.data());
  EXPECT_EQ(m[64 * 64 + 63 * 64 + 63], 1.0f);
  GenSeg::ReleaseBoxArrays(&bbox);
}

TEST(GenSegProcess, MalformedInputsGiveEmptyResult) {
  int elements = 0;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, elements, [](int, int, int, int) { return 0.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg"]})");
  Frame f = Bgr(32, 32, 1, 1, 1);
  elements = 0;  // no elements
  EXPECT_EQ(g->Process(&f.image, nullptr, nullptr, nullptr).count_, 0);
  elements = 9;
  EXPECT_EQ(g->Process(&f.image, nullptr, nullptr, nullptr).shape_[1], 1);
  g->m_flags |= SEG_FLAG_NV21_INPUT;
  Frame odd(31, 31, CV_PIX_FMT_NV21, 2);
  EXPECT_EQ(g->Process(&odd.image, nullptr, nullptr, nullptr).count_, 0);
  Frame narrow(31, 32, CV_PIX_FMT_NV21, 2);  // odd width alone
  narrow.image.stride = 31;
  EXPECT_EQ(g->Process(&narrow.image, nullptr, nullptr, nullptr).count_, 0);
  Frame even(32, 32, CV_PIX_FMT_NV21, 2);
  even.image.stride = 32;
  EXPECT_EQ(g->Process(&even.image, nullptr, nullptr, nullptr).shape_[1], 1);
  cv_segmenting_roi_list_t rois{};
  float r[4] = {0, 0, 1, 1};
  rois.count = 1;
  rois.rects = r;
  EXPECT_EQ(g->Process(&f.image, &rois, nullptr, nullptr).count_, 0);  // regions need a record
}

}  // namespace

namespace {

cv_target_t Target(int l, int t, int r, int b, float score, int id) {
  cv_target_t x{};
  x.detection.rect = {l, t, r, b};
  x.detection.score = score;
  x.id = id;
  return x;
}

// Three targets followed as regions, one leaving, then a new frame size.
TEST(GenSegProcess, TargetsPerRegionLeavingAndSizeChange) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int n, int, int, int) { return n + 1.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg"]})");
  ASSERT_NE(g, nullptr);
  g->m_flags |= SEG_FLAG_PER_REGION_OUTPUT;
  Frame f = Bgr(320, 240, 9, 9, 9);
  std::vector<cv_target_t> t = {Target(20, 20, 59, 59, 0.9f, 1), Target(140, 100, 179, 139, 0.9f, 2),
                                Target(250, 150, 289, 189, 0.9f, 3)};
  cv_segmenting_roi_list_t rois{};
  rois.image_width = 320;
  rois.image_height = 240;
  rois.p_count = 3;
  rois.targets = t.data();
  cv_segmenting_bbox_t bbox{};
  ShadowBlob out = g->Process(&f.image, &rois, nullptr, &bbox);
  ASSERT_EQ(out.shape_[1], 3);
  ASSERT_EQ(bbox.count, 3u);
  EXPECT_EQ(bbox.ids[0], 2);  // the central target ranks first
  EXPECT_EQ(rois.select_num, 3u);
  EXPECT_EQ(g->m_track_ids, (std::vector<int>{2, 3, 1}));
  GenSeg::ReleaseBoxArrays(&bbox);

  t.erase(t.begin() + 1);  // target 2 leaves
  rois.p_count = 2;
  rois.select_num = 0;
  out = g->Process(&f.image, &rois, nullptr, &bbox);
  ASSERT_EQ(bbox.count, 2u);
  EXPECT_EQ(g->m_track_ids, (std::vector<int>{3, 1}));
  GenSeg::ReleaseBoxArrays(&bbox);

  g->m_roi = {0.2f, 0.2f, 0.8f, 0.8f};
  Frame other = Bgr(160, 120, 9, 9, 9);
  out = g->Process(&other.image, nullptr, nullptr, nullptr);
  EXPECT_TRUE(g->m_track_ids.empty());
  EXPECT_EQ(g->m_roi, (SegBox{0, 0, 1, 1}));
  EXPECT_EQ(out.shape_[3], 160);
}

TEST(GenSegProcess, PredictedBoxSetsTrackedRegion) {
  int boxes = 5;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    std::vector<float> b = {0.35f, 0.35f, 0.65f, 0.65f, 0.95f};
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int, int, int, int) { return -5.0f; })},
        {"box", seg_test::MakeBlob(1, 1, 1, boxes, [&](int, int, int, int x) { return b[x]; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "output_name": ["seg", "box"]})");
  Frame f = Bgr(64, 64, 1, 1, 1);
  cv_segmenting_bbox_t bbox{};
  g->Process(&f.image, nullptr, nullptr, &bbox);
  // Square box 0.35..0.65 grown 1.4 times: 0.29..0.71.
  EXPECT_NEAR(g->m_roi[0], 0.29f, 1e-6);
  EXPECT_NEAR(g->m_roi[2], 0.71f, 1e-6);
  boxes = 4;  // too few values for one box: the map decides (no foreground)
  g->m_roi = {0, 0, 1, 1};
  g->Process(&f.image, nullptr, nullptr, &bbox);
  EXPECT_EQ(g->m_roi, (SegBox{0, 0, 1, 1}));
}

}  // namespace

namespace {

// Padded input: the pad is the low byte of pad_value in every channel, as
// bytes for 8-bit input; interleaved layout puts channels per pixel.
TEST(GenSegProcess, PaddedInputLayouts) {
  struct Case {
    const char* doc;
    int pixel_format, bpp;
  } cases[] = {
      {R"({"width": 33, "height": 33, "padding": true, "fixedsize": true, "pad_value": 300,
          "is_int8": true, "max_hwratio": 1, "output_name": ["seg"]})", CV_PIX_FMT_RGBA8888, 4},
      {R"({"width": 33, "height": 33, "padding": true, "fixedsize": true, "pad_value": 300,
          "input_tensor_type": 1, "data_scale": 1, "max_hwratio": 1, "output_name": ["seg"]})",
       CV_PIX_FMT_RGB888, 3},
  };
  for (const Case& c : cases) {
    std::vector<float> seen;
    seg_test::SetScript([&](const ShadowBlob& in, int) {
      seen.resize(in.count_);
      for (int i = 0; i < in.count_; ++i)
        seen[i] = in.elem_type_ == sdk_cv::ELEM_U8 ? static_cast<const uint8_t*>(in.data())[i]
                                                   : static_cast<const float*>(in.data())[i];
      return std::map<std::string, ShadowBlob>{
          {"seg", seg_test::MakeBlob(1, 1, 33, 33, [](int, int, int, int) { return 0.0f; })}};
    });
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, c.doc);
    ASSERT_NE(g, nullptr);
    Frame f(33, 17, c.pixel_format, c.bpp);
    for (size_t i = 0; i < f.bytes.size(); i += c.bpp) {
      f.bytes[i] = 1;      // red (RGB order)
      f.bytes[i + 2] = 3;  // blue
    }
    g->Process(&f.image, nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 3u * 33 * 33) << c.doc;
    EXPECT_EQ(seen[0], 44.0f);  // pad row 0
    if (c.pixel_format == CV_PIX_FMT_RGBA8888) {
      EXPECT_EQ(seen[8 * 33], 3.0f);                // blue plane, first crop row
      EXPECT_EQ(seen[2 * 33 * 33 + 8 * 33], 1.0f);  // red plane
    } else {
      EXPECT_EQ(seen[(8 * 33) * 3], 3.0f);      // blue, interleaved
      EXPECT_EQ(seen[(8 * 33) * 3 + 2], 1.0f);  // red
      EXPECT_EQ(seen[(33 * 33 - 1) * 3 + 2], 44.0f);
    }
  }
}

// Where the scaled crop sits in a padded input, and what its pixels become:
// a portrait crop centred across, a BGRA frame's bytes in B, G, R order, a
// grey input scaled by the first factor, a crop wider than the input cut
// evenly on its sides only.
TEST(GenSegProcess, PaddedInputPlacementAndChannels) {
  std::vector<float> seen;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    const float* d = static_cast<const float*>(in.data());
    seen.assign(d, d + in.count_);
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(1, 1, 9, 9, [](int, int, int, int) { return 0.0f; })}};
  });
  {
    // 17 x 33 in 33 x 33: columns 8..24, the pad value beside them.
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, R"({"width": 33, "height": 33, "padding": true, "fixedsize": true, "data_scale": 1,
                            "pad_value": 44, "max_hwratio": 1, "output_name": ["seg"]})");
    ASSERT_NE(g, nullptr);
    Frame f(17, 33, CV_PIX_FMT_BGRA8888, 4);
    for (size_t i = 0; i < f.bytes.size(); i += 4) f.bytes[i] = 3, f.bytes[i + 1] = 5, f.bytes[i + 2] = 7;
    g->Process(&f.image, nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 3u * 33 * 33);
    EXPECT_EQ(seen[7], 44.0f);
    EXPECT_EQ(seen[8], 3.0f);
    EXPECT_EQ(seen[24], 3.0f);
    EXPECT_EQ(seen[25], 44.0f);
    EXPECT_EQ(seen[2 * 33 * 33 + 8], 7.0f);  // red plane
  }
  {
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, R"({"width": 17, "height": 17, "type": "gray", "mean": [10, 0, 0],
                            "data_scale": [0.5, 0.25, 0.125], "max_hwratio": 1, "output_name": ["seg"]})");
    ASSERT_NE(g, nullptr);
    Frame f(17, 17, CV_PIX_FMT_GRAY8, 1);
    std::fill(f.bytes.begin(), f.bytes.end(), 50);
    g->Process(&f.image, nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 17u * 17);
    EXPECT_EQ(seen[100], (50 - 10) * 0.5f);
  }
  {
    // 240 x 120 scales to 241 x 121 in a 237 x 237 input: 2 columns cut on
    // the left, rows placed from (237 - 121) / 2 = 58 down. Blue holds 2y.
    std::unique_ptr<seg_test::Package> p;
    auto g = Engine(&p, R"({"width": 237, "height": 237, "padding": true, "fixedsize": true, "data_scale": 1,
                            "max_hwratio": 1, "output_name": ["seg"]})");
    ASSERT_NE(g, nullptr);
    Frame f = Bgr(240, 120, 0, 0, 0);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 240; ++x) f.bytes[(y * 240 + x) * 3] = static_cast<unsigned char>(2 * y);
    g->Process(&f.image, nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 3u * 237 * 237);
    EXPECT_EQ(seen[57 * 237 + 100], 0.0f);  // pad
    EXPECT_EQ(seen[58 * 237 + 100], 0.0f);  // the frame's first row
    EXPECT_NEAR(seen[59 * 237 + 100], 2.0f, 1.0f);
  }
}

}  // namespace

namespace {

TEST(GenSegProcess, LateConversionAndGuidanceChannel) {
  int channels = 0;
  std::vector<float> seen;
  seg_test::SetScript([&](const ShadowBlob& in, int) {
    channels = in.shape_[1];
    const float* d = static_cast<const float*>(in.data());
    seen.assign(d, d + in.count_);
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 9, 9, [](int, int, int, int) { return 1.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 17, "height": 17, "data_scale": 1, "output_name": ["seg"]})");
  ASSERT_NE(g, nullptr);
  // A grey NV12 frame converted after cropping and scaling a small region.
  g->m_flags = SEG_FLAG_LATE_COLOR_CONVERT;
  Frame f(64, 64, CV_PIX_FMT_NV12, 1);
  f.bytes.assign(64 * 64 * 3 / 2, 128);
  f.image.data = f.bytes.data();
  f.image.stride = 64;
  float rect[4] = {0.2f, 0.2f, 0.5f, 0.5f};
  cv_segmenting_roi_list_t rois{};
  rois.count = 1;
  rois.rects = rect;
  cv_segmenting_bbox_t bbox{};
  ShadowBlob out = g->Process(&f.image, &rois, nullptr, &bbox);
  ASSERT_EQ(out.shape_[1], 1);
  ASSERT_EQ(channels, 3);
  EXPECT_NEAR(seen[5], 128.0f, 2.0f);
  GenSeg::ReleaseBoxArrays(&bbox);

  // Key-point guidance adds a heatmap plane; a key point index beyond the
  // target's points reads as (0, 0).
  g->m_flags = SEG_FLAG_KEYPOINT_GUIDANCE | SEG_FLAG_PER_REGION_OUTPUT;
  g->m_net_params_list[0].keypoints_idx = {0, 7};
  Frame bgr = Bgr(64, 64, 9, 9, 9);
  float pts[3] = {32, 32, 0};
  cv_target_t t = Target(20, 20, 40, 40, 1.0f, 4);
  t.landmarks.points = pts;
  t.landmarks.point_count = 1;
  cv_segmenting_roi_list_t targets{};
  targets.image_width = 64;
  targets.image_height = 64;
  targets.p_count = 1;
  targets.targets = &t;
  out = g->Process(&bgr.image, &targets, nullptr, &bbox);
  ASSERT_EQ(channels, 4);
  ASSERT_NE(bbox.keypoints, nullptr);
  EXPECT_NEAR(bbox.keypoints[0], 32.0f / 63, 1e-6);
  EXPECT_EQ(bbox.keypoints[2], 0.0f);
  EXPECT_EQ(bbox.keypoints[3], 0.0f);
  GenSeg::ReleaseBoxArrays(&bbox);
}

TEST(GenSegProcess, PaddedOutputWindowStaysInsideThePlane) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 33, 33, [](int, int, int, int x) { return x * 1.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 237, "height": 237, "padding": true, "fixedsize": true,
                          "max_hwratio": 1, "output_name": ["seg"]})");
  ASSERT_NE(g, nullptr);
  // Scaled crops are 241 wide (8k + 1) in a 237-wide input: stride 7, and
  // the crop's window of round(240 / 7) + 1 = 35 columns is clamped to 33.
  Frame f = Bgr(240, 240, 1, 1, 1);
  ShadowBlob out = g->Process(&f.image, nullptr, nullptr, nullptr);
  ASSERT_EQ(out.shape_[1], 1);
  const float* m = static_cast<const float*>(out.data());
  EXPECT_NEAR(m[239], 32.0f, 1e-3);
  EXPECT_NEAR(m[0], 0.0f, 1e-3);
}

// A padded input with the 33 x 17 frame at rows 8..24 and a network output
// one column wider than the input: the crop's window starts at column
// (34 - 33) / 2 = 0 and row (33 - 17) / 2 = 8, and a predicted box maps
// through the same offsets.
TEST(GenSegProcess, PaddedWindowOffsetsAndPredictedBox) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    std::vector<float> b = {0.35f, 0.35f, 0.65f, 0.65f, 0.95f};
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 33, 34, [](int, int, int, int x) { return x * 1.0f; })},
        {"box", seg_test::MakeBlob(1, 1, 1, 5, [=](int, int, int, int x) { return b[x]; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 33, "height": 33, "padding": true, "fixedsize": true,
                          "max_hwratio": 1, "output_name": ["seg", "box"]})");
  ASSERT_NE(g, nullptr);
  Frame f = Bgr(33, 17, 1, 1, 1);
  cv_segmenting_bbox_t bbox{};
  ShadowBlob out = g->Process(&f.image, nullptr, nullptr, &bbox);
  ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 17, 33}));
  const float* m = static_cast<const float*>(out.data());
  EXPECT_NEAR(m[0], 0.0f, 1e-4);
  EXPECT_NEAR(m[16 * 33 + 32], 32.0f, 1e-4);
  // Rows (33 * 0.35 - 8) / 17 = 0.209 to 0.791 of the crop; half-height
  // 0.291 grown 1.4 times about 0.5 reaches 0.092 and 0.908, within
  // "updatebbox_thr" of the frame's edges, which it keeps.
  EXPECT_EQ(g->m_roi[1], 0.0f);
  EXPECT_EQ(g->m_roi[3], 1.0f);
  // A portrait frame's window starts (34 - 17) / 2 = 8 columns in.
  GenSeg::ReleaseBoxArrays(&bbox);
  Frame portrait = Bgr(17, 33, 1, 1, 1);
  out = g->Process(&portrait.image, nullptr, nullptr, nullptr);
  ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 33, 17}));
  m = static_cast<const float*>(out.data());
  EXPECT_NEAR(m[0], 8.0f, 1e-4);
  EXPECT_NEAR(m[16], 24.0f, 1e-4);
}

// An output at half the input's resolution (stride round(32 / 16) = 2):
// the 33 x 17 crop's window is 17 x 9 from row (17 - 9) / 2 = 4.
TEST(GenSegProcess, PaddedOutputWindowFollowsTheStride) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 17, 17, [](int, int, int y, int) { return y * 1.0f; })}};
  });
  std::unique_ptr<seg_test::Package> p;
  auto g = Engine(&p, R"({"width": 33, "height": 33, "padding": true, "fixedsize": true,
                          "max_hwratio": 1, "output_name": ["seg"]})");
  ASSERT_NE(g, nullptr);
  Frame f = Bgr(33, 17, 1, 1, 1);
  ShadowBlob out = g->Process(&f.image, nullptr, nullptr, nullptr);
  ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 17, 33}));
  const float* m = static_cast<const float*>(out.data());
  EXPECT_NEAR(m[0], 4.0f, 1e-4);
  EXPECT_NEAR(m[16 * 33], 12.0f, 1e-4);
}

TEST(GenSegHeatmaps, KernelSumsAndLimits) {
  GenSeg g;
  for (int i = 0; i < 15; ++i) g.m_heatmap_kernel[i] = i == 7 ? 1.0f : 0.5f;
  const std::vector<float> image(2 * 20 * 20, 0.25f);
  // Two key points one pixel apart: the first centre is limited before the
  // second point adds to it.
  std::vector<std::vector<float>> lists = {{0.5f, 0.5f, 0.55f, 0.5f}, {}};
  const std::vector<float> out = g.AppendHeatmaps(20, 20, {0, 0}, {0, 0}, 2, 2, lists, image.data());
  const float* heat = out.data() + 400;
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(heat[10 * 20 + 11], 1.0f);
  EXPECT_GT(heat[10 * 20 + 10], 1.0f);
  EXPECT_FLOAT_EQ(heat[0], 0.001f);          // beyond the kernel's reach
  EXPECT_EQ(out[2 * 400 + 400 + 3], 1.0f);  // no list: a plane of 1.0
  // A crop placed 2 rows down maps key points over its own 16 rows: 0.5 lands
  // on row 2 + 8, whose centre is limited to 1.
  const std::vector<float> offset = g.AppendHeatmaps(20, 20, {0, 0}, {2, 0}, 2, 2, {{0.5f, 0.5f}, {}}, image.data());
  EXPECT_EQ(offset[400 + 10 * 20 + 10], 1.0f);
  EXPECT_FLOAT_EQ(offset[400 + 11 * 20 + 10], 0.001f + 0.5f);
  // Across too: placed 2 columns in, 0.5 lands on column 2 + 8.
  const std::vector<float> across = g.AppendHeatmaps(20, 20, {2, 0}, {0, 0}, 2, 2, {{0.5f, 0.5f}, {}}, image.data());
  EXPECT_EQ(across[400 + 10 * 20 + 10], 1.0f);
  EXPECT_FLOAT_EQ(across[400 + 10 * 20 + 11], 0.001f + 0.5f);
  const std::vector<float> none = g.AppendHeatmaps(20, 20, {0, 0}, {0, 0}, 2, 2, {{}, {}}, image.data());
  EXPECT_EQ(none[400], 1.0f);
}

TEST(GenSegProcess, SingleRegionMerge) {
  GenSeg g;
  std::istringstream in(R"({"width": 9, "height": 9})");
  ASSERT_TRUE(g.ParseParam(in));
  g.m_flags = SEG_FLAG_SINGLE_REGION;
  g.m_roi = {0.4f, 0.4f, 0.6f, 0.6f};
  float boxes[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  cv_segmenting_bbox_t bbox{};
  bbox.count = 1;
  bbox.boxes = boxes;
  std::vector<SegPixBox> px;
  std::vector<SegBox> norm;
  // The region is a small share of the union: the union is the crop.
  g.ComputeCropBoxes(&bbox, 101, 101, 1, 0.25f, &px, &norm);
  ASSERT_EQ(px.size(), 1u);
  // Alignment with shrink 1 moves x0 one pixel right and x1 one left.
  EXPECT_EQ(px[0][0], 1);
  EXPECT_EQ(px[0][2], 59);
  // A threshold below the share keeps the tracked region.
  g.ComputeCropBoxes(&bbox, 101, 101, 1, 0.05f, &px, &norm);
  EXPECT_EQ(px[0][0], 41);
  // A share equal to the threshold takes the union, which reaches the
  // frame's last column and keeps it.
  g.m_roi = {0.0f, 0.0f, 0.5f, 1.0f};
  const float right[4] = {0.5f, 0.0f, 1.0f, 1.0f};
  bbox.boxes = const_cast<float*>(right);
  g.ComputeCropBoxes(&bbox, 101, 101, 1, 0.5f, &px, &norm);
  EXPECT_EQ(px[0][2], 100);
}

}  // namespace
