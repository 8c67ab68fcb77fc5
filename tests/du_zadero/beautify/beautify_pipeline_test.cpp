// The beautify frame pipeline on the GL test context: the stage list and its
// texture chain, the tone passes against their CPU transcriptions, masks and
// fallbacks, and the exported processing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "beautify/beautify_handle.h"
#include "beautify_kit.h"
#include "du_zadero_beautify.h"
#include "gl/gl_quad.h"
#include "gl_test_fixture.h"
#include "log_capture.h"

#ifdef DZ_HAVE_BEAUTIFY_TABLES_GENERATOR
#include "beautify_tables_generator.h"
#endif

namespace {

using namespace beautify_test;
using dovoradad::beautify::GXBokehFilter;
using dovoradad::beautify::GXClearFilter;
using dovoradad::beautify::GXFaceSmoothFilter;
using dovoradad::beautify::GXSharpenFilter;
using dovoradad::beautify::MicroPlasticRenderer;

constexpr int W = 24, H = 16;

class BeautifyPipelineTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    frame = Frame(W, H);
    source = MakeTexture(W, H, frame);
    destination = MakeEmptyTexture(W, H);
    handle.init();
    handle.resetParams();
  }
  void TearDown() override {
    DeleteTexture(source);
    DeleteTexture(destination);
    handle.releaseResources();
    GLTest::TearDown();
  }
  int Render(const du_zadero_human_action_t* detection = nullptr,
             du_zadero_human_action_t* out = nullptr, int rotation = 0) {
    return handle.render(source, W, H, rotation, destination, detection, out, nullptr, 6, nullptr);
  }
  Pixels Expected(void (*pixel)(const uint8_t*, uint8_t*, void*), void* context) {
    Pixels expected(frame.size());
    for (size_t i = 0; i < frame.size(); i += 4) pixel(&frame[i], &expected[i], context);
    return expected;
  }

  _GX_NEW_BEAUTIFY_T handle;
  Pixels frame;
  GLuint source = 0, destination = 0;
};

// ---- recording stand-ins ----

struct Call {
  std::string stage;
  GLuint input, output;
  float strength, mode;
};
std::vector<Call>* g_calls = nullptr;
int g_failBokeh = 0;

// The strength and mode each unit set on its filter before drawing.
void Record(const char* stage, GLuint input, GLuint output, float strength, float mode = 0) {
  if (g_calls) g_calls->push_back({stage, input, output, strength, mode});
}

class RecordingSharpen : public GXSharpenFilter {
 public:
  int process(GLuint in, int w, int h, GLuint out, const du_zadero_face_t* f, int n) override {
    Record("sharpen", in, out, strength());
    return GXSharpenFilter::process(in, w, h, out, f, n);
  }
};
class RecordingClear : public GXClearFilter {
 public:
  int process(GLuint in, int w, int h, GLuint out) override {
    Record("clear", in, out, strength());
    return GXClearFilter::process(in, w, h, out);
  }
};
class RecordingSmooth : public GXFaceSmoothFilter {
 public:
  int process(GLuint in, int w, int h, GLuint out, const du_zadero_face_t* f, int n) override {
    Record("smooth", in, out, strength(), mode());
    return GXFaceSmoothFilter::process(in, w, h, out, f, n);
  }
};
class RecordingBokeh : public GXBokehFilter {
 public:
  int process(GLuint in, int w, int h, GLuint out, int r) override {
    Record("bokeh", in, out, strength(), static_cast<float>(mode()));
    return g_failBokeh != 0 ? g_failBokeh : GXBokehFilter::process(in, w, h, out, r);
  }
};
class RecordingReshape : public MicroPlasticRenderer {
 public:
  int render(GLuint in, int w, int h, const du_zadero_face_t* f, int n, du_zadero_face_t* o,
             GLuint out, const std::shared_ptr<dovoradad::beautify::GXExtraInfo>& e) override {
    Record("reshape", in, out, 0);
    return MicroPlasticRenderer::render(in, w, h, f, n, o, out, e);
  }
};

struct Recording {
  std::vector<Call> calls;
  explicit Recording(_GX_NEW_BEAUTIFY_T& h) {
    h.sharpenFilter = std::make_unique<RecordingSharpen>();
    h.clearFilter = std::make_unique<RecordingClear>();
    h.faceSmoothFilter = std::make_unique<RecordingSmooth>();
    h.bokehFilter = std::make_unique<RecordingBokeh>();
    h.microPlasticRenderer = std::make_unique<RecordingReshape>();
    g_calls = &calls;
    g_failBokeh = 0;
  }
  ~Recording() { g_calls = nullptr; }
};

struct OneFace {
  du_zadero_face_t face{};
  gx_segment_entry_t figure{};
  gx_segment_set_t set{};
  du_zadero_human_action_t result{};
  explicit OneFace(bool withFigure) {
    face.face106.ID = 7;
    face.face106.points_array[3] = {5.0f, 6.0f};
    result.p_face = &face;
    result.face_count = 1;
    if (withFigure) set.p_figure = &figure;
    result.p_segments = &set;
  }
};

TEST_F(BeautifyPipelineTest, EmptyPipelineIsAnExactCopy) {
  handle.setParam(1, 1, 0.002f);  // stored 0.001: not above the threshold
  handle.setParam(8, 1, -1.0f);   // negative strengths add no stage
  handle.setParam(61, 1, -1.0f);
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(Read(destination, W, H), frame);
  EXPECT_EQ(handle.pingPong[0].m_textureId, 0u);
}

TEST_F(BeautifyPipelineTest, EveryStageInOrderThroughThePingPongTextures) {
  Recording recording(handle);
  handle.setParam(14, 1, 0.3f);
  handle.setParam(18, 1, 0.2f);
  handle.setParam(1, 1, 0.4f);
  handle.setParam(3, 1, 0.5f);
  handle.setParam(9, 1, 0.4f);
  handle.setParam(8, 1, 0.3f);
  handle.setParam(61, 1, 0.5f);
  handle.setParam(6, 1, 1.0f);
  handle.setMode(2, 1);
  handle.setMode(60, 1);
  OneFace detection(true);
  ASSERT_EQ(Render(&detection.result), 0);
  const GLuint p0 = handle.pingPong[0].m_textureId, p1 = handle.pingPong[1].m_textureId;
  ASSERT_NE(p0, 0u);
  // Units 0-8: sharpen x2, clear, whiten/redden, smooth, saturation, contrast,
  // bokeh, reshape; the tone passes are not recorded.
  const std::vector<Call> expected = {
      {"sharpen", source, p0, 0.45f, 0}, {"sharpen", p0, p1, 0.3f, 0}, {"clear", p1, p0, 0.2f, 0},
      {"smooth", p1, p0, 0.5f, 1},       {"bokeh", p0, p1, 0.5f, 1},   {"reshape", p1, destination, 0, 0}};
  ASSERT_EQ(recording.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recording.calls[i].stage, expected[i].stage) << i;
    EXPECT_EQ(recording.calls[i].input, expected[i].input) << i;
    EXPECT_EQ(recording.calls[i].output, expected[i].output) << i;
    EXPECT_FLOAT_EQ(recording.calls[i].strength, expected[i].strength) << i;
    EXPECT_EQ(recording.calls[i].mode, expected[i].mode) << i;
  }
}

// A strength just above 0.001 adds its stage; whitening adds the tone pass
// without any reddening.
TEST_F(BeautifyPipelineTest, StagesStartJustAboveTheirThreshold) {
  Recording recording(handle);
  handle.setParam(14, 1, 0.005f);
  handle.setParam(18, 1, 0.005f);
  ASSERT_EQ(Render(), 0);
  ASSERT_EQ(recording.calls.size(), 3u);
  EXPECT_EQ(recording.calls[0].stage, "sharpen");
  EXPECT_EQ(recording.calls[1].stage, "sharpen");
  EXPECT_EQ(recording.calls[2].stage, "clear");
  handle.resetParams();
  handle.setParam(4, 1, 0.3f);
  ASSERT_EQ(Render(), 0);
  EXPECT_GT(MaxDifference(Read(destination, W, H), frame), 0);
}

TEST_F(BeautifyPipelineTest, FailingStageStopsTheChainButTheBufferIsStillRead) {
  Recording recording(handle);
  handle.setParam(18, 1, 0.2f);
  handle.setParam(61, 1, 0.5f);
  handle.setParam(6, 1, 1.0f);
  OneFace detection(false);  // no figure segment: the bokeh unit refuses
  Pixels buffer(W * H * 4, 7);
  const std::string log = dz_test::CapturedLog([&] {
    EXPECT_EQ(handle.render(source, W, H, 0, destination, &detection.result, nullptr,
                            buffer.data(), 6, nullptr),
              -1);
  });
  EXPECT_NE(log.find("no valid background segment passed into bokeh module."), std::string::npos);
  EXPECT_NE(log.find("beautify process texture failed: -1"), std::string::npos);
  ASSERT_EQ(recording.calls.size(), 1u);  // clear ran, bokeh refused, reshape never ran
  EXPECT_EQ(recording.calls[0].stage, "clear");
  EXPECT_EQ(buffer, Read(destination, W, H));  // read back anyway

  // A stage's own failure code is the result.
  recording.calls.clear();
  g_failBokeh = -4;
  OneFace withFigure(true);
  EXPECT_EQ(Render(&withFigure.result), -4);
  EXPECT_EQ(recording.calls.back().stage, "bokeh");
}

TEST_F(BeautifyPipelineTest, ReshapeNeedsFacesAndOneStageNeedsNoPingPong) {
  Recording recording(handle);
  handle.setParam(6, 1, 1.0f);
  ASSERT_EQ(Render(), 0);  // active slot, no faces: no stage, a copy
  EXPECT_TRUE(recording.calls.empty());
  EXPECT_EQ(Read(destination, W, H), frame);
  OneFace none(false);
  none.result.face_count = 0;  // a face array of no faces
  ASSERT_EQ(Render(&none.result), 0);
  EXPECT_TRUE(recording.calls.empty());
  OneFace detection(false);
  ASSERT_EQ(Render(&detection.result), 0);
  ASSERT_EQ(recording.calls.size(), 1u);
  EXPECT_EQ(recording.calls[0].input, source);
  EXPECT_EQ(recording.calls[0].output, destination);
  EXPECT_EQ(handle.pingPong[0].m_textureId, 0u);
}

TEST_F(BeautifyPipelineTest, FacesAreCopiedIntoTheOutputDetection) {
  OneFace in(false);
  gx_pointf_t extra[2] = {{1, 2}, {3, 4}};
  in.face.p_extra_face_points = extra;
  in.face.extra_face_points_count = 2;
  du_zadero_face_t outFaces[2]{};
  gx_pointf_t outExtra[2]{};
  outFaces[0].p_extra_face_points = outExtra;
  outFaces[0].extra_face_points_count = 2;
  du_zadero_human_action_t out{};
  out.p_face = outFaces;
  out.face_count = 2;
  EXPECT_EQ(Render(&in.result, &out), -1);  // counts differ: nothing drawn
  EXPECT_EQ(outFaces[0].face106.ID, 0);
  out.face_count = 1;
  ASSERT_EQ(Render(&in.result, &out), 0);
  EXPECT_EQ(outFaces[0].face106.ID, 7);
  EXPECT_EQ(outFaces[0].face106.points_array[3].x, 5.0f);
  EXPECT_EQ(outExtra[1].y, 4.0f);
  outFaces[0].extra_face_points_count = 1;  // mismatch: logged, rendering goes on
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(Render(&in.result, &out), 0); });
  EXPECT_NE(log.find("beautify - output extra face points mismatch"), std::string::npos);
}

struct ToneCase {
  float redden, whiten;
  Pixels reddenTable, whitenTable;
};

TEST_F(BeautifyPipelineTest, WhitenReddenPassMatchesItsTranscription) {
  const Pixels redden = BuiltinTable("lookupReddenSigmoid");
  ASSERT_EQ(redden.size(), 768u);
  const char* whitenNames[3] = {"lookupWhitenSigmoid", "lookupWhitenSigmoid2",
                                "lookupWhitenSigmoid3"};
  const int whitenTypes[3] = {4, 16, 17};
  for (int mode = 0; mode < 3; ++mode) {
    handle.resetParams();
    handle.setParam(1, 1, 0.8f);  // stored 0.4
    handle.setParam(whitenTypes[mode], 1, 0.7f);
    ASSERT_EQ(Render(), 0);
    ToneCase tone{0.4f, 0.7f, redden, BuiltinTable(whitenNames[mode])};
    const Pixels expected = Expected(
        [](const uint8_t* in, uint8_t* out, void* c) {
          const auto& t = *static_cast<ToneCase*>(c);
          WhitenRedden(in, out, t.reddenTable, t.whitenTable, t.redden, t.whiten, 1.0f);
        },
        &tone);
    EXPECT_LE(MaxDifference(Read(destination, W, H), expected), 2) << mode;
    EXPECT_EQ(handle.loadedWhitenMode, mode);
  }
}

TEST_F(BeautifyPipelineTest, SaturationAndContrastMatchTheirTranscriptions) {
  handle.setParam(9, 1, 0.8f);  // stored 0.4
  ASSERT_EQ(Render(), 0);
  float degree = 0.4f;
  Pixels expected = Expected(
      [](const uint8_t* in, uint8_t* out, void* c) { Saturation(in, out, *static_cast<float*>(c)); },
      &degree);
  EXPECT_LE(MaxDifference(Read(destination, W, H), expected), 2);

  handle.resetParams();
  handle.setParam(8, 1, 0.9f);
  ASSERT_EQ(Render(), 0);
  ToneCase tone{0, 0.9f, {}, BuiltinTable("lookupContrastSigmoid")};
  expected = Expected(
      [](const uint8_t* in, uint8_t* out, void* c) {
        const auto& t = *static_cast<ToneCase*>(c);
        Contrast(in, out, t.whitenTable, t.whiten);
      },
      &tone);
  EXPECT_LE(MaxDifference(Read(destination, W, H), expected), 2);
}

TEST_F(BeautifyPipelineTest, SkinMaskLimitsWhiteningAndFollowsTheRotation) {
  float m[9];
  _GX_NEW_BEAUTIFY_T::RotateMatrix(1, m);
  const float quarter[9] = {0, 1, 0, -1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], quarter[i], 1e-6f) << i;
  _GX_NEW_BEAUTIFY_T::RotateMatrix(0, m);
  EXPECT_EQ(m[0] + m[4] + m[8], 3.0f);

  // Skin on the left half of the mask only.
  Pixels maskPixels(W * H * 4, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W / 2; ++x)
      for (int k = 0; k < 4; ++k) maskPixels[(y * W + x) * 4 + k] = 255;
  const GLuint mask = MakeTexture(W, H, maskPixels);
  handle.setConfig(0, 1.0f);
  handle.setParam(17, 1, 1.0f);
  handle.skinMask.id = mask;
  const Pixels white = BuiltinTable("lookupWhitenSigmoid3");
  // Frame (u, v) reads the mask at (u, v), (1 - v, u), (1 - u, 1 - v) and
  // (v, 1 - u) for 0 to 3 quarter turns: the skin half is the left, bottom,
  // right and top half of the frame. The halved mask is blurred across its
  // middle: turned, only rows reading at least 8 of its 24 columns away from
  // the middle (as the columns checked unturned) are compared.
  for (int rotation = 0; rotation < 4; ++rotation) {
    ASSERT_EQ(Render(nullptr, nullptr, rotation), 0);
    const Pixels out = Read(destination, W, H);
    for (int y = 2; y < H - 2; ++y) {
      if (rotation % 2 == 1 && std::fabs(W * (y + 0.5) / H - W / 2.0) < 8) continue;
      for (int x : {1, 2, W - 3, W - 2}) {
        const bool halves[4] = {x < W / 2, y >= H / 2, x >= W / 2, y < H / 2};
        const bool skin = halves[rotation];
        uint8_t expected[4];
        WhitenRedden(&frame[(y * W + x) * 4], expected, BuiltinTable("lookupReddenSigmoid"), white,
                     0.0f, 1.0f, skin ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(out[(y * W + x) * 4 + k], expected[k], 2) << rotation << " " << x << "," << y;
      }
    }
  }
  EXPECT_GE(handle.halfSkinMask.m_width, 1);
  EXPECT_EQ(handle.halfSkinMask.m_width, W / 2);
  DeleteTexture(mask);
}

TEST_F(BeautifyPipelineTest, FallbackMasksWhitenTheWholeFrame) {
  for (float on : {1.0f, 0.0f}) {
    handle.setConfig(0, on);
    const GLuint fallback = handle.getFallbackMask();
    EXPECT_EQ(dz_test::SampleTexture(fallback, 1, 1)[0], on != 0.0f ? 255 : 0);
    EXPECT_EQ(handle.getFallbackMask(), fallback);  // kept
    handle.setParam(4, 1, 0.6f);
    ASSERT_EQ(Render(), 0);
    ToneCase tone{0, 0.6f, BuiltinTable("lookupReddenSigmoid"), BuiltinTable("lookupWhitenSigmoid")};
    const Pixels expected = Expected(
        [](const uint8_t* in, uint8_t* out, void* c) {
          const auto& t = *static_cast<ToneCase*>(c);
          WhitenRedden(in, out, t.reddenTable, t.whitenTable, 0.0f, t.whiten, 1.0f);
        },
        &tone);
    EXPECT_LE(MaxDifference(Read(destination, W, H), expected), 2) << on;
  }
  EXPECT_EQ(handle.fallbackMasks.size(), 2u);
}

TEST_F(BeautifyPipelineTest, ExternalModeWithoutTableFallsBack) {
  handle.whitenMode = 3;
  handle.reddenMode = 1;
  handle.setParam(1, 1, 0.5f);
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(Render(), 0); });
  EXPECT_NE(log.find("whiten mode is external, but lut texture is invalid."), std::string::npos);
  EXPECT_EQ(handle.whitenMode, 2);
  EXPECT_EQ(handle.reddenMode, 0);
  EXPECT_EQ(handle.loadedWhitenMode, 2);
  EXPECT_EQ(handle.loadedReddenMode, 0);
}

TEST_F(BeautifyPipelineTest, RefusesForeignTexturesAndContexts) {
  EXPECT_EQ(handle.render(0, W, H, 0, destination, nullptr, nullptr, nullptr, 6, nullptr), -1);
  EXPECT_EQ(handle.render(source, W, H, 0, 12345, nullptr, nullptr, nullptr, 6, nullptr), -1);
  EXPECT_EQ(handle.render(source, 0, H, 0, destination, nullptr, nullptr, nullptr, 6, nullptr), -1);
  EXPECT_EQ(handle.render(source, W, -1, 0, destination, nullptr, nullptr, nullptr, 6, nullptr), -1);
}

TEST_F(BeautifyPipelineTest, TablesAreMonotonicWithFixedEnds) {
  std::vector<Pixels> whiten;
  for (const char* name : {"lookupWhitenSigmoid", "lookupWhitenSigmoid2", "lookupWhitenSigmoid3",
                           "lookupReddenSigmoid", "lookupContrastSigmoid"}) {
    const Pixels t = BuiltinTable(name);
    ASSERT_EQ(t.size(), 768u) << name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(t[k], 0) << name;
      EXPECT_EQ(t[255 * 3 + k], 255) << name;
      for (int i = 1; i < 256; ++i) EXPECT_GE(t[i * 3 + k], t[(i - 1) * 3 + k]) << name << i;
    }
    if (std::string(name).find("Whiten") != std::string::npos) whiten.push_back(t);
  }
  for (int i = 0; i < 768; ++i) {
    EXPECT_GE(whiten[0][i], i / 3);
    EXPECT_GE(whiten[1][i], whiten[0][i]);
    EXPECT_GE(whiten[2][i], whiten[1][i]);
  }
  const Pixels redden = BuiltinTable("lookupReddenSigmoid");
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(redden[i * 3], i);
    EXPECT_EQ(redden[i * 3 + 1], i);
    EXPECT_EQ(redden[i * 3 + 2], i);
  }
#ifdef DZ_HAVE_BEAUTIFY_TABLES_GENERATOR
  for (const auto& table : beautify_tables::AllTables())
    EXPECT_EQ(BuiltinTable(table.name.c_str()), table.pixels) << table.name;
#endif
}

// ---- the exported family ----

TEST_F(BeautifyPipelineTest, ExportedFamily) {
  du_zadero_beautify_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_beautify_create(nullptr), -1);
  ASSERT_EQ(du_zadero_beautify_create(&h), 0);
  EXPECT_EQ(du_zadero_beautify_setparam(nullptr, 3, 0.5f), -2);
  EXPECT_EQ(du_zadero_beautify_setparam(h, 62, 0.5f), -1);
  float value = 0;
  EXPECT_EQ(du_zadero_beautify_get_config(h, 7, &value), -1);
  EXPECT_EQ(du_zadero_beautify_set_config(h, 7, 2.5f), 0);
  EXPECT_EQ(du_zadero_beautify_set_config(h, 7, std::nanf("")), -1);  // 2.5 kept
  EXPECT_EQ(du_zadero_beautify_get_config(h, 7, &value), 0);
  EXPECT_EQ(value, 2.5f);
  unsigned long long bits = 0;
  EXPECT_EQ(du_zadero_beautify_get_detect_config(h, nullptr), -1);
  EXPECT_EQ(du_zadero_beautify_get_detect_config(h, &bits), 0);
  EXPECT_EQ(bits, 0x1ull);  // the default smoothing asks for faces
  // The whiten types select their whitening mode.
  EXPECT_EQ(du_zadero_beautify_setparam(h, GX_BEAUTIFY_WHITEN2_STRENGTH, 0.0f), 0);
  EXPECT_EQ(h->whitenMode, 1);
  EXPECT_EQ(du_zadero_beautify_reset_output_buffer_cache(h), 0);
  EXPECT_EQ(du_zadero_beautify_process_picture(h, nullptr, 0, 0, 0, 0, nullptr, 0), -40);

  // A fresh handle changes the frame without any parameter call.
  Pixels out(W * H * 4, 0);
  EXPECT_EQ(du_zadero_beautify_process_buffer(h, frame.data(), 6, W, H, W * 4, 0, nullptr, nullptr,
                                              6, nullptr),
            -1);
  EXPECT_EQ(du_zadero_beautify_process_buffer(nullptr, frame.data(), 6, W, H, W * 4, 0, nullptr,
                                              out.data(), 6, nullptr),
            -2);
  EXPECT_EQ(du_zadero_beautify_process_buffer(h, frame.data(), 6, 0, H, W * 4, 0, nullptr,
                                              out.data(), 6, nullptr),
            -1);
  for (int stride : {0, -W * 4}) {
    EXPECT_EQ(du_zadero_beautify_process_buffer(h, frame.data(), 6, W, H, stride, 0, nullptr,
                                                out.data(), 6, nullptr),
              -1)
        << stride;
  }
  ASSERT_EQ(du_zadero_beautify_process_buffer(h, frame.data(), 6, W, H, W * 4, 0, nullptr,
                                              out.data(), 6, nullptr),
            0);
  EXPECT_GT(MaxDifference(out, frame), 2);
  // BGRA input: the caller's image is left as it was.
  Pixels bgra = frame;
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  const Pixels bgraCopy = bgra;
  Pixels outFromBgra(W * H * 4, 0);
  ASSERT_EQ(du_zadero_beautify_process_buffer(h, bgra.data(), 4, W, H, W * 4, 0, nullptr,
                                              outFromBgra.data(), 6, nullptr),
            0);
  EXPECT_EQ(bgra, bgraCopy);
  EXPECT_EQ(outFromBgra, out);
  // Rows at a stride, the last ending at its last pixel (an exact-size
  // buffer): only the pixels are read.
  const int padded = W * 4 + 12;
  Pixels rows(static_cast<size_t>(H - 1) * padded + W * 4, 0x5A);
  for (int y = 0; y < H; ++y)
    std::copy(&bgra[static_cast<size_t>(y) * W * 4], &bgra[static_cast<size_t>(y + 1) * W * 4],
              &rows[static_cast<size_t>(y) * padded]);
  Pixels outFromRows(W * H * 4, 0);
  ASSERT_EQ(du_zadero_beautify_process_buffer(h, rows.data(), 4, W, H, padded, 0, nullptr,
                                              outFromRows.data(), 6, nullptr),
            0);
  EXPECT_EQ(outFromRows, out);
  // The output buffer is the only output: a failed read-back is the result.
  EXPECT_NE(du_zadero_beautify_process_buffer(h, frame.data(), 6, W, H, W * 4, 0, nullptr,
                                              out.data(), 8, nullptr),
            0);
  // Texture calls refuse names that are not textures.
  EXPECT_EQ(du_zadero_beautify_process_and_output_texture(h, 999, W, H, 0, nullptr, destination,
                                                          nullptr, 6, nullptr),
            -1);
  EXPECT_EQ(du_zadero_beautify_process_texture(h, source, W, H, 0, nullptr, destination, nullptr), 0);
  EXPECT_EQ(Read(destination, W, H), out);
  EXPECT_EQ(du_zadero_beautify_destroy(h), 0);
  EXPECT_EQ(du_zadero_beautify_destroy(nullptr), -2);
}

// One frame of a new handle of the exported family with only the tone
// passes given on, the mask handed in as the skin (else the figure) entry.
Pixels OneMaskFrame(const Pixels& frame, int W, int H, int rotation,
                    const std::vector<std::pair<int, float>>& params, bool skin,
                    gx_segment_entry_t& mask) {
  du_zadero_beautify_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_beautify_create(&h), 0);
  for (int type : {GX_BEAUTIFY_REDDEN_STRENGTH, GX_BEAUTIFY_SMOOTH_STRENGTH,
                   GX_BEAUTIFY_CONTRAST_STRENGTH, GX_BEAUTIFY_SATURATION_STRENGTH})
    du_zadero_beautify_setparam(h, type, 0.0f);
  EXPECT_EQ(du_zadero_beautify_set_config(h, 0, 1.0f), 0);
  for (const auto& p : params) EXPECT_EQ(du_zadero_beautify_setparam(h, p.first, p.second), 0);
  gx_segment_set_t set{};
  (skin ? set.p_skin : set.p_figure) = &mask;
  du_zadero_human_action_t detection{};
  detection.p_segments = &set;
  Pixels out(frame.size());
  EXPECT_EQ(du_zadero_beautify_process_buffer(h, frame.data(), 6, W, H, W * 4, rotation,
                                              &detection, out.data(), 6, nullptr),
            0);
  du_zadero_beautify_destroy(h);
  return out;
}

// Through the exported family: a skin mask (whitening) or a figure mask
// (background blur, both looks) of part of the frame acts inside its box
// only. The box lies at (24, 16) of the upright frame with 2 x 2 frame
// pixels per mask pixel; each quarter turn is swept. Inside the box the
// output is the one under a whole-frame mask of the same value, outside it
// the one under a whole-frame mask of 0 (no skin: unwhitened; no figure:
// blurred), with a margin for the blurs across the box's edge.
TEST_F(BeautifyPipelineTest, PartialMasksActInsideTheirBoxOnly) {
  constexpr int FW = 96, FH = 72, kMargin = 12;
  const Pixels frame = Frame(FW, FH);
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> params;
    bool skin;
  } cases[] = {{"whiten", {{GX_BEAUTIFY_WHITEN3_STRENGTH, 1.0f}}, true},
               {"bokeh 0", {{GX_BEAUTIFY_BOKEH_STRENGTH, 1.0f}, {GX_BEAUTIFY_BOKEH_MODE, 0}}, false},
               {"bokeh 1", {{GX_BEAUTIFY_BOKEH_STRENGTH, 1.0f}, {GX_BEAUTIFY_BOKEH_MODE, 1}}, false}};
  SegmentImage part(20, 16, 20, [](int, int) -> uint8_t { return 255; });
  part.entry.offset = {24.0f, 16.0f};
  part.entry.scale = {2.0f, 2.0f};
  SegmentImage full(12, 12, 12, [](int, int) -> uint8_t { return 255; });
  SegmentImage none(12, 12, 12, [](int, int) -> uint8_t { return 0; });
  const float box[4] = {24, 16, 24 + 40, 16 + 32};
  for (const Case& c : cases) {
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(rotation));
      const bool turned = rotation % 2 == 1;
      const float uprightW = turned ? FH : FW, uprightH = turned ? FW : FH;
      for (SegmentImage* whole : {&full, &none}) whole->entry.scale = {uprightW / 12, uprightH / 12};
      auto run = [&](gx_segment_entry_t& mask) {
        return OneMaskFrame(frame, FW, FH, rotation, c.params, c.skin, mask);
      };
      const Pixels inside = run(full.entry), outside = run(none.entry), out = run(part.entry);
      ASSERT_GT(MaxDifference(inside, outside), 8) << "the effect must show";
      int worst[2] = {0, 0}, checked[2] = {0, 0};
      for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
          const int in =
              dz_test::BoxSide(dz_test::UprightCentre(x, y, FW, FH, rotation), box, kMargin);
          if (in < 0) continue;
          const Pixels& want = in ? inside : outside;
          const size_t at = (static_cast<size_t>(y) * FW + x) * 4;
          for (int k = 0; k < 4; ++k)
            worst[in] = std::max(worst[in], std::abs(out[at + k] - want[at + k]));
          ++checked[in];
        }
      EXPECT_GT(checked[0], 100);
      EXPECT_GT(checked[1], 50);
      EXPECT_LE(worst[1], 1) << "inside the box";
      EXPECT_EQ(worst[0], 0) << "outside the box";
    }
  }
}

// The upright mask value of the turned-mask table below: an ellipse off the
// middle of the upright box {20, 12, 68, 56} (a wrong turn or offset moves
// it), full inside and falling to 0 over 3 pixels, 0 farther from the box's
// edge than the mask's blur reaches.
uint8_t OffCentreEllipse(float X, float Y) {
  const float dx = (X - 42.0f) / 10.0f, dy = (Y - 31.0f) / 6.5f;
  const float d = std::sqrt(dx * dx + dy * dy);
  return static_cast<uint8_t>(std::lround(255.0f * std::min(1.0f, std::max(0.0f, (1.1f - d) / 0.3f))));
}

// Through the exported family, on a 96 x 72 frame of each rotation: a skin
// mask given each way of the test kit's (placed at 2 x 2 frame pixels a mask
// pixel with each own turn, whole-frame turned; its bytes, box and offset
// turned to match) whitens
// what the same mask given whole-frame and upright whitens (a blur on a grid
// of its own: within 3 levels), and leaves the frame outside its box as it
// was.
TEST_F(BeautifyPipelineTest, PlacedAndTurnedSkinMasksWhitenAsTheUprightWholeFrameMask) {
  constexpr int FW = 96, FH = 72;
  const Pixels frame = Frame(FW, FH);
  const float box[4] = {20, 12, 68, 56};
  for (int rotation = 0; rotation < 4; ++rotation) {
    const bool turned = rotation % 2 == 1;
    const int uw = turned ? FH : FW, uh = turned ? FW : FH;
    const float whole[4] = {0, 0, static_cast<float>(uw), static_cast<float>(uh)};
    auto run = [&](const dz_test::CallerMask& m) {
      gx_image_t image{};
      gx_segment_entry_t entry = m.Entry(image);
      return OneMaskFrame(frame, FW, FH, rotation, {{GX_BEAUTIFY_WHITEN3_STRENGTH, 1.0f}}, true,
                          entry);
    };
    const Pixels want = run(dz_test::MakeCallerMask(uw, uh, whole, 1, 1, 0, OffCentreEllipse));
    ASSERT_GT(dz_test::BytesApart(want, frame, 8), 200) << "the whitening must show";
    for (int way = 0; way < dz_test::kCallerMaskWays; ++way) {
      std::string what;
      const Pixels out =
          run(dz_test::CallerMaskWay(way, rotation, uw, uh, box, OffCentreEllipse, &what));
      SCOPED_TRACE(what);
      int worst[2] = {0, 0};
      for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
          const int in = dz_test::BoxSide(dz_test::UprightCentre(x, y, FW, FH, rotation), box, 1);
          if (in < 0) continue;
          const size_t at = (static_cast<size_t>(y) * FW + x) * 4;
          const Pixels& against = in ? want : frame;
          for (int k = 0; k < 4; ++k)
            worst[in] = std::max(worst[in], std::abs(out[at + k] - against[at + k]));
        }
      EXPECT_LE(worst[1], 3) << "inside the box, against the whole-frame mask";
      EXPECT_EQ(worst[0], 0) << "outside the box, against the frame";
    }
  }
}

}  // namespace
