// The 2D sticker renderer on a real context, read back and compared with a
// CPU rasteriser of the same quad (premultiplied "over", or the blend
// formula over the frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "gl_test_fixture.h"
#include "sticker2d/sticker2d_renderer.h"
#include "sticker2d_test_kit.h"

namespace {

using namespace s2d_test;
using namespace dovoradad::ar::effect;

constexpr int kFrameW = 64, kFrameH = 64;
constexpr uint8_t kAlpha = 160;

std::vector<uint8_t> FrameColour(int i) {
  return {static_cast<uint8_t>(30 + 20 * i), static_cast<uint8_t>(200 - 20 * i), 100, kAlpha};
}

std::string FramePng(int i, int w, int h) {
  const std::vector<uint8_t> c = FrameColour(i);
  return dz_test::ColourPng(w, h, c[0], c[1], c[2], c[3]);
}

// Face sticker (upright in the frame) of 16 x 8 centred on point 43.
std::string FacePart(const std::string& extra) {
  Json part = Json::parse(R"({"positionType":4,"width":16,"height":8,"rotateCenter":[{"x":8,"y":4}],
      "position":{"positionX":[{"x":8,"y":4,"index":43}]}})");
  const Json more = Json::parse(extra);
  for (auto& item : more.items()) part[item.key()] = item.value();
  return part.dump();
}

double Blend(int mode, double d, double s) {
  switch (mode) {
    case 3: return d * s;
    case 1: return d + s - d * s;
    case 12: return d <= 0.5 ? 2 * s * d : s + (2 * d - 1) - s * (2 * d - 1);
    default: return s;
  }
}

// Expected RGBA of pixel (x, y); false within a pixel of the quad's edge.
bool Reference(const float* t, const GXInside2DStickerModule& m, int x, int y, const uint8_t* below,
               const std::vector<uint8_t>& colour, int mode, float opacity, double out[4]) {
  const double X = (x + 0.5) * 2 / kFrameW - 1, Y = (y + 0.5) * 2 / kFrameH - 1;
  const double det = double(t[0]) * t[4] - double(t[1]) * t[3];
  const double u = ((X - t[2]) * t[4] - t[1] * (Y - t[5])) / det;
  const double v = (t[0] * (Y - t[5]) - t[3] * (X - t[2])) / det;
  const double cx = m.getRotateCenterX(), cy = m.getRotateCenterY();
  const double edge = std::min(std::min(u + cx, m.getDesignWidth() - cx - u),
                               std::min(v + cy, m.getDesignHeight() - cy - v));
  if (std::fabs(edge) < 1.0) return false;
  for (int k = 0; k < 4; ++k) out[k] = below[k];
  if (edge < 0) return true;
  const double a = colour[3] / 255.0 * opacity;
  for (int k = 0; k < 3; ++k) {
    const double d = below[k] / 255.0, s = colour[k] / 255.0;
    out[k] = 255 * (mode == 0 ? s * a + d * (1 - a) : d + (Blend(mode, d, s) - d) * a);
  }
  out[3] = 255 * (below[3] / 255.0 * (1 - a) + a);
  return true;
}

class StickerRenderTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    env_ = std::make_unique<StickerEnv>();
    std::vector<std::string> frames, small;
    for (int i = 0; i < 8; ++i) frames.push_back(i < 6 ? FramePng(i, 16, 8) : "not an image");
    for (int i = 0; i < 2; ++i) small.push_back(FramePng(i, 4, 4));
    dz_test::Members members = dz_test::StickerPartFrames("pkg", "face", frames);
    for (const auto& member : dz_test::StickerPartFrames("pkg", "dot", small)) members.push_back(member);
    for (const bool rgba : {false, true}) {
      const std::string part = rgba ? "etca" : "etc";
      for (const auto& member : dz_test::StickerPartFrames(
               "pkg", part, {dz_test::SolidEtc2Image(16, 8, rgba), dz_test::SolidEtc2RgbBlock()}, "pvr"))
        members.push_back(member);
    }
    env_->Load("pkg", members);
    env_->manager->setWaitingMaterialLoaded(true);
    frame_ = dz_test::Pattern(kFrameW, kFrameH, 3);
    for (size_t i = 3; i < frame_.size(); i += 4) frame_[i] = 255;
    face_.addFace(1, 22, 29, 1, 1);  // point 43 at (32, 32)
  }
  void TearDown() override {
    env_.reset();
    GLTest::TearDown();
  }
  void Play(GXInside2DStickerModule& m, du_zadero_human_action_t* detection, int rotation) {
    env_->setTime(0);
    m.updateInstances(detection);
    GXPlayingParam play;
    m.setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
    m.update(0, kFrameW, kFrameH, detection, events_, rotation, 0.0f);
  }
  // One update and render of an instance over a w x h frame: its code.
  static int RenderFrame(GXRenderInstance& instance, int w, int h, int rotation, GLuint source,
                         GLuint destination) {
    GXRenderFrameContext context;
    context.width = w;
    context.height = h;
    context.rotate = rotation;
    context.inputTexture = source;
    context.outputTexture = destination;
    context.timeMs = 1.0f;
    instance.update(context);
    return instance.render(context);
  }
  // One render of the module's instance for `target` over the frame; the
  // destination is the source itself (in place) for NORMAL.
  std::vector<uint8_t> Draw(Sticker2DRenderer& renderer, GXInside2DStickerModule& m, int target,
                            int rotation, int* result, bool combined = false) {
    const GLuint source = dz_test::RawTexture(kFrameW, kFrameH, frame_.data());
    const std::vector<uint8_t> black(frame_.size(), 0);
    const bool inPlace = m.getBlendMode() == 0;
    const GLuint destination = inPlace ? source : dz_test::RawTexture(kFrameW, kFrameH, black.data());
    std::unique_ptr<GXRenderInstance> instance(combined ? renderer.createCombinedInstance(&m)
                                                        : renderer.createInstance(&m, target));
    EXPECT_EQ(instance->needsInputTexture(), !inPlace);
    *result = RenderFrame(*instance, kFrameW, kFrameH, rotation, source, destination);
    std::vector<uint8_t> pixels = dz_test::ReadTexture(destination, kFrameW, kFrameH);
    glDeleteTextures(1, &source);
    if (!inPlace) glDeleteTextures(1, &destination);
    return pixels;
  }
  // Compares a drawing with the rasteriser; returns the pixels compared
  // inside the quad.
  int Compare(const std::vector<uint8_t>& got, const float* t, const GXInside2DStickerModule& m,
              const std::vector<uint8_t>& colour, int mode) {
    int inside = 0;
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) {
        const size_t at = (static_cast<size_t>(y) * kFrameW + x) * 4;
        double want[4];
        if (!Reference(t, m, x, y, &frame_[at], colour, mode, m.getOpacity(), want)) continue;
        bool differs = false;
        for (int k = 0; k < 4; ++k) differs |= std::fabs(got[at + k] - want[k]) > 2.0;
        inside += want[0] != frame_[at] || want[1] != frame_[at + 1];
        if (differs) {
          ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got[at]) << " " << int(got[at + 1])
                        << " " << int(got[at + 2]) << " " << int(got[at + 3]) << " want " << want[0]
                        << " " << want[1] << " " << want[2] << " " << want[3];
          return inside;
        }
      }
    return inside;
  }
  std::unique_ptr<StickerEnv> env_;
  std::vector<uint8_t> frame_;
  Detection face_;
  GXEventList events_;
};

TEST_F(StickerRenderTest, RowZeroMakesTheRendererWithTheManager) {
  RenderKindRegistry registry;
  RegisterRenderKinds(registry);
  const RenderKindRow* row = registry.find(0);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->madeWithManager);
  EXPECT_NE(dynamic_cast<Sticker2DRenderer*>(row->make(GXRenderKindArgs{}).get()), nullptr);
  ModuleKindRegistry kinds;
  RegisterModuleKinds(kinds);
  ASSERT_NE(kinds.find(0), nullptr);
  std::unique_ptr<GXInsideBaseModule> module(kinds.find(0)({nullptr, nullptr, "pkg"}));
  EXPECT_NE(dynamic_cast<GXInside2DStickerModule*>(module.get()), nullptr);
  EXPECT_EQ(module->moduleType(), 0);
}

TEST_F(StickerRenderTest, NormalAndBlendModesAgainstTheCpu) {
  struct Case {
    int mode, rotation;
    float opacity;
  } cases[] = {{0, 0, 1.0f}, {0, 1, 0.5f}, {3, 0, 1.0f}, {1, 2, 0.8f}, {12, 3, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.rotation);
    auto m = env_->Make(FacePart("{\"blendMode\":" + std::to_string(c.mode) +
                                 ",\"opacity\":" + std::to_string(c.opacity) + "}"));
    Play(*m, face_.get(), c.rotation);
    Sticker2DRenderer renderer;
    int result = -1;
    const std::vector<uint8_t> got = Draw(renderer, *m, 1, c.rotation, &result);
    EXPECT_EQ(result, 0);
    // 16 x 8 less the one-pixel rim: 14 x 6 pixels compared inside.
    EXPECT_EQ(Compare(got, m->findRecord(1)->transform, *m, FrameColour(0), c.mode), 14 * 6);
  }
}

TEST_F(StickerRenderTest, EveryBlendModeCompilesInBothVariants) {
  // Every mode single-quad; a few instanced (the texts differ only in the
  // vertex stage and the version line).
  for (const int hint : {0, 1}) {
    env_->setHint(hint);
    Sticker2DRenderer renderer;
    for (int mode = 1; mode <= 26; ++mode) {
      if (hint == 1 && mode != 1 && mode != 12 && mode != 25 && mode != 26) continue;
      SCOPED_TRACE(mode + 100 * hint);
      auto m = env_->Make(FacePart("{\"blendMode\":" + std::to_string(mode) + "}"));
      EXPECT_EQ(m->useInstancedBatch(), hint == 1);
      Play(*m, face_.get(), 0);
      int result = -1;
      Draw(renderer, *m, 1, 0, &result, hint == 1);
      EXPECT_EQ(result, 0);
    }
  }
}

// One renderer draws a blend mode both single and instanced: each variant
// keeps its own program. Two faces, at (32, 32) and (12, 12): the single
// draw covers the first, the instanced one both.
TEST_F(StickerRenderTest, OneRendererKeepsABlendProgramPerVariant) {
  Detection two;
  two.addFace(1, 22, 29, 1, 1);
  two.addFace(2, 2, 9, 1, 1);
  Sticker2DRenderer renderer;
  const std::vector<uint8_t> c = FrameColour(0);
  for (const int hint : {0, 1, 0}) {
    SCOPED_TRACE(hint);
    env_->setHint(hint);
    auto m = env_->Make(FacePart(R"({"blendMode":3})"));
    Play(*m, two.get(), 0);
    int result = -1;
    const std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result, hint == 1);
    EXPECT_EQ(result, 0);
    for (const int spot : {32, 12}) {
      const size_t at = (static_cast<size_t>(spot) * kFrameW + spot) * 4;
      const bool covered = spot == 32 || hint == 1;
      for (int k = 0; k < 3; ++k) {
        const double d = frame_[at + k] / 255.0, s = c[k] / 255.0, a = c[3] / 255.0;
        const double want = covered ? 255 * (d + (Blend(3, d, s) - d) * a) : frame_[at + k];
        EXPECT_NEAR(got[at + k], want, 2.0) << spot << " channel " << k;
      }
    }
  }
}

// Under an empty figure mask a whole-frame sticker covers the frame, drawn
// with its own blend formula.
TEST_F(StickerRenderTest, FigureMaskedBlendModesAgainstTheCpu) {
  const GLuint none = dz_test::SolidTexture(8, 6, 0);
  for (const int mode : {0, 3, 12}) {
    SCOPED_TRACE(mode);
    auto m = env_->Make(R"({"positionType":65536,"width":16,"height":8,"blendMode":)" + std::to_string(mode) +
                        R"(,"position":{"positionX":[{"x":0,"y":0,"index":106}]}})");
    Play(*m, nullptr, 0);
    Sticker2DRenderer renderer;
    GXFrameMasks masks;
    masks.kinds[kMaskFigure] = GXMaskTexture{none, 8, 6, 0, 0, kFrameW / 8.0f, kFrameH / 6.0f, 0};
    renderer.setMasks(masks);
    int result = -1;
    const std::vector<uint8_t> got = Draw(renderer, *m, 0, 0, &result);
    EXPECT_EQ(result, 0);
    const std::vector<uint8_t> c = FrameColour(0);
    const double a = c[3] / 255.0;
    for (const int y : {10, 32, 50})
      for (const int x : {10, 32, 50}) {
        const size_t at = (static_cast<size_t>(y) * kFrameW + x) * 4;
        for (int k = 0; k < 3; ++k) {
          const double d = frame_[at + k] / 255.0, s = c[k] / 255.0;
          const double want = 255 * (mode == 0 ? s * a + d * (1 - a) : d + (Blend(mode, d, s) - d) * a);
          EXPECT_NEAR(got[at + k], want, 2.0) << x << "," << y << " channel " << k;
        }
      }
  }
  glDeleteTextures(1, &none);
}

TEST_F(StickerRenderTest, NoTextureDrawsNothing) {
  for (const int mode : {0, 3}) {
    auto m = env_->Make(FacePart("{\"blendMode\":" + std::to_string(mode) + "}"), "pkg", "empty");
    Play(*m, face_.get(), 0);
    Sticker2DRenderer renderer;
    int result = -1;
    // NORMAL leaves the destination (the frame itself); another mode leaves
    // the copy of the source.
    EXPECT_EQ(Draw(renderer, *m, 1, 0, &result), frame_) << mode;
    EXPECT_EQ(result, 0);
  }
}

TEST_F(StickerRenderTest, InstancedBatchDrawsTheFirstTwentyTargets) {
  env_->setHint(1);
  Detection many;
  for (int i = 0; i < 25; ++i) many.addFace(i + 1, 6 + 12 * (i % 5) - 10, 6 + 12 * (i / 5) - 3, 1, 1);
  auto m = env_->Make(R"({"positionType":4,"width":4,"height":4,"rotateCenter":[{"x":2,"y":2}],
      "position":{"positionX":[{"x":2,"y":2,"index":43}]}})", "pkg", "dot");
  Play(*m, many.get(), 0);
  ASSERT_TRUE(m->useInstancedBatch());
  ASSERT_EQ(m->getBatchTransforms().size(), 25u * 9);
  // Per target: corners and the first texture coordinate, texture
  // coordinates and the first matrix entry, and the matrix's first two rows.
  ASSERT_EQ(m->getBatchPositions().size(), 25u * 9);
  ASSERT_EQ(m->getBatchTexCoords().size(), 25u * 9);
  ASSERT_EQ(m->getBatchTransformRow0().size(), 25u * 3);
  ASSERT_EQ(m->getBatchTransformRow1().size(), 25u * 3);
  for (int i = 0; i < 25; ++i) {
    const float* t = m->getBatchTransforms().data() + 9 * i;
    EXPECT_EQ(m->getBatchPositions()[9 * i + 8], m->getBatchTexCoords()[9 * i]) << i;
    EXPECT_EQ(m->getBatchTexCoords()[9 * i + 8], t[0]) << i;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(m->getBatchTransformRow0()[3 * i + k], t[k]) << i;
      EXPECT_EQ(m->getBatchTransformRow1()[3 * i + k], t[3 + k]) << i;
    }
  }
  Sticker2DRenderer renderer;
  int result = -1;
  const std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result, true);
  EXPECT_EQ(result, 0);
  for (int i = 0; i < 25; ++i) {
    const int x = 6 + 12 * (i % 5), y = 6 + 12 * (i / 5);
    const size_t at = (static_cast<size_t>(y) * kFrameW + x) * 4;
    EXPECT_EQ(got[at] != frame_[at] || got[at + 1] != frame_[at + 1], i < 20) << "target " << i + 1;
  }
}

TEST_F(StickerRenderTest, HeldFramesUploadOnceAndStepBackToADecodedFrame) {
  env_->zip->SetMemoryBudget(1000.0f);  // every image resident: the renderer keeps the frames
  auto m = env_->Make(FacePart("{}"));
  Play(*m, face_.get(), 0);
  ASSERT_TRUE(m->framesHeldByRenderer());
  Sticker2DRenderer renderer;
  int result = -1;
  const auto shown = [&](int frame) {
    m->findRecord(1)->frameIndex = frame;
    const std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result);
    const size_t at = (32u * kFrameW + 32) * 4;
    for (int i = 0; i < 8; ++i) {
      double want[4] = {};
      Reference(m->findRecord(1)->transform, *m, 32, 32, &frame_[at], FrameColour(i), 0, 1.0f, want);
      if (std::fabs(got[at] - want[0]) <= 2 && std::fabs(got[at + 1] - want[1]) <= 2) return i;
    }
    return -1;
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown(i), i);
  EXPECT_EQ(renderer.frameTextureCount(m->getModuleId()), 8u);
  EXPECT_EQ(renderer.uploadCount(), 6);
  EXPECT_EQ(shown(3), 3);
  EXPECT_EQ(renderer.uploadCount(), 6);  // resident: no upload
  EXPECT_EQ(shown(7), 5);                // 6 and 7 cannot decode
  EXPECT_EQ(shown(8), -1);               // past the sequence: nothing drawn
  renderer.removeModule(m->getModuleId());
  EXPECT_EQ(renderer.frameTextureCount(m->getModuleId()), 0u);
  // Made again, with frame 0 the only one decoded: it stands in.
  EXPECT_EQ(shown(0), 0);
  EXPECT_EQ(shown(7), 0);
}

// A tile sheet draws the tile of the record's frame: four 16 x 8 tiles
// stacked in one column, each its own colour; frame 0 shows the top one.
TEST_F(StickerRenderTest, TileSheetDrawsTheTileOfTheFrame) {
  std::vector<unsigned char> sheet;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::vector<uint8_t> c = FrameColour(y / 8);
      sheet.insert(sheet.end(), c.begin(), c.end());
    }
  env_->Load("tiles", dz_test::StickerTileSheet("tiles", "face", dz_test::RgbaPng(16, 32, sheet)));
  auto m = env_->Make(FacePart(R"({"image_tile":{"valid_num":4,"row":4,"column":1,"tile_dim":[16,8]}})"), "tiles",
                      "face");
  ASSERT_TRUE(m->isTileSheet());
  Play(*m, face_.get(), 0);
  Sticker2DRenderer renderer;
  int result = -1;
  const std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Compare(got, m->findRecord(1)->transform, *m, FrameColour(0), 0), 14 * 6);
}

// A frame of the module's own sequence that cannot be decoded (frames 6 and
// 7 are not images) is asked for again next time; meanwhile the record steps
// back and the frame drawn before stays.
TEST_F(StickerRenderTest, AFrameThatDoesNotDecodeStepsBack) {
  auto m = env_->Make(FacePart("{}"));
  Play(*m, face_.get(), 0);
  ASSERT_FALSE(m->framesHeldByRenderer());
  Sticker2DRenderer renderer;
  int result = -1;
  m->findRecord(1)->frameIndex = 5;
  std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(Compare(got, m->findRecord(1)->transform, *m, FrameColour(5), 0), 14 * 6);
  m->findRecord(1)->frameIndex = 6;
  got = Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m->findRecord(1)->frameIndex, 5);
  EXPECT_EQ(Compare(got, m->findRecord(1)->transform, *m, FrameColour(5), 0), 14 * 6);
}

// With the performance hint on GLES 3 the stickers on targets share one
// instanced draw; a whole-frame sticker keeps its own.
TEST_F(StickerRenderTest, WholeFrameStickersAreNotBatched) {
  env_->setHint(1);
  for (const auto& c : {std::make_pair(4, true), std::make_pair(0, true), std::make_pair(65536, false)}) {
    SCOPED_TRACE(c.first);
    auto m = env_->Make(FacePart("{\"positionType\":" + std::to_string(c.first) + "}"));
    EXPECT_EQ(m->useInstancedBatch(), c.second);
  }
}

TEST_F(StickerRenderTest, ExternalImageUploadsOnlyWhenNewer) {
  auto m = env_->Make(FacePart("{}"));
  Play(*m, face_.get(), 0);
  std::vector<uint8_t> pixels(5 * 3 * 4, 0);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 250, pixels[i + 3] = 255;
  gx_image_t image{pixels.data(), GX_PIX_FMT_RGBA8888, 4, 3, 5 * 4, 0.0};  // padded rows
  struct Bad {
    gx_image_t image;
  } bad[] = {{{pixels.data(), GX_PIX_FMT_NV12, 4, 3, 16, 0.0}},
             {{nullptr, GX_PIX_FMT_RGBA8888, 4, 3, 16, 0.0}},
             {{pixels.data(), GX_PIX_FMT_RGBA8888, 0, 3, 16, 0.0}},
             {{pixels.data(), GX_PIX_FMT_RGB888, 4, 3, 11, 0.0}},
             // Rows 2^30 bytes apart: past the frame limit at the stride,
             // and far past the 60 bytes there are.
             {{pixels.data(), GX_PIX_FMT_RGBA8888, 4, 3, 1 << 30, 0.0}},
             {{pixels.data(), GX_PIX_FMT_RGB888, 4, 3, 715827883, 0.0}},
             {{pixels.data(), GX_PIX_FMT_RGBA8888, 4, 0, 16, 0.0}},
             // One row of 2^30 + 4 bytes: within the frame limit, past the
             // largest image taken.
             {{pixels.data(), GX_PIX_FMT_RGBA8888, (1 << 28) + 1, 1, (1 << 30) + 4, 0.0}}};
  for (const Bad& b : bad) EXPECT_EQ(m->setExternalImage(&b.image), -1);
  EXPECT_EQ(m->getExternalImage(), nullptr);
  env_->setTime(10);
  ASSERT_EQ(m->setExternalImage(&image), 0);
  EXPECT_EQ(m->getExternalImage()->image.stride, 16);
  // The sticker takes the image's sides.
  EXPECT_EQ(m->getDesignWidth(), 4);
  EXPECT_EQ(m->getDesignHeight(), 3);
  Sticker2DRenderer renderer;
  int result = -1;
  std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(renderer.uploadCount(), 1);
  EXPECT_EQ(got[(32u * kFrameW + 32) * 4], 250);
  Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(renderer.uploadCount(), 1);
  env_->setTime(20);
  ASSERT_EQ(m->setExternalImage(&image), 0);
  Draw(renderer, *m, 1, 0, &result);
  Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(renderer.uploadCount(), 2);
  // A later image of another format gets a texture of its own format.
  std::vector<uint8_t> rgb(4 * 3 * 3, 0);
  for (size_t i = 1; i < rgb.size(); i += 3) rgb[i] = 255;
  const gx_image_t green{rgb.data(), GX_PIX_FMT_RGB888, 4, 3, 12, 0.0};
  env_->setTime(30);
  ASSERT_EQ(m->setExternalImage(&green), 0);
  got = Draw(renderer, *m, 1, 0, &result);
  EXPECT_EQ(renderer.uploadCount(), 3);
  const size_t centre = (32u * kFrameW + 32) * 4;
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + centre, got.begin() + centre + 4),
            (std::vector<uint8_t>{0, 255, 0, 255}));
  // A new image set at the same time, or after the clock went back (a
  // camera restart), shows at once.
  const struct {
    double t;
    uint8_t r, g, b;
  } later[] = {{30, 0, 0, 255}, {0, 255, 0, 0}};
  for (const auto& l : later) {
    std::vector<uint8_t> plain;
    for (int i = 0; i < 4 * 3; ++i) plain.insert(plain.end(), {l.r, l.g, l.b});
    const gx_image_t next{plain.data(), GX_PIX_FMT_RGB888, 4, 3, 12, 0.0};
    env_->setTime(l.t);
    ASSERT_EQ(m->setExternalImage(&next), 0);
    got = Draw(renderer, *m, 1, 0, &result);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + centre, got.begin() + centre + 4),
              (std::vector<uint8_t>{l.r, l.g, l.b, 255}))
        << l.t;
  }
  EXPECT_EQ(m->setExternalImage(nullptr), 0);
  EXPECT_EQ(m->getExternalImage(), nullptr);
}

TEST_F(StickerRenderTest, FigureMaskAtRotationOne) {
  auto m = env_->Make(R"({"positionType":65536,"width":16,"height":8,
      "position":{"positionX":[{"x":0,"y":0,"index":106}]}})");
  Play(*m, nullptr, 1);
  Sticker2DRenderer renderer;
  int result = -1;
  // Before any mask: the sticker covers the whole frame.
  std::vector<uint8_t> got = Draw(renderer, *m, 0, 1, &result);
  EXPECT_EQ(result, 0);
  double want[4];
  const std::vector<uint8_t> c = FrameColour(0);
  const auto sticker = [&](size_t at) {
    const double a = c[3] / 255.0;
    return std::fabs(got[at] - (c[0] * a + frame_[at] * (1 - a))) <= 2;
  };
  (void)want;
  EXPECT_TRUE(sticker((8u * kFrameW + 8) * 4));
  EXPECT_TRUE(sticker((56u * kFrameW + 56) * 4));
  // Mask: figure in its left half of the upright frame. The frame stands
  // upright after a quarter turn clockwise, so the mask's left half covers
  // the frame's last rows.
  std::vector<uint8_t> mask(kFrameW * kFrameH * 4, 0);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW / 2; ++x) mask[(static_cast<size_t>(y) * kFrameW + x) * 4] = 255;
  const GLuint maskTexture = dz_test::RawTexture(kFrameW, kFrameH, mask.data());
  renderer.setMaskTexture(maskTexture);
  got = Draw(renderer, *m, 0, 1, &result);
  for (const int y : {4, 20, 44, 60})
    for (const int x : {4, 30, 60}) {
      const size_t at = (static_cast<size_t>(y) * kFrameW + x) * 4;
      // Under the figure the frame shows (where its pattern happens to match
      // the sticker's colour, the sticker test alone would not tell).
      if (y < kFrameH / 2) {
        EXPECT_TRUE(sticker(at)) << x << "," << y;
      } else {
        EXPECT_NEAR(got[at], frame_[at], 2) << x << "," << y;
      }
    }
  glDeleteTextures(1, &maskTexture);
}

// A figure mask of part of the frame (an 8 x 6 mask at (8, 6) of the upright
// frame, 3 x 3 frame pixels per mask pixel) takes the sticker away inside its
// box only: inside, the output is the one under a whole-frame figure, outside
// it the one under a whole-frame empty mask, the box lying in the upright
// frame as for the other mask readers. Both programs (normal and a blend mode) and each quarter turn are swept.
TEST_F(StickerRenderTest, PartialFigureMaskActsInsideItsBoxOnly) {
  constexpr int MW = 8, MH = 6;
  const GLuint full = dz_test::SolidTexture(MW, MH, 255), none = dz_test::SolidTexture(MW, MH, 0);
  const float box[4] = {8, 6, 8 + 3 * MW, 6 + 3 * MH};
  const float wholeX = static_cast<float>(kFrameW) / MW, wholeY = static_cast<float>(kFrameH) / MH;
  for (const int mode : {0, 12})
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::to_string(mode) + " turn " + std::to_string(rotation));
      auto m = env_->Make(R"({"positionType":65536,"width":16,"height":8,"blendMode":)" +
                          std::to_string(mode) + R"(,"position":{"positionX":[{"x":0,"y":0,"index":106}]}})");
      Play(*m, nullptr, rotation);
      auto draw = [&](const GXMaskTexture& mask) {
        Sticker2DRenderer renderer;
        GXFrameMasks masks;
        masks.kinds[kMaskFigure] = mask;
        renderer.setMasks(masks);
        int result = -1;
        std::vector<uint8_t> got = Draw(renderer, *m, 0, rotation, &result);
        EXPECT_EQ(result, 0);
        return got;
      };
      const std::vector<uint8_t> inside = draw(GXMaskTexture{full, MW, MH, 0, 0, wholeX, wholeY, 0});
      const std::vector<uint8_t> outside = draw(GXMaskTexture{none, MW, MH, 0, 0, wholeX, wholeY, 0});
      const std::vector<uint8_t> out = draw(GXMaskTexture{full, MW, MH, box[0], box[1], 3, 3, 0});
      dz_test::ExpectInsideBoxOnly(out, inside, outside, kFrameW, kFrameH, rotation, box, 200, 2000);
    }
  GLuint textures[] = {full, none};
  glDeleteTextures(2, textures);
}

// A whole-frame image is cut to the frame's aspect as it decodes and then
// stretched over the frame: each frame shows the cut for its own shape,
// whatever shape came before, in both ways the frames are held. The image's
// columns are told apart by red, 16 x column; opaque, the frame shows them.
TEST_F(StickerRenderTest, WholeFrameFollowsTheFrameShape) {
  std::vector<unsigned char> columns(16 * 8 * 4, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) columns[(static_cast<size_t>(y) * 16 + x) * 4] = static_cast<unsigned char>(16 * x);
  env_->Load("grid", dz_test::StickerPartFrames("grid", "wall", {dz_test::RgbaPng(16, 8, columns)}));
  const std::string part = R"({"positionType":65536,"width":16,"height":8,
      "position":{"positionX":[{"x":0,"y":0,"index":106}]}})";
  // Red at the middle row's first and last pixel of a w x h frame.
  const auto edges = [&](GXInside2DStickerModule& m, Sticker2DRenderer& renderer, int w, int h) {
    m.update(0, w, h, nullptr, events_, 0, 0.0f);
    const std::vector<uint8_t> black(static_cast<size_t>(w) * h * 4, 0);
    const GLuint target = dz_test::RawTexture(w, h, black.data());
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&m, 0));
    EXPECT_EQ(RenderFrame(*instance, w, h, 0, target, target), 0);
    const std::vector<uint8_t> got = dz_test::ReadTexture(target, w, h);
    glDeleteTextures(1, &target);
    const size_t row = static_cast<size_t>(h / 2) * w * 4;
    return std::make_pair(static_cast<int>(got[row]), static_cast<int>(got[row + (w - 1) * 4]));
  };
  // 128 x 64 takes all 16 columns, 64 x 64 the middle 8 (4-11), 32 x 64
  // the middle 4 (6-9).
  struct Shape {
    int w, h, first, last;
  };
  const Shape shapes[] = {{128, 64, 0, 240}, {64, 64, 64, 176}, {32, 64, 96, 144}, {128, 64, 0, 240}};
  for (const bool held : {false, true}) {
    env_->zip->SetMemoryBudget(held ? 1000.0f : 0.0f);
    for (size_t start = 0; start < 3; ++start) {
      auto used = env_->Make(part, "grid", "wall");
      Play(*used, nullptr, 0);
      ASSERT_EQ(used->framesHeldByRenderer(), held);
      Sticker2DRenderer renderer;
      for (size_t k = start; k < 4; ++k) {
        const Shape& s = shapes[k];
        const std::pair<int, int> got = edges(*used, renderer, s.w, s.h);
        EXPECT_NEAR(got.first, s.first, 2) << held << " " << start << " " << s.w << "x" << s.h;
        EXPECT_NEAR(got.second, s.last, 2) << held << " " << start << " " << s.w << "x" << s.h;
      }
    }
  }
}

// A frame whose shape cuts the image to a part pixels do not hold exactly
// (the cut keeps whole columns or rows) still shows the whole cut: the
// image's first and last rows and columns reach the frame's edges, at each
// quarter turn, and are not cut a second time along the other side. Columns
// are told apart by red (16 x column), rows by green (32 x row).
TEST_F(StickerRenderTest, WholeFrameCutToWholePixelsReachesEveryEdge) {
  std::vector<unsigned char> grid(16 * 8 * 4, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      unsigned char* p = &grid[(static_cast<size_t>(y) * 16 + x) * 4];
      p[0] = static_cast<unsigned char>(16 * x);
      p[1] = static_cast<unsigned char>(32 * y);
    }
  env_->Load("cut", dz_test::StickerPartFrames("cut", "wall", {dz_test::RgbaPng(16, 8, grid)}));
  const std::string part = R"({"positionType":65536,"width":16,"height":8,
      "position":{"positionX":[{"x":0,"y":0,"index":106}]}})";
  // Upright, a 30 x 64 frame keeps 3.75 of the 16 columns (3 whole ones, all
  // 8 rows); a 128 x 20 frame keeps 2.5 of the 8 rows (2 whole ones, all 16
  // columns). The other side is then shown whole: rows 0 and 7 (or columns
  // 0 and 15) at the frame's edges.
  struct Shape {
    int w, h, rotation;
    bool columnsCut;
  };
  const Shape shapes[] = {{30, 64, 0, true},  {128, 20, 0, false}, {64, 30, 1, true},
                          {30, 64, 2, true},  {20, 128, 3, false}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " turn " + std::to_string(s.rotation));
    auto used = env_->Make(part, "cut", "wall");
    Play(*used, nullptr, s.rotation);
    Sticker2DRenderer renderer;
    const std::vector<uint8_t> black(static_cast<size_t>(s.w) * s.h * 4, 0);
    const GLuint target = dz_test::RawTexture(s.w, s.h, black.data());
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(used.get(), 0));
    // The first frame places the sticker and decodes the cut; the second
    // draws the cut as taken.
    for (int k = 0; k < 2; ++k) {
      used->update(0, s.w, s.h, nullptr, events_, s.rotation, 0.0f);
      ASSERT_EQ(RenderFrame(*instance, s.w, s.h, s.rotation, target, target), 0);
    }
    const std::vector<uint8_t> got = dz_test::ReadTexture(target, s.w, s.h);
    glDeleteTextures(1, &target);
    // The channel the uncut side is told by, at the middle of each edge of
    // the frame: its smallest and largest value are the image's first and
    // last row (or column).
    const int channel = s.columnsCut ? 1 : 0, last = s.columnsCut ? 224 : 240;
    const size_t mids[4] = {static_cast<size_t>(s.w / 2), static_cast<size_t>(s.h - 1) * s.w + s.w / 2,
                            static_cast<size_t>(s.h / 2) * s.w, static_cast<size_t>(s.h / 2) * s.w + s.w - 1};
    int low = 255, high = 0;
    for (size_t at : mids) {
      low = std::min(low, static_cast<int>(got[at * 4 + channel]));
      high = std::max(high, static_cast<int>(got[at * 4 + channel]));
    }
    EXPECT_NEAR(low, 0, 2);
    EXPECT_NEAR(high, last, 2);
  }
}

TEST_F(StickerRenderTest, Etc2FramesSizedByBlocks) {
  for (const bool rgba : {false, true}) {
    SCOPED_TRACE(rgba);
    const std::string format = rgba ? "RGBA8888" : "RGB888";
    auto m = env_->Make(FacePart(R"({"compressedData":{"currentWidth":16,"currentHeight":8,"dataFormat":")" +
                                 format + "\"}}"),
                        "pkg", rgba ? "etca" : "etc");
    Play(*m, face_.get(), 0);
    Sticker2DRenderer renderer;
    int result = -1;
    std::vector<uint8_t> got = Draw(renderer, *m, 1, 0, &result);
    EXPECT_EQ(result, 0);
    const size_t at = (32u * kFrameW + 32) * 4;
    EXPECT_NEAR(got[at], 138, 2);
    EXPECT_NEAR(got[at + 1], 138, 2);
    // Frame 1's blob is one block: shorter than its data, refused.
    m->findRecord(1)->frameIndex = 1;
    std::shared_ptr<dovoradad::ar::GXMemoryBuffer> blob;
    int32_t w, h;
    uint64_t offset, size;
    uint32_t gl;
    EXPECT_FALSE(m->requestCompressedFrame(1.0, 1, blob, w, h, offset, size, gl));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
