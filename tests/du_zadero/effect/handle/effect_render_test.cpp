// The effect handle's frame: the render-unit chain with recording units that
// add known amounts to the picture, the custom record, and whole frames
// through du_zadero_effect_render with recording beautify and filter
// doubles (argument checks, copy path, read-back formats, failing stages,
// the frame counter, the micro-reshape stage, the output detection and the
// debug record).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "effect/handle/effect_manager.h"
#include "effect/handle/effect_render_units.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_handle_kit.h"
#include "gl/gl_helpers.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "effect_package_kit.h"
#include "module_test_kit.h"
#include "render_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::CapturedLog;
using dz_test::EngineCalls;

constexpr int kW = 64;
constexpr int kH = 64;

// Expected picture: every colour byte raised by add (saturating), alpha kept.
std::vector<uint8_t> Raised(const std::vector<uint8_t>& rgba, int add) {
  std::vector<uint8_t> out = rgba;
  for (size_t i = 0; i < out.size(); ++i)
    if (i % 4 != 3) out[i] = static_cast<uint8_t>(std::min(255, out[i] + add));
  return out;
}

void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                int tolerance, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  int worst = 0;
  for (size_t i = 0; i < actual.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(actual[i]) - expected[i]));
  EXPECT_LE(worst, tolerance) << what;
}

// A unit that records the ids it was given and draws source + add.
class RecordingUnit : public GXRenderUnit {
 public:
  RecordingUnit(dz_test::AddRenderer* drawer, int add, int result, bool raiseGLError,
                std::vector<std::pair<uint32_t, uint32_t>>* ids)
      : drawer_(drawer), add_(add), result_(result), raise_(raiseGLError), ids_(ids) {}
  int kind() const override { return 99; }
  int process(const gx_effect_render_in_param_t& input, const gx_effect_render_out_param_t& output,
              const std::shared_ptr<GXExtraInfo>&) override {
    ids_->push_back({input.p_tex->id, output.p_tex->id});
    if (result_ != 0) return result_;
    drawer_->draw(input.p_tex->id, output.p_tex->id, input.p_tex->width, input.p_tex->height,
                  add_, false);
    if (raise_) glEnable(0x7fff);  // GL_INVALID_ENUM, for the labelled check
    return 0;
  }

 private:
  dz_test::AddRenderer* drawer_;
  int add_, result_;
  bool raise_;
  std::vector<std::pair<uint32_t, uint32_t>>* ids_;
};

// A detection of one face (rectangle 10, 12, 40, 50) of the given id.
struct OneFaceDetection {
  explicit OneFaceDetection(int id) {
    std::memset(&face, 0, sizeof(face));
    face.face106.rect = {10, 12, 40, 50};
    face.face106.ID = id;
    result.p_face = &face;
    result.face_count = 1;
  }
  du_zadero_face_t face;
  du_zadero_human_action_t result{};
};

class RenderUnitChainTest : public dz_test::GLTest {};

TEST_F(RenderUnitChainTest, DestinationsParityCopiesAndLabels) {
  const std::vector<uint8_t> picture = dz_test::Pattern(kW, kH, 3);
  const int adds[4] = {5, 7, 11, 13};
  for (int beautified = 0; beautified <= 1; ++beautified) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE("beautified " + std::to_string(beautified) + " n " + std::to_string(n));
      dz_test::AddRenderer drawer;
      const GLuint source = dz_test::RawTexture(kW, kH, picture.data());
      // After beautify the frame already lies in the caller's destination.
      const GLuint callerDestination =
          dz_test::RawTexture(kW, kH, beautified ? picture.data() : nullptr);
      dovoradad::GXGLTexture pingPong;
      pingPong.createWithFilter(GL_RGBA, GL_LINEAR, 8, 8, nullptr);  // wrong size on purpose
      dovoradad::GXTextureCopier copier;
      std::vector<std::pair<uint32_t, uint32_t>> ids;
      GXRenderUnitList units;
      int total = 0;
      for (int i = 0; i < n; ++i) {
        units.push_back(std::make_shared<RecordingUnit>(&drawer, adds[i], 0, true, &ids));
        total += adds[i];
      }
      gx_effect_texture_t src{beautified ? callerDestination : source, kW, kH, 0};
      gx_effect_texture_t dst{callerDestination, kW, kH, 0};
      gx_effect_render_in_param_t in{};
      in.p_tex = &src;
      gx_effect_render_out_param_t out{};
      out.p_tex = &dst;
      GXRenderUnitChain chain{&in, &out, callerDestination, beautified != 0, &pingPong, &copier};
      int result = -1;
      const std::string log = CapturedLog([&] { result = RunRenderUnits(units, chain, nullptr); });
      ASSERT_EQ(result, 0);
      // The pair: the intermediate texture at 0 after beautify, else at n mod 2.
      uint32_t pair[2] = {callerDestination, callerDestination};
      if (beautified || n >= 2) {
        EXPECT_EQ(pingPong.m_width, kW);
        pair[beautified ? 0 : n % 2] = pingPong.m_textureId;
      } else {
        EXPECT_EQ(pingPong.m_textureId, 0u) << "one unit without beautify releases it";
      }
      ASSERT_EQ(ids.size(), static_cast<size_t>(n));
      EXPECT_EQ(ids[0].first, beautified ? callerDestination : source);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(ids[i].second, pair[i % 2]) << "unit " << i;
        if (i > 0) {
          EXPECT_EQ(ids[i].first, ids[i - 1].second) << "unit " << i;
        }
        EXPECT_NE(log.find("effect-render-5-render_unit_" + std::to_string(i) + " - GL error"),
                  std::string::npos)
            << log;
      }
      // The last unit drew into the caller's texture, or its output was copied.
      ExpectNear(dz_test::ReadTexture(callerDestination, kW, kH), Raised(picture, total), n,
                 "caller destination");
      glDeleteTextures(1, &source);
      glDeleteTextures(1, &callerDestination);
    }
  }
}

TEST_F(RenderUnitChainTest, AFailingUnitStopsTheList) {
  dz_test::AddRenderer drawer;
  const std::vector<uint8_t> picture = dz_test::Pattern(kW, kH, 4);
  const GLuint source = dz_test::RawTexture(kW, kH, picture.data());
  const GLuint destination = dz_test::RawTexture(kW, kH, picture.data());
  dovoradad::GXGLTexture pingPong;
  dovoradad::GXTextureCopier copier;
  std::vector<std::pair<uint32_t, uint32_t>> ids;
  GXRenderUnitList units = {std::make_shared<RecordingUnit>(&drawer, 9, 0, false, &ids),
                            std::make_shared<RecordingUnit>(&drawer, 9, -4, false, &ids),
                            std::make_shared<RecordingUnit>(&drawer, 9, 0, false, &ids)};
  gx_effect_texture_t src{source, kW, kH, 0}, dst{destination, kW, kH, 0};
  gx_effect_render_in_param_t in{};
  in.p_tex = &src;
  gx_effect_render_out_param_t out{};
  out.p_tex = &dst;
  GXRenderUnitChain chain{&in, &out, destination, false, &pingPong, &copier};
  int result = 0;
  const std::string log = CapturedLog([&] { result = RunRenderUnits(units, chain, nullptr); });
  EXPECT_EQ(result, -4);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_NE(log.find("effect render error: -4"), std::string::npos);
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &destination);
}

TEST(RenderUnits, KindsAndTheCustomRecord) {
  EXPECT_EQ(GXBeautifyRenderUnit(nullptr).kind(), 0);
  EXPECT_EQ(GXStickerRenderUnit(nullptr).kind(), 1);
  EXPECT_EQ(GXFilterRenderUnit(nullptr).kind(), 2);
  EXPECT_EQ(GXMakeupRenderUnit(nullptr).kind(), 3);
  EXPECT_EQ(GXTryonRenderUnit(nullptr).kind(), 4);

  gx_effect_render_in_param_t in{};
  du_zadero_input_params record{};
  BuildRenderCustomParams(in, &record);
  const float expected[4] = {0.5f, -0.5f, -0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(record.camera_quaternion[i], expected[i], 1e-5f) << i;
  EXPECT_EQ(record.camera_flag, 0);
  EXPECT_EQ(record.custom_event, 0);

  gx_effect_custom_param_t custom{{0.1f, 0.2f, 0.3f, 0.4f}, 1, 77};  // w, x, y, z
  in.p_custom_param = &custom;
  BuildRenderCustomParams(in, &record);
  const float reordered[4] = {0.2f, 0.3f, 0.4f, 0.1f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record.camera_quaternion[i], reordered[i]) << i;
  EXPECT_EQ(record.camera_flag, 1);
  EXPECT_EQ(record.custom_event, 77);
  // The flag sits as one byte at offset 16.
  EXPECT_EQ(offsetof(du_zadero_input_params, camera_flag), 16u);
  EXPECT_EQ(sizeof(du_zadero_input_params), 24u);
}

// ---- whole frames ----

class EffectRenderTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    doubles_.reset(new dz_test::ScopedEngineDoubles());
    ASSERT_EQ(du_zadero_effect_create_handle(0, &handle_), 0);
    EngineCalls().clear();
    dz_test::Script().draw = [this](int engine, uint32_t source, uint32_t destination, int w,
                                    int h) {
      drawer_.draw(source, destination, w, h, engine == 0 ? 10 : 20, false);
    };
  }
  void TearDown() override {
    dz_test::Script().draw = nullptr;
    dz_test::Script().renderResult = 0;
    dz_test::Script().styleLoaded = 0.0f;
    if (handle_) {
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    }
    doubles_.reset();
    GLTest::TearDown();
  }
  GXEffectManager& manager() { return *static_cast<GXEffectManager*>(handle_); }

  // One frame of RGBA pixels in and a pixel buffer of the given format out.
  int BufferFrame(std::vector<uint8_t>& in, int inFormat, int w, int h, std::vector<uint8_t>& out,
                  int outFormat) {
    gx_image_t src{in.data(), static_cast<gx_pixel_format>(inFormat), w, h, 0, 0.0};
    gx_image_t dst{out.data(), static_cast<gx_pixel_format>(outFormat), w, h, 0, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    return du_zadero_effect_render(handle_, &input, &output);
  }
  // The frame number a setting made now records.
  uint32_t FrameNumber() {
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 501, 0.0f), 0);
    return manager().filterSettings().at(501).frame;
  }

  dz_test::AddRenderer drawer_;
  std::unique_ptr<dz_test::ScopedEngineDoubles> doubles_;
  du_zadero_effect_handle_t handle_ = nullptr;
};

TEST_F(EffectRenderTest, ArgumentChecks) {
  std::vector<uint8_t> pixels(kW * kH * 4, 9);
  gx_image_t image{pixels.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_image_t narrow = image;
  narrow.width = kW - 1;
  gx_image_t shorter = image;
  shorter.height = kH - 1;
  gx_image_t bgra = image;
  bgra.pixel_format = GX_PIX_FMT_BGRA8888;
  gx_image_t empty = image;
  empty.data = nullptr;
  gx_image_t zero = image;
  zero.width = 0;
  const GLuint t1 = dz_test::RawTexture(kW, kH, nullptr);
  gx_effect_texture_t tex{t1, kW, kH, 0};
  struct Case {
    const char* name;
    gx_effect_texture_t* inTex;
    gx_image_t* inImage;
    gx_effect_texture_t* outTex;
    gx_image_t* outImage;
    const char* message;
  };
  gx_image_t out = image;
  std::vector<uint8_t> outPixels(kW * kH * 4);
  out.data = outPixels.data();
  const Case cases[] = {
      {"no input", nullptr, nullptr, nullptr, &out, "effect render input param invalid."},
      {"no output", nullptr, &image, nullptr, nullptr, "effect render output param invalid."},
      {"width", nullptr, &narrow, nullptr, &out, "size mismatch"},
      {"height", nullptr, &image, nullptr, &shorter, "size mismatch"},
      {"bgra input", nullptr, &bgra, nullptr, &out, "only RGB/RGBA format supported"},
      {"no pixels", nullptr, &empty, nullptr, &out, "input image without pixels"},
      {"zero size", nullptr, &zero, nullptr, &zero, "invalid frame size"},
      {"feedback loop", &tex, nullptr, &tex, nullptr, "same texture"},
      {"output buffer beside a texture", nullptr, &image, &tex, &shorter, "invalid frame size"},
      {"input buffer beside a texture", &tex, &narrow, nullptr, &out, "invalid frame size"},
  };
  for (const Case& c : cases) {
    gx_effect_render_in_param_t input{};
    input.p_tex = c.inTex;
    input.p_image = c.inImage;
    gx_effect_render_out_param_t output{};
    output.p_tex = c.outTex;
    output.p_image = c.outImage;
    int result = 0;
    const std::string log =
        CapturedLog([&] { result = du_zadero_effect_render(handle_, &input, &output); });
    EXPECT_EQ(result, -1) << c.name;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
  }
  gx_effect_render_out_param_t output{};
  EXPECT_EQ(manager().Render(nullptr, &output), -1);
  // A BGRA buffer beside a source texture is never looked at.
  gx_effect_render_in_param_t input{};
  input.p_tex = &tex;
  input.p_image = &bgra;
  output.p_image = &out;
  EXPECT_EQ(du_zadero_effect_render(handle_, &input, &output), 0);
  EXPECT_EQ(FrameNumber(), 1u);
  glDeleteTextures(1, &t1);
}

TEST_F(EffectRenderTest, CopyPathAndReadBackFormats) {
  // A smooth picture: the GPU 4:2:0 path samples chroma between pixels,
  // the CPU one does not, which must not show here.
  std::vector<uint8_t> in(kW * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &in[(y * kW + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3 + 20);
      p[1] = static_cast<uint8_t>(y * 3 + 10);
      p[2] = static_cast<uint8_t>((x + y) * 2);
      p[3] = 255;
    }
  std::vector<uint8_t> rgba(kW * kH * 4);
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, rgba, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(rgba, in, 0, "copy");
  {  // The same frame into a texture: copied there.
    const GLuint target = dz_test::RawTexture(kW, kH, nullptr);
    gx_effect_texture_t tex{target, kW, kH, 0};
    gx_image_t src{in.data(), GX_PIX_FMT_RGBA8888, kW, kH, 0, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_tex = &tex;
    ASSERT_EQ(du_zadero_effect_render(handle_, &input, &output), 0);
    ExpectNear(dz_test::ReadTexture(target, kW, kH), in, 0, "copy into a texture");
    glDeleteTextures(1, &target);
  }
  for (const std::string& call : EngineCalls()) EXPECT_EQ(call, "reset");  // no stage ran

  // RGB of odd width: rows are tight, alpha comes out 255.
  const int w = 63;
  std::vector<uint8_t> rgb(w * kH * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> outRGBA(w * kH * 4), expected(w * kH * 4);
  ASSERT_EQ(du_zadero_color_convert(rgb.data(), expected.data(), w, kH, GX_BGR_BGRA), 0);
  ASSERT_EQ(BufferFrame(rgb, GX_PIX_FMT_RGB888, w, kH, outRGBA, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(outRGBA, expected, 0, "odd RGB");

  // Every pixel-buffer destination against the CPU conversion of the RGBA result.
  struct Format {
    int format;
    int type;  // -1: the RGBA bytes themselves
    size_t bytes;
    int tolerance;
  };
  const size_t n = kW * kH;
  const Format formats[] = {{GX_PIX_FMT_YUV420P, GX_RGBA_YUV420P, n * 3 / 2, 2},
                            {GX_PIX_FMT_NV12, GX_RGBA_NV12, n * 3 / 2, 2},
                            {GX_PIX_FMT_NV21, GX_RGBA_NV21, n * 3 / 2, 2},
                            {GX_PIX_FMT_BGRA8888, GX_RGBA_BGRA, n * 4, 0},
                            {GX_PIX_FMT_BGR888, GX_RGBA_BGR, n * 3, 0},
                            {GX_PIX_FMT_RGBA8888, -1, n * 4, 0},
                            {GX_PIX_FMT_RGB888, GX_BGRA_BGR, n * 3, 0}};
  for (const Format& f : formats) {
    std::vector<uint8_t> out(f.bytes, 0), reference(f.bytes, 0);
    ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, f.format), 0) << f.format;
    if (f.type < 0)
      reference = rgba;
    else
      ASSERT_EQ(du_zadero_color_convert(rgba.data(), reference.data(), kW, kH, f.type), 0);
    ExpectNear(out, reference, f.tolerance, "format " + std::to_string(f.format));
  }
  // Grey and float destinations are refused by the read-back, and the frame
  // says so (it used to report success); the frame itself still counts.
  const uint32_t before = FrameNumber();
  for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_FLOAT}) {
    std::vector<uint8_t> out(n * 4, 0);
    EXPECT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, format), -4) << format;
  }
  EXPECT_EQ(FrameNumber(), before + 2);
}

TEST_F(EffectRenderTest, BeautifyAndFilterStagesAndFailures) {
  std::vector<uint8_t> in = dz_test::Pattern(kW, kH, 12);
  std::vector<uint8_t> out(kW * kH * 4);
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101, 0.5f), 0);  // whitening
  EngineCalls().clear();
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(out, Raised(in, 10), 1, "beautify only");
  EXPECT_NE(std::find(EngineCalls().begin(), EngineCalls().end(), "render 64x64 rotate 0"),
            EngineCalls().end());

  // The handle's filter takes part once a style is loaded (the overlap mode
  // refreshes the flag): beautify into the destination, the filter into the
  // intermediate texture, copied back.
  dz_test::Script().styleLoaded = 1.0f;
  ASSERT_EQ(du_zadero_effect_set_param(handle_, 5, 0.0f), 0);
  ASSERT_TRUE(manager().filterTakesPart());
  std::string log;
  log = CapturedLog(
      [&] { ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0); });
  ExpectNear(out, Raised(in, 30), 2, "beautify and filter");
  EXPECT_NE(log.find("there is no filter info"), std::string::npos);

  // Without beautify the single filter unit draws straight into the output.
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101, 0.0f), 0);
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(out, Raised(in, 20), 1, "filter only");

  // A failing stage: its code, the output buffer untouched, no frame counted.
  const uint32_t before = FrameNumber();
  dz_test::Script().renderResult = -4;
  std::fill(out.begin(), out.end(), 0x5a);
  log = CapturedLog([&] {
    EXPECT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), -4);
  });
  EXPECT_NE(log.find("effect render error: -4"), std::string::npos);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5a; }));
  EXPECT_EQ(FrameNumber(), before);
}

TEST_F(EffectRenderTest, PackageModulesPutTheStickerUnitInTheList) {
  dz_test::ScopedScriptedKinds kinds{{{0, dz_test::ScriptedKind{}}}};
  const std::string zip =
      dz_test::ZipOf({{"p/p.json", R"({"version":"3.0","parts":{"s":{}}})"}});
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = -1;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
  std::vector<uint8_t> in = dz_test::Pattern(kW, kH, 14), out(kW * kH * 4);
  for (size_t i = 3; i < in.size(); i += 4) in[i] = 255;  // the engine's copy writes opaque
  // The sticker unit alone draws straight into the output (its engine copies
  // when no instance draws); after beautify it draws into the intermediate
  // texture and the result is copied.
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(out, in, 0, "sticker unit");
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101, 0.5f), 0);
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(out, Raised(in, 10), 1, "beautify and the sticker unit");
  // With the filter as well: two units after beautify end on the output.
  dz_test::Script().styleLoaded = 1.0f;
  ASSERT_EQ(du_zadero_effect_set_param(handle_, 5, 0.0f), 0);
  ASSERT_EQ(BufferFrame(in, GX_PIX_FMT_RGBA8888, kW, kH, out, GX_PIX_FMT_RGBA8888), 0);
  ExpectNear(out, Raised(in, 30), 2, "beautify, sticker unit and filter");
  ASSERT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
}

// The default micro-reshape package (a stand-in 3D micro module): with a
// face the stage draws the frame into the handle's reshape texture, which
// beautify then reads; without a face, or without the package, beautify reads
// the input texture and the micro module is never updated.
TEST_F(EffectRenderTest, MicroReshapeStageRunsOnlyWithTheDefaultPackageAndAFace) {
  bool raise = false;
  dz_test::ScriptedKind micro;
  micro.onUpdate = [&raise](GXInsideBaseModule&) {
    if (raise) glEnable(0x7fff);  // GL_INVALID_ENUM, for the stage's labelled check
  };
  dz_test::ScopedScriptedKinds kinds{{{22, micro}}};
  std::vector<std::pair<uint32_t, uint32_t>> beautifyIds;
  dz_test::Script().draw = [&](int engine, uint32_t source, uint32_t destination, int w, int h) {
    if (engine == 0) beautifyIds.push_back({source, destination});
    drawer_.draw(source, destination, w, h, engine == 0 ? 10 : 20, false);
  };
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101, 0.5f), 0);
  OneFaceDetection face(3);
  du_zadero_human_action_t& withFace = face.result;
  du_zadero_human_action_t noFace{};
  std::vector<uint8_t> in = dz_test::Pattern(kW, kH, 15), out(kW * kH * 4);
  for (size_t i = 3; i < in.size(); i += 4) in[i] = 255;  // the engine's copy writes opaque
  auto frame = [&](du_zadero_human_action_t* detection, std::string* log) {
    gx_image_t src{in.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_image = &src;
    input.p_human = detection;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    dz_test::CallLog().clear();
    beautifyIds.clear();
    int result = -1;
    *log = CapturedLog([&] { result = du_zadero_effect_render(handle_, &input, &output); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(beautifyIds.size(), 1u);
    ExpectNear(out, Raised(in, 10), 1, "beautify on the (reshaped) frame");
    return beautifyIds.empty() ? std::make_pair(0u, 0u) : beautifyIds[0];
  };
  auto microUpdated = [] {
    for (const std::string& call : dz_test::CallLog())
      if (call.size() >= 7 && call.compare(call.size() - 7, 7, ":update") == 0) return true;
    return false;
  };
  std::string log;
  // Without the package a face changes nothing: beautify reads the input.
  const auto plain = frame(&withFace, &log);
  EXPECT_NE(plain.first, plain.second);
  EXPECT_FALSE(manager().microReshapeManager()->hasDefaultMicroReshapeModule());

  const std::string zip = dz_test::ZipOf(
      {{"micro/micro.json",
        R"({"version":"3.0","stickerType":"3DMicroPlastic","3dMicroPlastic":{"defaultParts":{}}})"}});
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 801, &buffer), 0);
  ASSERT_TRUE(manager().microReshapeManager()->hasDefaultMicroReshapeModule());

  // The package without a face: skipped.
  EXPECT_EQ(frame(&noFace, &log), plain);
  EXPECT_FALSE(microUpdated());

  // The package and a face: the stage runs between the input and beautify.
  const auto reshaped = frame(&withFace, &log);
  EXPECT_TRUE(microUpdated());
  EXPECT_NE(reshaped.first, plain.first) << "beautify reads the reshape texture";
  EXPECT_NE(reshaped.first, reshaped.second);
  EXPECT_EQ(reshaped.second, plain.second) << "beautify still draws into the destination";
  EXPECT_EQ(log.find("effect-render-1 - GL error"), std::string::npos) << log;
  // The reshape texture stays the handle's from frame to frame (made once, so
  // an error raised in the stage now reaches the stage's own check).
  raise = true;
  EXPECT_EQ(frame(&withFace, &log), reshaped);
  raise = false;
  EXPECT_TRUE(microUpdated());
  EXPECT_NE(log.find("effect-render-1 - GL error"), std::string::npos) << log;
  EXPECT_EQ(manager().microReshapeManager()->getPackageManager()->getAllModules().size(), 1u);
}

TEST_F(EffectRenderTest, DetectionCopyOutputDetectionAndDebugRecord) {
  OneFaceDetection face(7);
  du_zadero_human_action_t& detection = face.result;
  du_zadero_human_action_t received{};
  std::vector<uint8_t> in = dz_test::Pattern(kW, kH, 13), outPixels(kW * kH * 4);
  gx_image_t src{in.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_image_t dst{outPixels.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_image = &src;
  input.p_human = &detection;
  gx_effect_render_out_param_t output{};
  output.p_image = &dst;
  output.p_human = &received;

  ASSERT_EQ(manager().StartDebugRecord(3), 0);
  ASSERT_EQ(du_zadero_effect_render(handle_, &input, &output), 0);
  ASSERT_EQ(received.face_count, 1);
  EXPECT_EQ(received.p_face[0].face106.ID, 7);
  EXPECT_EQ(received.p_face[0].face106.rect.right, 40);
  EXPECT_EQ(manager().debugFramesLeft(), 2);
  // Without a detection the previous frame's copy is handed on.
  du_zadero_human_action_delete(&received);
  input.p_human = nullptr;
  ASSERT_EQ(du_zadero_effect_render(handle_, &input, &output), 0);
  EXPECT_EQ(received.face_count, 1);
  EXPECT_EQ(manager().debugFramesLeft(), 1);
  // A refused frame leaves neither a member nor bytes for the next one.
  gx_image_t shorter = dst;
  shorter.height = kH - 1;
  output.p_image = &shorter;
  EXPECT_EQ(du_zadero_effect_render(handle_, &input, &output), -1);
  EXPECT_EQ(manager().debugFramesLeft(), 1);
  const std::string path = ::testing::TempDir() + "/effect_render_debug.zip";
  manager().StopDebugRecord(path.c_str());
  std::remove(path.c_str());
  du_zadero_human_action_delete(&received);
}

}  // namespace
