// The beautify parts of effect packages: reading a part, the detection it
// asks for, and drawing through a render manager's inner beautify handle.
#include <gtest/gtest.h>

#include <limits>

#include "beautify/beautify_module.h"
#include "beautify_kit.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;
using beautify_test::Pixels;

// A failed parse is recorded but the module is still returned, because the ASSERT macros work only
// in functions returning void.
std::unique_ptr<GXInsideBeautifyModule> Parse(const char* json) {
  auto module = std::make_unique<GXInsideBeautifyModule>(nullptr, nullptr);
  EXPECT_EQ(module->parseJson(Json::parse(json), "3.0"), 0);
  return module;
}

TEST(BeautifyModule, StrengthNamesAndDetection) {
  EXPECT_EQ(BeautifyStrengthType("shrinkRatio"), 6);
  EXPECT_EQ(BeautifyStrengthType("bokehStrength"), 61);
  EXPECT_EQ(BeautifyStrengthType("clear"), 18);
  // Names are case-sensitive, and a mode key such as whiten_mode is not a strength.
  EXPECT_EQ(BeautifyStrengthType("Clear"), -1);
  EXPECT_EQ(BeautifyStrengthType("whiten_mode"), -1);
  struct Row {
    const char* json;
    uint64_t bits;
  };
  // The bits combine: 0x10001 is the default smoothing's 0x1 plus 0x10000 for bokeh. Rows that set
  // smoothStrength to 0 remove that 0x1 and show the other setting alone. A strength as small as
  // 0.005 asks for nothing, and whitening asks for 0x200000000 only while enableWhitenSkinMask is
  // 1.
  const Row rows[] = {
      {"{}", 0x1},  // the probe handle's default smoothing asks for faces
      {R"({"smoothStrength": 0})", 0},
      {R"({"smoothStrength": 0.005})", 0},
      {R"({"bokehStrength": 0.2})", 0x10001},
      {R"({"smoothStrength": 0, "enableWhitenSkinMask": 1, "whitenStrength": 0.3})", 0x200000000},
      {R"({"smoothStrength": 0, "enableWhitenSkinMask": 0, "whitenStrength": 0.3})", 0},
      {R"({"smoothStrength": 0, "shrinkRatio": 1.2})", 0x1},
      {R"({"smoothStrength": "much", "sharpen": 0})", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(Parse(row.json)->detectConfig(), row.bits) << row.json;
  auto module = Parse(R"({"shrinkRatio": 1.2, "whiten_mode": 1, "smooth_mode": 0, "bokeh_mode": 1,
                          "reddenStrength": 1e300})");
  EXPECT_EQ(module->strengths().size(), 3u);  // 2 (smooth mode 2), 6 and 1
  // The JSON's smooth_mode 0 is stored as 2.0 under type 2, while getBeautyMode(3) below still
  // answers 0.
  EXPECT_FLOAT_EQ(module->getBeautyStrength(2), 2.0f);
  EXPECT_FLOAT_EQ(module->getBeautyStrength(6), 1.2f);
  EXPECT_TRUE(std::isfinite(module->getBeautyStrength(1)));
  // 1e300 fits a double but not a float; it is held at the largest float instead of becoming
  // infinity, and the negative value likewise.
  EXPECT_EQ(module->getBeautyStrength(1), std::numeric_limits<float>::max());
  EXPECT_EQ(Parse(R"({"reddenStrength": -1e300})")->getBeautyStrength(1),
            -std::numeric_limits<float>::max());
  // A strength the part does not name reads as 0.
  EXPECT_EQ(module->getBeautyStrength(3), 0.0f);
  EXPECT_EQ(module->getBeautyMode(4), 1);
  EXPECT_EQ(module->getBeautyMode(3), 0);
  EXPECT_EQ(module->getBeautyMode(1), 0);
  EXPECT_EQ(module->getBeautyMode(9), 0);
  EXPECT_EQ(module->bokehMode(), 1);
  EXPECT_EQ(module->moduleType(), 2);
  EXPECT_EQ(module->instanceKey(5), 0);
  EXPECT_FALSE(module->getLUTImage(4));
  // A part that names no mode keeps the defaults; its draws are numbered
  // from 1000 (the first at 1001).
  auto plain = Parse("{}");
  EXPECT_EQ(plain->getBeautyMode(4), 2);
  EXPECT_EQ(plain->getBeautyMode(3), 2);
  EXPECT_EQ(plain->bokehMode(), 0);
  EXPECT_EQ(plain->getRenderIndex(), 1001);
}

class InnerBeautifyTest : public dz_test::GLTest {};

// Draws a module through the inner handle with its contrast overridden, then draws the same source
// with a standalone handle set by hand. The two outputs must match byte for byte.
TEST_F(InnerBeautifyTest, DrawsTheModulesSettingsWithOverrides) {
  constexpr int W = 16, H = 12;
  const Pixels frame = beautify_test::Frame(W, H);
  const GLuint source = beautify_test::MakeTexture(W, H, frame);
  const GLuint out = beautify_test::MakeEmptyTexture(W, H);
  const GLuint reference = beautify_test::MakeEmptyTexture(W, H);
  auto module = Parse(R"({"saturationStrength": 0.8, "contrastStrength": 0.5, "smoothStrength": 0,
                          "bokehStrength": 0.3, "bokeh_mode": 1})");
  RenderKindRegistry registry;
  RegisterRenderKinds(registry);
  // Kind 2 is the number moduleType() returns for a beautify module.
  const RenderKindRow* row = registry.find(2);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->madeWithManager);
  auto renderer = row->make(GXRenderKindArgs{});
  auto* inner = dynamic_cast<GXInnerBeautifyHandle*>(renderer.get());
  ASSERT_NE(inner, nullptr);
  std::unique_ptr<GXRenderInstance> instance(renderer->createInstance(module.get(), 0));
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = out;
  context.width = W;
  context.height = H;
  du_zadero_face_t face{};
  // Zeroed, so its p_segment is null: the detection has a figure entry but no mask image behind
  // it.
  gx_segment_entry_t figure{};
  gx_segment_set_t set{};
  set.p_figure = &figure;
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  detection.p_segments = &set;
  context.detection = &detection;
  ASSERT_EQ(instance->update(context), 0);
  // Added between update and render, so it has to take effect without another update.
  module->addOverride(8);  // the effect handle's own contrast wins
  ASSERT_EQ(instance->render(context), 0);
  EXPECT_EQ(inner->handle()->contrastStrength, 0.0f);
  // The handle holds half of the 0.8 in the JSON.
  EXPECT_FLOAT_EQ(inner->handle()->saturationStrength, 0.4f);
  EXPECT_EQ(inner->handle()->bokehMode, 1);
  // The part names no smooth_mode, so the default of 2 applies even with smoothing at 0.
  EXPECT_EQ(inner->handle()->smoothMode, 2);

  _GX_NEW_BEAUTIFY_T standalone;
  standalone.init();
  standalone.resetParams();
  // Type 9 is saturation and 61 bokeh strength. Contrast is left unset because the override took
  // it out of the inner draw.
  standalone.setParam(9, 1, 0.8f);
  standalone.setParam(61, 1, 0.3f);
  ASSERT_EQ(standalone.render(source, W, H, 0, reference, &detection, nullptr, nullptr, 6, nullptr), 0);
  EXPECT_EQ(beautify_test::Read(out, W, H), beautify_test::Read(reference, W, H));

  // Masks handed out by the render manager reach the inner handle with
  // their placement.
  GXFrameMasks masks;
  // The two masks differ in each compared field, so a swapped mask or mixed-up fields would show.
  // The ids are plain numbers rather than textures, which works because nothing is drawn after
  // setMasks.
  masks.kinds[kMaskSkin] = GXMaskTexture{41, 16, 8, 3.0f, 4.0f, 2.0f, 2.5f, 0};
  masks.kinds[kMaskFigure] = GXMaskTexture{42, 10, 6, 5.0f, 1.0f, 1.5f, 3.0f, 0};
  renderer->setMasks(masks);
  auto fields = [](const GXMaskTexture& m) {
    return std::vector<float>{static_cast<float>(m.id), static_cast<float>(m.width),
                              static_cast<float>(m.height), m.offsetX, m.offsetY, m.scaleX, m.scaleY};
  };
  EXPECT_EQ(fields(inner->handle()->skinMask), fields(masks.kinds[kMaskSkin]));
  EXPECT_EQ(fields(inner->handle()->backgroundMask), fields(masks.kinds[kMaskFigure]));
  standalone.releaseResources();
  // The instance was made by the renderer, so it goes first; inner points at the renderer and must
  // not be used after the next line.
  instance.reset();
  renderer.reset();
  for (GLuint t : {source, out, reference}) beautify_test::DeleteTexture(t);
}

// The sticker engine reports a beautify module once per strength the effect
// handle knows, and suppressing a record overrides that strength only.
TEST_F(InnerBeautifyTest, StickerEngineRecordsAndOverrides) {
  // Storing the address in a volatile keeps a reference to the function, so the linker takes in
  // the object file that holds it even from a static library. The lookup below then finds kind 2
  // with no registration call in this test.
  volatile auto keepRegistration = &RegisterModuleKinds;
  (void)keepRegistration;
  ASSERT_NE(ModuleKinds().find(2), nullptr);
  volatile auto keepRenderKinds = &RegisterRenderKinds;
  (void)keepRenderKinds;
  GXStickerManager manager;
  // One part, p, which a transition moves to playing when H.front.appear fires; the detection
  // below therefore carries a face.
  const std::string zip = dz_test::ZipOf(
      {{"b/b.json", R"({"version": "3.0", "beautifyParts": {"p": {"smoothStrength": 0.5,
         "whitenStrength": 0.3, "shrinkRatio": 0.2, "whiten_mode": 1}},
         "transitions": {"t": {"conditions": [{"preState": "", "triggers": "H.front.appear"}],
           "targets": [{"targetPart": "p", "targetState": "playing"}]}}})"}});
  int32_t id = -1;
  ASSERT_EQ(manager.addPackage("", zip.data(), static_cast<int64_t>(zip.size()), &id), 0);
  ASSERT_EQ(manager.getModuleIdsOfPackage(id).size(), 1u);
  du_zadero_face_t face{};
  face.face106.rect = {10, 10, 40, 40};
  face.face106.score = 0.9f;
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  // The face is there in both frames, and the second must not add another instance: the count
  // below is still 1.
  for (int frame = 0; frame < 2; ++frame)
    ASSERT_EQ(manager.updateFrame(64, 48, 0, 0, false, &detection, nullptr, nullptr), 0);
  ASSERT_TRUE(manager.getRenderManager(false));
  EXPECT_EQ(manager.getRenderManager(false)->getInstances().size(), 1u);
  const std::vector<GXModuleInfoRecord> records = manager.collectBeautyInfos();
  // Strength types 2 (smooth mode), 3, 4 and 6: smooth, whiten and shrink
  // have public types.
  ASSERT_EQ(records.size(), 3u);
  // Keyed by public type. operator[] inserts a default record for a missing key, hence the count
  // check before 101 is read.
  std::map<int, GXModuleInfoRecord> byType;
  for (const auto& record : records) byType[record.publicType] = record;
  ASSERT_EQ(byType.count(101), 1u);
  // The strengths tell the types apart: 0.3 is whitening (101), 0.5 smoothing (103) and 0.2 the
  // face shrink (201).
  EXPECT_FLOAT_EQ(byType[101].strength, 0.3f);
  EXPECT_EQ(byType[101].mode, 1);
  EXPECT_FLOAT_EQ(byType[103].strength, 0.5f);
  EXPECT_FLOAT_EQ(byType[201].strength, 0.2f);
  EXPECT_EQ(byType[201].packageId, id);
  auto* module = dynamic_cast<GXInsideBeautifyModule*>(byType[101].module);
  ASSERT_NE(module, nullptr);
  // Public type 101 maps to strength type 4, so only whitening is overridden; smoothing, type 3,
  // belongs to the same module and stays active.
  manager.suppressModules({byType[101]});
  EXPECT_TRUE(module->isOverridden(4));
  EXPECT_FALSE(module->isOverridden(3));
  ASSERT_TRUE(manager.getRenderManager(false));
  EXPECT_EQ(manager.getRenderManager(false)->getInstances().size(), 1u);  // not removed
  // The next collection starts without overrides and reuses the records.
  const auto again = manager.collectBeautyInfos();
  // Collecting clears the overrides, so a caller that wants a record suppressed has to do it again
  // after each collection.
  EXPECT_FALSE(module->isOverridden(4));
  ASSERT_EQ(again.size(), 3u);
  // An unchanged firstFrame shows that the record was carried over, not started afresh.
  EXPECT_EQ(again[0].firstFrame, records[0].firstFrame);
}

}  // namespace
