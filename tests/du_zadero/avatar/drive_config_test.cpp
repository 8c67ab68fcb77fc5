/*
 * Checks how GXUtils reads and writes drive configs: bone values, blend shapes, face features,
 * mode and hand system. Documents come in two forms, stored as version 10 (the 1.0 form) and
 * version 11, which express bone rotation and scale differently, so most tests run both. Reading
 * merges bones and blend shapes by name into the record passed in, while face features are
 * replaced. The last tests write a sample record in both forms, compare the text with expected
 * JSON and read it back to the same values.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "avatar/gx_utils.h"
#include "log_capture.h"

namespace dovoradad {
namespace ar {
namespace avatar {
namespace {

using Json = nlohmann::json;

// A null version leaves the key out altogether, which selects the 1.0 form. Json::array keeps the
// single bone wrapped in a list.
Json DriveDocWithBone(const Json& version, const Json& bone) {
  Json doc{{"BoneCustomDataList", Json::array({bone})}};
  if (!version.is_null()) doc["version"] = version;
  return doc;
}

TEST(AvatarDriveConfig, VersionSelection) {
  struct Case {
    const char* version;  // JSON text, or nullptr for no key
    int result;
    int32_t storedVersion;
  };
  // A missing version, the strings "1.0" and "1.1", and the negative number all select the 1.0
  // form and store 10. Numbers lose their fraction, so 11.7 counts as 11. The type matters: the
  // number 1 and the string "11" are both refused.
  const Case cases[] = {
      {nullptr, 0, 10},  {"\"1.0\"", 0, 10}, {"\"1.1\"", 0, 10}, {"11", 0, 11},
      {"11.7", 0, 11},   {"-2", 0, 10},      {"1", -8, -1},      {"\"2.0\"", -8, -1},
      {"\"11\"", -8, -1}, {"12", -8, -1},    {"true", -8, -1},   {"[11]", -8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "(absent)");
    Json doc{{"mode", 2}, {"BlendShapeList", Json::array({{{"name", "jawOpen"}, {"index", 4}}})}};
    if (c.version) doc["version"] = Json::parse(c.version);
    AvatarDriveConfig config;
    // Values that no accepted case produces, so a refused document that touched the record would
    // show.
    config.version = -1;
    config.mode = 9;
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = GXUtils::parseDriveConfig(doc, config); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(config.version, c.storedVersion);
    if (c.result != 0) {
      // A refused document leaves the record as it was.
      EXPECT_EQ(config.mode, 9);
      EXPECT_TRUE(config.blendShapes.empty());
      EXPECT_NE(log.find("failed to distingush version of json content"), std::string::npos);
    } else {
      EXPECT_EQ(config.mode, 2);
      EXPECT_EQ(config.blendShapes.at("jawOpen").index, 4);
    }
  }
}

TEST(AvatarDriveConfig, BoneFormsConvertRotationAndScale) {
  const Json bone{{"BoneName", "head"},
                  {"PositionValue", {{"X", 1.5}, {"Y", -2}, {"Z", 3}}},
                  {"RotationValue", {{"X", 30}}},
                  {"ScaleValue", {{"X", 0.2}}}};
  AvatarDriveConfig v11, v10;
  ASSERT_EQ(GXUtils::parseDriveConfig(DriveDocWithBone(11, bone), v11), 0);
  ASSERT_EQ(GXUtils::parseDriveConfig(DriveDocWithBone(nullptr, bone), v10), 0);
  // Positions fill slots 0 to 2, rotations 3 to 5 and scales 6 to 8. Version 11 stores numbers as
  // given, with 0 for a missing axis. The 1.0 form negates rotations and holds scale as an offset
  // from 1, so 30 becomes -30, 0.2 becomes 1.2, and a missing scale axis becomes 0 + 1 = 1.
  const std::array<float, 9> as11{1.5f, -2.f, 3.f, 30.f, 0.f, 0.f, 0.2f, 0.f, 0.f};
  const std::array<float, 9> as10{1.5f, -2.f, 3.f, -30.f, -0.f, -0.f, 1.2f, 1.f, 1.f};
  for (int i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(v11.bones.at("head").values[i], as11[i]) << i;
    EXPECT_FLOAT_EQ(v10.bones.at("head").values[i], as10[i]) << i;
  }

  // A later document changes only the coordinates it gives.
  const Json move{{"BoneName", "head"}, {"PositionValue", {{"Y", 7}}}};
  // The missing-axis defaults apply to a bone seen for the first time. For one already in the
  // record, X stays 1.5 and the scale stays 0.2 while Y moves to 7.
  ASSERT_EQ(GXUtils::parseDriveConfig(DriveDocWithBone(11, move), v11), 0);
  EXPECT_EQ(v11.bones.at("head").values[0], 1.5f);
  EXPECT_EQ(v11.bones.at("head").values[1], 7.f);
  EXPECT_FLOAT_EQ(v11.bones.at("head").values[6], 0.2f);
}

TEST(AvatarDriveConfig, EntriesModeAndFeatures) {
  AvatarDriveConfig config;
  config.blendShapes["kept"] = {2, 0.25f};
  config.blendShapes["eyeBlink"] = {1, 0.1f};
  config.faceFeatures = {9, 9, 9};
  config.handSystem = 5;
  // Blend shapes without a usable name or with a missing or negative index are skipped, as is the
  // string entry, and the rest of the document is still read. What remains is "kept" from before,
  // the updated "eyeBlink", "noValue" and "huge", which makes four. Bones without a name are
  // skipped too.
  const Json doc = Json::parse(R"({
    "version": "1.0", "mode": 0, "handSystem": 3,
    "BlendShapeList": [
      {"name": "eyeBlink", "index": 7, "value": 0.75},
      {"name": "noValue", "index": 0},
      {"name": "", "index": 1, "value": 1},
      {"name": "noIndex", "value": 1},
      {"name": "negative", "index": -1, "value": 1},
      {"name": "huge", "index": 1e12, "value": 1e300},
      "not an object"],
    "BoneCustomDataList": [{"BoneName": ""}, {"PositionValue": {"X": 1}}, 4],
    "FaceFeatures": [3, 1.9, "x"]})");
  ASSERT_EQ(GXUtils::parseDriveConfig(doc, config), 0);
  // Mode 0 in the document is stored as 1, the same value a document without a mode gets.
  EXPECT_EQ(config.mode, 1);
  EXPECT_EQ(config.handSystem, 5);  // the 1.0 form has no hand system
  ASSERT_EQ(config.blendShapes.size(), 4u);
  EXPECT_EQ(config.blendShapes.at("kept").index, 2);
  EXPECT_EQ(config.blendShapes.at("eyeBlink").index, 7);
  EXPECT_EQ(config.blendShapes.at("eyeBlink").value, 0.75f);
  EXPECT_EQ(config.blendShapes.at("noValue").value, 0.f);
  // Out-of-range numbers saturate instead of converting out of range.
  EXPECT_EQ(config.blendShapes.at("huge").index, INT32_MAX);
  EXPECT_EQ(config.blendShapes.at("huge").value, FLT_MAX);
  EXPECT_TRUE(config.bones.empty());
  // Fractions are cut off and a string counts as 0, so an odd entry keeps its place in the list
  // and does not shift the others.
  EXPECT_EQ(config.faceFeatures, (std::vector<int32_t>{3, 1, 0}));

  ASSERT_EQ(GXUtils::parseDriveConfig(Json::parse(R"({"version": 11, "mode": 4})"), config), 0);
  EXPECT_EQ(config.mode, 4);
  // A version 11 document without handSystem resets it to 1 and does not keep the earlier 5; the
  // face features are emptied in the same way.
  EXPECT_EQ(config.handSystem, 1);
  EXPECT_TRUE(config.faceFeatures.empty());
  // Not an object at all: read as an empty 1.0 document.
  EXPECT_EQ(GXUtils::parseDriveConfig(Json::array(), config), 0);
  EXPECT_EQ(config.version, 10);
  EXPECT_EQ(config.mode, 1);  // no mode: the default, not the earlier document's 4
}

// The hand system is 2, not the default 1, and the scales include values above and below 1, so a
// lost field or a wrong scale offset would show.
AvatarDriveConfig SampleDriveConfig() {
  AvatarDriveConfig config;
  config.mode = 3;
  config.version = 11;
  config.handSystem = 2;
  config.bones["neck"].values = {0.5f, 1.f, -1.f, 30.f, -45.f, 10.f, 1.25f, 0.75f, 1.f};
  config.bones["spine"].values = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f};
  config.blendShapes["mouthLeft"] = {12, 0.5f};
  config.blendShapes["browUp"] = {3, 1.f};
  config.faceFeatures = {4, 2};
  return config;
}

// Equal sizes plus at(), which throws for a missing name, together prove that both records hold
// the same names. Bones get a small tolerance because the 1.0 form subtracts 1 from each scale and
// adds it back.
void ExpectSameDriveConfig(const AvatarDriveConfig& a, const AvatarDriveConfig& b) {
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.handSystem, b.handSystem);
  EXPECT_EQ(a.faceFeatures, b.faceFeatures);
  ASSERT_EQ(a.bones.size(), b.bones.size());
  for (const auto& [name, bone] : a.bones)
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(bone.values[i], b.bones.at(name).values[i], 1e-6) << name << i;
  ASSERT_EQ(a.blendShapes.size(), b.blendShapes.size());
  for (const auto& [name, shape] : a.blendShapes) {
    EXPECT_EQ(shape.index, b.blendShapes.at(name).index);
    EXPECT_EQ(shape.value, b.blendShapes.at(name).value);
  }
}

TEST(AvatarDriveConfig, WrittenDocuments) {
  const AvatarDriveConfig config = SampleDriveConfig();
  // Old text must be replaced, not appended to, or the parse below would fail.
  std::string text = "stale";
  ASSERT_EQ(GXUtils::writeDriveConfig(config, text), 0);
  // Array order counts in this comparison: browUp comes before mouthLeft although the sample adds
  // it later. The order of keys inside an object does not matter.
  const Json expected = Json::parse(R"({
    "BoneCustomDataList": [
      {"BoneName": "neck", "PositionValue": {"X": 0.5, "Y": 1, "Z": -1},
       "RotationValue": {"X": 30, "Y": -45, "Z": 10}, "ScaleValue": {"X": 1.25, "Y": 0.75, "Z": 1}},
      {"BoneName": "spine", "PositionValue": {"X": 0, "Y": 0, "Z": 0},
       "RotationValue": {"X": 0, "Y": 0, "Z": 0}, "ScaleValue": {"X": 1, "Y": 1, "Z": 1}}],
    "BlendShapeList": [{"name": "browUp", "index": 3, "value": 1},
                       {"name": "mouthLeft", "index": 12, "value": 0.5}],
    "mode": 3, "version": 11, "handSystem": 2, "FaceFeatures": [4, 2]})");
  EXPECT_EQ(Json::parse(text), expected);

  ASSERT_EQ(GXUtils::writeDriveConfig1_0(config, text), 0);
  const Json written = Json::parse(text);
  // The missing version key is what makes the reader treat this text as the 1.0 form and undo the
  // conversions below.
  EXPECT_FALSE(written.contains("version"));
  EXPECT_FALSE(written.contains("handSystem"));
  const Json& neck = written["BoneCustomDataList"][0];
  // The reverse of reading: rotations change sign and 1 is taken off each scale, so 1.25 is
  // written as 0.25 and 0.75 as -0.25.
  EXPECT_EQ(neck["RotationValue"], (Json{{"X", -30}, {"Y", 45}, {"Z", -10}}));
  EXPECT_EQ(neck["ScaleValue"], (Json{{"X", 0.25}, {"Y", -0.25}, {"Z", 0}}));
  EXPECT_EQ(written["BlendShapeList"], expected["BlendShapeList"]);
}

TEST(AvatarDriveConfig, RoundTrips) {
  const AvatarDriveConfig config = SampleDriveConfig();
  std::string text;
  ASSERT_EQ(GXUtils::writeDriveConfig(config, text), 0);
  AvatarDriveConfig back;
  ASSERT_EQ(GXUtils::parseDriveConfig(Json::parse(text), back), 0);
  ExpectSameDriveConfig(config, back);

  // The 1.0 text reads back through the 1.0 conversions to the same record
  // (the hand system is not in that form).
  ASSERT_EQ(GXUtils::writeDriveConfig1_0(config, text), 0);
  AvatarDriveConfig back10;
  // Set by hand because reading a 1.0 document leaves the hand system as it finds it.
  back10.handSystem = config.handSystem;
  ASSERT_EQ(GXUtils::parseDriveConfig(Json::parse(text), back10), 0);
  AvatarDriveConfig expected = config;
  expected.version = 10;
  ExpectSameDriveConfig(expected, back10);
}

TEST(AvatarDriveConfig, NamesThatAreNotUtf8AreWritten) {
  AvatarDriveConfig config;
  // The two bytes after "bad" can't occur in UTF-8. Each one is written as the replacement
  // character, three bytes long, so the write succeeds but the original name can't be recovered
  // from the text.
  config.blendShapes[std::string("bad\xff\xfe", 5)] = {1, 1.f};
  std::string text;
  ASSERT_EQ(GXUtils::writeDriveConfig(config, text), 0);
  const Json written = Json::parse(text);
  EXPECT_EQ(written["BlendShapeList"][0]["name"], "bad\xEF\xBF\xBD\xEF\xBF\xBD");
  // Stored on one line, with UTF-8 kept as raw bytes rather than escapes.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << text;
}

}  // namespace
}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
