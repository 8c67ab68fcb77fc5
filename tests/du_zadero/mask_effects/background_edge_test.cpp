// Background edge: reading sections, the sticker-flow ribbon against a
// transcription over OpenCV's contours, the colour strip against a CPU
// transcription of its passes, the colour-flow colour steps over two cycles,
// the plain edge, the pass-through cases and masks and figure images of
// part of the frame.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effect/package/zip_manager.h"
#include "gl/mask_placement.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "mask_effects/background_edge_module.h"
#include "mask_effects/background_edge_renderer.h"
#include "mask_effects/background_edge_ribbon.h"
#include "package_writer.h"
#include "tone_kit.h"
#include "utils/gx_exception.h"

namespace {

using namespace dovoradad::ar::effect;

TEST(BackgroundEdgeModule, Sections) {
  struct Case {
    const char* section;
    int mode;
    int width;
    float color[4];
  } cases[] = {
      {R"({})", 3, 1, {1, 1, 1, 1}},
      {R"({"color":-16776961,"width":4})", 3, 4, {1, 0, 0, 1}},
      {R"({"color":255})", 3, 1, {0, 0, 0, 1}},
      {R"({"colorStrip":{"colorArray":[-16776961,16711935,65535,1,2,3]}})", 0, 10, {1, 1, 1, 1}},
      {R"({"colorStrip":{"width":3},"colorFlow":{}})", 0, 3, {1, 1, 1, 1}},
      {R"({"colorFlow":{"stripNum":7,"widthRatio":2,"colorArray":[255]}})", 1, 1, {1, 1, 1, 1}},
      {R"({"stickerFlow":{"imagePath":"edge"}})", 2, 30, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    GXInsideBackgroundEdgeModule m(nullptr, nullptr);
    ASSERT_EQ(m.parseJson(Json::parse(c.section), "3.0"), 0);
    EXPECT_EQ(m.mode(), c.mode) << c.section;
    EXPECT_EQ(m.width(), c.width) << c.section;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.edgeColor()[i], c.color[i]) << c.section;
  }
  GXInsideBackgroundEdgeModule strip(nullptr, nullptr);
  strip.parseJson(Json::parse(R"({"colorStrip":{"colorArray":[-16776961,16711935]}})"), "3.0");
  ASSERT_EQ(strip.colors().size(), 2u);
  EXPECT_EQ(strip.colors()[0], (GXInsideBackgroundEdgeModule::Rgb{1, 0, 0}));
  EXPECT_EQ(strip.colors()[1], (GXInsideBackgroundEdgeModule::Rgb{0, 1, 0}));
  GXInsideBackgroundEdgeModule flow(nullptr, nullptr);
  flow.parseJson(Json::parse(R"({"colorFlow":{"stripNum":7,"widthRatio":2}})"), "3.0");
  EXPECT_EQ(flow.stripNumber(), 7);
  EXPECT_FLOAT_EQ(flow.widthRatio(), 2.0f);
  GXInsideBackgroundEdgeModule sticker(nullptr, nullptr);
  sticker.parseJson(Json::parse(R"({"stickerFlow":{}})"), "3.0");
  EXPECT_EQ(sticker.direction(), "");
  EXPECT_EQ(sticker.frameCount(), 0);  // an empty sequence
  sticker.parseJson(Json::parse(R"({"stickerFlow":{"direction":"cw"}})"), "3.0");
  EXPECT_EQ(sticker.direction(), "cw");
  EXPECT_THROW(sticker.getSharedState(), dovoradad::GXException);
  EXPECT_EQ(sticker.detectConfig(), 0x10000u);
  EXPECT_EQ(sticker.instanceKey(77), 0);
}

// The ribbon written out again over cv::findContours.
EdgeRibbon ReferenceRibbon(const std::vector<uint8_t>& mask, int w, int h, int width, bool cw) {
  cv::Mat binary(h, w, CV_8UC1);
  // The contour glue runs OpenCV's C search, which takes the image border as
  // unset.
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w, y = i / w;
    const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
    binary.data[i] = !border && mask[static_cast<size_t>(i)] < 128 ? 1 : 0;
  }
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  EdgeRibbon out;
  if (contours.empty()) return out;
  size_t best = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[best].size()) best = i;
  const auto& c = contours[best];
  std::vector<cv::Point> order;
  for (size_t i = c.size() / 2; i + 1 < c.size(); ++i) order.push_back(c[i]);
  for (size_t i = 0; i < c.size() / 2; ++i) order.push_back(c[i]);
  std::vector<cv::Point2f> in;
  for (size_t i = 0; i < order.size(); i += 6)
    in.emplace_back(order[i].x / float(w) * 2 - 1, order[i].y / float(h) * 2 - 1);
  if (in.size() < 2) return out;
  int counter = 0;
  for (size_t k = 0; k < in.size(); ++k) {
    const cv::Point2f p = in[(k + in.size() - 1) % in.size()], n = in[(k + 1) % in.size()];
    cv::Point2f d(p.y - n.y, n.x - p.x);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 0) d *= 1.0f / len;
    const cv::Point2f o(in[k].x + width * d.x / w, in[k].y + width * d.y / h);
    for (int rep = 0; rep < (counter + 2 == 12 ? 2 : 1); ++rep)
      out.positions.insert(out.positions.end(), {in[k].x, in[k].y, o.x, o.y});
    counter = counter + 2 == 12 ? 2 : counter + 2;
  }
  for (size_t v = 0; v < out.positions.size() / 2; ++v) {
    const float u = 0.2f * static_cast<float>((v % 12) / 2);
    out.coords.push_back(cw ? 1 - u : u);
    out.coords.push_back(v % 2 == 0 ? 1.0f : 0.0f);
  }
  return out;
}

TEST(BackgroundEdgeRibbon, MatchesTranscription) {
  const int w = 40, h = 30;
  struct Rect {
    int x0, y0, x1, y1;  // exclusive ends
  };
  struct Case {
    const char* name;
    Rect rect, second;  // the second is set like the first where it has an area
    bool cw;
    bool background;  // the rectangles are background inside a full figure
    uint8_t inside;   // their value; 0 for the usual one
    bool empty;
  } cases[] = {
      {"square", {10, 8, 30, 22}, {}, false, false, 0, false},
      {"touching the bottom", {5, 12, 25, 30}, {}, true, false, 0, false},
      {"background hole", {12, 6, 33, 20}, {}, false, true, 0, false},
      {"one pixel", {20, 15, 21, 16}, {}, false, true, 0, true},
      {"two holes: the longer outline", {3, 3, 9, 9}, {14, 6, 36, 26}, false, true, 0, false},
      {"two holes, the longer one first", {3, 3, 25, 20}, {30, 22, 36, 27}, true, true, 0, false},
      {"128 is figure", {12, 6, 33, 20}, {}, false, true, 128, true},
      {"127 is background", {12, 6, 33, 20}, {}, false, true, 127, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mask(w * h, c.background ? 200 : 0);
    const uint8_t inside = c.inside != 0 ? c.inside : (c.background ? 10 : 200);
    for (const Rect& r : {c.rect, c.second})
      for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) mask[static_cast<size_t>(y * w + x)] = inside;
    const EdgeRibbon ours = BuildEdgeRibbon(mask.data(), w, h, w, 6, c.cw);
    const EdgeRibbon ref = ReferenceRibbon(mask, w, h, 6, c.cw);
    EXPECT_EQ(ours.positions.empty(), c.empty) << c.name;
    ASSERT_EQ(ours.positions.size(), ref.positions.size()) << c.name;
    for (size_t i = 0; i < ours.positions.size(); ++i)
      EXPECT_NEAR(ours.positions[i], ref.positions[i], 1e-5) << c.name << " " << i;
    EXPECT_EQ(ours.coords, ref.coords) << c.name;
  }
  // A row stride wider than the image; an empty or all-figure image.
  std::vector<uint8_t> padded(8 * 6, 0);
  EXPECT_FALSE(BuildEdgeRibbon(padded.data(), 5, 6, 8, 3, false).positions.empty());
  std::vector<uint8_t> full(16, 255);
  EXPECT_TRUE(BuildEdgeRibbon(full.data(), 4, 4, 4, 3, false).positions.empty());
  EXPECT_TRUE(BuildEdgeRibbon(nullptr, 4, 4, 4, 3, false).positions.empty());
  EXPECT_TRUE(BuildEdgeRibbon(full.data(), 4, 4, 2, 3, false).positions.empty());
}

// A figure image of part of a frame that is not square (48 x 24, image
// pixels 2 x 1 frame pixels) gives the ribbon of the whole-frame image it
// was cut from: the grid is carried on to each edge by that edge's own side
// and scale, and placed over the frame by its width and height each.
TEST(BackgroundEdgeRibbon, APlacedImageOnAFrameThatIsNotSquareTracesAsTheWholeFrameOne) {
  const int RW = 24, RH = 24, x0 = 3, y0 = 6, w = 12, h = 12;
  std::vector<uint8_t> whole(RW * RH, 0), placed(w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      placed[y * w + x] = whole[(y0 + y) * RW + x0 + x] = x >= 3 && x < 9 && y >= 4 ? 255 : 0;
  RibbonPlacement p;
  p.scaleX = 2.0f, p.scaleY = 1.0f, p.frameWidth = 48, p.frameHeight = 24;
  const EdgeRibbon want = BuildEdgeRibbon(whole.data(), RW, RH, RW, 6, false);
  p.offsetX = 2.0f * x0, p.offsetY = 1.0f * y0;
  const EdgeRibbon out = BuildPlacedEdgeRibbon(placed.data(), w, h, w, 6, false, p);
  ASSERT_GT(want.positions.size(), 8u);
  ASSERT_EQ(out.positions.size(), want.positions.size());
  for (size_t i = 0; i < out.positions.size(); ++i) EXPECT_NEAR(out.positions[i], want.positions[i], 1e-5) << i;
  EXPECT_EQ(out.coords, want.coords);
}

// An image whose box starts between two of its own pixel steps from the
// frame's edge (offset 3 and 5 frame pixels, 2 a pixel): its grid is carried
// on by whole image pixels, so every outline point of the ribbon still lies
// on the image's own pixel corners, offset + 2 i in the frame.
TEST(BackgroundEdgeRibbon, APlacedImageOffItsPixelStepKeepsItsOutlineOnItsPixelCorners) {
  const int w = 10, h = 10;
  std::vector<uint8_t> placed(w * h, 0);
  for (int y = 4; y < h; ++y)
    for (int x = 3; x < 7; ++x) placed[y * w + x] = 255;
  RibbonPlacement p;
  p.offsetX = 3.0f, p.offsetY = 5.0f, p.scaleX = 2.0f, p.scaleY = 2.0f;
  p.frameWidth = 32, p.frameHeight = 24;
  const EdgeRibbon out = BuildPlacedEdgeRibbon(placed.data(), w, h, w, 6, false, p);
  ASSERT_GT(out.positions.size(), 8u);
  for (size_t i = 0; i + 1 < out.positions.size(); i += 4) {
    const float X = (out.positions[i] + 1.0f) * 0.5f * 32.0f;
    const float Y = (out.positions[i + 1] + 1.0f) * 0.5f * 24.0f;
    const float stepsX = (X - 3.0f) / 2.0f, stepsY = (Y - 5.0f) / 2.0f;
    EXPECT_NEAR(stepsX, std::round(stepsX), 1e-3) << "vertex " << i / 2 << " at " << X << "," << Y;
    EXPECT_NEAR(stepsY, std::round(stepsY), 1e-3) << "vertex " << i / 2 << " at " << X << "," << Y;
  }
}

constexpr int kEdgeSide = 32;

class BackgroundEdgeDraw : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    frame_ = dz_test::Pattern(kEdgeSide, kEdgeSide, 8);
    mask_.assign(kEdgeSide * kEdgeSide * 4, 255);
    for (int y = 0; y < kEdgeSide; ++y)
      for (int x = 0; x < kEdgeSide; ++x)
        mask_[(y * kEdgeSide + x) * 4] = x >= 8 && x < 24 && y >= 6 && y < 28 ? 255 : 0;
    maskByte_.assign(kEdgeSide * kEdgeSide, 0);
    for (int i = 0; i < kEdgeSide * kEdgeSide; ++i) maskByte_[i] = mask_[i * 4];
    source_ = dz_test::RawTexture(kEdgeSide, kEdgeSide, frame_.data());
    target_ = dz_test::RawTexture(kEdgeSide, kEdgeSide, nullptr);
    maskTexture_ = dz_test::RawTexture(kEdgeSide, kEdgeSide, mask_.data());
    figureImage_ = {maskByte_.data(), GX_PIX_FMT_GRAY8, kEdgeSide, kEdgeSide, kEdgeSide, 0.0};
    figure_.p_segment = &figureImage_;
    segments_.p_figure = &figure_;
    detection_.p_segments = &segments_;
    context_.inputTexture = source_;
    context_.outputTexture = target_;
    context_.width = context_.height = kEdgeSide;
    context_.detection = &detection_;
  }
  void TearDown() override {
    GLuint textures[] = {source_, target_, maskTexture_};
    glDeleteTextures(3, textures);
    GLTest::TearDown();
  }
  std::vector<uint8_t> frame_, mask_, maskByte_;
  GLuint source_ = 0, target_ = 0, maskTexture_ = 0;
  gx_image_t figureImage_{};
  gx_segment_entry_t figure_{};
  gx_segment_set_t segments_{};
  du_zadero_human_action_t detection_{};
  GXRenderFrameContext context_;
};

// The texel (continuous, centres at i + 0.5) a frame pixel's turned lookup
// reads: the pixel centre turned by r quarter turns about the frame's centre.
gx_pointf_t TurnedTexel(int x, int y, int r) {
  const double a = r * M_PI / 2, c = std::cos(a), s = std::sin(a);
  const double u = (x + 0.5) / kEdgeSide - 0.5, v = (y + 0.5) / kEdgeSide - 0.5;
  return {static_cast<float>((c * u - s * v + 0.5) * kEdgeSide),
          static_cast<float>((s * u + c * v + 0.5) * kEdgeSide)};
}

// The colour strip written out: threshold, then each erosion the minimum
// over the 3 x 3 neighbourhood two pixels apart (edges clamped); colour s-1
// laid outside erosion s-1 from the last strip in; the band (threshold less
// the last erosion) looked up turned by r quarter turns.
std::vector<double> StripTranscription(const std::vector<uint8_t>& frame,
                                       const std::vector<uint8_t>& maskByte, int r) {
  auto at = [](const std::vector<double>& m, int x, int y) {
    x = std::min(std::max(x, 0), kEdgeSide - 1);
    y = std::min(std::max(y, 0), kEdgeSide - 1);
    return m[static_cast<size_t>(y * kEdgeSide + x)];
  };
  const int n = kEdgeSide * kEdgeSide;
  std::vector<double> threshold(n);
  // At 0.2 and above a figure; from 0.01 to 0.2 stretched five times.
  for (int i = 0; i < n; ++i) {
    const double m = maskByte[i] / 255.0;
    threshold[i] = maskByte[i] >= 51 ? 1.0 : m > 0.01 && m < 0.2 ? 5.0 * m : m;
  }
  std::vector<std::vector<double>> erosion(2, std::vector<double>(n));
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < kEdgeSide; ++y)
      for (int x = 0; x < kEdgeSide; ++x) {
        const auto& from = k == 0 ? threshold : erosion[0];
        double m = 1.0;
        for (int dy = -2; dy <= 2; dy += 2)
          for (int dx = -2; dx <= 2; dx += 2) m = std::min(m, at(from, x + dx, y + dy));
        erosion[k][static_cast<size_t>(y * kEdgeSide + x)] = m;
      }
  const double colors[2][3] = {{1, 0, 0}, {0, 1, 0}};
  std::vector<double> stripe(n * 3);
  for (int i = 0; i < n; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      double px = frame[i * 4 + ch] / 255.0;
      for (int s = 2; s >= 1; --s) px = px + (colors[s - 1][ch] - px) * (1 - erosion[s - 1][i]);
      stripe[i * 3 + ch] = px;
    }
  std::vector<double> expected(n * 3);
  for (int y = 0; y < kEdgeSide; ++y)
    for (int x = 0; x < kEdgeSide; ++x) {
      const gx_pointf_t t = TurnedTexel(x, y, r);
      const int j = static_cast<int>(std::floor(t.y)) * kEdgeSide + static_cast<int>(std::floor(t.x));
      const int i = y * kEdgeSide + x;
      const double band = threshold[j] - erosion[1][j];
      for (int ch = 0; ch < 3; ++ch) {
        const double src = frame[i * 4 + ch] / 255.0, px = stripe[j * 3 + ch];
        expected[i * 3 + ch] = px + (src - px) * (1 - band);
      }
    }
  return expected;
}

int WorstStripError(const std::vector<double>& expected, const std::vector<uint8_t>& out) {
  int worst = 0;
  for (int i = 0; i < kEdgeSide * kEdgeSide; ++i)
    for (int ch = 0; ch < 3; ++ch)
      worst = std::max(worst, static_cast<int>(std::lround(std::abs(expected[i * 3 + ch] * 255 - out[i * 4 + ch]))));
  return worst;
}

TEST_F(BackgroundEdgeDraw, ColorStripBandsMatchTranscription) {
  GXInsideBackgroundEdgeModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"colorStrip":{"width":2,"colorArray":[-16776961,16711935]}})"), "3.0"), 0);
  GXBackgroundEdgeRenderer renderer;
  renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
  ASSERT_EQ(renderer.render(&module, context_), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  EXPECT_LE(WorstStripError(StripTranscription(frame_, maskByte_, 0), out), 1);
  // Band widths along the middle row: colour 0 (red) on the two outer
  // columns of the figure, colour 1 (green) on the next two, the frame inside.
  const int row = 16 * kEdgeSide;
  EXPECT_EQ(out[(row + 8) * 4], 255);
  EXPECT_EQ(out[(row + 9) * 4 + 1], 0);
  EXPECT_EQ(out[(row + 10) * 4 + 1], 255);
  EXPECT_EQ(out[(row + 11) * 4 + 1], 255);
  EXPECT_EQ(std::vector<uint8_t>(&out[(row + 12) * 4], &out[(row + 12) * 4 + 3]),
            std::vector<uint8_t>(&frame_[(row + 12) * 4], &frame_[(row + 12) * 4 + 3]));

  // One colour is one band: red on the two outer columns, the frame inside.
  GXInsideBackgroundEdgeModule one(nullptr, nullptr);
  ASSERT_EQ(one.parseJson(Json::parse(R"({"colorStrip":{"width":2,"colorArray":[-16776961]}})"), "3.0"), 0);
  ASSERT_EQ(renderer.render(&one, context_), 0);
  const std::vector<uint8_t> band = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  for (int x : {8, 9}) {
    EXPECT_EQ(band[(row + x) * 4], 255) << x;
    EXPECT_EQ(band[(row + x) * 4 + 1], 0) << x;
  }
  EXPECT_EQ(std::vector<uint8_t>(&band[(row + 10) * 4], &band[(row + 10) * 4 + 3]),
            std::vector<uint8_t>(&frame_[(row + 10) * 4], &frame_[(row + 10) * 4 + 3]));

  // Six colours make five bands, the most there are: one column each, the
  // fifth (yellow) on column 12, the frame from 13 on.
  GXInsideBackgroundEdgeModule six(nullptr, nullptr);
  ASSERT_EQ(six.parseJson(Json::parse(R"({"colorStrip":{"width":1,"colorArray":)"
                                      R"([-16776961,16711935,65535,-16776961,-65281,16777215]}})"),
                          "3.0"),
            0);
  ASSERT_EQ(renderer.render(&six, context_), 0);
  const std::vector<uint8_t> five = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  EXPECT_EQ(std::vector<uint8_t>(&five[(row + 12) * 4], &five[(row + 12) * 4 + 3]),
            (std::vector<uint8_t>{255, 255, 0}));
  EXPECT_EQ(std::vector<uint8_t>(&five[(row + 13) * 4], &five[(row + 13) * 4 + 3]),
            std::vector<uint8_t>(&frame_[(row + 13) * 4], &frame_[(row + 13) * 4 + 3]));

  // A soft edge left of the figure (0.1): stretched to 0.5 before the
  // erosions, as the transcription has it.
  for (int y = 6; y < 28; ++y)
    for (int x = 4; x < 8; ++x) {
      const size_t i = static_cast<size_t>(y * kEdgeSide + x);
      maskByte_[i] = mask_[i * 4] = 26;
    }
  glBindTexture(GL_TEXTURE_2D, maskTexture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kEdgeSide, kEdgeSide, GL_RGBA, GL_UNSIGNED_BYTE, mask_.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_EQ(renderer.render(&module, context_), 0);
  EXPECT_LE(WorstStripError(StripTranscription(frame_, maskByte_, 0), dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide)), 1);
}

// A turned frame looks its mask up turned about the centre, for every
// quarter turn (a turn outside 0..3 taken modulo 4): the plain edge's
// colour on the turned outline and the frame far from it; the colour strip's
// bands the transcription's turned ones.
TEST_F(BackgroundEdgeDraw, TurnedFramesLookUpTheTurnedMask) {
  GXInsideBackgroundEdgeModule plain(nullptr, nullptr);
  ASSERT_EQ(plain.parseJson(Json::parse(R"({"color":-16776961,"width":2})"), "3.0"), 0);
  GXInsideBackgroundEdgeModule strip(nullptr, nullptr);
  ASSERT_EQ(strip.parseJson(Json::parse(R"({"colorStrip":{"width":2,"colorArray":[-16776961,16711935]}})"), "3.0"), 0);
  GXBackgroundEdgeRenderer renderer;
  renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
  // The figure is the rectangle [8, 24) x [6, 28) of the mask.
  auto outside = [](double t, double lo, double hi) { return std::max({lo - t, t - hi, 0.0}); };
  for (const int turn : {0, 1, 2, 3, -1, 5}) {
    SCOPED_TRACE(turn);
    const int r = ((turn % 4) + 4) % 4;
    context_.rotate = turn;
    ASSERT_EQ(renderer.render(&plain, context_), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
    int onEdge = 0, far = 0;
    for (int y = 0; y < kEdgeSide; ++y)
      for (int x = 0; x < kEdgeSide; ++x) {
        const gx_pointf_t t = TurnedTexel(x, y, r);
        const uint8_t* got = &out[(y * kEdgeSide + x) * 4];
        const uint8_t* was = &frame_[(y * kEdgeSide + x) * 4];
        // Half a pixel from a side, well inside the other side's span.
        const bool side = ((std::fabs(t.x - 8) == 0.5f || std::fabs(t.x - 24) == 0.5f) && t.y > 9 && t.y < 25) ||
                          ((std::fabs(t.y - 6) == 0.5f || std::fabs(t.y - 28) == 0.5f) && t.x > 11 && t.x < 21);
        const double inside = std::min({t.x - 8.0, 24.0 - t.x, t.y - 6.0, 28.0 - t.y});
        const double away = inside > 0 ? inside : std::hypot(outside(t.x, 8, 24), outside(t.y, 6, 28));
        if (side) {
          ++onEdge;
          EXPECT_EQ(got[0], 255) << x << "," << y;
          EXPECT_EQ(got[1], 0) << x << "," << y;
          EXPECT_EQ(got[2], 0) << x << "," << y;
        } else if (away > 4.5) {
          ++far;
          for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], was[ch], 1) << x << "," << y;
        }
      }
    EXPECT_GT(onEdge, 50);
    EXPECT_GT(far, 200);
    if (turn < 0 || turn > 3) continue;
    ASSERT_EQ(renderer.render(&strip, context_), 0);
    EXPECT_LE(WorstStripError(StripTranscription(frame_, maskByte_, r), dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide)), 1);
  }
}

// Colour flow with a width ratio: each strip pass draws the frame enlarged
// by 1 + min(ratio / 5, 0.2) about the centre and lays its colour outside
// the (turned) mask it reads there; the second pass reads the first pass's
// picture (linear, so between texels). The composite takes the last pass's
// picture inside the figure and the frame outside it. The figure here lies
// off the centre, so the enlarged picture leaves it near its inner side and
// the strips' colours show there.
TEST_F(BackgroundEdgeDraw, ColorFlowEnlargedStripsMatchTranscription) {
  const double colors[2][3] = {{1, 0, 0}, {0, 1, 0}};  // strips 0 and 1 start on colours 0 and 1
  for (int i = 0; i < kEdgeSide * kEdgeSide; ++i) {
    const int x = i % kEdgeSide, y = i / kEdgeSide;
    maskByte_[static_cast<size_t>(i)] = x < 8 && y >= 4 && y < 28 ? 255 : 0;
    mask_[static_cast<size_t>(i) * 4] = maskByte_[static_cast<size_t>(i)];
  }
  const GLuint sideMask = dz_test::RawTexture(kEdgeSide, kEdgeSide, mask_.data());
  auto mask = [&](double tx, double ty) {  // nearest texel, clamped
    const int x = std::min(std::max(static_cast<int>(std::floor(tx)), 0), kEdgeSide - 1);
    const int y = std::min(std::max(static_cast<int>(std::floor(ty)), 0), kEdgeSide - 1);
    return maskByte_[static_cast<size_t>(y * kEdgeSide + x)] / 255.0;
  };
  // Unturned with the enlargement at its cap of 1.2, turned with ratio / 5.
  struct Case {
    int r;
    double ratio, scale;
  } cases[] = {{0, 2.0, 1.2}, {1, 0.7, 1.14}};
  for (const Case& flow : cases) {
    SCOPED_TRACE(flow.r);
    const int r = flow.r;
    const double scale = flow.scale;
    GXInsideBackgroundEdgeModule module(nullptr, nullptr);
    Json part = Json::parse(R"({"colorFlow":{"stripNum":2,"colorArray":[-16776961,16711935,65535]}})");
    part["colorFlow"]["widthRatio"] = flow.ratio;
    ASSERT_EQ(module.parseJson(part, "3.0"), 0);
    GXBackgroundEdgeRenderer renderer;
    renderer.setMaskTexture(sideMask, kEdgeSide, kEdgeSide);
    context_.rotate = r;
    ASSERT_EQ(renderer.render(&module, context_), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
    const double a = r * M_PI / 2, c = std::cos(a), s = std::sin(a);
    const double h = kEdgeSide / 2.0;
    // Texel coordinates a pass reads at pixel (x, y): enlarged, then turned.
    auto enlarged = [&](int x, int y) { return gx_pointf_t{float(h + (x + 0.5 - h) / scale), float(h + (y + 0.5 - h) / scale)}; };
    auto turned = [&](double tx, double ty) {
      return gx_pointf_t{float(c * (tx - h) - s * (ty - h) + h), float(s * (tx - h) + c * (ty - h) + h)};
    };
    std::vector<double> first(kEdgeSide * kEdgeSide * 3);
    for (int y = 0; y < kEdgeSide; ++y)
      for (int x = 0; x < kEdgeSide; ++x) {
        const gx_pointf_t t = enlarged(x, y), m = turned(t.x, t.y);
        const double mk = mask(m.x, m.y);
        const int fx = static_cast<int>(std::floor(t.x)), fy = static_cast<int>(std::floor(t.y));
        for (int ch = 0; ch < 3; ++ch)
          first[(y * kEdgeSide + x) * 3 + ch] = std::lround(255 * (frame_[(fy * kEdgeSide + fx) * 4 + ch] / 255.0 * mk + colors[0][ch] * (1 - mk))) / 255.0;
      }
    auto firstAt = [&](int x, int y, int ch) {
      x = std::min(std::max(x, 0), kEdgeSide - 1);
      y = std::min(std::max(y, 0), kEdgeSide - 1);
      return first[(y * kEdgeSide + x) * 3 + ch];
    };
    int worst = 0, rim = 0;
    for (int y = 0; y < kEdgeSide; ++y)
      for (int x = 0; x < kEdgeSide; ++x) {
        const gx_pointf_t t = enlarged(x, y), m = turned(t.x, t.y);
        const double mk = mask(m.x, m.y);
        const double fx = t.x - 0.5, fy = t.y - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double wx = fx - x0, wy = fy - y0;
        const gx_pointf_t own = turned(x + 0.5, y + 0.5);
        const double inFigure = mask(own.x, own.y);
        rim += inFigure > 0 && mk == 0;
        for (int ch = 0; ch < 3; ++ch) {
          const double between = (firstAt(x0, y0, ch) * (1 - wx) + firstAt(x0 + 1, y0, ch) * wx) * (1 - wy) +
                                 (firstAt(x0, y0 + 1, ch) * (1 - wx) + firstAt(x0 + 1, y0 + 1, ch) * wx) * wy;
          const double second = between * mk + colors[1][ch] * (1 - mk);
          const double src = frame_[(y * kEdgeSide + x) * 4 + ch] / 255.0;
          const double expected = second * inFigure + src * (1 - inFigure);
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(expected * 255 - out[(y * kEdgeSide + x) * 4 + ch]))));
        }
      }
    EXPECT_GT(rim, 20);
    EXPECT_LE(worst, 2);
  }
  glDeleteTextures(1, &sideMask);
}

TEST_F(BackgroundEdgeDraw, ColorFlowStepsAndPassThrough) {
  GXInsideBackgroundEdgeModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"colorFlow":{"stripNum":2,"widthRatio":-1,"colorArray":[-16776961,16711935,65535]}})"), "3.0"), 0);
  GXBackgroundEdgeRenderer renderer;
  renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
  // Model: strip j steps at counter 10 + 5j; the counter wraps after 5n + 5.
  int counter = 0;
  int indices[2] = {0, 1};
  for (int frame = 0; frame < 2 * 16 + 3; ++frame) {
    for (int j = 0; j < 2; ++j) {
      if (counter == 10 + 5 * j) ++indices[j];
      if (indices[j] >= 3) indices[j] = 0;
    }
    counter = counter < 15 ? counter + 1 : 0;
    ASSERT_EQ(renderer.render(&module, context_), 0);
    EXPECT_EQ(renderer.flowCounter(), counter) << frame;
    EXPECT_EQ(renderer.stripColorIndices()[0], indices[0]) << frame;
    EXPECT_EQ(renderer.stripColorIndices()[1], indices[1]) << frame;
  }
  // Scale 1 (negative ratio): outside the figure the last strip's colour
  // (index 1 or wrapped), inside the frame.
  const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  const int inside = (16 * kEdgeSide + 16) * 4;
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[inside + ch], frame_[inside + ch], 1);

  // Zero strips or no colours: the input as it is.
  GXInsideBackgroundEdgeModule none(nullptr, nullptr);
  ASSERT_EQ(none.parseJson(Json::parse(R"({"colorFlow":{"stripNum":0,"colorArray":[255]}})"), "3.0"), 0);
  ASSERT_EQ(renderer.render(&none, context_), 0);
  EXPECT_EQ(dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide), frame_);
  GXInsideBackgroundEdgeModule empty(nullptr, nullptr);
  ASSERT_EQ(empty.parseJson(Json::parse(R"({"colorStrip":{}})"), "3.0"), 0);
  ASSERT_EQ(renderer.render(&empty, context_), 0);
  EXPECT_EQ(dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide), frame_);
  // A frame without a figure: the frame as it is, not what the target held
  // from an earlier frame.
  const std::vector<uint8_t> earlier = dz_test::Pattern(kEdgeSide, kEdgeSide, 9);
  glBindTexture(GL_TEXTURE_2D, target_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kEdgeSide, kEdgeSide, GL_RGBA, GL_UNSIGNED_BYTE, earlier.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  segments_.p_figure = nullptr;
  EXPECT_EQ(renderer.render(&module, context_), 0);
  EXPECT_EQ(dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide), frame_);
  segments_.p_figure = &figure_;
  GXBackgroundEdgeRenderer noMask;
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(noMask.render(&module, context_), -4); });
  EXPECT_NE(log.find("background texture in GXBackgroundEdgeRenderer is invalid."), std::string::npos);
}

TEST_F(BackgroundEdgeDraw, PlainEdgeAndStickerFlowFaults) {
  GXInsideBackgroundEdgeModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"color":-16776961,"width":2})"), "3.0"), 0);
  GXBackgroundEdgeRenderer renderer;
  GXFrameMasks masks;
  masks.kinds[kMaskFigure] = {maskTexture_, kEdgeSide, kEdgeSide};
  renderer.setMasks(masks);
  ASSERT_EQ(renderer.render(&module, context_), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  // Red on the outline, the frame far from it.
  const int edge = (16 * kEdgeSide + 8) * 4, far = (16 * kEdgeSide + 16) * 4;
  EXPECT_GT(out[edge], 200);
  EXPECT_LT(out[edge + 1], 60);
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[far + ch], frame_[far + ch], 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Sticker flow over a figure image without pixels: -4 and its message;
  // a good image but no sequence: the input copied, then -4.
  GXInsideBackgroundEdgeModule sticker(nullptr, nullptr);
  ASSERT_EQ(sticker.parseJson(Json::parse(R"({"stickerFlow":{"width":4}})"), "3.0"), 0);
  sticker.updateInstances(nullptr);
  for (const int bad : {0, 1, 2}) {
    gx_image_t image = figureImage_;
    if (bad == 0) image.data = nullptr;
    if (bad == 1) image.width = 0;
    if (bad == 2) image.height = -3;
    figure_.p_segment = &image;
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = renderer.render(&sticker, context_); });
    EXPECT_EQ(result, -4) << bad;
    EXPECT_NE(log.find("background edge no segment data."), std::string::npos) << bad;
  }
  figure_.p_segment = &figureImage_;
  EXPECT_EQ(renderer.render(&sticker, context_), -4);
  EXPECT_GT(renderer.ribbonVertexCount(), 4u);
  EXPECT_EQ(dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide), frame_);
}

// A package whose sticker-flow sequence is one green material image.
struct StickerFlowPackage {
  StickerFlowPackage() {
    std::vector<uint8_t> rgb(8 * 4 * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 1] = 255;
    const std::string zip = dz_test::WriteZip(
        {{"fx/fx.json", "{}"}, {"fx/edge/edge_0.png", tone_kit::Png(8, 4, rgb)}});
    auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(zip.size());
    std::copy(zip.begin(), zip.end(), buffer->data);
    loaded = zipManager.LoadPackageFromBuffer(buffer, name, 1, -1.0f) == 0;
  }
  // The package's sticker-flow module of ribbon width 3, ready to draw.
  std::unique_ptr<GXInsideBackgroundEdgeModule> Module() {
    auto module = std::make_unique<GXInsideBackgroundEdgeModule>(&zipManager, nullptr);
    module->setPackageName(name);
    module->setName("__backgroundEdge");
    EXPECT_EQ(module->parseJson(Json::parse(R"({"stickerFlow":{"imagePath":"edge","width":3}})"), "3.0"), 0);
    EXPECT_EQ(module->frameCount(), 1);
    module->updateInstances(nullptr);
    return module;
  }
  dovoradad::ZipManager zipManager;
  std::string name;
  bool loaded = false;
};

TEST_F(BackgroundEdgeDraw, StickerFlowDrawsTheSequenceAlongTheOutline) {
  StickerFlowPackage package;  // green material
  ASSERT_TRUE(package.loaded);
  std::unique_ptr<GXInsideBackgroundEdgeModule> sticker = package.Module();
  GXInsideBackgroundEdgeModule& module = *sticker;
  // The figure touches the bottom, so the background's outline runs round it.
  for (int y = 0; y < kEdgeSide; ++y)
    for (int x = 0; x < kEdgeSide; ++x)
      maskByte_[static_cast<size_t>(y * kEdgeSide + x)] = x >= 8 && x < 24 && y >= 12 ? 255 : 0;
  GXBackgroundEdgeRenderer renderer;
  renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
  ASSERT_EQ(renderer.render(&module, context_), 0);
  EXPECT_GT(renderer.ribbonVertexCount(), 4u);
  // The whole ribbon is drawn: a vertex for each of its point pairs.
  EXPECT_EQ(renderer.ribbonVertexCount(), ReferenceRibbon(maskByte_, kEdgeSide, kEdgeSide, 3, false).positions.size() / 2);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
  int green = 0;
  for (int i = 0; i < kEdgeSide * kEdgeSide; ++i)
    green += out[i * 4 + 1] == 255 && out[i * 4] == 0 && out[i * 4 + 2] == 0 ? 1 : 0;
  EXPECT_GT(green, 20);
  // Far from the outline the frame stays.
  const int far = (2 * kEdgeSide + 16) * 4;
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[far + ch], frame_[far + ch]);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The same figure handed in with a turn of its own is stood upright
  // first, and draws the same ribbon, for each turn.
  for (int q = 1; q <= 3; ++q) {
    SCOPED_TRACE(q);
    std::vector<uint8_t> turned(maskByte_.size(), 0);
    for (int Y = 0; Y < kEdgeSide; ++Y)
      for (int X = 0; X < kEdgeSide; ++X) {
        int x = 0, y = 0;
        dovoradad::UprightMaskPixel(q, X, Y, kEdgeSide, kEdgeSide, &x, &y);
        turned[static_cast<size_t>(y * kEdgeSide + x)] = maskByte_[static_cast<size_t>(Y * kEdgeSide + X)];
      }
    gx_image_t image = {turned.data(), GX_PIX_FMT_GRAY8, kEdgeSide, kEdgeSide, kEdgeSide, 0.0};
    figure_.p_segment = &image;
    figure_.rotate = q;
    GXBackgroundEdgeRenderer again;
    again.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
    ASSERT_EQ(again.render(&module, context_), 0);
    EXPECT_EQ(dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide), out);
  }
  figure_.p_segment = &figureImage_;
  figure_.rotate = 0;
}

// A figure mask of part of the frame (3 x 3 frame pixels a mask pixel) acts
// inside its box only: every look renders as under the whole-frame mask that
// holds it at its box and no figure elsewhere, for each quarter turn.
TEST_F(BackgroundEdgeDraw, PartialMaskActsInsideItsBoxOnly) {
  constexpr int W = 48, H = 36, kScale = 3;
  const std::vector<uint8_t> frame = dz_test::Pattern(W, H, 5);
  const GLuint source = dz_test::RawTexture(W, H, frame.data());
  const GLuint target = dz_test::RawTexture(W, H, nullptr);
  const char* const looks[] = {
      R"({"color":-16776961,"width":2})",
      R"({"colorStrip":{"width":2,"colorArray":[-16776961,16711935]}})",
      R"({"colorFlow":{"stripNum":2,"widthRatio":2,"colorArray":[-16776961,16711935]}})"};
  // A grey mask, made a texture for each draw.
  struct Mask {
    int w, h;
    std::vector<uint8_t> grey;
  };
  for (const char* look : looks)
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(look) + " " + std::to_string(rotation));
      const bool turned = rotation % 2 == 1;
      const int uprightW = turned ? H : W, uprightH = turned ? W : H;
      const int RW = uprightW / kScale, RH = uprightH / kScale;
      // The placed mask: its figure two mask pixels in from its edges, its
      // box at (X0, Y0) mask pixels of the whole-frame grid.
      constexpr int MW = 10, MH = 8, X0 = 1, Y0 = 2;
      Mask placed{MW, MH, std::vector<uint8_t>(MW * MH, 0)};
      for (int y = 2; y < MH - 2; ++y)
        for (int x = 2; x < MW - 2; ++x) placed.grey[y * MW + x] = 255;
      Mask whole{RW, RH, std::vector<uint8_t>(RW * RH, 0)};
      for (int y = 0; y < MH; ++y)
        for (int x = 0; x < MW; ++x) whole.grey[(Y0 + y) * RW + X0 + x] = placed.grey[y * MW + x];
      auto draw = [&](const Mask& mask, float offsetX, float offsetY) {
        std::vector<uint8_t> rgba(mask.grey.size() * 4, 255);
        for (size_t i = 0; i < mask.grey.size(); ++i) rgba[i * 4] = mask.grey[i];
        const GLuint texture = dz_test::RawTexture(mask.w, mask.h, rgba.data());
        GXInsideBackgroundEdgeModule module(nullptr, nullptr);
        EXPECT_EQ(module.parseJson(Json::parse(look), "3.0"), 0);
        module.updateInstances(nullptr);
        GXBackgroundEdgeRenderer renderer;
        GXFrameMasks masks;
        masks.kinds[kMaskFigure] = {texture, mask.w, mask.h, offsetX, offsetY, kScale, kScale, 0};
        renderer.setMasks(masks);
        GXRenderFrameContext context = context_;  // a figure
        context.inputTexture = source, context.outputTexture = target;
        context.width = W, context.height = H, context.rotate = rotation;
        EXPECT_EQ(renderer.render(&module, context), 0);
        glDeleteTextures(1, &texture);
        return dz_test::ReadTexture(target, W, H);
      };
      const std::vector<uint8_t> want = draw(whole, 0.0f, 0.0f);
      ASSERT_NE(want, std::vector<uint8_t>(frame)) << "the look must show";
      const std::vector<uint8_t> out = draw(placed, X0 * kScale, Y0 * kScale);
      EXPECT_EQ(dz_test::BytesApart(out, want, 2), 0);
    }
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

// A figure image of part of the frame: the background's outline is traced
// on the image's grid carried on to the frame's edges and placed over the
// frame, so the ribbon is drawn exactly as for the whole-frame image that
// holds the placed one at its box and no figure elsewhere, for each
// placement (frame pixels an image pixel, offsets) and quarter turn; a
// placement that would need too large a grid draws nothing.
TEST_F(BackgroundEdgeDraw, StickerFlowOfAFigureImageOfPartOfTheFrameRunsAsTheWholeFrameOne) {
  StickerFlowPackage package;
  ASSERT_TRUE(package.loaded);
  struct Case {
    int sx, sy, x0, y0, w, h;  // the placed image: at (x0, y0) image pixels of the whole grid
  };
  // The last two have pixels taller or wider than they are broad: each side
  // keeps its own scale.
  const Case cases[] = {{1, 1, 0, 16, 16, 16}, {1, 1, 6, 0, 20, 32}, {2, 2, 3, 8, 10, 8},
                        {1, 2, 6, 4, 20, 10}, {4, 1, 2, 6, 4, 20}};
  for (const Case& c : cases)
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(testing::Message() << "scale " << c.sx << "x" << c.sy << " at " << c.x0 << "," << c.y0 << " rotation " << rotation);
      // The whole-frame grid: a figure rising from its bottom edge inside the box.
      const int RW = kEdgeSide / c.sx, RH = kEdgeSide / c.sy;
      std::vector<uint8_t> whole(RW * RH, 0), placed(c.w * c.h, 0);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const bool figure = x >= c.w / 4 && x < c.w * 3 / 4 && y >= c.h / 3;
          placed[y * c.w + x] = whole[(c.y0 + y) * RW + c.x0 + x] = figure ? 255 : 0;
        }
      auto draw = [&](std::vector<uint8_t>& grey, int w, int h, float offsetX, float offsetY) {
        std::unique_ptr<GXInsideBackgroundEdgeModule> module = package.Module();
        gx_image_t image = {grey.data(), GX_PIX_FMT_GRAY8, w, h, w, 0.0};
        figure_.p_segment = &image;
        figure_.offset = {offsetX, offsetY};
        figure_.scale = {float(c.sx), float(c.sy)};
        GXBackgroundEdgeRenderer renderer;
        renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
        GXRenderFrameContext context = context_;
        context.rotate = rotation;
        EXPECT_EQ(renderer.render(module.get(), context), 0);
        EXPECT_GT(renderer.ribbonVertexCount(), 4u);
        figure_ = gx_segment_entry_t{};
        figure_.p_segment = &figureImage_;
        return dz_test::ReadTexture(target_, kEdgeSide, kEdgeSide);
      };
      const std::vector<uint8_t> want = draw(whole, RW, RH, 0.0f, 0.0f);
      ASSERT_NE(want, frame_) << "the ribbon must show";
      const std::vector<uint8_t> out = draw(placed, c.w, c.h, float(c.x0 * c.sx), float(c.y0 * c.sy));
      EXPECT_EQ(dz_test::BytesApart(out, want, 0), 0);
    }
  // A placement whose grid would need a side above the bound (a tiny scale,
  // on either side alone or both) draws no ribbon and says so.
  const float tiny[][2] = {{1e-4f, 1e-4f}, {1.0f, 1e-4f}, {1e-4f, 1.0f}};
  for (const auto& t : tiny) {
    std::unique_ptr<GXInsideBackgroundEdgeModule> module = package.Module();
    std::vector<uint8_t> grey(16 * 16, 255);
    gx_image_t image = {grey.data(), GX_PIX_FMT_GRAY8, 16, 16, 16, 0.0};
    figure_.p_segment = &image;
    figure_.offset = {8.0f, 8.0f};
    figure_.scale = {t[0], t[1]};
    GXBackgroundEdgeRenderer renderer;
    renderer.setMaskTexture(maskTexture_, kEdgeSide, kEdgeSide);
    const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(renderer.render(module.get(), context_), 0); });
    EXPECT_EQ(renderer.ribbonVertexCount(), 0u) << t[0] << "x" << t[1];
    EXPECT_NE(log.find("placement needs a grid above 4096 pixels a side"), std::string::npos) << log;
  }
  figure_ = gx_segment_entry_t{};
  figure_.p_segment = &figureImage_;
}

}  // namespace
