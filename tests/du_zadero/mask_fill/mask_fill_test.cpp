// The mask-fill module (kinds, parts) and its renderer: the fill pass
// against a CPU transcription of its fragment program, the band, rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect/playback_params.h"
#include "gl_test_fixture.h"
#include "mask_fill/mask_fill_module.h"
#include "mask_fill/mask_fill_renderer.h"
#include "package_writer.h"
#include "tone_kit.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kW = 64;

// The package's name once the zip manager has it; empty if it refused it.
std::string LoadedPackage(dovoradad::ZipManager& zipManager, const std::string& zip) {
  std::string name;
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(zip.size());
  std::copy(zip.begin(), zip.end(), buffer->data);
  return zipManager.LoadPackageFromBuffer(buffer, name, 1, -1.0f) == 0 ? name : std::string();
}

// A mask-fill module named "fill" on a package of fill images, with its
// instance.
struct FillPackage {
  dovoradad::ZipManager zipManager;
  GXMaskFillModule module{&zipManager, nullptr};
  bool ready = false;
  FillPackage(const std::string& zip, const char* part) {
    const std::string name = LoadedPackage(zipManager, zip);
    module.setPackageName(name);
    module.setName("fill");
    ready = !name.empty() && module.parseJson(Json::parse(part), "3.0") == 0;
    module.updateInstances(nullptr);
  }
};

// A kW x kW frame from source into target.
GXRenderFrameContext FillFrame(GLuint source, GLuint target) {
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = context.height = kW;
  return context;
}

TEST(MaskFillModule, KindsFromPartKeys) {
  EXPECT_EQ(MaskFillKind(0, 2048), 0x80000000000ULL);
  EXPECT_EQ(MaskFillKind(0x20000000, 0), 0x20000000ULL);
  EXPECT_EQ(MaskFillKind(0, static_cast<int32_t>(0x80000000u)), 0x8000000000000000ULL);
  EXPECT_EQ(MaskFillKind(-1, 0), ~0ULL);  // the low word widens as a signed value
  GXMaskFillModule m(nullptr, nullptr);
  ASSERT_EQ(m.parseJson(Json::parse(R"({"type":1,"strength":0.5,"positiveMask1":536870912,"negativeMask1":65536})"), "3.0"), 0);
  EXPECT_EQ(m.detectConfig(), 0x20010000ULL);
  EXPECT_FLOAT_EQ(m.getStrength(), 0.5f);
  EXPECT_EQ(m.fillImageCount(), 1);
  EXPECT_EQ(m.currentFrameIndex(), -1);
  EXPECT_EQ(m.moduleType(), 16);
  // Fills draw in the order range from 2000: at z 0, 2000 + 1.
  EXPECT_EQ(m.getRenderIndex(), 2001);
}

// A switch to any fill image draws it at once: the image is decoded when the
// renderer first asks for its index, whichever index that is.
TEST(MaskFillModule, EveryFillImageIsDecodedWhenFirstAskedFor) {
  const std::vector<uint8_t> small(4 * 4 * 3, 10), wide(8 * 6 * 3, 200);
  const std::string zip = dz_test::WriteZip({{"fx/fx.json", "{}"},
                                             {"fx/fill/img_0.png", tone_kit::Png(4, 4, small)},
                                             {"fx/fill/img_1.png", tone_kit::Png(8, 6, wide)}});
  dovoradad::ZipManager zipManager;
  const std::string name = LoadedPackage(zipManager, zip);
  ASSERT_FALSE(name.empty());
  GXMaskFillModule module(&zipManager, nullptr);
  module.setPackageName(name);
  module.setName("fill");
  ASSERT_EQ(module.parseJson(Json::parse(R"({"imagePath":"img"})"), "3.0"), 0);
  ASSERT_EQ(module.fillImageCount(), 2);
  const int widths[] = {8, 4};
  for (int index : {1, 0}) {
    SCOPED_TRACE(index);
    dovoradad::ar::GXImagePtr image;
    ASSERT_TRUE(module.requestFillImage(1, index, image));
    ASSERT_TRUE(image && image->data != nullptr);
    EXPECT_EQ(image->width, widths[1 - index]);
  }
}

double Bilinear(const std::vector<double>& row, double u) {
  const double x = u * row.size() - 0.5;
  const int x0 = static_cast<int>(std::floor(x));
  const double f = x - x0;
  auto at = [&](int i) { return row[static_cast<size_t>(std::min(std::max(i, 0), int(row.size()) - 1))]; };
  return at(x0) * (1 - f) + at(x0 + 1) * f;
}

class MaskFillRendererTest : public dz_test::GLTest {};

TEST_F(MaskFillRendererTest, FillPassMatchesItsCpuTranscription) {
  // Fill image: one frame in the module's folder.
  std::vector<uint8_t> fillRgb(kW * kW * 3);
  for (int i = 0; i < kW * kW; ++i) {
    fillRgb[i * 3] = static_cast<uint8_t>(i % 251);
    fillRgb[i * 3 + 1] = static_cast<uint8_t>((i / kW) * 4);
    fillRgb[i * 3 + 2] = 200;
  }
  FillPackage package(dz_test::WriteZip({{"fx/fx.json", "{}"}, {"fx/fill/img_0.png", tone_kit::Png(kW, kW, fillRgb)}}),
                      R"({"type":1,"strength":0.4,"positiveMask1":536870912,"imagePath":"img"})");
  ASSERT_TRUE(package.ready);
  GXMaskFillModule& module = package.module;
  ASSERT_EQ(module.fillImageCount(), 1);

  // Frame, and a hair mask rising from left to right and from the first row
  // to the last (the sum of two ramps), so a shift along either axis shows.
  // Its alpha varies, so the pass shows it keeps the frame's own.
  std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 9);
  for (int i = 0; i < kW * kW; ++i) frame[i * 4 + 3] = static_cast<uint8_t>(60 + i % 190);
  std::vector<uint8_t> hair(kW * kW * 4, 255);
  std::vector<double> ramp(kW);
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) hair[(y * kW + x) * 4] = static_cast<uint8_t>(x * 2 + y * 2);
  for (int x = 0; x < kW; ++x) ramp[x] = x * 2 / 255.0;
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  const GLuint hairTexture = dz_test::RawTexture(kW, kW, hair.data());
  glBindTexture(GL_TEXTURE_2D, hairTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  MaskFillRenderer renderer;
  GXFrameMasks masks;
  masks.kinds[kMaskHair].id = hairTexture;
  renderer.setMasks(masks);
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
  ASSERT_NE(instance, nullptr);
  GXRenderFrameContext context = FillFrame(source, target);
  // The combined mask: the hair mask resampled into 256 x 256 texels (stored
  // in bytes; a bilinear sample of a sum of ramps is the sum of their
  // samples), then sampled at the pixel.
  std::vector<std::vector<double>> mask256(256, std::vector<double>(256));
  for (int j = 0; j < 256; ++j)
    for (int i = 0; i < 256; ++i)
      mask256[j][i] =
          std::round((Bilinear(ramp, (i + 0.5) / 256) + Bilinear(ramp, (j + 0.5) / 256)) * 255) / 255;
  const auto sampleMask = [&](double u, double v) {
    const double y = v * 256 - 0.5;
    const int y0 = static_cast<int>(std::floor(y));
    const double f = y - y0;
    const auto row = [&](int j) { return Bilinear(mask256[static_cast<size_t>(std::min(std::max(j, 0), 255))], u); };
    return row(y0) * (1 - f) + row(y0 + 1) * f;
  };
  // A turned frame reads the mask at its position turned by the frame's
  // quarter turns about the centre, as the bokeh reads its mask: the mask's
  // (x, y) at (X, Y) in -1..1 is (X, Y), (-Y, X), (-X, -Y) and (Y, -X) for
  // turns 0 to 3.
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(testing::Message() << "rotation " << rotation);
    context.rotate = rotation;
    ASSERT_EQ(instance->render(context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kW);
    int worst = 0;
    for (int y = 0; y < kW; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* s = &frame[(y * kW + x) * 4];
        const double r = s[0] / 255.0, g = s[1] / 255.0, b = s[2] / 255.0;
        const double X = (x + 0.5) / kW * 2 - 1, Y = (y + 0.5) / kW * 2 - 1;
        const double turnedX[4] = {X, -Y, -X, Y}, turnedY[4] = {Y, X, -Y, -X};
        const double mask = sampleMask(turnedX[rotation] * 0.5 + 0.5, turnedY[rotation] * 0.5 + 0.5);
        const uint8_t* f = &fillRgb[((kW - 1 - y) * kW + x) * 3];
        const double Yl = 0.212671 * r + 0.715160 * g + 0.072169 * b;
        double L = Yl > 0.008856 ? 116.0 * std::cbrt(Yl) - 16.0 : 903.3 * Yl;
        L = L / 100.0 * 255.0 / 0.6;
        L = (1.0 / (1.0 + std::exp(-L / 200.0)) - 0.5) * 800.0;
        L = L * mask + 255.0 * (1.0 - mask);
        const double k = std::min(std::max(0.4 * (1.0 + (r + g + b) / 3.0), 0.0), 1.0);
        const double c[3] = {r, g, b};
        for (int ch = 0; ch < 3; ++ch) {
          const double fc = (f[ch] / 255.0 * k + c[ch] * (1 - k)) * mask + c[ch] * (1 - mask);
          const double expected = std::min(std::max(L / 255.0 * fc, 0.0), 1.0) * 255.0;
          worst = std::max(worst, static_cast<int>(std::abs(expected - out[(y * kW + x) * 4 + ch]) + 0.5));
        }
        worst = std::max(worst, std::abs(s[3] - out[(y * kW + x) * 4 + 3]));
      }
    EXPECT_LE(worst, 2);
  }
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLuint textures[] = {source, target, hairTexture};
  glDeleteTextures(3, textures);
}

// A hair mask asked for but not given covers nothing: on the positive side
// it reads as empty, on the negative side as full, so no pixel is filled.
TEST_F(MaskFillRendererTest, AMissingHairMaskFillsNothing) {
  const std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 4);
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  for (const char* part : {R"({"type":1,"strength":1,"positiveMask1":536870912})",
                           R"({"type":1,"strength":1,"positiveMask1":536870912,"negativeMask1":536870912})"}) {
    SCOPED_TRACE(part);
    GXMaskFillModule module(nullptr, nullptr);
    ASSERT_EQ(module.parseJson(Json::parse(part), "3.0"), 0);
    module.updateInstances(nullptr);
    MaskFillRenderer renderer;
    renderer.setMasks(GXFrameMasks{});
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
    GXRenderFrameContext context = FillFrame(source, target);
    ASSERT_EQ(instance->render(context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kW);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
      if (i % 4 != 3) worst = std::max(worst, std::abs(out[i] - frame[i]));
    EXPECT_LE(worst, 1);
  }
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

// The fill follows the module's frame: paused on the second image after the
// first was drawn, the frame is filled with the second, or, when it cannot
// be decoded, as with the first (the last one shown before it).
TEST_F(MaskFillRendererTest, ABrokenFillImageKeepsTheEarlierOne) {
  std::vector<uint8_t> first(kW * kW * 3), second(kW * kW * 3);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7 % 251);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(255 - i * 5 % 241);
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken);
    FillPackage package(dz_test::WriteZip({{"fx/fx.json", "{}"},
                                           {"fx/fill/img_0.png", tone_kit::Png(kW, kW, first)},
                                           {"fx/fill/img_1.png", broken ? std::string("not a picture")
                                                                        : tone_kit::Png(kW, kW, second)}}),
                        R"({"type":1,"strength":1,"positiveMask1":65536,"imagePath":"img"})");
    ASSERT_TRUE(package.ready);
    GXMaskFillModule& module = package.module;
    ASSERT_EQ(module.fillImageCount(), 2);
    const std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 6);
    const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
    const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
    MaskFillRenderer renderer;
    renderer.setMasks(GXFrameMasks{});  // no figure mask: the whole frame is filled
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
    GXRenderFrameContext context = FillFrame(source, target);
    ASSERT_EQ(instance->update(context), 0);
    ASSERT_EQ(instance->render(context), 0);
    const std::vector<uint8_t> withFirst = dz_test::ReadTexture(target, kW, kW);
    ASSERT_NE(withFirst, frame);
    GXEventList events;
    GXPauseParam pause;
    pause.pauseFrame = 1;
    ASSERT_EQ(module.setInstanceState(GX_STATE_PAUSED, &pause, events, 0), 0);
    ASSERT_EQ(module.currentFrameIndex(), 1);
    dz_test::LogCapture log;
    ASSERT_EQ(instance->update(context), 0);
    ASSERT_EQ(instance->render(context), 0);
    if (broken) {
      EXPECT_EQ(dz_test::ReadTexture(target, kW, kW), withFirst);
    } else {
      EXPECT_NE(dz_test::ReadTexture(target, kW, kW), withFirst);
    }
    GLuint textures[] = {source, target};
    glDeleteTextures(2, textures);
  }
}

// A fill folder without images: each draw is refused with a log line, and
// nothing is read past the empty list of textures.
TEST_F(MaskFillRendererTest, AFillFolderWithoutImagesDrawsNoFill) {
  FillPackage package(dz_test::WriteZip({{"fx/fx.json", "{}"}, {"fx/fill/note.txt", "x"}}),
                      R"({"type":1,"strength":1,"positiveMask1":65536,"imagePath":"img"})");
  ASSERT_TRUE(package.ready);
  ASSERT_EQ(package.module.fillImageCount(), 0);
  const std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 6);
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  MaskFillRenderer renderer;
  renderer.setMasks(GXFrameMasks{});
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&package.module, 0));
  GXRenderFrameContext context = FillFrame(source, target);
  dz_test::LogCapture log;
  ASSERT_EQ(instance->update(context), 0);
  instance->render(context);
  EXPECT_NE(log.text().find("no image in module"), std::string::npos) << log.text();
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

TEST_F(MaskFillRendererTest, BandQuadRotationAndMissingMasks) {
  GXMaskFillModule band(nullptr, nullptr);
  ASSERT_EQ(band.parseJson(Json::parse(R"({"type":0,"strength":1,"positiveMask1":65536})"), "3.0"), 0);
  band.updateInstances(nullptr);
  MaskFillRenderer renderer;
  GXFrameMasks masks;
  masks.hairBand[0] = 0.2f;
  masks.hairBand[1] = -0.5f;
  renderer.setMasks(masks);
  std::unique_ptr<GXMaskFillRenderInstance> instance(
      static_cast<GXMaskFillRenderInstance*>(renderer.createInstance(&band, 0)));
  // The band between y = -0.5 and 0.2, turned with the frame.
  const std::vector<float> quads[4] = {{-1, -0.5f, -1, 0.2f, 1, -0.5f, 1, 0.2f},
                                       {-0.5f, 1, -0.5f, -1, 0.2f, 1, 0.2f, -1},
                                       {-1, 0.5f, -1, -0.2f, 1, 0.5f, 1, -0.2f},
                                       {-0.2f, 1, -0.2f, -1, 0.5f, 1, 0.5f, -1}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    renderer.setBandQuad(rotation, instance.get());
    EXPECT_EQ(std::vector<float>(renderer.quad(), renderer.quad() + 8), quads[rotation]) << rotation;
  }

  // Type 0 over the band (0.2, -0.5): rows outside it keep the frame.
  const std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 3);
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  GXRenderFrameContext context = FillFrame(source, target);
  dz_test::LogCapture log;
  ASSERT_EQ(instance->render(context), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kW);
  // Rows below y = -0.5 (row < 16) and above 0.2 (row >= 39) are the copy.
  for (int y : {0, 10, 45, 63})
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(0, std::memcmp(&out[(y * kW + x) * 4], &frame[(y * kW + x) * 4], 4)) << y;
  bool changed = false;  // inside: a figure-less frame fills everything (white mask)
  for (int x = 0; x < kW && !changed; ++x)
    changed = std::memcmp(&out[(30 * kW + x) * 4], &frame[(30 * kW + x) * 4], 3) != 0;
  EXPECT_TRUE(changed);
  // A rotation change rebuilds the matrix once.
  context.rotate = 1;
  ASSERT_EQ(instance->render(context), 0);
  EXPECT_NEAR(renderer.transMat()[0], 0.0f, 1e-6f);
  EXPECT_NEAR(renderer.transMat()[1], 1.0f, 1e-6f);
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

// Hair and figure masks of part of the frame (3 x 3 frame pixels a mask
// pixel) act inside their box only: the fill renders as under whole-frame
// masks that hold them at their box and no hair or figure elsewhere, on
// either side of the combined mask, for both fill types and each quarter
// turn.
TEST_F(MaskFillRendererTest, PartialMasksActInsideTheirBoxOnly) {
  constexpr int W = 48, H = 36, kScale = 3;
  const std::vector<uint8_t> frame = dz_test::Pattern(W, H, 7);
  const GLuint source = dz_test::RawTexture(W, H, frame.data());
  const GLuint target = dz_test::RawTexture(W, H, nullptr);
  const char* const parts[] = {
      R"({"type":1,"strength":1,"positiveMask1":536870912})",
      R"({"type":0,"strength":1,"positiveMask1":536870912})",
      R"({"type":1,"strength":1,"negativeMask1":65536})",
      R"({"type":1,"strength":1,"positiveMask1":536870912,"negativeMask1":65536})"};
  for (const char* part : parts)
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(part) + " " + std::to_string(rotation));
      const bool turned = rotation % 2 == 1;
      const int RW = (turned ? H : W) / kScale, RH = (turned ? W : H) / kScale;
      // Each placed mask: a patch two mask pixels in from its edges, its box
      // at `at` mask pixels of the whole-frame grid (the hair's and the
      // figure's overlap).
      struct Placed {
        int w, h, x0, y0, seed;
      };
      const Placed hair{10, 8, 1, 2, 0}, figure{8, 8, 3, 3, 1};
      auto texture = [](int w, int h, const std::vector<uint8_t>& grey) {
        std::vector<uint8_t> rgba(grey.size() * 4, 255);
        for (size_t i = 0; i < grey.size(); ++i) rgba[i * 4] = grey[i];
        return dz_test::RawTexture(w, h, rgba.data());
      };
      auto grey = [](const Placed& p, int x, int y) -> uint8_t {
        return x >= 2 && x < p.w - 2 && y >= 2 && y < p.h - 2 ? 160 + 40 * p.seed + (x + y) % 3 * 20 : 0;
      };
      auto draw = [&](bool whole, bool placed = true) {
        GXMaskFillModule module(nullptr, nullptr);
        EXPECT_EQ(module.parseJson(Json::parse(part), "3.0"), 0);
        module.updateInstances(nullptr);
        MaskFillRenderer renderer;
        GXFrameMasks masks;
        std::vector<GLuint> made;
        for (const auto& [kind, p] : {std::pair<uint64_t, Placed>{kMaskHair, hair}, {kMaskFigure, figure}}) {
          const int w = whole ? RW : p.w, h = whole ? RH : p.h;
          std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 0);
          for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
              pixels[(whole ? (p.y0 + y) * w + p.x0 + x : y * w + x)] = grey(p, x, y);
          made.push_back(texture(w, h, pixels));
          const float offsetX = whole ? 0.0f : p.x0 * kScale, offsetY = whole ? 0.0f : p.y0 * kScale;
          const float scale = placed ? kScale : 0.0f;
          masks.kinds[kind] = {made.back(), w, h, offsetX, offsetY, scale, scale, 0};
        }
        renderer.setMasks(masks);
        std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
        GXRenderFrameContext context = FillFrame(source, target);
        context.width = W, context.height = H, context.rotate = rotation;
        EXPECT_EQ(instance->render(context), 0);
        glDeleteTextures(static_cast<GLsizei>(made.size()), made.data());
        return dz_test::ReadTexture(target, W, H);
      };
      const std::vector<uint8_t> want = draw(true);
      ASSERT_NE(want, frame) << "the fill must show";
      const std::vector<uint8_t> out = draw(false);
      EXPECT_EQ(dz_test::BytesApart(out, want, 2), 0);
      // Placed over the whole upright frame, a mask reads as one without a
      // placement, at every turn.
      EXPECT_EQ(dz_test::BytesApart(draw(true, false), want, 2), 0);
    }
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

}  // namespace
