// The filter module kind: part descriptions, filter-only packages, updates,
// and the shared renderer against the colour-filter family's own drawing.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "du_zadero_gl_filter.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "effect/package/zip_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_filter/filter_module.h"
#include "effect_filter/filter_renderer.h"
#include "gl_test_fixture.h"
#include "package_writer.h"
#include "tone_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// Naming the registrations keeps their objects (and the static initialisers
// that fill the tables) in this test program.
[[maybe_unused]] volatile auto kKeepModuleKinds = &RegisterModuleKinds;
[[maybe_unused]] volatile auto kKeepRenderKinds = &RegisterRenderKinds;
using dovoradad::ZipManager;

constexpr int kSide = 64;

// A zip effect package "fx" with the given description and files.
std::string EffectPackage(const std::string& description,
                          const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, std::string>> members = {{"fx/fx.json", description}};
  for (const auto& f : files) members.push_back({"fx/" + f.first, f.second});
  return dz_test::WriteZip(members);
}

struct LoadedPackage {
  ZipManager zip;
  std::string name;
  explicit LoadedPackage(const std::string& bytes) {
    auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer->data);
    EXPECT_EQ(zip.LoadPackageFromBuffer(buffer, name, 1, -1.0f), 0);
  }
  std::unique_ptr<GXInsideFilterModule> module() {
    auto m = std::make_unique<GXInsideFilterModule>(&zip, nullptr);
    m->setPackageName(name);
    return m;
  }
};

TEST(FilterModule, PartDescriptions) {
  const std::string square = tone_kit::Png(512, 512, tone_kit::SquareTable(512, true));
  const std::string model = tone_kit::Style1d(1, true);
  const std::string short1d = tone_kit::StylePackage(
      {{"Lookuptable", {tone_kit::LookupFile(16, 0, std::string(48, 'a'))}}});
  LoadedPackage package(EffectPackage(
      "{}", {{"t.png", square}, {"m.model", model}, {"short.model", short1d}}));
  {
    auto m = package.module();
    EXPECT_EQ(m->parseJson(Json::parse(R"({"colorTable":"t.png"})"), "3.0"), 0);
    EXPECT_TRUE(m->style().isPngTable());
    EXPECT_FLOAT_EQ(m->getStrength(), 1.0f);
    EXPECT_EQ(m->tableImage().width, 512);
    // Filters draw in the order range from 9000: at z 0, 9000 + 1.
    EXPECT_EQ(m->getRenderIndex(), 9001);
  }
  {
    auto m = package.module();
    EXPECT_EQ(m->parseJson(Json::parse(R"({"modelName":"m.model","strength":0.4})"), "3.0"), 0);
    EXPECT_FLOAT_EQ(m->getStrength(), 0.4f);
    EXPECT_EQ(m->colourSpace(), 1);
    EXPECT_EQ(m->getName(), "style_test");  // the style's name for a nameless part
    EXPECT_EQ(m->tableImage().height, 1);
  }
  {
    auto m = package.module();  // the model wins; the table is not read
    EXPECT_EQ(m->parseJson(Json::parse(R"({"modelName":"m.model","colorTable":"absent.png"})"), "3.0"), 0);
    EXPECT_FALSE(m->style().isPngTable());
  }
  const struct {
    const char* json;
    int code;
    const char* log;
  } failures[] = {{R"({"strength":0.5})", -1, ""},
                  {R"({"modelName":7})", -1, ""},  // not a name: as if absent
                  {R"({"modelName":"absent.model"})", -8, "filter can'not get model file absent.model"},
                  {R"({"colorTable":"absent.png"})", -8, "filter can not get png file absent.png"},
                  {R"({"colorTable":"m.model"})", -8, "cv load filter pngTable failed."},
                  // A table the program would clamp past its 16th entry.
                  {R"({"modelName":"short.model"})", -8,
                   "filter table of 16 entries cannot map byte values"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.json);
    dz_test::LogCapture log;
    auto m = package.module();
    EXPECT_EQ(m->parseJson(Json::parse(f.json), "3.0"), f.code);
    EXPECT_NE(log.text().find(f.log), std::string::npos);
  }
  // No playback state for target 0 yet: -4 and no render instance asked for.
  auto m = package.module();
  GXEventList events;
  EXPECT_EQ(m->update(1, 8, 8, nullptr, events, 0, 40.0f), -4);
  EXPECT_EQ(m->moduleType(), 3);
  EXPECT_NE(ModuleKinds().find(3), nullptr);
}

class FilterRendererTest : public dz_test::GLTest {};

// The photograph's top-left 64 x 64 as RGBA.
std::vector<uint8_t> Picture() {
  const std::vector<uint8_t>& photo = tone_kit::Photo256();
  std::vector<uint8_t> rgb(kSide * kSide * 3);
  for (int y = 0; y < kSide; ++y)
    std::copy(&photo[y * 256 * 3], &photo[y * 256 * 3] + kSide * 3, &rgb[y * kSide * 3]);
  return tone_kit::ToRgba(rgb);
}

// What the colour-filter family draws for a style and strength.
std::vector<uint8_t> FamilyDraws(const std::string& style, float strength, GLuint source) {
  du_zadero_gl_filter_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_gl_filter_create(&h), 0);
  EXPECT_EQ(du_zadero_gl_filter_set_style_from_buffer(
                h, reinterpret_cast<const unsigned char*>(style.data()), static_cast<unsigned>(style.size())),
            0);
  du_zadero_gl_filter_set_param(h, 0, strength);
  const GLuint out = dz_test::RawTexture(kSide, kSide, nullptr);
  EXPECT_EQ(du_zadero_gl_filter_process_texture(h, source, kSide, kSide, out), 0);
  std::vector<uint8_t> pixels = dz_test::ReadTexture(out, kSide, kSide);
  glDeleteTextures(1, &out);
  du_zadero_gl_filter_destroy(h);
  return pixels;
}

TEST_F(FilterRendererTest, DrawsLikeTheFamilySharesProgramsAndReleasesModules) {
  const std::string mask = tone_kit::MaskPng(kSide, kSide);
  const std::string a = tone_kit::Style1d(0, true, mask), b = tone_kit::Style1d(0, false);
  const std::string png = tone_kit::Png(512, 512, tone_kit::SquareTable(512, true));
  LoadedPackage package(EffectPackage("{}", {{"a.model", a}, {"b.model", b}, {"t.png", png}}));
  auto first = package.module(), second = package.module(), third = package.module();
  ASSERT_EQ(first->parseJson(Json::parse(R"({"modelName":"a.model","strength":0.5})"), "3.0"), 0);
  ASSERT_EQ(second->parseJson(Json::parse(R"({"modelName":"b.model"})"), "3.0"), 0);
  ASSERT_EQ(third->parseJson(Json::parse(R"({"colorTable":"t.png","strength":0.3})"), "3.0"), 0);
  third->setStrength(0.7f);  // the strength last set is drawn

  const std::vector<uint8_t> picture = Picture();
  const GLuint source = dz_test::RawTexture(kSide, kSide, picture.data());
  const GLuint target = dz_test::RawTexture(kSide, kSide, nullptr);
  FilterRenderer renderer;
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = context.height = kSide;
  glEnable(GL_BLEND);  // left on by an earlier pass
  glBlendFunc(GL_ONE, GL_ONE);
  const std::string zip = tone_kit::ZipStyle(R"({"a":{"colorTable":"t.png"}})", {{"t.png", png}});
  const struct {
    GXInsideFilterModule* module;
    const std::string* style;
    float strength;
  } cases[] = {{first.get(), &a, 0.5f}, {second.get(), &b, 1.0f}, {third.get(), &zip, 0.7f}};
  for (const auto& c : cases) {
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(c.module, 0));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->render(context), 0);
    glDisable(GL_BLEND);
    EXPECT_EQ(dz_test::ReadTexture(target, kSide, kSide), FamilyDraws(*c.style, c.strength, source));
    glEnable(GL_BLEND);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  // A pass leaves no texture bound on the units it used, and every texture
  // made for a module (its table and masks) goes with the module.
  {
    const auto live_textures = [] {
      GLuint probe = 0;
      glGenTextures(1, &probe);
      std::set<GLuint> names;
      for (GLuint n = 1; n < probe + 16; ++n)
        if (n != probe && glIsTexture(n)) names.insert(n);
      glDeleteTextures(1, &probe);
      return names;
    };
    FilterRenderer own;
    const std::set<GLuint> before = live_textures();
    std::unique_ptr<GXRenderInstance> masked(own.createInstance(first.get(), 0));
    EXPECT_EQ(masked->render(context), 0);
    for (int unit = 0; unit <= 4; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      GLint bound = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      EXPECT_EQ(bound, 0) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    std::set<GLuint> made;
    for (GLuint n : live_textures())
      if (!before.count(n)) made.insert(n);
    EXPECT_EQ(made.size(), 3u);  // the table and both masks
    own.releaseRemoved({}, {first->getModuleId()});
    for (GLuint n : made) EXPECT_FALSE(glIsTexture(n)) << n;
  }
  EXPECT_EQ(renderer.programCount(), 1u);  // both colour-space modules share space 0's program
  EXPECT_EQ(renderer.tableTextureCount(), 3u);
  renderer.releaseRemoved({}, {first->getModuleId()});
  EXPECT_EQ(renderer.tableTextureCount(), 2u);
  std::unique_ptr<GXRenderInstance> again(renderer.createInstance(second.get(), 0));
  EXPECT_EQ(again->render(context), 0);
  EXPECT_EQ(renderer.programCount(), 1u);
  // A module without a table draws nothing.
  auto empty = package.module();
  std::unique_ptr<GXRenderInstance> none(renderer.createInstance(empty.get(), 0));
  dz_test::LogCapture log;
  EXPECT_EQ(none->render(context), -4);
  EXPECT_NE(log.text().find("filter model is not Loaded moduleId"), std::string::npos);
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

TEST_F(FilterRendererTest, FilterPackageThroughTheStickerEngine) {
  const std::string style = tone_kit::Style1d(0, true);
  const std::string description =
      R"({"version":"3.0","filterParts":{"f":{"modelName":"m.model","strength":0.6}},)"
      R"("transitions":{"1":{"triggers":"","targetPart":"f","targetState":"playing","loop":0}}})";
  const std::string package = EffectPackage(description, {{"m.model", style}});
  GXStickerManager manager;
  int32_t id = -1;
  ASSERT_EQ(manager.addPackage("", package.data(), static_cast<int64_t>(package.size()), &id), 0);
  const std::vector<uint8_t> picture = Picture();
  const GLuint source = dz_test::RawTexture(kSide, kSide, picture.data());
  const GLuint target = dz_test::RawTexture(kSide, kSide, nullptr);
  du_zadero_human_action_t none{};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(manager.processFrame(source, kSide, kSide, 0, 0, false, &none, nullptr, target,
                                   nullptr, nullptr),
              0);
  EXPECT_EQ(dz_test::ReadTexture(target, kSide, kSide), FamilyDraws(style, 0.6f, source));
  // A filter-only package: the style model package itself.
  const std::string container = tone_kit::Style1d(0, true, "", true);
  GXStickerManager only;
  int32_t onlyId = -1;
  ASSERT_EQ(only.addPackage("", container.data(), static_cast<int64_t>(container.size()), &onlyId), 0);
  const std::vector<int32_t> ids = only.getModuleIdsOfPackage(onlyId);
  ASSERT_EQ(ids.size(), 1u);
  auto* module = dynamic_cast<GXInsideFilterModule*>(only.getPackageManager()->getModule(ids[0]));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->style().hasTable());
  EXPECT_EQ(module->getName(), "style_test");
  // It draws from the first frame, at full strength, with no transition of
  // its own to start it.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(only.processFrame(source, kSide, kSide, 0, 0, false, &none, nullptr, target, nullptr,
                                nullptr),
              0);
  EXPECT_EQ(dz_test::ReadTexture(target, kSide, kSide), FamilyDraws(container, 1.0f, source));
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

// A filter-only package that is refused leaves nothing of itself behind:
// the mended package of that name loads, and so does the same package again
// once the one loaded before it is removed.
TEST_F(FilterRendererTest, ARefusedFilterOnlyPackageLeavesNothingBehind) {
  const std::string good = tone_kit::Style1d(0, true, "", true);
  const std::string broken =
      tone_kit::StylePackage({{"Other", {"x"}}}, 1, 0, "style_test", true);
  const auto add = [](GXStickerManager& manager, const std::string& bytes, int32_t* id) {
    return manager.addPackage("", bytes.data(), static_cast<int64_t>(bytes.size()), id);
  };
  GXStickerManager manager;
  int32_t id = -1, again = -1;
  EXPECT_EQ(add(manager, broken, &id), -8);
  ASSERT_EQ(add(manager, good, &id), 0);
  EXPECT_EQ(add(manager, good, &again), -33);
  manager.removePackage(id);
  EXPECT_EQ(add(manager, good, &again), 0);
  EXPECT_EQ(manager.getModuleIdsOfPackage(again).size(), 1u);
}

}  // namespace
