/*
 * Checks how exportPinchResult turns a filled PinchExport into JSON text and how removePinchAsset
 * edits the record's asset list. Each test starts from the record SamplePinch builds, so a case
 * has to state only what it changes. The exported text is parsed again before it is compared,
 * which makes key order and number formatting irrelevant.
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

// The fractions are sums of powers of two (0.25, 0.75, 2.5), so a float widened to the parser's
// double equals the literal exactly; 0.1f would not.
PinchExport SamplePinch() {
  PinchExport p;
  p.version = "1.2";
  p.resourceNames = {"ai.model", "config.zip", "model.zip"};
  p.cameraPosition = {0.f, 1.5f, 10.f};
  p.cameraTarget = {0.f, 1.5f, 0.f};
  p.cameraUp = {0.f, 1.f, 0.f};
  p.perspectiveNear = 0.5f;
  p.perspectiveFar = 100.f;
  p.perspectiveFov = 30.f;
  p.perspectiveAspect = 0.75f;
  p.orthoLeft = -1.f;
  p.orthoRight = 1.f;
  p.orthoBottom = -2.f;
  p.orthoTop = 2.f;
  p.orthoNear = 0.25f;
  p.orthoFar = 50.f;
  // Two assets share id 1 and the middle one has no color values. The expected document lists them
  // in reverse: shoes, shirt, hair.
  p.assets = {{1, "hair/a.zip", {1.f, 0.5f, 0.f}}, {2, "shirt/b.zip", {}}, {1, "shoes/c.zip", {0.25f}}};
  // Given as 7 then 3; the document has ids [3, 7] and values [1.0, 0.5], ascending by id with
  // each value at its id's index.
  p.controllerValues = {{7, 0.5f}, {3, 1.f}};
  for (int i = 0; i < 16; ++i) p.transformation[i] = i % 5 == 0 ? 1.f : 0.f;
  // Off the diagonal, so a transposed export, which would put 2.5 at index 7, fails the
  // comparison.
  p.transformation[13] = 2.5f;
  p.headScale = 1.25f;
  p.upBodyScale = 0.75f;
  p.upBodyIKEnabled = true;
  p.pinchData = R"({"faceShape": [0.5, 0.25], "eyes": {"size": 1}})";
  return p;
}

TEST(AvatarPinchExport, Document) {
  std::string text;
  ASSERT_EQ(GXUtils::exportPinchResult(SamplePinch(), text), 0);
  const Json expected = Json::parse(R"({
    "version": "1.2",
    "pinchResource": {"pinchAIModel": "ai.model", "pinchConfigZip": "config.zip",
                      "pinchModelZip": "model.zip"},
    "camera": {"lookat": {"position": [0, 1.5, 10], "target": [0, 1.5, 0], "up": [0, 1, 0]},
               "perspective": {"fov": 30, "near": 0.5, "far": 100, "asp": 0.75},
               "orthographic": {"near": 0.25, "far": 50, "left": -1, "right": 1,
                                "bottom": -2, "top": 2}},
    "assets": [{"path": "shoes/c.zip", "color": [0.25]}, {"path": "shirt/b.zip", "color": []},
               {"path": "hair/a.zip", "color": [1, 0.5, 0]}],
    "controllers": {"ids": [3, 7], "values": [1.0, 0.5]},
    "transformation": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.5, 0, 1],
    "fittingScale": {"upBodyIKEnabled": true, "head": 1.25, "upbody": 0.75},
    "pinchExported": {"faceShape": [0.5, 0.25], "eyes": {"size": 1}}})");
  EXPECT_EQ(Json::parse(text), expected);
}

TEST(AvatarPinchExport, RemoveAsset) {
  PinchExport p = SamplePinch();
  // Only the first asset with id 1 goes: ids 1, 2, 1 become 2, 1.
  GXUtils::removePinchAsset(p, 1);
  ASSERT_EQ(p.assets.size(), 2u);
  EXPECT_EQ(p.assets[0].path, "shirt/b.zip");
  EXPECT_EQ(p.assets[1].path, "shoes/c.zip");
  GXUtils::removePinchAsset(p, 99);
  EXPECT_EQ(p.assets.size(), 2u);
  GXUtils::removePinchAsset(p, 1);
  GXUtils::removePinchAsset(p, 2);
  EXPECT_TRUE(p.assets.empty());
  // The list is already empty, and the call must cope with that.
  GXUtils::removePinchAsset(p, 2);
}

TEST(AvatarPinchExport, PinchData) {
  struct Case {
    const char* data;
    int result;
    const char* exported;  // expected "pinchExported", JSON text
  };
  // Valid JSON that is not an object still succeeds and exports {}, a null member is kept, and
  // empty or broken text gives -8.
  const Case cases[] = {
      {"[1, 2]", 0, "{}"},          {"\"text\"", 0, "{}"},  {"{}", 0, "{}"},
      {"{\"a\": null}", 0, "{\"a\": null}"}, {"", -8, nullptr}, {"{\"a\": ", -8, nullptr},
      {"not json", -8, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    PinchExport p = SamplePinch();
    p.pinchData = c.data;
    // Preset so that the empty check below proves a failed export clears the text.
    std::string text = "stale";
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = GXUtils::exportPinchResult(p, text); });
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(Json::parse(text)["pinchExported"], Json::parse(c.exported));
    } else {
      EXPECT_TRUE(text.empty());
      EXPECT_NE(log.find("parse pinch json string failed: "), std::string::npos);
    }
  }
}

TEST(AvatarPinchExport, ShortResourceListWritesEmptyNames) {
  const std::vector<std::vector<std::string>> lists = {{}, {"ai.model"}, {"ai.model", "config.zip"}};
  for (const auto& names : lists) {
    PinchExport p = SamplePinch();
    p.resourceNames = names;
    std::string text;
    ASSERT_EQ(GXUtils::exportPinchResult(p, text), 0);
    const Json resources = Json::parse(text)["pinchResource"];
    EXPECT_EQ(resources["pinchAIModel"], names.size() > 0 ? names[0] : "");
    EXPECT_EQ(resources["pinchConfigZip"], names.size() > 1 ? names[1] : "");
    // No list reaches index 2, so this name is empty in each round.
    EXPECT_EQ(resources["pinchModelZip"], "");
  }
}

}  // namespace
}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
