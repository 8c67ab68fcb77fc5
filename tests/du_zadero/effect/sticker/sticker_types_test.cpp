// Makeup, try-on and default 3D micro-reshape operations by type, with test
// module kinds that implement the lookup hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "effect/module/lookup_hooks.h"
#include "effect/module/module_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "makeup/face_morph_module.h"
#include "module_test_kit.h"
#include "tryon/tryon_module.h"

namespace {

using namespace dovoradad::ar::effect;

// Makeup, try-on and micro-reshape kinds reading their settings from the
// part: "t" the try-on type, "images" the image count, "neg" a negative
// group.
class LookupModule : public GXInsideBaseModule,
                     public GXMakeupTypeHooks,
                     public GXTryOnTypeHooks,
                     public GXMicroReshapeHooks {
 public:
  LookupModule(int type, const GXModuleArgs& args)
      : GXInsideBaseModule(args.zipManager, args.packageManager), type_(type) {}
  int moduleType() override { return type_; }
  int parseJson(const Json& part, const std::string&) override {
    tryOn_ = part.value("t", 0);
    images_ = part.value("images", 1);
    return part.value("fail", 0);
  }
  void setStrength(float s) override { strength_ = s; }
  float getStrength() override { return strength_; }
  void setMakeupTypeOfList(int32_t type) override { makeupType = type; }
  void setSmoothStrengthOfType(float s) override { smooth = s; }
  int imageCountOfType() override { return images_; }
  int replaceImageOfType(const unsigned char*, int32_t w, int32_t) override {
    replacedWidth = w;
    return 0;
  }
  int32_t tryOnType() override { return tryOn_; }
  void setTryOnParam(int32_t, const void* param) override { value_ = *static_cast<const int*>(param); }
  void getTryOnParam(int32_t, void* param) override { *static_cast<int*>(param) = value_; }
  std::vector<GXMicroGroup> microGroups() override {
    return {{"nose", 3, groupStrength, false}, {"chin", 7, 0.0f, true}};
  }
  int setGroupStrength(int32_t id, float s) override {
    if (id != 3) return -1;
    groupStrength = s;
    return 0;
  }
  int setMeshWeight(const std::string&, const std::string&, float) override { return 0; }

  int32_t makeupType = 0;
  float smooth = 0.0f;
  int32_t replacedWidth = -1;
  float groupStrength = 0.0f;

 private:
  int type_;
  int tryOn_ = 0, images_ = 1, value_ = 0;
  float strength_ = 1.0f;
};

template <int Type>
GXInsideBaseModule* Make(const GXModuleArgs& args) {
  return new LookupModule(Type, args);
}

class StickerTypesTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    for (const int type : {5, 19, 22}) saved_[type] = ModuleKinds().find(type);
    ModuleKinds().replace(5, &Make<5>);
    ModuleKinds().replace(19, &Make<19>);
    ModuleKinds().replace(22, &Make<22>);
  }
  void TearDown() override {
    for (const auto& entry : saved_) ModuleKinds().replace(entry.first, entry.second);
    GLTest::TearDown();
  }
  static std::string Package(const std::string& name, const std::string& body) {
    return dz_test::ZipOf({{name + "/" + name + ".json", body}});
  }
  LookupModule* ModuleOf(GXStickerManager& manager, int32_t packageId) {
    const std::vector<int32_t> ids = manager.getModuleIdsOfPackage(packageId);
    return ids.empty() ? nullptr
                       : dynamic_cast<LookupModule*>(manager.getPackageManager()->getModule(ids[0]));
  }
  std::map<int, ModuleConstructor> saved_;
};

TEST_F(StickerTypesTest, MakeupLists) {
  GXStickerManager manager;
  const std::string lip = Package("lip", R"({"version":"3.0","faceMorph":{"makeups":[{}]}})");
  const std::string lip2 = Package("lip2", R"({"version":"3.0","faceMorph":{"makeups":[{}]}})");
  // A try-on of the same type number is a list of its own.
  const std::string tryOn = Package("try3", R"({"version":"3.0","tryOn":{"types":[{"t":4}]}})");
  ASSERT_EQ(manager.setTryOnForType(3, "", tryOn.data(), static_cast<int64_t>(tryOn.size()), nullptr), 0);
  int32_t first = -1, second = -1;
  ASSERT_EQ(manager.setMakeupForType(3, "", lip.data(), static_cast<int64_t>(lip.size()), &first), 0);
  ASSERT_EQ(manager.addMakeupForType(3, "", lip2.data(), static_cast<int64_t>(lip2.size()), &second), 0);
  EXPECT_EQ(manager.getPackageManager()->getMakeupPackages(3), (std::vector<int32_t>{first, second}));
  EXPECT_EQ(ModuleOf(manager, first)->makeupType, 3);
  EXPECT_TRUE(manager.hasTryOnForType(3));
  // Bytes that are no package are refused and join no list.
  const std::string junk = "no package";
  EXPECT_NE(manager.addMakeupForType(3, "", junk.data(), static_cast<int64_t>(junk.size()), nullptr), 0);
  EXPECT_EQ(manager.getPackageManager()->getMakeupPackages(3), (std::vector<int32_t>{first, second}));

  manager.setMakeupStrength(3, 0.25f);
  EXPECT_FLOAT_EQ(manager.getMakeupStrength(3), 0.25f);
  manager.setMakeupSmoothStrength(3, 0.5f);
  EXPECT_FLOAT_EQ(ModuleOf(manager, second)->smooth, 0.5f);

  // Resources: sides and sizes checked before the module copies.
  const unsigned char pixel[4] = {};
  struct ResourceCase {
    int32_t packageId, width, height, replaced;
  } resources[] = {{first, 0, 1, -1}, {first, 1 << 15, 1 << 15, -1}, {999, 1, 1, -1}, {first, 1, 1, 1}};
  for (const ResourceCase& c : resources) {
    manager.setMakeupResource(3, c.packageId, pixel, c.width, c.height);
    EXPECT_EQ(ModuleOf(manager, first)->replacedWidth, c.replaced);
  }

  dz_test::LogCapture log;
  EXPECT_EQ(manager.getMakeupStrength(9), 0.0f);
  EXPECT_NE(log.text().find("There's no package for type Unknown Makeup Type: 9 yet."),
            std::string::npos);
  // Adding nothing leaves the list; setting nothing clears it.
  EXPECT_EQ(manager.addMakeupForType(3, "", nullptr, 0, nullptr), -1);
  EXPECT_TRUE(manager.hasMakeupForType(3));
  EXPECT_EQ(manager.setMakeupForType(3, "", nullptr, 0, nullptr), -1);
  EXPECT_FALSE(manager.hasMakeupForType(3));
  EXPECT_FALSE(manager.hasPackage(first));
  EXPECT_TRUE(manager.hasTryOnForType(3));
  // Removing a type's makeups removes their packages.
  ASSERT_EQ(manager.addMakeupForType(3, "", lip.data(), static_cast<int64_t>(lip.size()), &first), 0);
  manager.removeMakeupForType(3);
  EXPECT_FALSE(manager.hasMakeupForType(3));
  EXPECT_FALSE(manager.hasPackage(first));
}

TEST_F(StickerTypesTest, TryOnListsAndParameters) {
  GXStickerManager manager;
  const std::string a = Package("a", R"({"version":"3.0","tryOn":{"types":[{"t":4}]}})");
  const std::string b = Package("b", R"({"version":"3.0","tryOn":{"types":[{"t":4}]}})");
  int32_t idA = -1, idB = -1;
  ASSERT_EQ(manager.setTryOnForType(1, "", a.data(), static_cast<int64_t>(a.size()), &idA), 0);
  ASSERT_EQ(manager.setTryOnForType(2, "", b.data(), static_cast<int64_t>(b.size()), &idB), 0);
  const int one = 1, two = 2;
  manager.setTryOnParam(1, &one);
  manager.setTryOnParam(2, &two);
  int got = 0;
  EXPECT_EQ(manager.getTryOnParam(4, &got), 0);
  EXPECT_EQ(got, 2);  // the higher list type is read last
  EXPECT_EQ(manager.getTryOnParam(5, &got), -31);
  manager.removeTryOnForType(1);
  EXPECT_FALSE(manager.hasPackage(idA));
  EXPECT_TRUE(manager.hasTryOnForType(1));  // the list keeps its ids
}

TEST_F(StickerTypesTest, DefaultMicroPackage) {
  GXStickerManager manager;
  gx_effect_3d_beauty_part_t* parts = nullptr;
  int count = -1;
  EXPECT_EQ(manager.getMicroParts(&parts, &count), -4);
  EXPECT_EQ(manager.getMicroParts(nullptr, &count), -1);

  const std::string wrong =
      Package("wrong", R"({"version":"3.0","stickerType":"2D","3dMicroPlastic":{"p":{}}})");
  EXPECT_EQ(manager.loadDefaultMicroPackage("", wrong.data(), static_cast<int64_t>(wrong.size())), -4);
  EXPECT_TRUE(manager.getPackageManager()->getAllModules().empty());
  EXPECT_FALSE(manager.getZipManager()->HasPackage("wrong"));

  const std::string micro = Package(
      "micro", R"({"version":"3.0","stickerType":"3DMicroPlastic","3dMicroPlastic":{"p":{}}})");
  EXPECT_FALSE(manager.hasDefaultMicroReshapeModule());
  ASSERT_EQ(manager.loadDefaultMicroPackage("", micro.data(), static_cast<int64_t>(micro.size())), 0);
  EXPECT_TRUE(manager.hasDefaultMicroReshapeModule());  // the frame's condition: strengths aside
  EXPECT_FALSE(manager.isMicroReshapeActive());
  ASSERT_EQ(manager.getMicroParts(&parts, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(parts[1].name, "chin");
  EXPECT_EQ(parts[1].strength_min, -1.0f);
  // A failing entry does not stop the ones after it.
  gx_effect_3d_beauty_part_t weights[2] = {};
  weights[0].part_index = 9;
  weights[1].part_index = 3;
  weights[1].strength = 0.5f;
  EXPECT_EQ(manager.setMicroWeights(weights, 2), 0);
  EXPECT_TRUE(manager.isMicroReshapeActive());
  EXPECT_EQ(manager.setMicroWeights(nullptr, 2), -1);
  EXPECT_EQ(manager.setMicroWeights(weights, 0), -1);
  // A part's negative strength (chin: down to -1) is a reshape too; all at 0
  // none.
  weights[1].strength = -0.5f;
  ASSERT_EQ(manager.setMicroWeights(weights, 2), 0);
  EXPECT_TRUE(manager.isMicroReshapeActive());
  weights[1].strength = 0.0f;
  ASSERT_EQ(manager.setMicroWeights(weights, 2), 0);
  EXPECT_FALSE(manager.isMicroReshapeActive());
  weights[1].strength = 0.5f;
  ASSERT_EQ(manager.setMicroWeights(weights, 2), 0);
  // No bytes are refused before the loaded package goes; the same package
  // given again replaces it.
  EXPECT_EQ(manager.loadDefaultMicroPackage("", micro.data(), 0), -4);
  EXPECT_EQ(manager.loadDefaultMicroPackage("", nullptr, 8), -4);
  EXPECT_TRUE(manager.hasDefaultMicroReshapeModule());
  EXPECT_TRUE(manager.isMicroReshapeActive());
  const int64_t microSize = static_cast<int64_t>(micro.size());
  ASSERT_EQ(manager.loadDefaultMicroPackage("", micro.data(), microSize), 0);
  EXPECT_TRUE(manager.hasDefaultMicroReshapeModule());
  EXPECT_EQ(manager.getPackageManager()->getAllModules().size(), 1u);
  EXPECT_EQ(manager.setMicroWeights(weights, 2), 0);
  // The default package survives a removal of all packages.
  manager.removeAllPackages();
  EXPECT_TRUE(manager.getPackageManager()->hasDefaultMicroModule());
  EXPECT_TRUE(manager.hasDefaultMicroReshapeModule());
  EXPECT_TRUE(manager.isMicroReshapeActive());
}

// The library's own makeup and try-on modules answer the lookups by type.
using RealKindsTest = dz_test::GLTest;

TEST_F(RealKindsTest, MakeupAndTryOnModulesAnswerTheLookups) {
  // Naming the registration keeps its object (and the static initialiser
  // that fills the table) in this test program.
  volatile auto keepRegistration = &RegisterModuleKinds;
  (void)keepRegistration;
  ASSERT_NE(ModuleKinds().find(5), nullptr);
  ASSERT_NE(ModuleKinds().find(19), nullptr);
  GXStickerManager manager;
  auto package = [](const std::string& name, const std::string& body) {
    return dz_test::ZipOf({{name + "/" + name + ".json", body}});
  };
  auto firstModule = [&](int32_t id) {
    const std::vector<int32_t> ids = manager.getModuleIdsOfPackage(id);
    return ids.empty() ? nullptr : manager.getPackageManager()->getModule(ids[0]);
  };
  const std::string lip = package("lip", R"({"version":"3.0","faceMorph":{"makeups":[{"tag":"LIP","name":"l"}]}})");
  int32_t lipId = -1;
  ASSERT_EQ(manager.setMakeupForType(2, "", lip.data(), static_cast<int64_t>(lip.size()), &lipId), 0);
  auto* morph = dynamic_cast<GXInsideFaceMorphModule*>(firstModule(lipId));
  ASSERT_NE(morph, nullptr);
  // A lip layer listed under type 2 takes the list's type.
  EXPECT_EQ(morph->makeupType(), 2);
  manager.setMakeupSmoothStrength(2, 0.5f);
  EXPECT_FLOAT_EQ(morph->smoothStrength(), 0.5f);

  const std::string hair = package("hair", R"({"version":"3.0","tryOn":{"types":[{"tag":"haircolor","name":"h"}]}})");
  int32_t hairId = -1;
  ASSERT_EQ(manager.setTryOnForType(1, "", hair.data(), static_cast<int64_t>(hair.size()), &hairId), 0);
  auto* tryOn = dynamic_cast<GXInsideTryOnModule*>(firstModule(hairId));
  ASSERT_NE(tryOn, nullptr);
  // Described without "midtone" or "highlight": what the query gives, set
  // back, keeps the hair's shading.
  TryOnParam described{};
  ASSERT_EQ(manager.getTryOnParam(1, &described), 0);
  EXPECT_FLOAT_EQ(described.midtone, 0.5f);
  manager.setTryOnParam(1, &described);
  EXPECT_NEAR(tryOn->getMidtone(), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(tryOn->getHighlight(), 1.0f);
  TryOnParam in{};
  in.color[0] = 255;
  in.color[3] = 255;
  in.strength = 0.25f;
  in.midtone = 0.5f;
  in.highlight = 0.5f;
  manager.setTryOnParam(1, &in);
  EXPECT_FLOAT_EQ(tryOn->getColor()[0], 1.0f);
  EXPECT_FLOAT_EQ(tryOn->getStrength(), 0.25f);
  TryOnParam out{};
  EXPECT_EQ(manager.getTryOnParam(1, &out), 0);
  EXPECT_FLOAT_EQ(out.midtone, 0.5f);
  EXPECT_EQ(manager.getTryOnParam(2, &out), -31);
}

// Every module kind of the library made bare, one package each, with the
// package manager's callbacks recorded.
class BareKindsTest : public RealKindsTest {
 protected:
  BareKindsTest() {
    volatile auto keepRegistration = &RegisterModuleKinds;
    (void)keepRegistration;
    dz_test::RecordCallbacks(manager_, &record_);
  }
  // The bare module of `type` in package type + 1, told to play with `param`
  // for the face and for every target.
  GXInsideBaseModule* Play(int type, const GXPlayingParam& param) {
    GXInsideBaseModule* module = manager_.ModuleTypeFactory(type, type + 1, "p");
    if (!module) return nullptr;
    module->updateInstances(face_.get());
    GXEventList events;
    module->setInstanceState(GX_STATE_PLAYING, &param, events, 0);
    module->setInstanceState(GX_STATE_PLAYING, &param, events, -1);
    return module;
  }
  // The module's targets showing (or, with false, listed invisible).
  static std::set<int32_t> Targets(GXInsideBaseModule& module, bool visible) {
    std::set<int32_t> ids;
    for (const GXModuleStateInfo& info : module.getInstanceStates())
      if ((info.state != GX_STATE_INVISIBLE) == visible) ids.insert(info.targetId);
    return ids;
  }
  // The recorded stops (state 5) of the module: "mod <name> <id> <state>
  // ...", the bare module nameless.
  size_t Stops(const GXInsideBaseModule& module) const {
    const std::string stop = " " + std::to_string(module.getModuleId()) + " 5 ";
    size_t stops = 0;
    for (const std::string& line : record_.lines)
      if (line.rfind("mod ", 0) == 0 && line.find(stop) != std::string::npos) ++stops;
    return stops;
  }

  dz_test::TestOwner owner_;
  GXPackageManager manager_{&owner_, nullptr, nullptr};
  dz_test::CallbackRecord record_;
  dz_test::Detection face_{{{0, 1}}};
};

// A replay puts every kind's playing instances back to their start, and each
// reports that stop (module state 5) once, as a hide does: the kinds reset
// in silence, so an application saw a part start a second time without
// having stopped.
TEST_F(BareKindsTest, AReplayReportsTheStopOfWhatEachKindPlayed) {
  std::vector<int> played;
  for (const auto& kind : ModuleKinds().entries()) {
    SCOPED_TRACE("type " + std::to_string(kind.first));
    GXInsideBaseModule* module = Play(kind.first, GXPlayingParam());
    ASSERT_NE(module, nullptr);
    const size_t showing = Targets(*module, true).size();
    if (showing == 0) continue;  // a kind that plays only once parsed
    played.push_back(kind.first);
    record_.lines.clear();
    ASSERT_EQ(manager_.replayPackage(kind.first + 1), 0);
    EXPECT_EQ(Stops(*module), showing) << ::testing::PrintToString(record_.lines);
    EXPECT_TRUE(Targets(*module, true).empty());
    manager_.removePackage(kind.first + 1);
  }
  // The 2D sticker and the sound among them; all kinds but the few that
  // play only once parsed or given a renderer.
  EXPECT_NE(std::find(played.begin(), played.end(), 0), played.end());
  EXPECT_NE(std::find(played.begin(), played.end(), 1), played.end());
  EXPECT_GE(played.size(), 20u) << ::testing::PrintToString(played);
}

// A change an instance's clock makes (here its one loop played out) is
// reported as a transition's: told to play once, then updated frame by
// frame, each kind reports one stop per instance that showed once they have
// gone invisible. The kinds whose instances follow their clock pushed the
// end event for the transitions and never told the application.
TEST_F(BareKindsTest, AnInstanceThatPlaysOutReportsItsStop) {
  std::vector<int> ended;
  int frame = 0;
  for (const auto& kind : ModuleKinds().entries()) {
    SCOPED_TRACE("type " + std::to_string(kind.first));
    GXPlayingParam once;
    once.loopCount = 1;
    GXInsideBaseModule* module = Play(kind.first, once);
    ASSERT_NE(module, nullptr);
    const std::set<int32_t> shown = Targets(*module, true);
    record_.lines.clear();
    for (int i = 0; i < 8 && !shown.empty() && !Targets(*module, true).empty(); ++i) {
      owner_.clockMs += 40.0;
      manager_.prepareModules(face_.get());
      manager_.updateModules(++frame, 8, 8, face_.get(), 0, 0, false, 40.0f);
    }
    const std::set<int32_t> hidden = Targets(*module, false);
    const bool playedOut = !shown.empty() && Targets(*module, true).empty() &&
                           std::includes(hidden.begin(), hidden.end(), shown.begin(), shown.end());
    // Else a kind that plays only once parsed, plays on, or drops its bare
    // targets.
    if (playedOut) {
      ended.push_back(kind.first);
      EXPECT_EQ(Stops(*module), shown.size()) << ::testing::PrintToString(record_.lines);
    }
    manager_.removePackage(kind.first + 1);
  }
  // The 2D sticker among them; most kinds.
  EXPECT_NE(std::find(ended.begin(), ended.end(), 0), ended.end());
  EXPECT_GE(ended.size(), 10u) << ::testing::PrintToString(ended);
}

// An instance whose face leaves stops showing and reports that stop, as
// the 2D sticker's does: each kind told to play for the face, then updated
// on frames without a face, reports one stop per target that showed and
// shows no more. The kinds that dropped such an instance did so in silence.
TEST_F(BareKindsTest, AnInstanceWhoseFaceLeavesReportsItsStop) {
  std::vector<int> left;
  int frame = 0;
  dz_test::Detection none({});
  for (const auto& kind : ModuleKinds().entries()) {
    SCOPED_TRACE("type " + std::to_string(kind.first));
    GXInsideBaseModule* module = Play(kind.first, GXPlayingParam());
    ASSERT_NE(module, nullptr);
    const std::set<int32_t> shown = Targets(*module, true);
    record_.lines.clear();
    for (int i = 0; i < 3 && !shown.empty(); ++i) {
      owner_.clockMs += 40.0;
      manager_.prepareModules(none.get());
      manager_.updateModules(++frame, 8, 8, none.get(), 0, 0, false, 40.0f);
    }
    const std::set<int32_t> still = Targets(*module, true);
    size_t gone = 0;
    for (const int32_t id : shown) gone += still.count(id) ? 0 : 1;
    // Else a kind that plays only once parsed, or without a target.
    if (gone > 0) {
      left.push_back(kind.first);
      EXPECT_EQ(Stops(*module), gone) << ::testing::PrintToString(record_.lines);
    }
    manager_.removePackage(kind.first + 1);
  }
  // Most kinds (a bare 2D sticker covers the whole frame: its faces are the
  // public test's).
  EXPECT_GE(left.size(), 10u) << ::testing::PrintToString(left);
}

}  // namespace
