// Avatar background layers on a surfaceless GL context, over a package built
// here: layer order, the fitted window, the base colour and image bytes,
// frame timing, duplicates and replacements, and the caller's blending.
#include "avatar/avatar_background.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::ZipManager;
using dovoradad::ar::avatar::FitBackgroundWindow;
using dovoradad::ar::avatar::GXAvatarBackground;
using nlohmann::json;

constexpr int kSide = 8;

// Folders of the package "bgpkg": solid 4 x 4 frames, a frame whose left
// half is transparent and right half blue, four frames whose red byte counts
// 10, 20, 30, 40, and ETC2 frames of grey 138 (RGB and RGBA blocks).
class AvatarBackgroundTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    std::vector<unsigned char> half(4 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 2; x < 4; ++x) {
        half[(y * 4 + x) * 4 + 2] = 255;
        half[(y * 4 + x) * 4 + 3] = 255;
      }
    dz_test::Members members = {
        {"bgpkg/bgpkg.json", "{}"},
        {"bgpkg/red/red_000.png", dz_test::ColourPng(4, 4, 255, 0, 0, 255)},
        {"bgpkg/green/green_000.png", dz_test::ColourPng(4, 4, 0, 255, 0, 255)},
        // Not a frame of "green": files of a sub-folder stay out.
        {"bgpkg/green/more/blue_000.png", dz_test::ColourPng(4, 4, 0, 0, 255, 255)},
        {"bgpkg/half/h_000.png", dz_test::RgbaPng(4, 4, half)},
        {"bgpkg/etc/e_000.pvr", dz_test::SolidEtc2RgbBlock()},
        {"bgpkg/etca/e_000.pvr", dz_test::SolidEtc2RgbaBlock()},
    };
    for (int i = 0; i < 4; ++i)
      members.push_back({"bgpkg/count/c_00" + std::to_string(i) + ".png",
                         dz_test::ColourPng(4, 4, static_cast<unsigned char>(10 * (i + 1)), 0, 0,
                                            255)});
    std::string name;
    ASSERT_EQ(zip_.LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1,
                                         -1.0f),
              0);
  }

  static json Layer(int number, int count = 1) {
    return json{{"layer", number}, {"imageCount", count}, {"isNormalImg", true}};
  }
  // RGBA of output pixel (x, y).
  static std::vector<uint8_t> At(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSide + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }
  std::vector<uint8_t> Draw(GXAvatarBackground& background, float elapsed = 16.0f) {
    const uint32_t output = background.renderToTexture(0, kSide, kSide, &zip_, elapsed);
    EXPECT_NE(output, 0u);
    return dz_test::ReadTexture(output, kSide, kSide);
  }

  ZipManager zip_;
};

const std::vector<uint8_t> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kClear{0, 0, 0, 0};

TEST_F(AvatarBackgroundTest, DrawsLayersInAscendingLayerOrder) {
  GXAvatarBackground background(&zip_);
  EXPECT_EQ(Draw(background), std::vector<uint8_t>(kSide * kSide * 4, 0));  // empty: cleared

  // The higher layer is added first; the frame without an origin size fills
  // the output, the other one fits its square origin into the square output.
  int32_t top = 0, bottom = 0;
  json half = Layer(5);
  half["originSize"] = {{"width", 4}, {"height", 4}};
  ASSERT_EQ(background.addLayer(half, "bgpkg/half", &top), 0);
  ASSERT_EQ(background.addLayer(Layer(2), "bgpkg/green", &bottom), 0);
  EXPECT_NE(top, bottom);
  std::vector<uint8_t> pixels = Draw(background);
  for (int y = 0; y < kSide; ++y) {
    for (int x : {0, 1, 2}) EXPECT_EQ(At(pixels, x, y), kGreen) << x << "," << y;
    for (int x : {5, 6, 7}) EXPECT_EQ(At(pixels, x, y), kBlue) << x << "," << y;
  }

  EXPECT_EQ(background.removeLayer(top), 0);
  EXPECT_EQ(background.removeLayer(top), -1);
  pixels = Draw(background);
  EXPECT_EQ(At(pixels, 7, 7), kGreen);

  EXPECT_EQ(background.clear(), 0);
  EXPECT_EQ(background.layerOf(bottom), nullptr);
  EXPECT_EQ(At(Draw(background), 3, 3), kClear);
}

TEST_F(AvatarBackgroundTest, FitsTheSourceWindowCentredOverTheOutput) {
  struct Case {
    float sw, sh, dw, dh, o, t;
  } cases[] = {
      {1000, 500, 500, 500, 0.25f, 0.5f},  // wide source: window [0.25, 0.75] x [0, 1]
      {500, 1000, 500, 500, 0.5f, 0.25f},
      {4, 4, 8, 4, 0.5f, 0.25f},
      {1000, 250, 8, 4, 0.25f, 0.5f},  // aspects 4 into 2: half the width shows
      {2, 4, 4, 2, 0.5f, 0.125f},      // aspects 0.5 into 2: a quarter of the height
      {0, 0, 8, 4, 0.5f, 0.5f},     // no origin size: the output's aspect
      {-3, 5, 8, 4, 0.5f, 0.5f},
      {1e38f, 1e-38f, 8, 4, 0.5f, 0.5f},  // aspect overflows
      {4, 4, 0, 4, 0.5f, 0.5f},     // no output
      {4, 4, 8, 0, 0.5f, 0.5f},     // an output of no height
      {4, 4, 8, -2, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
    const auto fit = FitBackgroundWindow(c.sw, c.sh, c.dw, c.dh);
    EXPECT_FLOAT_EQ(fit.halfWidth, c.o);
    EXPECT_FLOAT_EQ(fit.halfHeight, c.t);
  }

  // A 1000 x 500 frame (an 8 x 4 texture, nearest) into a square output:
  // texel columns 2 to 5 each cover four output columns; every row shows.
  std::vector<uint8_t> texels(8 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &texels[(y * 8 + x) * 4];
      p[0] = static_cast<uint8_t>(30 * x);
      p[1] = static_cast<uint8_t>(60 * y);
      p[3] = 255;
    }
  const GLuint source = dz_test::RawTexture(8, 4, texels.data());
  const GLuint output = dz_test::RawTexture(16, 16, nullptr);
  GXAvatarBackground background(&zip_);
  // An empty output side draws nothing and still reports 1, as a draw does.
  EXPECT_EQ(background.drawTexture(source, 1000, 500, output, 0, 16), 1);
  EXPECT_EQ(background.drawTexture(source, 1000, 500, output, 16, -1), 1);
  EXPECT_EQ(background.drawTexture(source, 1000, 500, output, 16, 16), 1);
  const std::vector<uint8_t> pixels = dz_test::ReadTexture(output, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = &pixels[(y * 16 + x) * 4];
      ASSERT_EQ(p[0], 30 * (2 + x / 4)) << x << "," << y;
      ASSERT_EQ(p[1], 60 * (y / 4)) << x << "," << y;
    }
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(dz_test::GetInteger(GL_TEXTURE_BINDING_2D), 0);
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &output);
}

TEST_F(AvatarBackgroundTest, ColourAndImageBytes) {
  GXAvatarBackground background(&zip_);
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  ASSERT_EQ(background.setColor(colour), 0);
  EXPECT_EQ(background.baseImage().m_format, static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(background.baseImage().m_width, 1);
  const std::vector<uint8_t> orange{255, 127, 0, 255};  // truncated; alpha not stored
  EXPECT_EQ(At(Draw(background), 4, 4), orange);

  const GLuint before = background.baseImage().m_textureId;
  for (const float bad : {1.5f, -0.1f, NAN}) {
    const float rgba[4] = {0.2f, 0.2f, 0.2f, bad};
    EXPECT_EQ(background.setColor(rgba), -1);
  }
  EXPECT_EQ(background.baseImage().m_textureId, before);
  EXPECT_EQ(At(Draw(background), 0, 0), orange);

  // RGB rows of 9 bytes, 11 apart: honoured stride, rows packed at alignment 1.
  const int stride = 11;
  std::vector<unsigned char> rgb(stride * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) rgb[y * stride + i] = static_cast<unsigned char>(10 * y + i);
  gx_image_t image{rgb.data(), GX_PIX_FMT_RGB888, 3, 2, stride, 0.0};
  ASSERT_EQ(background.setImage(&image), 0);
  const std::vector<uint8_t> sampled =
      dz_test::SampleTexture(background.baseImage().m_textureId, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(sampled[(y * 3 + x) * 4 + c], 10 * y + 3 * x + c) << x << "," << y;

  // More rows than bytes in a row: every row is repacked.
  std::vector<unsigned char> tall(stride * 40, 0xEE);
  for (int y = 0; y < 40; ++y)
    for (int i = 0; i < 9; ++i) tall[y * stride + i] = static_cast<unsigned char>(y + 40 * (i % 3));
  gx_image_t tallImage{tall.data(), GX_PIX_FMT_RGB888, 3, 40, stride, 0.0};
  ASSERT_EQ(background.setImage(&tallImage), 0);
  const std::vector<uint8_t> tallSampled = dz_test::SampleTexture(background.baseImage().m_textureId, 3, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(tallSampled[(y * 3 + x) * 4 + c], y + 40 * c) << x << "," << y;

  // An RGBA image after an RGB one: the texture is made again with alpha.
  std::vector<unsigned char> rgba = {1, 2, 3, 128, 4, 5, 6, 200};
  gx_image_t withAlpha{rgba.data(), GX_PIX_FMT_RGBA8888, 2, 1, 8, 0.0};
  ASSERT_EQ(background.setImage(&withAlpha), 0);
  EXPECT_EQ(background.baseImage().m_format, static_cast<GLenum>(GL_RGBA));
  EXPECT_EQ(dz_test::SampleTexture(background.baseImage().m_textureId, 2, 1),
            std::vector<uint8_t>(rgba.begin(), rgba.end()));

  // Refused images change nothing.
  const GLuint kept = background.baseImage().m_textureId;
  gx_image_t bgra{rgb.data(), GX_PIX_FMT_BGRA8888, 1, 1, 4, 0.0};
  gx_image_t empty{rgb.data(), GX_PIX_FMT_RGB888, 0, 2, stride, 0.0};
  gx_image_t flat{rgb.data(), GX_PIX_FMT_RGBA8888, 2, -1, 8, 0.0};
  for (const gx_image_t* refused : {&bgra, &empty, &flat})
    EXPECT_EQ(background.setImage(refused), -1);
  EXPECT_EQ(background.baseImage().m_textureId, kept);
  EXPECT_TRUE(background.hasBaseImage());

  // Null switches the background off: the caller's texture passes through.
  EXPECT_EQ(background.setColor(nullptr), 0);
  EXPECT_TRUE(background.isOff());
  EXPECT_EQ(background.renderToTexture(77, kSide, kSide, &zip_, 16.0f), 77u);
  EXPECT_EQ(background.render(&zip_, 16.0f), 0u);
  ASSERT_EQ(background.setColor(colour), 0);
  EXPECT_EQ(At(Draw(background), 1, 1), orange);
}

// The output texture is made again at the size asked for when either side
// changes.
TEST_F(AvatarBackgroundTest, OutputFollowsEitherSide) {
  GXAvatarBackground background(&zip_);
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  ASSERT_EQ(background.setColor(colour), 0);
  const int sizes[][2] = {{kSide, kSide}, {6, kSide}, {6, 5}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
    const uint32_t output = background.renderToTexture(0, size[0], size[1], &zip_, 16.0f);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(background.output().m_width, size[0]);
    EXPECT_EQ(background.output().m_height, size[1]);
    const std::vector<uint8_t> pixels = dz_test::ReadTexture(output, size[0], size[1]);
    const size_t corner = (static_cast<size_t>(size[1] - 1) * size[0] + size[0] - 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(&pixels[corner], &pixels[corner] + 4), kGreen);
  }
}

// An output of no width or height is refused (the input comes back), and
// a background never rendered into an output has nothing to show again.
TEST_F(AvatarBackgroundTest, NoOutputSideNoOutput) {
  GXAvatarBackground background(&zip_);
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  ASSERT_EQ(background.setColor(colour), 0);
  EXPECT_EQ(background.render(&zip_, 16.0f), 0u);
  for (const auto& size : {std::make_pair(6, 0), std::make_pair(0, 6), std::make_pair(6, -1)}) {
    SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second);
    EXPECT_EQ(background.renderToTexture(77, size.first, size.second, &zip_, 16.0f), 77u);
  }
  EXPECT_EQ(background.render(&zip_, 16.0f), 0u);
}

// An image as tall as the largest texture is taken; one row more is not.
TEST_F(AvatarBackgroundTest, TakesAnImageAsTallAsTheLargestTexture) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  ASSERT_GT(largest, 0);
  std::vector<uint8_t> column(static_cast<size_t>(largest + 1) * 4, 255);
  GXAvatarBackground background(&zip_);
  gx_image_t tall{column.data(), GX_PIX_FMT_RGBA8888, 1, largest, 4, 0.0};
  EXPECT_EQ(background.setImage(&tall), 0);
  tall.height = largest + 1;
  EXPECT_EQ(background.setImage(&tall), -1);
}

TEST_F(AvatarBackgroundTest, AdvancesAFrameWhenTheIntervalIsExceeded) {
  // 25 frames per second and 16 ms draws: 48 ms > 40 ms on every third draw.
  GXAvatarBackground background(&zip_);
  json document = Layer(1, 4);
  document["targetFPS"] = 25;
  ASSERT_EQ(background.addLayer(document, "bgpkg/count", nullptr), 0);
  std::vector<int> shown;
  for (int i = 0; i < 9; ++i) shown.push_back(At(Draw(background, 16.0f), 2, 2)[0] / 10 - 1);
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
  // render() draws again at the last size and counts as a draw: the third
  // draw after the step wraps to frame 0.
  const uint32_t output = background.render(&zip_, 16.0f);
  EXPECT_EQ(output, background.output().m_textureId);
  EXPECT_EQ(At(dz_test::ReadTexture(output, kSide, kSide), 0, 0)[0], 40);
  EXPECT_EQ(At(Draw(background, 16.0f), 0, 0)[0], 40);
  EXPECT_EQ(At(Draw(background, 16.0f), 0, 0)[0], 10);

  // No rate: a frame per draw. "green" holds one frame; the image in its
  // sub-folder is no frame 1 (nothing drawn for it), and frame 0 follows.
  GXAvatarBackground sequence(&zip_);
  json two = Layer(1, 2);
  two["targetFPS"] = 0;
  ASSERT_EQ(sequence.addLayer(two, "bgpkg/green", nullptr), 0);
  EXPECT_EQ(At(Draw(sequence), 0, 0), kClear);
  EXPECT_EQ(At(Draw(sequence), 0, 0), kGreen);
}

TEST_F(AvatarBackgroundTest, DuplicatesReplacementsAndLayerZero) {
  GXAvatarBackground background(&zip_);
  int32_t first = 0, second = 0;
  ASSERT_EQ(background.addLayer(Layer(3), "bgpkg/red", &first), 0);
  ASSERT_EQ(background.addLayer(Layer(3), "bgpkg/green", &second), 0);  // replaces
  EXPECT_GT(second, first);
  EXPECT_EQ(background.layerOf(first), nullptr);
  EXPECT_EQ(background.removeLayer(first), -1);
  EXPECT_EQ(At(Draw(background), 0, 0), kGreen);
  {
    dz_test::LogCapture log;
    int32_t untouched = -77;
    EXPECT_EQ(background.addLayer(Layer(3), "bgpkg/green", &untouched), 0);  // refused
    EXPECT_EQ(untouched, -77);
    EXPECT_NE(log.text().find("layer: 3 already in background"), std::string::npos);
  }
  EXPECT_NE(background.layerOf(second), nullptr);

  // Layer 0 holds either the base image or a sequence.
  const float white[4] = {1, 1, 1, 1};
  ASSERT_EQ(background.setColor(white), 0);
  int32_t zero = 0;
  ASSERT_EQ(background.addLayer(Layer(0), "bgpkg/red", &zero), 0);
  EXPECT_FALSE(background.hasBaseImage());
  EXPECT_EQ(background.baseImage().m_textureId, 0u);
  ASSERT_EQ(background.setColor(white), 0);
  EXPECT_EQ(background.layerOf(zero), nullptr);
  EXPECT_NE(background.layerOf(second), nullptr);

  // Two layers of one negative number share one index entry: removing the
  // first one finds no entry of its own and must leave the second drawn once.
  GXAvatarBackground negative(&zip_);
  int32_t a = 0, b = 0;
  ASSERT_EQ(negative.addLayer(Layer(-1), "bgpkg/red", &a), 0);
  ASSERT_EQ(negative.addLayer(Layer(-1), "bgpkg/green", &b), 0);
  EXPECT_EQ(negative.removeLayer(a), 0);
  EXPECT_EQ(At(Draw(negative), 0, 0), kGreen);
  EXPECT_EQ(negative.removeLayer(b), 0);
  dz_test::LogCapture log;
  EXPECT_EQ(At(Draw(negative), 0, 0), kClear);
  EXPECT_EQ(log.text().find("no background in layer"), std::string::npos);  // list emptied too
}

TEST_F(AvatarBackgroundTest, ReadsLayerDocuments) {
  GXAvatarBackground background(&zip_);
  {
    // Without "isNormalImg" frames are ETC2 files; another format fails.
    dz_test::LogCapture log;
    int32_t id = -5;
    EXPECT_EQ(background.addLayer(json{{"layer", 1}, {"imageCount", 1}, {"dataFormat", "ETC1"}},
                                  "bgpkg/etc", &id),
              -8);
    EXPECT_EQ(id, -5);
    EXPECT_NE(log.text().find("compressed data format unsupported."), std::string::npos);
    EXPECT_NE(log.text().find("parse json for bgpkg/etc failed."), std::string::npos);
  }
  EXPECT_EQ(At(Draw(background), 0, 0), kClear);

  // No "layer": each document goes to layer 0 and replaces the one before.
  struct Case {
    json document;
    const char* folder;
    bool compressed;
  } cases[] = {
      {json{{"imageCount", 1}, {"imagePath", "a/b"}}, "bgpkg/etca", true},
      {json{{"imageCount", 1}, {"dataFormat", "RGB888"}}, "bgpkg/etc", true},
      {json{{"imageCount", 1}, {"isNormalImg", true}}, "bgpkg/red", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    int32_t id = 0;
    ASSERT_EQ(background.addLayer(c.document, c.folder, &id), 0);
    const auto layer = background.layerOf(id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->compressed(), c.compressed);
    EXPECT_EQ(layer->frames().isCompressed(), c.compressed);
    EXPECT_EQ(layer->layer(), 0);
    EXPECT_EQ(layer->id(), id);
    EXPECT_EQ(layer->sourceFolder(), c.folder);
    EXPECT_EQ(layer->frames().getPath(), layer->imagePath());
  }
  EXPECT_EQ(At(Draw(background), 0, 0), kRed);

  // Sizes from the document: absent or oversized sides neither crash nor
  // leave the fit undefined.
  json odd = Layer(4);
  odd["originSize"] = {{"width", 1e300}, {"height", 2}};
  odd["targetFPS"] = -5;
  ASSERT_EQ(background.addLayer(odd, "bgpkg/green", nullptr), 0);
  json noHeight = Layer(6);
  noHeight["originSize"] = {{"width", 8}};
  ASSERT_EQ(background.addLayer(noHeight, "bgpkg/half", nullptr), 0);
  const std::vector<uint8_t> pixels = Draw(background);
  EXPECT_EQ(At(pixels, 0, 0), kGreen);
  EXPECT_EQ(At(pixels, 7, 0), kBlue);
}

TEST_F(AvatarBackgroundTest, DrawsCompressedFrames) {
  // The ".pvr" files of the folder, at the document's current size.
  for (const bool rgb : {true, false}) {
    SCOPED_TRACE(rgb);
    GXAvatarBackground background(&zip_);
    json document{{"layer", 2}, {"imageCount", 1}, {"currentSize", {{"width", 4}, {"height", 4}}}};
    if (rgb) document["dataFormat"] = "RGB888";
    ASSERT_EQ(background.addLayer(document, rgb ? "bgpkg/etc" : "bgpkg/etca", nullptr), 0);
    const std::vector<uint8_t> pixels = Draw(background);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(pixels, 3, 3)[c], 138, 1);
    EXPECT_EQ(At(pixels, 3, 3)[3], 255);
  }
}

// Switching off drops the base image for good: layers added afterwards draw
// over a cleared output, not over the old colour or an empty texture.
TEST_F(AvatarBackgroundTest, SwitchingOffForgetsTheBaseImage) {
  GXAvatarBackground background(&zip_);
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_EQ(background.setColor(colour), 0);
  ASSERT_EQ(background.setColor(nullptr), 0);
  EXPECT_FALSE(background.hasBaseImage());
  EXPECT_EQ(background.baseImage().m_textureId, 0u);
  json half = Layer(5);
  half["originSize"] = {{"width", 4}, {"height", 4}};
  ASSERT_EQ(background.addLayer(half, "bgpkg/half", nullptr), 0);
  EXPECT_FALSE(background.isOff());
  const std::vector<uint8_t> pixels = Draw(background);
  EXPECT_EQ(At(pixels, 0, 3), kClear);
  EXPECT_EQ(At(pixels, 7, 3), kBlue);
}

// RGBA rows further apart than 4 bytes a pixel are packed before upload; a
// 1 x 1 output is a valid size.
TEST_F(AvatarBackgroundTest, PaddedRgbaRowsAndTheSmallestOutput) {
  GXAvatarBackground background(&zip_);
  const int stride = 12;  // two pixels of 4 bytes and 4 bytes of padding
  std::vector<unsigned char> rgba(stride * 3, 0xEE);
  std::vector<uint8_t> expected;
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 8; ++i) {
      rgba[y * stride + i] = static_cast<unsigned char>(20 * y + i + 1);
      expected.push_back(static_cast<uint8_t>(20 * y + i + 1));
    }
  gx_image_t image{rgba.data(), GX_PIX_FMT_RGBA8888, 2, 3, stride, 0.0};
  ASSERT_EQ(background.setImage(&image), 0);
  EXPECT_EQ(dz_test::SampleTexture(background.baseImage().m_textureId, 2, 3), expected);

  const float colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_EQ(background.setColor(colour), 0);
  const uint32_t output = background.renderToTexture(77, 1, 1, &zip_, 16.0f);
  ASSERT_NE(output, 77u);
  EXPECT_EQ(background.output().m_width, 1);
  EXPECT_EQ(dz_test::ReadTexture(output, 1, 1), kBlue);
  EXPECT_EQ(background.renderToTexture(77, 0, 1, &zip_, 16.0f), 77u);
}

// One frame a second: a step only after more than 1000 ms have gathered.
TEST_F(AvatarBackgroundTest, OneFramePerSecond) {
  GXAvatarBackground background(&zip_);
  json document = Layer(1, 4);
  document["targetFPS"] = 1;
  ASSERT_EQ(background.addLayer(document, "bgpkg/count", nullptr), 0);
  std::vector<int> shown;
  for (const float elapsed : {400.0f, 400.0f, 400.0f, 300.0f, 800.0f})
    shown.push_back(At(Draw(background, elapsed), 0, 0)[0] / 10 - 1);
  // 400, 800, 1200 > 1000: step; then 300, 1100 > 1000: step.
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2}));
}

// A removed layer hands its folder's decoded frames back to the package
// store; another layer's frames stay.
TEST_F(AvatarBackgroundTest, RemovedLayerReleasesItsFramesOnly) {
  GXAvatarBackground background(&zip_);
  int32_t red = 0, green = 0;
  {
    // No sizes in the documents: nothing for the frame texture to refuse.
    dz_test::LogCapture log;
    ASSERT_EQ(background.addLayer(Layer(1), "bgpkg/red", &red), 0);
    ASSERT_EQ(background.addLayer(Layer(2), "bgpkg/green", &green), 0);
    EXPECT_EQ(log.text().find("img size"), std::string::npos) << log.text();
  }
  Draw(background);
  dovoradad::ar::GXImagePtr image;
  ASSERT_TRUE(zip_.WaitForImage("bgpkg/red/red_000.png", image, 0, -1.0f));
  ASSERT_TRUE(zip_.WaitForImage("bgpkg/green/green_000.png", image, 0, -1.0f));
  image.reset();
  ASSERT_EQ(background.removeLayer(red), 0);
  EXPECT_FALSE(zip_.WaitForImage("bgpkg/red/red_000.png", image, 0, -1.0f));
  EXPECT_TRUE(zip_.WaitForImage("bgpkg/green/green_000.png", image, 0, -1.0f));
  EXPECT_TRUE(zip_.HasPackage("bgpkg"));

  // A folder that is the bare package name: removing its layer must not
  // unload the package the other layers draw from.
  int32_t bare = 0;
  ASSERT_EQ(background.addLayer(Layer(3), "bgpkg", &bare), 0);
  Draw(background);
  ASSERT_EQ(background.removeLayer(bare), 0);
  EXPECT_TRUE(zip_.HasPackage("bgpkg"));
  EXPECT_EQ(At(Draw(background), 0, 0), kGreen);
}

// Layer 0 is a layer number like the others: the same folder again is a
// refused duplicate, another folder replaces it.
TEST_F(AvatarBackgroundTest, LayerZeroDuplicatesAndReplacements) {
  GXAvatarBackground background(&zip_);
  int32_t first = 0, again = -77, other = 0;
  ASSERT_EQ(background.addLayer(Layer(0), "bgpkg/red", &first), 0);
  {
    dz_test::LogCapture log;
    EXPECT_EQ(background.addLayer(Layer(0), "bgpkg/red", &again), 0);
    EXPECT_NE(log.text().find("layer: 0 already in background"), std::string::npos);
  }
  EXPECT_EQ(again, -77);
  EXPECT_NE(background.layerOf(first), nullptr);
  ASSERT_EQ(background.addLayer(Layer(0), "bgpkg/green", &other), 0);
  EXPECT_EQ(background.layerOf(first), nullptr);
  EXPECT_EQ(At(Draw(background), 0, 0), kGreen);
  EXPECT_EQ(background.removeLayer(other), 0);
  EXPECT_EQ(At(Draw(background), 0, 0), kClear);
}

TEST_F(AvatarBackgroundTest, RestoresTheCallersBlending) {
  struct Case {
    bool enabled;
    GLenum srcRGB, dstRGB, srcAlpha, dstAlpha;
  } cases[] = {{true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE},
               {false, GL_DST_COLOR, GL_ZERO, GL_ONE, GL_ONE_MINUS_DST_ALPHA}};
  GXAvatarBackground background(&zip_);
  ASSERT_EQ(background.addLayer(Layer(1), "bgpkg/red", nullptr), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enabled);
    if (c.enabled)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    glBlendFuncSeparate(c.srcRGB, c.dstRGB, c.srcAlpha, c.dstAlpha);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(At(Draw(background), 0, 0), kRed);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.enabled);
    EXPECT_EQ(dz_test::GetInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.srcRGB));
    EXPECT_EQ(dz_test::GetInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.dstRGB));
    EXPECT_EQ(dz_test::GetInteger(GL_BLEND_SRC_ALPHA), static_cast<GLint>(c.srcAlpha));
    EXPECT_EQ(dz_test::GetInteger(GL_BLEND_DST_ALPHA), static_cast<GLint>(c.dstAlpha));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glClearColor(0, 0, 0, 0);
}

}  // namespace
