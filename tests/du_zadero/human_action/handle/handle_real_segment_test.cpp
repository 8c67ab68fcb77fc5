// The figure mask a caller gets from the human-action handle with the
// person-segmentation package the build converts from the open network,
// through the exported calls only: on two photographs, in image and in video
// mode, the mask spans [0, 1] and crosses 0.5 where the network decides,
// so regions that are certainly the person (chosen by looking at the
// photographs) read as figure and regions that are certainly background
// read as background; on turned frames the mask is upright unless the
// figure's turn-back switch is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_reference.h"
#include "real_figure_kit.h"

namespace real_segment_test {
namespace {

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

struct Region {
  const char* what;
  int x0, y0, x1, y1;  // frame pixels, [x0, x1) x [y0, y1)
  bool figure;
};

struct Photograph {
  const char* name;
  std::string path;
  std::vector<Region> regions;
};

std::vector<Photograph> Photographs() {
  return {
      {"astronaut",
       std::string(DZ_TEST_DATA_DIR) + "/astronaut.png",
       {{"face", 195, 90, 250, 150, true},
        {"hair", 190, 25, 270, 60, true},
        {"suit, left", 60, 330, 130, 450, true},
        {"suit, chest", 280, 300, 340, 340, true},
        {"flag", 5, 20, 55, 180, false},
        {"shuttle", 385, 60, 430, 200, false},
        {"wall above the shuttle", 330, 5, 370, 40, false}}},
      // Two people the network was not tuned on: a man with his hand on his
      // hip and a woman beside him, in front of a wall and a dark cabinet.
      {"two people",
       model_convert::DlibExamplePhoto("2009_004587.jpg"),
       {{"man's face", 165, 50, 215, 110, true},
        {"man's shirt", 60, 200, 150, 320, true},
        {"woman's face", 275, 295, 315, 345, true},
        {"woman's blouse", 275, 410, 330, 480, true},
        {"wall, right", 300, 20, 390, 140, false},
        {"cabinet", 345, 175, 395, 240, false}}},
  };
}

class RealFigureMask : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
  }
  du_zadero_handle_t Handle(uint32_t config) { return handles_.Make(config); }
  // A handle with the figure's turn-back switch (parameter 402) on or off.
  du_zadero_handle_t TurnBackHandle(uint32_t config, bool back) { return handles_.Make(config, back); }
  real_figure_kit::FigureHandles handles_;
};

// The mask of one detection: its bytes read as [0, 1], with the frame
// position of each mask pixel.
struct Mask {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
  gx_pointf_t offset{}, scale{};
  float At(double fx, double fy) const {  // nearest mask pixel of a frame position
    const int x = std::clamp(static_cast<int>((fx - offset.x) / scale.x), 0, width - 1);
    const int y = std::clamp(static_cast<int>((fy - offset.y) / scale.y), 0, height - 1);
    return bytes[static_cast<size_t>(y) * width + x] / 255.0f;
  }
};

::testing::AssertionResult DetectFigure(du_zadero_handle_t h, const model_convert::RgbImage& photo,
                                        Mask* mask, int rotate = 0, int* entry_rotate = nullptr) {
  std::vector<unsigned char> rgba(static_cast<size_t>(photo.width) * photo.height * 4, 255);
  for (size_t i = 0, n = static_cast<size_t>(photo.width) * photo.height; i < n; ++i)
    std::copy_n(&photo.rgb[3 * i], 3, &rgba[4 * i]);
  du_zadero_human_action_t r{};
  const int rc = du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, photo.width, photo.height,
                                               photo.width * 4, rotate, DU_ZADERO_SEG_BACKGROUND, &r);
  if (rc != 0) return ::testing::AssertionFailure() << "detect: " << rc;
  if (r.p_segments == nullptr || r.p_segments->p_figure == nullptr ||
      r.p_segments->p_figure->p_segment == nullptr) {
    return ::testing::AssertionFailure() << "no figure entry";
  }
  const gx_segment_entry_t& e = *r.p_segments->p_figure;
  const gx_image_t& im = *e.p_segment;
  if (im.pixel_format != GX_PIX_FMT_GRAY8 || im.width < 2 || im.height < 2 || im.data == nullptr)
    return ::testing::AssertionFailure() << "mask of format " << im.pixel_format;
  if (!(e.scale.x > 0.f) || !(e.scale.y > 0.f)) return ::testing::AssertionFailure() << "no mask scale";
  if (entry_rotate != nullptr) *entry_rotate = e.rotate;
  mask->width = im.width;
  mask->height = im.height;
  mask->offset = e.offset;
  mask->scale = e.scale;
  mask->bytes.resize(static_cast<size_t>(im.width) * im.height);
  for (int y = 0; y < im.height; ++y)
    std::copy_n(im.data + static_cast<size_t>(y) * im.stride, im.width, &mask->bytes[static_cast<size_t>(y) * im.width]);
  return ::testing::AssertionSuccess();
}

// Share of a region's pixels that the mask calls figure (0.5 or more).
double FigureShare(const Mask& m, const Region& r) {
  int on = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) on += m.At(x + 0.5, y + 0.5) >= 0.5f;
  return static_cast<double>(on) / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

void ExpectRegions(const Photograph& p, const Mask& m) {
  const auto [lo, hi] = std::minmax_element(m.bytes.begin(), m.bytes.end());
  // The mask spans the whole range: the background reads near 0, the person
  // near 1 (a mask of 0.27 to 0.49 is a probability composed twice).
  EXPECT_LE(*lo, 0.05 * 255) << p.name;
  EXPECT_GE(*hi, 0.95 * 255) << p.name;
  for (const Region& r : p.regions) {
    const double share = FigureShare(m, r);
    if (r.figure) {
      EXPECT_GE(share, 0.95) << p.name << ": " << r.what;
    } else {
      EXPECT_LE(share, 0.05) << p.name << ": " << r.what;
    }
  }
}

TEST_F(RealFigureMask, ImageModeMaskIsThePersonOnBothPhotographs) {
  du_zadero_handle_t h = Handle(kImage);
  ASSERT_NE(h, nullptr);
  for (const Photograph& p : Photographs()) {
    SCOPED_TRACE(p.name);
    const model_convert::RgbImage photo = model_convert::LoadPng(p.path);
    Mask m;
    ASSERT_TRUE(DetectFigure(h, photo, &m));
    // Image mode keeps the frame's size.
    EXPECT_EQ(m.width, photo.width);
    EXPECT_EQ(m.height, photo.height);
    ExpectRegions(p, m);
  }
}

// Video mode works on a smaller map and carries the map and the tracked
// region from frame to frame: the mask of every frame of a still picture.
TEST_F(RealFigureMask, VideoModeMaskIsThePersonInEveryFrame) {
  for (const Photograph& p : Photographs()) {
    SCOPED_TRACE(p.name);
    du_zadero_handle_t h = Handle(kVideoCalling);
    ASSERT_NE(h, nullptr);
    const model_convert::RgbImage photo = model_convert::LoadPng(p.path);
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      Mask m;
      ASSERT_TRUE(DetectFigure(h, photo, &m));
      EXPECT_LE(std::max(m.width, m.height), 320);
      ExpectRegions(p, m);
    }
  }
}

// The picture turned clockwise by `turns` quarter turns.
model_convert::RgbImage Turned(const model_convert::RgbImage& p, int turns) {
  model_convert::RgbImage t;
  t.width = turns % 2 == 1 ? p.height : p.width;
  t.height = turns % 2 == 1 ? p.width : p.height;
  t.rgb.resize(p.rgb.size());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      int tx = x, ty = y;
      if (turns == 1) tx = p.height - 1 - y, ty = x;
      if (turns == 2) tx = p.width - 1 - x, ty = p.height - 1 - y;
      if (turns == 3) tx = y, ty = p.width - 1 - x;
      std::copy_n(&p.rgb[3 * (static_cast<size_t>(y) * p.width + x)], 3,
                  &t.rgb[3 * (static_cast<size_t>(ty) * t.width + tx)]);
    }
  return t;
}

// A region of a W x H picture on the picture turned clockwise by `turns`.
Region TurnedRegion(Region r, int turns, int W, int H) {
  const Region t = r;
  if (turns == 1) r.x0 = H - t.y1, r.x1 = H - t.y0, r.y0 = t.x0, r.y1 = t.x1;
  if (turns == 2) r.x0 = W - t.x1, r.x1 = W - t.x0, r.y0 = H - t.y1, r.y1 = H - t.y0;
  if (turns == 3) r.x0 = t.y0, r.x1 = t.y1, r.y0 = W - t.x1, r.y1 = W - t.x0;
  return r;
}

// The regions of a W x H picture where a mask of it turned clockwise by
// `turns` places them: in the picture itself, or turned with the frame when
// the mask is turned back.
Photograph PlacedIn(Photograph p, bool back, int turns, int W, int H) {
  if (back) {
    for (Region& r : p.regions) r = TurnedRegion(r, turns, W, H);
  }
  return p;
}

// A frame whose content must be turned to stand upright: the mask comes
// back upright, its placement in the upright frame's pixels, with rotate 0.
// With the figure's turn-back switch (parameter 402) on, it comes back in
// the frame as handed in, with rotate holding the frame's rotation (the
// turn that stands the mask upright). The photograph cut to 512 x 456 tells
// the sides apart.
TEST_F(RealFigureMask, TurnedFrameMaskIsUprightUnlessTurnedBack) {
  Photograph p = Photographs()[0];
  model_convert::RgbImage photo = model_convert::LoadPng(p.path);
  photo.height = 456;
  photo.rgb.resize(static_cast<size_t>(photo.width) * photo.height * 3);
  for (bool back : {false, true}) {
    du_zadero_handle_t h = TurnBackHandle(kImage, back);
    ASSERT_NE(h, nullptr);
    for (int turns = 1; turns < 4; ++turns) {
      SCOPED_TRACE(std::string(back ? "turned back, " : "upright, ") + std::to_string(turns));
      const int rotate = (4 - turns) % 4;
      const model_convert::RgbImage frame = Turned(photo, turns);
      Mask m;
      int entry_rotate = -1;
      ASSERT_TRUE(DetectFigure(h, frame, &m, rotate, &entry_rotate));
      EXPECT_EQ(entry_rotate, back ? rotate : 0);
      EXPECT_EQ(m.width, back ? frame.width : photo.width);
      EXPECT_EQ(m.height, back ? frame.height : photo.height);
      ExpectRegions(PlacedIn(p, back, turns, photo.width, photo.height), m);
    }
  }
}

// A frame that video mode reduces by unequal factors along its sides (641 x
// 502, the photograph widened by a grey strip, halves to 320 x 252: 2.003
// across, 1.992 down): the mask of the frame turned by each quarter spans
// the upright frame exactly from its top-left corner, and with the
// turn-back switch on the frame as handed in (the factors of a turned
// frame's sides used to be exchanged: the mask fell 3.5 pixels short of the
// long side, and a turned-back one started 3 pixels off the corner). The
// regions read as they should in every placement.
TEST_F(RealFigureMask, TurnedReducedFrameMaskSpansTheFrame) {
  Photograph p = Photographs()[0];
  const model_convert::RgbImage photo = model_convert::LoadPng(p.path);
  model_convert::RgbImage frame;
  frame.width = 641;
  frame.height = 502;
  frame.rgb.assign(static_cast<size_t>(frame.width) * frame.height * 3, 128);
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(&photo.rgb[3 * static_cast<size_t>(y) * photo.width], 3 * photo.width,
                &frame.rgb[3 * static_cast<size_t>(y) * frame.width]);
  for (bool back : {false, true}) {
    du_zadero_handle_t h = TurnBackHandle(kVideoCalling, back);
    ASSERT_NE(h, nullptr);
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(std::string(back ? "turned back, " : "upright, ") + std::to_string(turns));
      const model_convert::RgbImage turned = Turned(frame, turns);
      Mask m;
      ASSERT_TRUE(DetectFigure(h, turned, &m, (4 - turns) % 4));
      const model_convert::RgbImage& placed_in = back ? turned : frame;
      EXPECT_NEAR(m.offset.x, 0.0, 0.01);
      EXPECT_NEAR(m.offset.y, 0.0, 0.01);
      EXPECT_NEAR(m.offset.x + m.width * m.scale.x, placed_in.width, 0.5);
      EXPECT_NEAR(m.offset.y + m.height * m.scale.y, placed_in.height, 0.5);
      ExpectRegions(PlacedIn(p, back, turns, frame.width, frame.height), m);
    }
  }
}

// The foreground colours a caller asks for come from a matting network,
// which the converted package does not have: the call says so with a
// declared code and a zeroed image (it answered 0 with an empty one),
// before and after a detection whose figure mask is the person.
TEST_F(RealFigureMask, ForegroundWithoutAMattingNetworkIsRefused) {
  du_zadero_handle_t h = Handle(kImage);
  ASSERT_NE(h, nullptr);
  const gx_image_t zero{};
  auto expect_refused = [&](const char* when) {
    gx_image_t image;
    std::memset(&image, 0x5a, sizeof image);
    EXPECT_EQ(du_zadero_human_action_get_segment_foreground(h, DU_ZADERO_SEG_BACKGROUND, &image),
              DU_ZADERO_E_NOT_LOADED)
        << when;
    EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0) << when;
  };
  expect_refused("before a detection");
  const Photograph p = Photographs()[0];
  Mask m;
  ASSERT_TRUE(DetectFigure(h, model_convert::LoadPng(p.path), &m));
  ExpectRegions(p, m);
  expect_refused("after a detection");
  // No sky segmentation is loaded at all: refused, the image zeroed too.
  gx_image_t image;
  std::memset(&image, 0x5a, sizeof image);
  EXPECT_EQ(du_zadero_human_action_get_segment_foreground(h, DU_ZADERO_SEG_SKY, &image), -1);
  EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0);
}

}  // namespace
}  // namespace real_segment_test
