// The 3D part of an effect package: lights, background, texture sequences,
// the metascene and the package reader's "parts3d" step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "effect3d/gx3d_package.h"
#include "effect3d/inside_base3d_module.h"
#include "effect/module/transition_manager.h"
#include "effect3d_test_kit.h"
#include "../human_action/log_capture.h"

namespace {

using dovoradad::ar::effect::DefaultLightSet;
using dovoradad::ar::effect::GX3DPackage;
using dovoradad::ar::effect::GXBackground;
using dovoradad::ar::effect::GXLightSet;
using dovoradad::ar::effect::GXInsideBase3DModule;
using dovoradad::ar::effect::Json;
using e3d_test::CountLines;
using e3d_test::Env;
using e3d_test::HasLine;

using F3 = std::array<float, 3>;
using F4 = std::array<float, 4>;


// Every row parses one "lights" object into a fresh package and compares the result with the
// defaults, so a value missing from the JSON must come out as its default and not as zero.
TEST(Package3D, LightSetRules) {
  const GXLightSet defaults = DefaultLightSet();
  ASSERT_EQ(defaults.lights.size(), 3u);
  EXPECT_EQ(defaults.ambient, (F4{0.4f, 0.4f, 0.4f, 1.0f}));
  EXPECT_EQ(defaults.lights[1].position, (F3{-50.0f, -100.0f, 100.0f}));
  EXPECT_EQ(defaults.lights[0].specular, (F4{0.6f, 0.6f, 0.6f, 1.0f}));
  // Light 2 has a black specular by default, and the rows below that leave out specular2 expect
  // exactly this value.
  EXPECT_EQ(defaults.lights[2].specular, (F4{0.0f, 0.0f, 0.0f, 1.0f}));

  // A light that is present logs one size message for each of diffuse, specular and position that
  // is not an array of three. Giving only a diffuse therefore logs two, while a light that is
  // absent logs none. An envLight of one number logs one message and is ignored; one of four
  // numbers logs none and its alpha is dropped.
  struct Case {
    const char* name;
    const char* lights;
    int sizeMessages;
    bool enabled;
    F4 ambient;
    F4 diffuse1;
    F3 position2;
    F4 specular2 = {0, 0, 0, 1};  // light 2's default
  } cases[] = {
      {"disabled keeps every default", R"({"enable": false, "envLight": [0, 0, 0]})", 0, false,
       defaults.ambient, defaults.lights[1].diffuse, defaults.lights[2].position},
      {"one diffuse: two size messages", R"({"light1": {"diffuse": [1, 0, 0]}})", 2, true,
       defaults.ambient, {1, 0, 0, 1}, defaults.lights[2].position},
      {"ambient rgb, alpha kept", R"({"envLight": [0.1, 0.2, 0.3, 0.9]})", 0, true,
       {0.1f, 0.2f, 0.3f, 1.0f}, defaults.lights[1].diffuse, defaults.lights[2].position},
      {"short ambient", R"({"envLight": [0.1]})", 1, true, defaults.ambient,
       defaults.lights[1].diffuse, defaults.lights[2].position},
      {"wrong types read as zero",
       R"({"light2": {"diffuse": "x", "specular": [0, 0, 0], "position": ["a", true, 7]}})", 1,
       true, defaults.ambient, defaults.lights[1].diffuse, {0, 0, 7}},
      {"specular on its own", R"({"light2": {"specular": [0.5, 0.25, 1]}})", 2, true, defaults.ambient,
       defaults.lights[1].diffuse, defaults.lights[2].position, {0.5f, 0.25f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture starts before the package exists and is new for each row, so the count below
    // holds the messages of this one parse.
    dztest::LogCapture log(3);
    // Declared before the package, so the zip behind the raw pointer outlives it.
    Env env;
    GX3DPackage package(env.zip.get(), "bear", true);
    package.parseScene(Json{{"lights", Json::parse(c.lights)}});
    const GXLightSet& set = package.lightSet();
    EXPECT_EQ(set.enabled, c.enabled);
    EXPECT_EQ(set.ambient, c.ambient);
    EXPECT_EQ(set.lights[1].diffuse, c.diffuse1);
    EXPECT_EQ(set.lights[2].position, c.position2);
    EXPECT_EQ(set.lights[2].specular, c.specular2);
    // No row gives light 2 a usable diffuse. The "wrong types" row passes a string there, which
    // has to leave the default: only elements inside a full-length array are read as zero.
    EXPECT_EQ(set.lights[2].diffuse, defaults.lights[2].diffuse);
    EXPECT_EQ(CountLines(log.Lines(), "json array size error, expect - 3"), c.sizeMessages);
  }
}

// A background has a kind, a colour and an image path. Each row checks all three, so a mode must
// also leave alone the fields it does not use.
TEST(Package3D, BackgroundRules) {
  struct Case {
    const char* background;
    // 2 is a colour and 1 an image; an unknown mode, or one that is not a string, gives 0.
    int kind;
    // Stays opaque white unless the JSON has all four components. With [0, 0, 0] the kind still
    // becomes 2, but the colour is not taken and one message is logged.
    F4 color;
    std::string image;
    int sizeMessages;
  } cases[] = {
      {R"({"mode": "color", "color": [0, 0, 0]})", 2, {1, 1, 1, 1}, "", 1},
      {R"({"mode": "color", "color": [0.5, 0, 1, 0.25]})", 2, {0.5f, 0, 1, 0.25f}, "", 0},
      {R"({"mode": "image", "imagePath": "bg.png"})", 1, {1, 1, 1, 1}, "bg.png", 0},
      {R"({"mode": "video"})", 0, {1, 1, 1, 1}, "", 0},
      {R"({"mode": 3})", 0, {1, 1, 1, 1}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    dztest::LogCapture log(3);
    Env env;
    GX3DPackage package(env.zip.get(), "bear", true);
    EXPECT_FALSE(package.isBackgroundParsed());
    package.parseScene(Json{{"background", Json::parse(c.background)}});
    // Set once a background object has been seen, even when its mode is not recognised and the
    // kind stays 0.
    EXPECT_TRUE(package.isBackgroundParsed());
    EXPECT_EQ(package.background().kind, c.kind);
    EXPECT_EQ(package.background().color, c.color);
    EXPECT_EQ(package.background().imagePath, c.image);
    // The message carries both the expected and the actual length, so it matches only the row with
    // three components.
    EXPECT_EQ(CountLines(log.Lines(), "json array size error, expect - 4, extrue - 3"),
              c.sizeMessages);
  }
}

TEST(Package3D, TextureSequenceRules) {
  Env env;
  // Two images in the folder, hence the count of 2 in every row that yields a node.
  env.Load("bear", {{"bear/seq/a_001.png", dz_test::SolidPng(1, 1)},
                    {"bear/seq/a_002.png", dz_test::SolidPng(1, 1)}});
  struct Case {
    const char* name;
    const char* packageName;
    const char* element;
    size_t nodes;
    // Milliseconds per image, 1000 / targetFPS: 10 gives 100. A missing rate and a rate of 0 both
    // fall back to 24, about 41.67.
    float interval;
    bool discard;
    int images;
    const char* log;
  } cases[] = {
      {"defaults", "bear", R"({"gameObject": "g", "texSequencePath": "seq"})", 1, 1000.0f / 24,
       true, 2, ""},
      {"fps 0 plays at 24", "bear",
       R"({"gameObject": "g", "texSequencePath": "seq", "targetFPS": 0})", 1, 1000.0f / 24, true,
       2, "targetFPS error: 0, should be greater than 0."},
      {"fps and discard", "bear",
       R"({"gameObject": "g", "texSequencePath": "seq", "targetFPS": 10,
           "allowDiscardFrame": false})", 1, 100.0f, false, 2, ""},
      {"package name ending in /", "bear/", R"({"gameObject": "g", "texSequencePath": "seq"})", 1,
       1000.0f / 24, true, 2, ""},
      {"no game object", "bear", R"({"texSequencePath": "seq"})", 0, 0, true, 0,
       "no #gameObject in #texSequenceObjects element."},
      {"no path", "bear", R"({"gameObject": "g"})", 0, 0, true, 0,
       "no #texSequencePath in #texSequenceObjects element."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dztest::LogCapture log(3);
    GX3DPackage package(env.zip.get(), c.packageName, true);
    // The result is 0 for the rejected elements too: an element without its object or path is
    // logged and skipped, and does not fail the scene.
    EXPECT_EQ(package.parseScene(Json{{"texSequenceObjects", {Json::parse(c.element)}}}), 0);
    const auto& nodes = package.resourceManager()->textureSequences();
    // Stops the test on a wrong count, since nodes[0] is read next.
    ASSERT_EQ(nodes.size(), c.nodes);
    if (c.nodes) {
      EXPECT_FLOAT_EQ(nodes[0]->frameInterval(), c.interval);
      EXPECT_EQ(nodes[0]->allowDiscardFrame(), c.discard);
      EXPECT_EQ(nodes[0]->imageCount(), c.images);
      EXPECT_EQ(nodes[0]->gameObject(), "g");
    }
    if (*c.log) {
      EXPECT_EQ(CountLines(log.Lines(), c.log), 1);
    }
  }
  // An empty package name must not put a slash in front of the path, and a name that ends in one
  // must not get a second.
  EXPECT_EQ(dovoradad::ar::effect::JoinPackagePath("", "seq"), "seq");
  EXPECT_EQ(dovoradad::ar::effect::JoinPackagePath("bear/", "seq"), "bear/seq");
}

TEST(Package3D, MetasceneModelNamesAndDepth) {
  Env env;
  env.Load("bear", {{"bear/3d/bear.metascene", "{}"}, {"bear/bg.png", dz_test::SolidPng(2, 2)}});
  GX3DPackage package(env.zip.get(), "bear", true);
  EXPECT_TRUE(package.hasNoMetaScene());
  package.parseScene(Json::parse(R"({
      "metaScenePath": "3d", "clearDepth": false,
      "background": {"mode": "image", "imagePath": "bg.png"},
      "modelList": [{"name": "head"}, {"name": ""}, {}],
      "dogModelList": [{"name": "dog"}], "particleList": [{"name": "fire"}],
      "wristList": [{"name": "watch"}]})"));
  // The order is that of the lists as the package gathers them, with the dog models last, although
  // the JSON puts them before the particles. Entries with an empty or missing name are left out.
  EXPECT_EQ(package.modelNames(), (std::vector<std::string>{"head", "fire", "watch", "dog"}));
  EXPECT_FALSE(package.clearDepth());
  EXPECT_EQ(package.metaScenePath(), "3d");
  // The scene data comes from the "3d" folder, while the background image is kept under its full
  // path, package name included.
  const auto& pak = package.resourceManager()->memoryPak();
  EXPECT_NE(pak.scene_data, nullptr);
  EXPECT_EQ(pak.images.count("bear/bg.png"), 1u);

  GX3DPackage bare(env.zip.get(), "bear", true);
  bare.parseScene(Json::parse(R"({"modelList": [{"name": "head"}]})"));
  // Without a metaScenePath no names are collected, even though the list has a named model.
  EXPECT_TRUE(bare.modelNames().empty());
  EXPECT_TRUE(bare.clearDepth());
}

// The reader makes the 3D part before the modules, gives each module a
// pointer to it, drops modules that fail to parse and the part with its
// package.
TEST(Package3D, ReaderMakesThePartForItsModules) {
  // The description has five entries, one each for a model, a cat model, a particle, a sky box and
  // a wrist. Four become modules, because the wrist entry has an empty fileName.
  Env env(true);
  env.Load("bear", {{"bear/3d/bear.metascene", "{}"}});
  dztest::LogCapture log(3);
  const Json description = Json::parse(R"({
      "version": "3.0", "stickerType": "cat",
      "parts3d": {"metaScenePath": "3d",
                  "modelList": [{"name": "head", "positionType": 1}],
                  "catModelList": [{"name": "cat"}],
                  "particleList": [{"name": "fire", "positionType": 0}],
                  "skybox": {"cubeMapSubPath": "sky"},
                  "wristList": [{"fileName": ""}]}})");
  const int id = env.manager->PackageReader(description, "bear");
  ASSERT_GT(id, 0);
  auto* part = dynamic_cast<GX3DPackage*>(env.manager->get3DPackage(id));
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->resourceManager()->isSynchronous());
  EXPECT_NE(part->resourceManager()->memoryPak().scene_data, nullptr);
  std::vector<int> types;
  for (auto* module : env.manager->getModulesOfPackage(id)) {
    types.push_back(module->moduleType());
    // The modules come back as base pointers; the cast shows that each is a 3D one before its part
    // is compared.
    auto* m3d = dynamic_cast<GXInsideBase3DModule*>(module);
    ASSERT_NE(m3d, nullptr);
    EXPECT_EQ(m3d->get3DPackage(), part);
  }
  // Sorted so that the check covers which kinds were made and not the order they are listed in.
  std::sort(types.begin(), types.end());
  // The legacy wrist part without a model file fails and is dropped.
  EXPECT_EQ(types, (std::vector<int>{7, 8, 12, 24}));
  EXPECT_EQ(CountLines(log.Lines(), "parse 3DSticker json failed: -1"), 1);
  // The part and module pointers taken above must not be used from here on; only the lookup by id
  // is.
  env.manager->removePackage(id);
  EXPECT_EQ(env.manager->get3DPackage(id), nullptr);
}

// A sticker given only by its model file goes by that file's name, and a
// package without transitions plays it from the first frame, in version 3 as
// in version 2.
TEST(Package3D, StickerNamedByItsFilePlaysFromTheFirstFrame) {
  for (const char* version : {"2.0", "3.0"}) {
    SCOPED_TRACE(version);
    Env env;
    // The content is not a real model: reading the package only has to accept the entry and name
    // the module.
    env.Load("bear", {{"bear/m/hat.fbx", "x"}});
    const Json description = {
        {"version", version},
        {"parts3d", {{"modelList", {{{"fileName", "m/hat.fbx"}, {"positionType", "FRONT"}}}}}}};
    const int id = env.manager->PackageReader(description, "bear");
    ASSERT_GT(id, 0);
    const auto modules = env.manager->getModulesOfPackage(id);
    ASSERT_EQ(modules.size(), 1u);
    // The name is the path as written in the description, folder included, without the package
    // name in front.
    EXPECT_EQ(modules[0]->getName(), "m/hat.fbx");
    const int32_t module = modules[0]->getModuleId();
    dovoradad::ar::effect::GXTransitionManager transitions(nullptr);
    transitions.setPackageManager(env.manager.get());
    // Started after the package was read, so only messages from reading the transitions can fail
    // the check below.
    dztest::LogCapture log(3);
    transitions.readPackageTransitions(description, env.manager->getFolderModuleMap(), "bear",
                                       env.manager->getFolderDetectMap());
    // The streamed part is evaluated only on failure, when there is at least one line, so an empty
    // list is not indexed.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    // The first frame's screen-content event.
    const auto changes = transitions.evaluate(
        {std::make_shared<dovoradad::ar::effect::GXHumanActionEvent>(0, -1, true)}, {});
    // The description defines no transitions, so this single change is the default one that starts
    // the sticker.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].moduleId, module);
    EXPECT_EQ(changes[0].state, dovoradad::ar::effect::GX_STATE_PLAYING);
  }
}

}  // namespace
