#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "align2d/Hand2dAligner.h"
#include "align2d/HandMultiKeyPointsAligner.h"
#include "cv_common_exception.h"
#include "guarded_copy.h"
#include "hand_test_kit.h"
#include "input_image_format.h"

namespace hand_test {
namespace {

using handsdk::Hand2dConfig;
using handsdk::Hand2dAligner;
using handsdk::PatchToImage;
using handsdk::PatchWindow;
using handsdk::SkeletonAngle;
using handsdk::TurnedPatchWindow;
using vizov::landmarks_result;

std::unique_ptr<Hand2dAligner> MakeAligner(const json& config) {
  Package package({{"parameters", config.dump()}}, {"track_model"});
  auto aligner = std::make_unique<Hand2dAligner>();
  aligner->Init(package.get());
  return aligner;
}

int InitCode(const json& config, std::vector<std::string> networks = {"track_model"}) {
  Package package({{"parameters", config.dump()}}, networks);
  Hand2dAligner aligner;
  try {
    aligner.Init(package.get());
  } catch (const CV_Common_Exception& e) {
    return e.code();
  }
  return 0;
}

TEST(HandInputFormat, NamesAreExactAndUnknownTextKeepsTheDefault) {
  const std::pair<const char*, int> cases[] = {
      {"gray", 0}, {"yuv420p", 1}, {"nv12", 2}, {"nv21", 3}, {"bgra", 4},
      {"bgr", 5},  {"rgba", 6},    {"rgb", 7},  {"BGR", -1}, {"", -1}, {"bgr ", -1}};
  for (const auto& c : cases) {
    int format = 99;
    EXPECT_EQ(parse_input_image_format(c.first, &format), c.second >= 0) << c.first;
    EXPECT_EQ(format, c.second >= 0 ? c.second : 99) << c.first;
  }
}

class HandAlignerTest : public ScriptedTest {};

TEST_F(HandAlignerTest, ConfigurationKeysAndDefaults) {
  Script("track_model");
  struct Case {
    json config;
    int min_length, input_size;
    float small, detect;
    int invalid, format;
  } cases[] = {
      {json::object(), 50, 100, 1.f, -1.f, 7, 5},
      {{{"min_length", "60"}, {"inputimage_format", "BGR"}}, 50, 100, 1.f, -1.f, 7, 5},
      {{{"min_length", 60.9}, {"input_size", 64}, {"small_scale_ratio", 1.25},
        {"detect_scale_ratio", 1.5}, {"invalid_label", -2}, {"inputimage_format", "gray"}},
       60, 64, 1.25f, 1.5f, -2, 0},
      {{{"min_length", 1e30}, {"inputimage_format", 5}}, INT32_MAX, 100, 1.f, -1.f, 7, 5},
      {{{"inputimage_format", "nv21"}, {"landmark_thd", nullptr}}, 50, 100, 1.f, -1.f, 7, 3},
  };
  for (const Case& c : cases) {
    auto aligner = MakeAligner(c.config);
    const handsdk::Hand2dConfig& g = aligner->config();
    EXPECT_EQ(g.min_length, c.min_length) << c.config;
    EXPECT_EQ(g.input_size, c.input_size) << c.config;
    EXPECT_EQ(g.small_scale_ratio, c.small) << c.config;
    EXPECT_EQ(g.detect_scale_ratio, c.detect) << c.config;
    EXPECT_EQ(g.invalid_label, c.invalid) << c.config;
    EXPECT_EQ(g.inputimage_format, c.format) << c.config;
    EXPECT_EQ(g.landmark_thd_no_target, 0.95f);
    EXPECT_EQ(g.landmark_thd, 0.9f);
  }
}

TEST_F(HandAlignerTest, UnusableConfigurationsAreRefused) {
  Script("track_model");
  const json refused[] = {
      {{"input_size", 0}},           {{"input_size", 4097}},
      {{"small_scale_ratio", 0}},    {{"small_scale_ratio", -1}},
      {{"small_scale_ratio", 1e39}}, {{"detect_scale_ratio", 1e39}},
      {{"min_length", 1}, {"detect_scale_ratio", -1e39}},
      {{"inputimage_format", "rgb"}}, {{"inputimage_format", "rgba"}},
      {{"inputimage_format", "yuv420p"}},
      // A turned patch needs a named skeleton and two distinct points of it.
      {{"rotation_points", {0, 9}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 0}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, -1}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 2000000}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"inputimage_format", "nv21"}},
      // Knuckle points steady a turned patch's axis: two distinct points.
      {{"layer_name_skeleton", "s"}, {"knuckle_points", {2, 3}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2, 2}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2, -1}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2, 2000000}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2000000, 2}}},
      // Anything but two integers, a third point too.
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1, 2}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {2, 3, 4}}},
  };
  for (const json& c : refused) EXPECT_EQ(InitCode(c), -8) << c;
  // The edges of those ranges, and rotation points of -1: an upright patch.
  const json accepted[] = {
      {{"input_size", 4096}},
      {{"turn_classes", 1}},
      {{"turn_classes", 360}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {-1, -1}}},
      {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"knuckle_points", {-1, -1}}},
  };
  for (const json& c : accepted) EXPECT_EQ(InitCode(c), 0) << c;
  for (const json& c : {json{{"turn_classes", 0}}, json{{"turn_classes", 361}}})
    EXPECT_EQ(InitCode(c), -8) << c;
  EXPECT_EQ(InitCode(json::object(), {}), -8);  // no network
  Package broken({{"parameters", "{not json"}}, {"track_model"});
  Hand2dAligner aligner;
  EXPECT_THROW(aligner.Init(broken.get()), CV_Common_Exception);
}

// The hand's up runs along its axis (points 0 to 1 here); the knuckle line
// (points 2 and 3) only steadies an axis shorter than itself, as a fist
// seen from its knuckles shows, and the same whichever way the line is
// listed (a left and a right hand list their knuckles in mirror order).
TEST(HandSkeletonAngle, KnucklesSteadyOnlyAShortAxis) {
  constexpr float kDeg = 3.14159265f / 180.f;
  // The whole hand turned `turn` degrees clockwise about the wrist (point 0).
  auto skeleton = [&](float axis_length, float axis_degrees, float knuckle_length, bool reversed,
                      float turn = 0.f) {
    std::vector<vizov::landmark_point> s(4);
    s[0].x = 200.f, s[0].y = 200.f;
    s[1].x = 200.f + axis_length * std::sin(axis_degrees * kDeg);
    s[1].y = 200.f - axis_length * std::cos(axis_degrees * kDeg);
    s[2].x = 200.f - knuckle_length / 2, s[2].y = s[3].y = 180.f;
    s[3].x = 200.f + knuckle_length / 2;
    if (reversed) std::swap(s[2], s[3]);
    const float c = std::cos(turn * kDeg), sn = std::sin(turn * kDeg);
    for (vizov::landmark_point& p : s) {
      const float x = p.x - 200.f, y = p.y - 200.f;
      p.x = 200.f + x * c - y * sn;
      p.y = 200.f + x * sn + y * c;
    }
    return s;
  };
  Hand2dConfig axis_only;
  axis_only.rotation_from = 0, axis_only.rotation_to = 1;
  Hand2dConfig steadied = axis_only;
  steadied.knuckle_from = 2, steadied.knuckle_to = 3;
  float angle = 0.f;
  // An open hand: the axis is the longer, and stands alone.
  ASSERT_TRUE(SkeletonAngle(skeleton(100.f, 30.f, 80.f, false), steadied, &angle));
  EXPECT_NEAR(angle / kDeg, 30.f, 1e-3f);
  // A fist end on: a 20-pixel axis 40 degrees off the knuckles' normal.
  ASSERT_TRUE(SkeletonAngle(skeleton(20.f, 40.f, 60.f, false), axis_only, &angle));
  EXPECT_NEAR(angle / kDeg, 40.f, 1e-3f);
  for (const bool reversed : {false, true}) {
    ASSERT_TRUE(SkeletonAngle(skeleton(20.f, 40.f, 60.f, reversed), steadied, &angle));
    EXPECT_NEAR(angle / kDeg, std::atan2(20.f * std::sin(40.f * kDeg), 20.f * std::cos(40.f * kDeg) + 120.f) / kDeg,
                1e-3f);
  }
  // The knuckles' normal (60 pixels long) is added (K / L - 1) times, at
  // most twice, to an L-pixel axis 40 degrees off it: 40 pixels take half
  // of it, 10 pixels twice (not five times); worked by hand, the angle is
  // atan(L sin 40 / (L cos 40 + weight 60)). Turning the whole hand turns
  // the angle as much, whichever way the knuckle line then lies.
  struct Steadied {
    float axis_length, turn, degrees;
  };
  const Steadied steadied_cases[] = {
      {40.f, 0.f, 22.9765f}, {10.f, 0.f, 2.8825f}, {40.f, 90.f, 112.9765f}, {10.f, -35.f, -32.1175f},
      {20.f, 65.f, 70.4269f},
  };
  for (const Steadied& c : steadied_cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "axis " << c.axis_length << ", turn " << c.turn << ", reversed " << reversed);
      ASSERT_TRUE(SkeletonAngle(skeleton(c.axis_length, 40.f, 60.f, reversed, c.turn), steadied, &angle));
      EXPECT_NEAR(angle / kDeg, c.degrees, 1e-3f);
    }
  }
  // Points the skeleton lacks leave the axis alone (4 is one past its
  // last); a point-like axis has no direction.
  for (const int missing : {4, 9}) {
    Hand2dConfig beyond = steadied;
    beyond.knuckle_to = missing;
    ASSERT_TRUE(SkeletonAngle(skeleton(20.f, 40.f, 60.f, false), beyond, &angle));
    EXPECT_NEAR(angle / kDeg, 40.f, 1e-3f);
    std::swap(beyond.knuckle_from, beyond.knuckle_to);
    ASSERT_TRUE(SkeletonAngle(skeleton(20.f, 40.f, 60.f, false), beyond, &angle));
    EXPECT_NEAR(angle / kDeg, 40.f, 1e-3f);
  }
  EXPECT_FALSE(SkeletonAngle(skeleton(0.f, 0.f, 60.f, false), steadied, &angle));
}

// A turned patch: its centre lands on the given point, and the patch's up
// runs along the hand's turn (a quarter turn clockwise: up is the image's
// right); an unturned window maps as x0 + u scale.
TEST(HandPatchWindow, TurnedPatchFollowsTheAngle) {
  PatchWindow w;
  ASSERT_TRUE(TurnedPatchWindow(300.f, 200.f, 100.f, 1.5707963f, 50, &w));
  float x, y;
  PatchToImage(w, 25.f, 25.f, &x, &y);
  EXPECT_NEAR(x, 300.f, 1e-3f);
  EXPECT_NEAR(y, 200.f, 1e-3f);
  PatchToImage(w, 25.f, 0.f, &x, &y);  // top middle of the patch
  EXPECT_NEAR(x, 350.f, 1e-3f);
  EXPECT_NEAR(y, 200.f, 1e-3f);
  PatchToImage(w, 50.f, 25.f, &x, &y);  // right middle: the image's bottom
  EXPECT_NEAR(x, 300.f, 1e-3f);
  EXPECT_NEAR(y, 250.f, 1e-3f);
  EXPECT_FALSE(TurnedPatchWindow(0.f, 0.f, 0.f, 0.f, 50, &w));
  PatchWindow upright;
  upright.x0 = -15;
  upright.y0 = 7;
  upright.scale = 0.5f;
  PatchToImage(upright, 10.f, 4.f, &x, &y);
  EXPECT_EQ(x, -10.f);
  EXPECT_EQ(y, 9.f);
}

TEST(HandPatchWindow, GeometryCases) {
  struct Case {
    int64_t cx, cy;
    float side;
    int size, w, h;
    PatchWindow expect;
  } cases[] = {
      // Inside: the whole grid.
      {150, 150, 100.f, 100, 640, 480, {100, 100, 1.f, 100, 100, 200, 200, 0, 0, 100, 100}},
      // Top-left corner: negative origin, grid starts past the outside part.
      {10, 20, 50.f, 100, 640, 480, {-15, -5, 0.5f, 0, 0, 35, 45, 30, 10, 100, 100}},
      // Past the right and bottom edges: the grid ends early.
      {620, 470, 100.f, 100, 640, 480, {570, 420, 1.f, 570, 420, 640, 480, 0, 0, 70, 60}},
      // The same at scale 0.5: 45 and 35 pixels are 90 and 70 cells.
      {620, 470, 50.f, 100, 640, 480, {595, 445, 0.5f, 595, 445, 640, 480, 0, 0, 90, 70}},
      // Entirely right of the image: empty source span.
      {800, 100, 100.f, 100, 640, 480, {750, 50, 1.f, 750, 50, 640, 150, 0, 0, -110, 100}},
  };
  for (const Case& c : cases) {
    PatchWindow w;
    ASSERT_TRUE(handsdk::ComputePatchWindow(c.cx, c.cy, c.side, c.size, c.w, c.h, &w));
    const PatchWindow& e = c.expect;
    EXPECT_EQ(std::vector<int>({w.x0, w.y0, w.sx0, w.sy0, w.sx1, w.sy1, w.dx0, w.dy0, w.dx1, w.dy1}),
              std::vector<int>({e.x0, e.y0, e.sx0, e.sy0, e.sx1, e.sy1, e.dx0, e.dy0, e.dx1, e.dy1}))
        << c.cx << "," << c.cy;
    EXPECT_EQ(w.scale, e.scale);
  }
  PatchWindow w;
  EXPECT_FALSE(handsdk::ComputePatchWindow(0, 0, 0.f, 100, 64, 64, &w));
  EXPECT_FALSE(handsdk::ComputePatchWindow(0, 0, NAN, 100, 64, 64, &w));
}

// An image whose pixel (x, y) holds B = x, G = y, R = 255 - x, laid out in
// `format` with `pad` spare bytes a row.
std::vector<uint8_t> CoordinateImage(int w, int h, int format, int pad, int* stride) {
  const int bpp = format == CV_PIX_FMT_BGR888 || format == CV_PIX_FMT_RGB888 ? 3
                  : format == CV_PIX_FMT_BGRA8888 || format == CV_PIX_FMT_RGBA8888 ? 4 : 1;
  *stride = w * bpp + pad;
  const bool nv21 = format == CV_PIX_FMT_NV21;
  std::vector<uint8_t> px(static_cast<size_t>(*stride) * (nv21 ? h + h / 2 : h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[static_cast<size_t>(y) * *stride + static_cast<size_t>(x) * bpp];
      const uint8_t b = static_cast<uint8_t>(x), g = static_cast<uint8_t>(y),
                    r = static_cast<uint8_t>(255 - x);
      if (bpp == 1) {
        p[0] = b;
      } else if (format == CV_PIX_FMT_RGB888 || format == CV_PIX_FMT_RGBA8888) {
        p[0] = r, p[1] = g, p[2] = b;
      } else {
        p[0] = b, p[1] = g, p[2] = r;
      }
      if (bpp == 4) p[3] = 77;
    }
  if (nv21) {
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w; x += 2) {
        uint8_t* pair = &px[static_cast<size_t>(h + y) * *stride + static_cast<size_t>(x)];
        pair[0] = static_cast<uint8_t>(100 + y);  // V
        pair[1] = static_cast<uint8_t>(x / 2);    // U
      }
  }
  return px;
}

TEST(HandPatchSampling, EveryFormatReadsThePixelAtTheRoundedPosition) {
  const int w = 240, h = 180, size = 50;
  PatchWindow win;
  ASSERT_TRUE(handsdk::ComputePatchWindow(30, 40, 70.f, size, w, h, &win));  // corner, scale 1.4
  struct Case {
    int format;
    int pad;
    bool yuv;
  } cases[] = {{CV_PIX_FMT_BGR888, 0, false},  {CV_PIX_FMT_BGR888, 13, false},
               {CV_PIX_FMT_BGRA8888, 4, false}, {CV_PIX_FMT_RGB888, 7, false},
               {CV_PIX_FMT_RGBA8888, 0, false}, {CV_PIX_FMT_GRAY8, 5, false},
               {CV_PIX_FMT_NV21, 8, true},      {CV_PIX_FMT_NV21, 0, false}};
  const float rx = static_cast<float>(win.sx1 - win.sx0) / static_cast<float>(win.dx1 - win.dx0);
  const float ry = static_cast<float>(win.sy1 - win.sy0) / static_cast<float>(win.dy1 - win.dy0);
  for (const Case& c : cases) {
    int stride = 0;
    std::vector<uint8_t> px = CoordinateImage(w, h, c.format, c.pad, &stride);
    cv_image_t image = ImageOver(px, w, h, c.format, stride);
    const int planes = handsdk::SampledPlaneCount(c.format, c.yuv);
    std::vector<float> out(static_cast<size_t>(planes * size * size), 127.f);
    ASSERT_TRUE(handsdk::SamplePatchRows(&image, c.yuv, win, size,
                                         handsdk::SampleRounding::kTruncSum, out.data()));
    for (int k = 0; k < size; ++k)
      for (int j = 0; j < size; ++j) {
        const size_t cell = static_cast<size_t>(k * size + j);
        const size_t plane = static_cast<size_t>(size * size);
        if (k < win.dy0 || j < win.dx0) {
          EXPECT_EQ(out[cell], 127.f);
          continue;
        }
        const int x = static_cast<int>(static_cast<float>(win.sx0) + static_cast<float>(j - win.dx0) * rx);
        const int y = static_cast<int>(static_cast<float>(win.sy0) + static_cast<float>(k - win.dy0) * ry);
        ASSERT_EQ(out[cell], static_cast<float>(x)) << c.format << " " << k << "," << j;
        if (planes == 3 && !c.yuv) {
          ASSERT_EQ(out[plane + cell], static_cast<float>(y));
          ASSERT_EQ(out[2 * plane + cell], static_cast<float>(255 - x));
        }
        if (c.yuv) {
          ASSERT_EQ(out[plane + cell], static_cast<float>((x & ~1) / 2));  // U
          ASSERT_EQ(out[2 * plane + cell], static_cast<float>(100 + y / 2));  // V
        }
      }
  }
}

// A turned patch shows in cell (u, v) the pixel at the truncated
// PatchToImage position, and leaves cells outside the image as they were:
// windows inside, across every edge, and over the last pixel of images
// whose buffer ends there (before an unreadable page); grids of 37, 24 and
// 64 cells a side.
TEST(HandPatchSampling, TurnedPatchesReadTheTruncatedPixel) {
  const int w = 240, h = 180;
  struct Format {
    int format, pad;
  } formats[] = {{CV_PIX_FMT_BGR888, 0}, {CV_PIX_FMT_BGRA8888, 0}, {CV_PIX_FMT_RGB888, 5},
                 {CV_PIX_FMT_RGBA8888, 0}, {CV_PIX_FMT_GRAY8, 3}};
  struct Window {
    float cx, cy, side, angle;
    int size;
  } windows[] = {{120.f, 90.f, 150.f, 0.6f, 37}, {236.f, 177.f, 40.f, -2.2f, 24},
                 {10.f, 10.f, 300.f, 3.0f, 64}, {239.5f, 179.5f, 3.f, 0.f, 24}};
  for (const Format& f : formats) {
    int stride = 0;
    std::vector<uint8_t> px = CoordinateImage(w, h, f.format, f.pad, &stride);
    cv_image_t image = ImageOver(px, w, h, f.format, stride);
    const dz_test::GuardedCopy<uint8_t> guarded(px);
    ASSERT_NE(guarded.data(), nullptr);
    image.data = guarded.data();
    const bool grey = f.format == CV_PIX_FMT_GRAY8;
    for (const Window& t : windows) {
      PatchWindow win;
      ASSERT_TRUE(TurnedPatchWindow(t.cx, t.cy, t.side, t.angle, t.size, &win));
      const size_t plane = static_cast<size_t>(t.size) * static_cast<size_t>(t.size);
      std::vector<float> out(3 * plane, 127.f);
      ASSERT_TRUE(handsdk::SampleTurnedPatch(&image, win, t.size, out.data()));
      int inside = 0;
      for (int v = 0; v < t.size; ++v)
        for (int u = 0; u < t.size; ++u) {
          float fx, fy;
          PatchToImage(win, static_cast<float>(u), static_cast<float>(v), &fx, &fy);
          const size_t cell = static_cast<size_t>(v) * static_cast<size_t>(t.size) + static_cast<size_t>(u);
          const bool in = fx >= 0.f && fy >= 0.f && fx < static_cast<float>(w) && fy < static_cast<float>(h);
          const int x = in ? static_cast<int>(fx) : 0, y = in ? static_cast<int>(fy) : 0;
          inside += in ? 1 : 0;
          ASSERT_EQ(out[cell], in ? static_cast<float>(x) : 127.f) << f.format << " " << u << "," << v;
          if (grey) continue;
          ASSERT_EQ(out[plane + cell], in ? static_cast<float>(y) : 127.f) << f.format << " " << u << "," << v;
          ASSERT_EQ(out[2 * plane + cell], in ? static_cast<float>(255 - x) : 127.f);
        }
      EXPECT_GT(inside, 0) << t.cx;
    }
  }
}

TEST(HandPatchSampling, UnreadableImagesLeaveThePlanes) {
  std::vector<uint8_t> px(64 * 64 * 3, 9);
  PatchWindow win;
  ASSERT_TRUE(handsdk::ComputePatchWindow(20, 20, 30.f, 10, 63, 63, &win));
  std::vector<float> out(300, 127.f);
  cv_image_t odd_nv21 = ImageOver(px, 63, 63, CV_PIX_FMT_NV21);
  cv_image_t short_stride = ImageOver(px, 60, 60, CV_PIX_FMT_BGR888, 100);
  cv_image_t i420 = ImageOver(px, 60, 60, CV_PIX_FMT_YUV420P);
  EXPECT_FALSE(handsdk::SamplePatchRows(&odd_nv21, true, win, 10, handsdk::SampleRounding::kTruncSum, out.data()));
  EXPECT_FALSE(handsdk::SamplePatchRows(&short_stride, false, win, 10, handsdk::SampleRounding::kTruncSum, out.data()));
  EXPECT_FALSE(handsdk::SamplePatchRows(&i420, false, win, 10, handsdk::SampleRounding::kTruncSum, out.data()));
  for (float v : out) ASSERT_EQ(v, 127.f);
  // The luma of an odd NV21 image alone is readable.
  EXPECT_TRUE(handsdk::SamplePatchRows(&odd_nv21, false, win, 10, handsdk::SampleRounding::kTruncSum, out.data()));
}

TEST(HandPatchNormalisation, ConstantPlanesBecomeZeros) {
  std::vector<float> plane(10000, 127.f);
  handsdk::zscore_plane(plane.data(), 10000);
  for (float v : plane) ASSERT_EQ(v, 0.f);
  std::fill(plane.begin(), plane.end(), 127.f);
  handsdk::direct_track_normalize_plane(plane.data());
  for (float v : plane) ASSERT_EQ(v, 0.f);
  // Two values: mean 1, variance sum * 0.0001 - mean^2.
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = (i % 2) ? 2.f : 0.f;
  handsdk::direct_track_normalize_plane(plane.data());
  EXPECT_FLOAT_EQ(plane[0], -1.f);
  EXPECT_FLOAT_EQ(plane[1], 1.f);
}

// The recorded network input of the last run.
std::vector<float> LastInput(dz_test::NetworkScript& script) {
  const dz_test::RecordedInput& in = script.inputs.back()[0];
  std::vector<float> v(in.bytes.size() / 4);
  for (size_t i = 0; i < v.size(); ++i) v[i] = in.FloatAt(i);
  return v;
}

TEST_F(HandAlignerTest, PatchesOfEquivalentImagesAgreeAndOffImagePatchesAreZero) {
  Script("track_model").runs = {HandOutputs({0, 0, 100, 100}, 0.99f, 1)};
  auto aligner = MakeAligner(json::object());
  const int w = 240, h = 180;
  int s_bgr = 0, s_rgb = 0, s_rgba = 0;
  std::vector<uint8_t> bgr = CoordinateImage(w, h, CV_PIX_FMT_BGR888, 0, &s_bgr);
  std::vector<uint8_t> rgb = CoordinateImage(w, h, CV_PIX_FMT_RGB888, 11, &s_rgb);
  std::vector<uint8_t> rgba = CoordinateImage(w, h, CV_PIX_FMT_RGBA8888, 0, &s_rgba);
  cv_image_t images[] = {ImageOver(bgr, w, h, CV_PIX_FMT_BGR888, s_bgr),
                         ImageOver(rgb, w, h, CV_PIX_FMT_RGB888, s_rgb),
                         ImageOver(rgba, w, h, CV_PIX_FMT_RGBA8888, s_rgba)};
  std::vector<std::vector<float>> inputs;
  for (const cv_image_t& image : images) {
    cv_rect_t rect{10, 10, 50, 40};  // corner box below min_length
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, false));
    inputs.push_back(LastInput(Script("track_model")));
    EXPECT_EQ(Script("track_model").inputs.back()[0].shape, (std::array<int, 4>{1, 3, 100, 100}));
  }
  EXPECT_EQ(inputs[0], inputs[1]);
  EXPECT_EQ(inputs[0], inputs[2]);

  cv_rect_t outside{400, 20, 460, 80};
  landmarks_result result;
  ASSERT_TRUE(aligner->AlignRect(&images[0], &outside, &result, false));
  for (float v : LastInput(Script("track_model"))) ASSERT_EQ(v, 0.f);
}

TEST_F(HandAlignerTest, GrayAndNv21NetworksGetTheirPlanes) {
  Script("track_model").runs = {HandOutputs({0, 0, 100, 100}, 0.99f, 1)};
  int stride = 0;
  std::vector<uint8_t> nv21 = CoordinateImage(240, 180, CV_PIX_FMT_NV21, 0, &stride);
  cv_image_t image = ImageOver(nv21, 240, 180, CV_PIX_FMT_NV21, stride);
  for (const auto& c : {std::make_pair("gray", 1), std::make_pair("nv21", 3), std::make_pair("bgra", 4)}) {
    auto aligner = MakeAligner({{"inputimage_format", c.first}});
    cv_rect_t rect{60, 60, 160, 160};
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, false)) << c.first;
    EXPECT_EQ(Script("track_model").inputs.back()[0].shape[1], c.second) << c.first;
  }
  // A BGRA network's fourth plane is never written: it normalises to zeros.
  std::vector<float> in = LastInput(Script("track_model"));
  for (size_t i = 3 * 10000; i < in.size(); ++i) ASSERT_EQ(in[i], 0.f);
  // An odd colour frame reaches the NV21 network as its even part.
  auto aligner = MakeAligner({{"inputimage_format", "nv21"}});
  {
    std::vector<uint8_t> bgr(241 * 181 * 3, 90);
    const cv_image_t odd = ImageOver(bgr, 241, 181, CV_PIX_FMT_BGR888);
    cv_rect_t rect{60, 60, 160, 160};
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&odd, &rect, &result, false));
    EXPECT_EQ(Script("track_model").inputs.back()[0].shape[1], 3);
  }
  // An odd NV21 frame gives the NV21 network no chroma: the hand is kept.
  image.height = 179;
  cv_rect_t rect{60, 60, 160, 160};
  landmarks_result result;
  result.score = 0.25f;
  const size_t runs = Script("track_model").inputs.size();
  EXPECT_FALSE(aligner->AlignRect(&image, &rect, &result, false));
  EXPECT_EQ(result.score, 0.25f);
  EXPECT_EQ(Script("track_model").inputs.size(), runs);
}

TEST_F(HandAlignerTest, DecodingTable) {
  // Box (100, 100, 200, 200) gives a patch of side 100 at (100, 100), scale 1.
  struct Case {
    std::vector<float> out0;
    std::vector<float> classes;
    cv_rect_t expect_rect;
    std::vector<float> expect_points;  // x, y pairs
    int label;
    float label_score;
  } cases[] = {
      // IoU 1: blend keeps the box; four values: one point at (0, 0).
      {{0, 0, 100, 100}, {0.2f, 0.7f, 0.7f}, {100, 100, 200, 200}, {0, 0}, 1, 0.7f},
      // Five values: no complete point.
      {{0, 0, 100, 100, 5}, {0.9f}, {100, 100, 200, 200}, {0, 0}, 0, 0.9f},
      {{0, 0, 100, 100, 5, 6}, {0.1f, 0.3f}, {100, 100, 200, 200}, {105, 106}, 1, 0.3f},
      {{0, 0, 100, 100, 1, 2, 3, 4, 5, 6}, {0.5f}, {100, 100, 200, 200}, {101, 102, 103, 104, 105, 106}, 0, 0.5f},
      // Three points come only with ten values; twelve give one.
      {{0, 0, 100, 100, 1, 2, 3, 4, 5, 6, 7, 8}, {0.5f}, {100, 100, 200, 200}, {101, 102}, 0, 0.5f},
      // IoU 0.5 (new box moved by a third): replaced.
      {{34, 0, 134, 100}, {1}, {134, 100, 234, 200}, {0, 0}, 0, 1},
      // IoU above 0.9: 0.7 new + 0.3 old.
      {{2, 2, 102, 102}, {1}, {101, 101, 201, 201}, {0, 0}, 0, 1},
      {{3, 0, 103, 100}, {1}, {102, 100, 202, 200}, {0, 0}, 0, 1},  // IoU 98 / 104; 102.1, 202.1
      // IoU 95 / 107 and, counting the edge pixels, 9090 / 10190: replaced.
      {{6, 0, 106, 100}, {1}, {106, 100, 206, 200}, {0, 0}, 0, 1},
      {{0, 1, 90, 100}, {1}, {100, 101, 190, 200}, {0, 0}, 0, 1},
      // Clamped at 0 and at the image size.
      {{-200, -150, 600, 500}, {1}, {0, 0, 320, 240}, {0, 0}, 0, 1},
  };
  Script("track_model");
  auto aligner = MakeAligner(json::object());
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  for (const Case& c : cases) {
    dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {1, static_cast<int>(c.classes.size()), 1, 1});
    cls.values = c.classes;
    std::vector<dz_test::ScriptedBlob> outs = HandOutputs(c.out0, 0.75f, 0);
    outs[2] = cls;
    Script("track_model").runs = {outs};
    cv_rect_t rect{100, 100, 200, 200};
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, false));
    EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int>({c.expect_rect.left, c.expect_rect.top, c.expect_rect.right,
                                c.expect_rect.bottom}));
    std::vector<float> points;
    for (const auto& p : result.points) points.insert(points.end(), {p.x, p.y});
    EXPECT_EQ(points, c.expect_points);
    EXPECT_EQ(result.aux1, c.label);
    EXPECT_EQ(result.aux2, c.label_score);
    EXPECT_EQ(result.score, 0.75f);
  }
}

TEST_F(HandAlignerTest, ShortOutputsLeaveTheTarget) {
  Script("track_model");
  auto aligner = MakeAligner(json::object());
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  std::vector<dz_test::ScriptedBlob> full = HandOutputs({0, 0, 100, 100}, 0.9f, 1);
  dz_test::ScriptedBlob three = dz_test::MakeBlob("box", {1, 3, 1, 1});
  dz_test::ScriptedBlob no_score = dz_test::MakeBlob("score", {1, 0, 1, 1});
  // Nine channels of an empty grid: no values to choose from.
  dz_test::ScriptedBlob wide_cls = dz_test::MakeBlob("cls", {1, 9, 0, 1});
  const std::vector<std::vector<dz_test::ScriptedBlob>> shorts = {
      {full[0], full[1]}, {three, full[1], full[2]}, {full[0], no_score, full[2]},
      {full[0], full[1], wide_cls}};
  for (const auto& outs : shorts) {
    Script("track_model").runs = {outs};
    cv_rect_t rect{10, 20, 30, 40};
    landmarks_result result;
    result.score = 0.5f;
    result.aux1 = 3;
    EXPECT_FALSE(aligner->AlignRect(&image, &rect, &result, true));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 40);
    EXPECT_EQ(result.score, 0.5f);
    EXPECT_EQ(result.aux1, 3);
    EXPECT_TRUE(result.points.empty());
  }
  // A skeleton without the rotation points, either of them, is short too.
  dz_test::ScriptedBlob one_point = dz_test::MakeBlob("s", {1, 3, 1, 1}, 50.f);
  for (const json& points : {json{0, 1}, json{1, 0}}) {
    auto turning = MakeAligner({{"layer_name_skeleton", "s"}, {"rotation_points", points}});
    Script("track_model").runs = {full};
    Script("track_model").runs.back().push_back(one_point);
    cv_rect_t rect{10, 20, 30, 40};
    landmarks_result result;
    result.score = 0.5f;
    EXPECT_FALSE(turning->AlignRect(&image, &rect, &result, true)) << points;
    EXPECT_EQ(rect.left, 10) << points;
    EXPECT_EQ(result.score, 0.5f) << points;
  }
}

TEST_F(HandAlignerTest, DetectedBoxesUseTheDetectionRatio) {
  Script("track_model").runs = {HandOutputs({0, 0, 100, 100}, 0.9f, 1)};
  auto aligner = MakeAligner({{"detect_scale_ratio", 1.5}, {"small_scale_ratio", 1.0}});
  std::vector<uint8_t> px(640 * 480 * 3, 50);
  cv_image_t image = ImageOver(px, 640, 480, CV_PIX_FMT_BGR888);
  // Output box (0, 0, 100, 100) maps to origin + scale * 100: the patch side.
  for (const auto& c : {std::make_pair(true, 300), std::make_pair(false, 200)}) {
    cv_rect_t rect{200, 180, 400, 300};  // 200 x 120: side 200 (x ratio)
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, c.first));
    EXPECT_EQ(rect.right - rect.left, c.second) << c.first;
  }
  // The batch call leaves the caller's rects as they were.
  std::vector<cv_rect_t> rects = {{200, 180, 400, 300}};
  landmarks_result result;
  landmarks_result* out = &result;
  aligner->AlignBatch(&image, rects, &out, 0);
  EXPECT_EQ(rects[0].right, 400);
  EXPECT_EQ(result.score, 0.9f);
  EXPECT_THROW(aligner->GetMeanPose(), vizov::unimplement);
  EXPECT_THROW(aligner->AlignRects(&image, rects, {0.f}, &out), vizov::unimplement);
}

// A turning aligner: the skeleton blob "s", its points 0 to 1 the hand's up.
std::unique_ptr<Hand2dAligner> TurningAligner() {
  return MakeAligner({{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"landmark_thd_no_target", 0.5}});
}

// A detected box (100, 60)-(200, 160), upright, on a 320 x 240 image: the
// first patch is side 100 at (150, 110), its pixels the image's. The
// network scores run i scores[i] (label i + 1), each giving `skeleton`.
landmarks_result AlignDetected(Hand2dAligner& aligner, const dz_test::ScriptedBlob& skeleton,
                               const std::vector<float>& scores) {
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  const cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  dz_test::NetworkScript& script = dz_test::ScriptBook::Instance()["track_model"];
  script.runs.clear();
  for (size_t i = 0; i < scores.size(); ++i) {
    script.runs.push_back(HandOutputs({0, 0, 100, 100}, scores[i], static_cast<int>(i) + 1));
    script.runs.back().push_back(skeleton);
  }
  script.inputs.clear();
  cv_rect_t rect{100, 60, 200, 160};
  landmarks_result result;
  EXPECT_TRUE(aligner.AlignRect(&image, &rect, &result, true, 0));
  return result;
}

// A turning aligner cuts a detected hand's patch by the detector's quarter
// turn, then once more along the axis of the skeleton that gives. The axis
// patch stands whenever it sees a new hand, even where the first scored
// higher; when it does not, the better score stands.
TEST_F(HandAlignerTest, AxisPatchStandsWhenItSeesAHand) {
  Script("track_model");
  auto aligner = TurningAligner();
  // Wrist below the middle finger's base, in patch pixels: the hand upright.
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 80, 0, 50, 20, 0};
  const struct {
    float first, second;
    int label;  // 1: the first patch's, 2: the axis patch's
  } cases[] = {{0.999f, 0.99f, 2}, {0.9f, 0.4f, 1}, {0.6f, 0.4f, 1}};
  for (const auto& c : cases) {
    const landmarks_result result = AlignDetected(*aligner, skeleton, {c.first, c.second});
    EXPECT_EQ(Script("track_model").inputs.size(), 2u);
    EXPECT_EQ(result.aux1, c.label) << c.first << " then " << c.second;
    EXPECT_EQ(result.score, c.label == 2 ? c.second : c.first) << c.first << " then " << c.second;
  }
}

// A first patch the network sees no hand in (score 0.5 or below) may be
// turned the wrong way: the patches a quarter turn clockwise and
// anticlockwise run too (runs 2 and 3), the surest of the three stands as
// the first, and its skeleton's axis patch (run 4) follows as before.
TEST_F(HandAlignerTest, DoubtfulFirstPatchCompetesWithTheQuarterTurns) {
  Script("track_model");
  auto aligner = TurningAligner();
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 80, 0, 50, 20, 0};
  const struct {
    std::vector<float> scores;
    size_t runs;
    int label;
  } cases[] = {
      {{0.2f, 0.9f, 0.4f, 0.3f}, 4, 2},   // clockwise stands; the axis patch scores lower
      {{0.2f, 0.4f, 0.9f, 0.3f}, 4, 3},   // anticlockwise
      {{0.2f, 0.1f, 0.15f, 0.1f}, 4, 1},  // neither is better: the detector's turn
      {{0.2f, 0.2f, 0.2f, 0.1f}, 4, 1},   // a tie keeps the detector's turn
      {{0.2f, 0.1f, 0.15f, 0.3f}, 4, 4},  // the axis patch, doubtful too, beats the first
      {{0.2f, 0.9f, 0.4f, 0.95f}, 4, 4},  // the axis patch of the clockwise one sees the hand
      {{0.6f, 0.3f}, 2, 1},               // a hand seen at once: no quarter turns
  };
  for (const auto& c : cases) {
    const landmarks_result result = AlignDetected(*aligner, skeleton, c.scores);
    const std::string at = testing::PrintToString(c.scores);
    EXPECT_EQ(Script("track_model").inputs.size(), c.runs) << at;
    EXPECT_EQ(result.aux1, c.label) << at;
  }
}

// When the skeleton's axis patch would be nearly the first patch (centre
// within a tenth of its side, side within a tenth, turn within ten
// degrees), the first result stands after one run.
TEST_F(HandAlignerTest, NearlyTheSamePatchRunsOnce) {
  Script("track_model");
  auto aligner = TurningAligner();
  // The skeleton's two points: centre, turn and length in the first patch.
  const struct {
    float cx, cy, degrees, length;
    size_t runs;
  } cases[] = {{50, 50, 0, 100, 1},  {50, 50, 9, 100, 1},  {50, 50, -11, 100, 2}, {59, 50, 0, 100, 1},
               {50, 39, 0, 100, 2},  {50, 50, 0, 92, 1},   {50, 50, 0, 89, 2},    {50, 50, 0, 109, 1},
               {50, 50, 0, 112, 2},  {50, 50, 180, 100, 2}};
  for (const auto& c : cases) {
    const float a = c.degrees * 3.14159265f / 180.f, hx = c.length / 2 * std::sin(a), hy = c.length / 2 * std::cos(a);
    dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
    skeleton.values = {c.cx - hx, c.cy + hy, 0, c.cx + hx, c.cy - hy, 0};
    const landmarks_result result = AlignDetected(*aligner, skeleton, {0.99f, 0.99f});
    const std::string at = testing::PrintToString(std::vector<float>{c.cx, c.cy, c.degrees, c.length});
    EXPECT_EQ(Script("track_model").inputs.size(), c.runs) << at;
    EXPECT_EQ(result.aux1, static_cast<int>(c.runs)) << at;
  }
}

// A fist seen end on, detected upright: its axis (points 0 to 1) is 20
// patch pixels 40 degrees off upright, its knuckle line (points 2 and 3)
// 100 pixels level across the first patch. Steadied by the knuckles the
// axis turns atan(20 sin 40 / (20 cos 40 + 2 x 100)) = 3.4 degrees, and the
// skeleton spans about the first patch: nearly the same patch, one run. By
// its axis alone it turns 40 degrees, and the axis patch runs too.
TEST_F(HandAlignerTest, KnucklesSteadyTheAxisPatchOfADetectedFist) {
  Script("track_model");
  const float a = 40.f * 3.14159265f / 180.f;
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 12, 1, 1});
  skeleton.values = {50, 60, 0, 50 + 20 * std::sin(a), 60 - 20 * std::cos(a), 0, 0, 40, 0, 100, 40, 0};
  const json turning = {{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}, {"landmark_thd_no_target", 0.5}};
  json steadied = turning;
  steadied["knuckle_points"] = {2, 3};
  for (const auto& c : {std::make_pair(steadied, size_t{1}), std::make_pair(turning, size_t{2})}) {
    auto aligner = MakeAligner(c.first);
    AlignDetected(*aligner, skeleton, {0.99f, 0.99f});
    EXPECT_EQ(Script("track_model").inputs.size(), c.second) << c.first;
  }
}

// A box or a skeleton smaller than "min_length" (50) gets a patch of side
// 50, scale 0.5. Upright, the box (100, 100, 130, 130) gives the patch at
// (90, 90); turned, the tracked skeleton from (150, 130) up to (150, 110)
// gives the patch centred on (150, 120), at (125, 95). A turned patch's
// skeleton depths scale with it, and its box is clamped at the image size.
TEST_F(HandAlignerTest, SmallBoxesAndSkeletonsGetTheMinimumPatch) {
  Script("track_model");
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  const cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  auto upright = MakeAligner(json::object());
  Script("track_model").runs = {HandOutputs({0, 0, 100, 100, 40, 60}, 0.99f, 1)};
  cv_rect_t rect{100, 100, 130, 130};
  landmarks_result result;
  ASSERT_TRUE(upright->AlignRect(&image, &rect, &result, false));
  ASSERT_EQ(result.points.size(), 1u);
  EXPECT_EQ(result.points[0].x, 90 + 40 * 0.5f);
  EXPECT_EQ(result.points[0].y, 90 + 60 * 0.5f);

  auto turning = TurningAligner();
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 70, 4, 50, 30, 4};
  Script("track_model").runs = {HandOutputs({-50, -50, 500, 400, 40, 60}, 0.99f, 1)};
  Script("track_model").runs.back().push_back(skeleton);
  Script("track_model").inputs.clear();
  rect = {140, 110, 160, 130};
  result = landmarks_result();
  result.extra_points = {{150, 130, 0}, {150, 110, 0}};
  ASSERT_TRUE(turning->AlignRect(&image, &rect, &result, false));
  EXPECT_EQ(Script("track_model").inputs.size(), 1u);
  ASSERT_EQ(result.points.size(), 1u);
  EXPECT_EQ(result.points[0].x, 125 + 40 * 0.5f);
  EXPECT_EQ(result.points[0].y, 95 + 60 * 0.5f);
  ASSERT_EQ(result.extra_points.size(), 2u);
  EXPECT_EQ(result.extra_points[0].x, 150.f);
  EXPECT_EQ(result.extra_points[0].y, 130.f);
  EXPECT_EQ(result.extra_points[1].y, 110.f);
  EXPECT_EQ(result.extra_points[1].z, 2.f);
  EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}), std::vector<int>({100, 70, 320, 240}));
}

// A tracked hand whose skeleton's patch reads at or under "landmark_thd"
// (0.9) is read once more in the patch its last box (140, 110)-(160, 130)
// gives: centre (150, 120), side 50 (the minimum), at (125, 95), scale 0.5,
// which here the skeleton's patch is too; the surer read stands with its
// box. The first read's box (-50, -50)-(500, 400) clamps to (100, 70)-(320,
// 240); a second patch framed from it would lie elsewhere. The first read
// gives point (40, 60) in patch pixels, the second (20, 20).
TEST_F(HandAlignerTest, ATrackedHandReadDoubtfullyIsReadAgainInItsLastBoxsPatch) {
  const struct {
    std::vector<float> scores;
    size_t runs;
    float score, x, y;
    cv_rect_t rect;
  } cases[] = {
      {{0.95f}, 1, 0.95f, 145, 125, {100, 70, 320, 240}},         // read surely
      {{0.9f, 0.95f}, 2, 0.95f, 135, 105, {125, 95, 175, 145}},  // at the threshold
      {{0.5f, 0.4f}, 2, 0.5f, 145, 125, {100, 70, 320, 240}},    // the first stays surer
  };
  Script("track_model");
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  const cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  auto aligner = TurningAligner();
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 70, 4, 50, 30, 4};
  for (const auto& c : cases) {
    const std::string at = testing::PrintToString(c.scores);
    dz_test::NetworkScript& script = Script("track_model");
    script.runs.clear();
    for (size_t i = 0; i < c.scores.size(); ++i) {
      script.runs.push_back(i == 0 ? HandOutputs({-50, -50, 500, 400, 40, 60}, c.scores[i], 1)
                                   : HandOutputs({0, 0, 100, 100, 20, 20}, c.scores[i], 1));
      script.runs.back().push_back(skeleton);
    }
    script.inputs.clear();
    cv_rect_t rect{140, 110, 160, 130};
    landmarks_result result;
    result.extra_points = {{150, 130, 0}, {150, 110, 0}};
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, false)) << at;
    EXPECT_EQ(Script("track_model").inputs.size(), c.runs) << at;
    EXPECT_EQ(result.score, c.score) << at;
    ASSERT_EQ(result.points.size(), 1u) << at;
    EXPECT_EQ(result.points[0].x, c.x) << at;
    EXPECT_EQ(result.points[0].y, c.y) << at;
    EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << at;
  }
}

// A detection's turn class k of 4 turns its first patch by k quarter turns
// about the box's centre (150, 110); a class outside 0 to 3 leaves it
// upright. A skeleton with no axis (both points alike) leaves that patch
// standing, so patch point (10, 20) shows the turn.
TEST_F(HandAlignerTest, TheDetectionsTurnClassTurnsTheFirstPatch) {
  Script("track_model");
  auto aligner = TurningAligner();
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 50, 0, 50, 50, 0};
  std::vector<uint8_t> px(320 * 240 * 3, 50);
  const cv_image_t image = ImageOver(px, 320, 240, CV_PIX_FMT_BGR888);
  const struct {
    int turn;
    float x, y;
  } cases[] = {{0, 110, 80}, {1, 180, 70}, {2, 190, 140}, {3, 120, 150}, {4, 110, 80}, {-1, 110, 80}};
  for (const auto& c : cases) {
    Script("track_model").runs = {HandOutputs({0, 0, 100, 100, 10, 20}, 0.99f, 1)};
    Script("track_model").runs.back().push_back(skeleton);
    Script("track_model").inputs.clear();
    cv_rect_t rect{100, 60, 200, 160};
    landmarks_result result;
    ASSERT_TRUE(aligner->AlignRect(&image, &rect, &result, true, c.turn));
    EXPECT_EQ(Script("track_model").inputs.size(), 1u) << c.turn;
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_NEAR(result.points[0].x, c.x, 1e-3) << c.turn;
    EXPECT_NEAR(result.points[0].y, c.y, 1e-3) << c.turn;
  }
}

}  // namespace
}  // namespace hand_test
