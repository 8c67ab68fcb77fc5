/*
 * Feeds small JSON documents to the GXUtils readers for the global config, the base resources and
 * the avatar description, and checks the record that comes back. Records are filled with marker
 * values before many of the calls, because the readers write into a record that already holds
 * data, and the tests must tell a key that was read from one that was left out. Results are codes:
 * 0 for a document that was taken, -8 for one that was refused, and -1 for a null description
 * pointer. Where a problem is only reported, the call runs inside dz_test::CapturedLog and the
 * message text is searched.
 */
#include <gtest/gtest.h>

#include <string>

#include "avatar/gx_utils.h"
#include "log_capture.h"

namespace dovoradad {
namespace ar {
namespace avatar {
namespace {

using Json = nlohmann::json;

// A bare key and its array without the outer braces, so that each test can put a version before it
// or further sections after it. Of the four entries, those with ids 3 and 0 count: the entry
// without an id and the one with -1 are dropped, while 0 is a valid id even without a name. This
// is why the tests expect two controllers.
const char* const kControllers = R"("ControllerList": [
    {"id": 3, "name": "jaw",
     "affectedBSIndexList": [{"index": 5, "name": "jawWide", "min": -0.5, "max": 2},
                             {"name": "noIndex"}, {}],
     "affectedBoneNameList": ["jaw", "chin"]},
    {"name": "no id"},
    {"id": -1, "name": "negative"},
    {"id": 0}])";

// The version must be a number equal to 1 or 2, so 2.0 passes while 1.5 and the string "2" give
// -8. A missing version is read like version 1.
TEST(AvatarGlobalConfig, VersionSelectsParser) {
  struct Case {
    const char* version;  // JSON text, or nullptr for no key
    int result;
    bool standPoint;  // the version-2 section was read
  };
  const Case cases[] = {{nullptr, 0, false}, {"1", 0, false},    {"1.0", 0, false},
                        {"2", 0, true},      {"2.0", 0, true},   {"\"2\"", -8, false},
                        {"3", -8, false},    {"1.5", -8, false}, {"0", -8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "(absent)");
    // PinchInnerParam is present in each case, even for version 1, so zeros in the record show
    // that the section was skipped and not merely missing.
    Json doc = Json::parse(std::string("{") + kControllers +
                           R"(, "PinchInnerParam": {"StandPointDimen": 3, "ModelSize": 512}})");
    if (c.version) doc["version"] = Json::parse(c.version);
    GlobalConfig config;
    config.StandPointScale = 7;
    EXPECT_EQ(GXUtils::parseGlobalConfig(doc, config), c.result);
    // A refused version must leave the list empty, so the version has to be settled before
    // controllers are stored.
    EXPECT_EQ(config.controllers.size(), c.result == 0 ? 2u : 0u);
    EXPECT_EQ(config.StandPointDimen, c.standPoint ? 3 : 0);
    EXPECT_EQ(config.ModelSize, c.standPoint ? 512 : 0);
    EXPECT_EQ(config.StandPointScale, 7);  // absent from the section: kept
  }
}

// Parsing into a record that already has controllers adds to the list: one earlier entry plus two
// from the document makes three, with the earlier one still first. A caller that reuses a record
// must clear the list itself if it wants a fresh one.
TEST(AvatarGlobalConfig, ControllersAreAppended) {
  GlobalConfig config;
  config.controllers.push_back(ControllerConfig{42, "earlier", {}, {}});
  const Json doc = Json::parse(std::string("{") + kControllers + "}");
  ASSERT_EQ(GXUtils::parseGlobalConfig(doc, config), 0);
  ASSERT_EQ(config.controllers.size(), 3u);
  EXPECT_EQ(config.controllers[0].id, 42);
  const ControllerConfig& jaw = config.controllers[1];
  EXPECT_EQ(jaw.id, 3);
  EXPECT_EQ(jaw.name, "jaw");
  // Unlike controllers, blend shape entries are kept without an index. The one with just a name
  // and the empty object both stay in the list, with index -1 and the range 0 to 1.
  ASSERT_EQ(jaw.affectedBlendShapes.size(), 3u);
  EXPECT_EQ(jaw.affectedBlendShapes[0].index, 5);
  EXPECT_EQ(jaw.affectedBlendShapes[0].name, "jawWide");
  EXPECT_EQ(jaw.affectedBlendShapes[0].min, -0.5f);
  EXPECT_EQ(jaw.affectedBlendShapes[0].max, 2.f);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(jaw.affectedBlendShapes[i].index, -1);
    EXPECT_EQ(jaw.affectedBlendShapes[i].min, 0.f);
    EXPECT_EQ(jaw.affectedBlendShapes[i].max, 1.f);
  }
  EXPECT_EQ(jaw.affectedBoneNames, (std::vector<std::string>{"jaw", "chin"}));
  EXPECT_EQ(config.controllers[2].id, 0);
  EXPECT_TRUE(config.controllers[2].name.empty());
}

// Each key of the version 2 section is read on its own; the keys it does
// not name keep what the record held.
TEST(AvatarGlobalConfig, EachInnerParamKeyIsReadOrKept) {
  // The order must match the got array below, since both are indexed by k and i.
  const char* const keys[] = {"StandPointDimen", "StandPointScale", "ModelSize", "Pos106"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(keys[k]);
    Json doc = Json::parse(std::string("{\"version\": 2, ") + kControllers + "}");
    // Each key gets its own number, so a value stored in the wrong field shows up. For k = 2,
    // ModelSize must read 42 while the other three fields stay at 7.
    doc["PinchInnerParam"][keys[k]] = 40 + k;
    GlobalConfig config;
    config.StandPointDimen = config.StandPointScale = config.ModelSize = config.Pos106 = 7;
    ASSERT_EQ(GXUtils::parseGlobalConfig(doc, config), 0);
    const int32_t got[4] = {config.StandPointDimen, config.StandPointScale, config.ModelSize,
                            config.Pos106};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], i == k ? 40 + k : 7) << keys[i];
  }
}

// Version 2 without its section is still a success: the controllers are read, the inner values
// stay as the caller set them, and a warning is logged.
TEST(AvatarGlobalConfig, Version2WithoutInnerParamWarns) {
  const Json doc = Json::parse(std::string("{\"version\": 2, ") + kControllers + "}");
  GlobalConfig config;
  config.Pos106 = 9;
  int result = -1;
  const std::string log = dz_test::CapturedLog([&] { result = GXUtils::parseGlobalConfig(doc, config); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(config.controllers.size(), 2u);
  EXPECT_EQ(config.Pos106, 9);
  EXPECT_NE(log.find("no PinchInnerParam section found in config json, default value would be adopted."),
            std::string::npos);
}

TEST(AvatarBaseResources, TextAndObject) {
  AvatarBaseResources res;
  // Set beforehand because the document below leaves out the female json_bin and the male
  // template_tex; both must survive the call.
  res.femaleJsonBin = "keep.bin";
  res.maleTemplateTexture = "keep.png";
  const std::string text = R"({"binepose": "bind.fbx", "gender": {
      "male": {"avatar_base": "m.zip", "json_bin": "m.bin"},
      "female": {"avatar_base": "f.zip", "template_tex": 5}}})";
  ASSERT_EQ(GXUtils::parseBaseResources(text.data(), text.size(), res), 0);
  EXPECT_EQ(res.bindPose, "bind.fbx");
  EXPECT_EQ(res.maleAvatarBase, "m.zip");
  EXPECT_EQ(res.maleJsonBin, "m.bin");
  EXPECT_EQ(res.maleTemplateTexture, "keep.png");
  EXPECT_EQ(res.femaleAvatarBase, "f.zip");
  EXPECT_EQ(res.femaleJsonBin, "keep.bin");
  EXPECT_EQ(res.femaleTemplateTexture, "");  // wrong type reads empty

  // Here gender is a string where an object is expected. The document is still accepted, and the
  // paths read by the call before stay in place.
  ASSERT_EQ(GXUtils::parseBaseResources(Json::parse(R"({"gender": "x"})"), res), 0);
  EXPECT_EQ(res.maleAvatarBase, "m.zip");
}

TEST(AvatarBaseResources, TextThatIsNotJsonIsRefused) {
  // A hundred thousand open brackets are both unfinished and extremely nested; the reader must
  // return an error for them without running out of stack.
  const std::string deep(100000, '[');
  const std::string cases[] = {"{\"binepose\": ", "", "{} trailing", deep};
  for (const std::string& text : cases) {
    AvatarBaseResources res;
    res.bindPose = "kept";
    // Starts at 0, the success code, so the -8 expected below has to come from the call.
    int result = 0;
    const std::string log =
        dz_test::CapturedLog([&] { result = GXUtils::parseBaseResources(text.data(), text.size(), res); });
    EXPECT_EQ(result, -8) << text.substr(0, 20);
    EXPECT_NE(log.find("parse json failed: "), std::string::npos);
    EXPECT_EQ(res.bindPose, "kept");
  }
  AvatarBaseResources res;
  // A null text pointer is refused even though the length claims four bytes.
  EXPECT_EQ(GXUtils::parseBaseResources(nullptr, 4, res), -8);
}

TEST(AvatarDescription, Fields) {
  EXPECT_EQ(GXUtils::parseAvatarDescription(Json::object(), nullptr), -1);

  // Each list starts with other contents than the document gives, which separates replacing from
  // merging: three features become two, and three animations become two with none of the old
  // values left in them.
  AvatarDescription d;
  d.backgroundColor = {0.5f, 0.5f, 0.5f, 0.5f};
  d.features = {"a", "b", "c"};
  d.makeups = {"lip"};
  d.animations = {{"x", 1, 1.f}, {"y", 1, 1.f}, {"z", 1, 1.f}};
  // "base" wins over "baseAvatar" when both are given. Colour components are divided by 255, so 51
  // becomes 0.2, and the fifth number is ignored. The empty animation object still takes a place
  // in the list, with an empty file, loop 0 and smooth 0.
  const Json doc = Json::parse(R"({
    "base": "base.zip", "baseAvatar": "ignored.zip", "pinch_config": "pinch.json",
    "background": {"sequence": "seq", "color": [255, 128, 0, 51, 9], "image": ["bg.png"]},
    "features": ["hair", "eyes"], "makeups": [],
    "animations": [{"file": "idle.fbx", "loop": 2, "smooth": 0.5}, {}]})");
  ASSERT_EQ(GXUtils::parseAvatarDescription(doc, &d), 0);
  EXPECT_EQ(d.baseAvatar, "base.zip");
  EXPECT_EQ(d.pinchConfig, "pinch.json");
  EXPECT_EQ(d.backgroundSequence, "seq");
  EXPECT_FLOAT_EQ(d.backgroundColor[0], 1.f);
  EXPECT_FLOAT_EQ(d.backgroundColor[1], 128.f / 255.f);
  EXPECT_FLOAT_EQ(d.backgroundColor[2], 0.f);
  EXPECT_FLOAT_EQ(d.backgroundColor[3], 0.2f);
  EXPECT_EQ(d.backgroundImages, (std::vector<std::string>{"bg.png"}));
  EXPECT_EQ(d.features, (std::vector<std::string>{"hair", "eyes"}));
  EXPECT_EQ(d.makeups, (std::vector<std::string>{"lip"}));  // empty array: kept
  ASSERT_EQ(d.animations.size(), 2u);
  EXPECT_EQ(d.animations[0].file, "idle.fbx");
  EXPECT_EQ(d.animations[0].loop, 2);
  EXPECT_EQ(d.animations[0].smooth, 0.5f);
  EXPECT_EQ(d.animations[1].file, "");
  EXPECT_EQ(d.animations[1].loop, 0);
  EXPECT_EQ(d.animations[1].smooth, 0.f);

  // A fresh record holds exactly the listed animations.
  AvatarDescription fresh;
  ASSERT_EQ(GXUtils::parseAvatarDescription(Json::parse(R"({"animations": [{"file": "walk.fbx", "loop": 1}]})"),
                                            &fresh),
            0);
  ASSERT_EQ(fresh.animations.size(), 1u);
  EXPECT_EQ(fresh.animations[0].file, "walk.fbx");
  EXPECT_EQ(fresh.animations[0].loop, 1);

  // Without "base" the other key is taken; without a colour R is reset.
  ASSERT_EQ(GXUtils::parseAvatarDescription(Json::parse(R"({"baseAvatar": "b2.zip"})"), &d), 0);
  EXPECT_EQ(d.baseAvatar, "b2.zip");
  // Only red goes to -1 when no colour is given; green still holds 128/255 from the first
  // document, so the other components can't be taken as fresh.
  EXPECT_EQ(d.backgroundColor[0], -1.f);
  EXPECT_FLOAT_EQ(d.backgroundColor[1], 128.f / 255.f);
  EXPECT_EQ(d.features.size(), 2u);
}

// Three components are too few: the mismatch is logged, but the call still returns 0. The colour
// ends up as if none had been given, with red at -1 and the rest untouched, so a caller can't
// learn of it from the result.
TEST(AvatarDescription, ShortColourIsRefused) {
  AvatarDescription d;
  d.backgroundColor = {0.5f, 0.5f, 0.5f, 0.5f};
  int result = -1;
  const std::string log = dz_test::CapturedLog([&] {
    result = GXUtils::parseAvatarDescription(Json::parse(R"({"background": {"color": [255, 128, 0]}})"), &d);
  });
  EXPECT_EQ(result, 0);
  // The search is literal, so the spelling here has to match the logged message letter for letter.
  EXPECT_NE(log.find("json array size error, expect - 4, extrue - 3"), std::string::npos);
  EXPECT_EQ(d.backgroundColor[0], -1.f);
  EXPECT_EQ(d.backgroundColor[1], 0.5f);
  // Four components, as the packages write them, are taken.
  ASSERT_EQ(GXUtils::parseAvatarDescription(Json::parse(R"({"background": {"color": [0, 51, 255, 102]}})"), &d), 0);
  // Compared exactly, not within a tolerance: 51/255 and 102/255 must give the same floats as the
  // literals 0.2f and 0.4f.
  EXPECT_EQ(d.backgroundColor, (decltype(d.backgroundColor){0.0f, 0.2f, 1.0f, 0.4f}));
}

}  // namespace
}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
