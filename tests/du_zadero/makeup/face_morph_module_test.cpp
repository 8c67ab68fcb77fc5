/*
 * Parses small JSON layer descriptions into makeup modules and checks the results: tag, blend
 * mode, position, images, tables, memory figure and detection bits. The package holding the images
 * is built in memory once and shared by the fixture's tests, so they must leave it unchanged. In
 * the face tests, ActionWithFaces builds a detection result, updateInstances creates the states
 * from it, and setInstanceState and update then act on those states. The last tests use an owner
 * that records which faces ask for a render instance, and look the module up in the kind registry.
 */
#include "makeup/face_morph_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/playback_params.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "utils/gx_exception.h"

namespace {

using dovoradad::ZipManager;
using dovoradad::ar::GXImagePtr;
using dovoradad::ar::effect::GXEventList;
using dovoradad::ar::effect::GXInsideFaceMorphModule;
using dovoradad::ar::effect::Json;

// One package "pkg": five lip images, one eye image, two table images.
class MakeupModuleTest : public ::testing::Test {
 protected:
  // Runs once before the fixture's tests, so the loaded package must outlive every module that
  // Make builds on it. The load writes the package name into the output string; Make sets the same
  // "pkg" on its modules, so a different name here would leave them without images.
  static void SetUpTestSuite() {
    zip_ = new ZipManager();
    dz_test::Members members = {{"pkg/pkg.json", "{}"}};
    // Widths run from 8 to 12, so the width of a returned image tells which member of the sequence
    // was served: width 10 is index 2.
    for (int i = 0; i < 5; ++i)
      members.push_back({"pkg/makeup/lipA/lip_00" + std::to_string(i) + ".png", dz_test::PatternPng(8 + i, 4)});
    members.push_back({"pkg/eye/eye_000.png", dz_test::PatternPng(6, 6)});
    members.push_back({"pkg/tables/t_000.png", dz_test::PatternPng(4, 4)});
    members.push_back({"pkg/tables/t_001.png", dz_test::PatternPng(4, 4)});
    std::string name;
    ASSERT_EQ(zip_->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f), 0);
    ASSERT_EQ(name, "pkg");
  }
  static void TearDownTestSuite() {
    delete zip_;
    zip_ = nullptr;
  }
  // Hands the module back even when parseJson fails, so a test can inspect what a refused
  // description leaves behind. The second constructor argument is null: modules made here have no
  // package manager.
  std::unique_ptr<GXInsideFaceMorphModule> Make(const std::string& json, int* result = nullptr) {
    auto module = std::make_unique<GXInsideFaceMorphModule>(zip_, nullptr);
    module->setPackageName("pkg");
    const int code = module->parseJson(Json::parse(json), "1.0");
    if (result) *result = code;
    return module;
  }
  static ZipManager* zip_;
};
ZipManager* MakeupModuleTest::zip_ = nullptr;

TEST_F(MakeupModuleTest, PartDescriptions) {
  // The rows fix the parsing rules. A position needs two numbers; each is cut to a whole number
  // and held between 0 and 2147483647, so 1.9 gives 1, -5 gives 0 and 3e12 gives the upper limit.
  // An imageScale of 0 becomes 1, while 0.0001 stays. Without a "name" the last folder of a path
  // such as makeup/lipA serves, but a path of one folder gives result -8. Tags are case sensitive:
  // "lip" yields 0. A blendMode in the JSON replaces the tag's own, as "multiply" (3) does for
  // SOFTLIGHT.
  const struct {
    std::string json;
    int result, tag, blend;
    std::string name;
    int x, y;
    float scale;
  } cases[] = {
      {R"({"tag": "LIP", "imagePath": "makeup/lipA", "position": [-5, 12]})", 0, 8, 0, "lipA", 0, 12, 1},
      {R"({"tag": "LIP", "imagePath": "makeup/lipA/", "position": [0.7, 3]})", 0, 8, 0, "lipA", 0, 3, 1},
      {R"({"tag": "LIP", "imagePath": "makeup/lipA", "position": [1, 1.9]})", 0, 8, 0, "lipA", 1, 1, 1},
      {R"({"imagePath": "lipA"})", -8, 0, 0, "", 0, 0, 1},
      {R"({"imagePath": "lipA/"})", -8, 0, 0, "", 0, 0, 1},
      {R"({"tag": "CONTOUR", "imagePath": "eye", "name": "c", "position": [10]})", 0, 9, 13, "c", 0, 0, 1},
      {R"({"tag": "SOFTLIGHT", "blendMode": "multiply", "name": "s", "imageScale": 0})", 0, 9, 3, "s", 0, 0, 1},
      {R"({"tag": "lip", "name": "l", "imageScale": 0.0001, "position": [3e12, -1e300]})", 0, 0, 0, "l", 2147483647, 0, 0.0001f},
      {R"({"tag": "EYE_LASH", "name": "e", "blendMode": "nonsense"})", 0, 4, 0, "e", 0, 0, 1},
      {R"({"tag": "EYE_BROW", "name": "b", "imageScale": 2.5})", 0, 11, 3, "b", 0, 0, 2.5f},
      {R"({"tag": "", "name": "n", "position": "up"})", 0, 0, 0, "n", 0, 0, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.json);
    // Starts at 1, a value no row expects, so a result that was not written would show up as a
    // failure.
    int result = 1;
    auto m = Make(t.json, &result);
    EXPECT_EQ(result, t.result);
    EXPECT_EQ(m->tag(), t.tag);
    EXPECT_EQ(m->blendMode(), t.blend);
    // After a refused description the tag and blend mode are still compared, but there is no image
    // cache, and the name, position and scale are not looked at.
    if (t.result != 0) {
      EXPECT_EQ(m->imageCache(), nullptr);
      continue;
    }
    EXPECT_EQ(m->getName(), t.name);
    EXPECT_EQ(m->position()[0], t.x);
    EXPECT_EQ(m->position()[1], t.y);
    EXPECT_FLOAT_EQ(m->imageScale(), t.scale);
    EXPECT_EQ(m->getRenderIndex() >= 2000 && m->getRenderIndex() <= 3000, true);
  }
}

TEST_F(MakeupModuleTest, TagOptionsTablesAndMemory) {
  auto lipstick = Make(R"({"tag": "LIPSTICK", "imagePath": "makeup/lipA", "tablePath": "tables",
                           "lipstickType": "matte", "browShape": "thin", "strength": 0.25})");
  EXPECT_EQ(lipstick->lipTableCount(), 0);  // "tablePath" is the foundation's key
  EXPECT_EQ(lipstick->lipstickType(), "matte");
  // The description does give a browShape, but a lipstick layer does not take it over.
  EXPECT_EQ(lipstick->browShape(), "");
  EXPECT_FLOAT_EQ(lipstick->getStrength(), 0.25f);
  EXPECT_EQ(lipstick->imageCount(), 5);
  // Twice the 3.8166046 that the foundation and the blush below report, and it agrees with the two
  // cached images checked on the next line.
  EXPECT_FLOAT_EQ(lipstick->getMemoryMB(), 7.6332092f);  // two images' worth
  EXPECT_EQ(lipstick->imageCache()->cacheCount(), 2);

  auto foundation = Make(R"({"tag": "FOUNDATION", "name": "f", "imagePath": "eye", "tablePath": "tables"})");
  EXPECT_EQ(foundation->lipTablePath(), "tables");
  EXPECT_EQ(foundation->lipTableCount(), 2);
  GXImagePtr table;
  // The second argument is the index into the table folder; both tables are 4 pixels wide, so the
  // width below shows that an image was decoded, not which one.
  EXPECT_TRUE(foundation->requestLipTableImage(1, 0, table));
  ASSERT_TRUE(table && table->data);
  EXPECT_EQ(table->width, 4);
  EXPECT_FLOAT_EQ(foundation->getMemoryMB(), 3.8166046f);

  // A missing image folder is not a parse error: the layer exists with no images, still reports
  // one image's worth of memory, and its image requests return false.
  auto none = Make(R"({"tag": "BLUSH", "name": "b", "imagePath": "missing/x", "blushType": "small"})");
  EXPECT_EQ(none->imageCount(), 0);
  EXPECT_FLOAT_EQ(none->getMemoryMB(), 3.8166046f);
  EXPECT_EQ(none->blushType(), "small");
  EXPECT_EQ(none->meshLayer().blushType, "small");
  GXImagePtr image;
  EXPECT_FALSE(none->requestImage(1, 0, image, false));
  EXPECT_FALSE(none->requestLipTableImage(1, 0, image));
}

TEST_F(MakeupModuleTest, DetectionBitsAndMakeupTypes) {
  // Every row contains 0x1000001, and tags add their own bits: EYEBALL_BEAUTY adds 0x6000000,
  // giving 0x7000001. Occlusion adds 0x400000000 to the eyeball row, giving 0x407000001, and is
  // also present in the eye shadow row, but the two lipstick rows are equal with and without it.
  const struct {
    const char* tag;
    bool occlusion;
    uint64_t bits;
    int type;
  } cases[] = {{"LIPSTICK", true, 0x80000001000001ULL, 3}, {"LIPSTICK", false, 0x80000001000001ULL, 3},
               {"EYEBALL_BEAUTY", true, 0x407000001ULL, 8}, {"EYEBALL_BEAUTY", false, 0x7000001ULL, 8},
               {"EYE_SHADOW", true, 0x401000001ULL, 1},     {"FOUNDATION", false, 0x1000001ULL, 0},
               {"EYE_PAINTING", false, 0x1000001ULL, 0},    {"EYE_LINER", false, 0x1000001ULL, 6},
               {"NOSE", false, 0x1000001ULL, 4},            {"CONTOUR", false, 0x1000001ULL, 4}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.tag);
    auto m = Make(std::string(R"({"name": "x", "tag": ")") + t.tag + R"(", "enableOcclusion": )" +
                  (t.occlusion ? "true" : "false") + "}");
    EXPECT_EQ(m->detectConfig(), t.bits);
    EXPECT_EQ(m->makeupType(), t.type);
    // A type set by the caller replaces the one derived from the tag.
    m->setMakeupType(3);
    EXPECT_EQ(m->makeupType(), 3);
  }
}

// The result borrows the storage of records, so the caller must keep that vector alive and
// unresized while the result is in use. Fields other than the face ids stay zero.
du_zadero_human_action_t ActionWithFaces(std::vector<du_zadero_face_t>& records,
                                         std::vector<int> ids) {
  records.assign(ids.size(), du_zadero_face_t{});
  for (size_t i = 0; i < ids.size(); ++i) records[i].face106.ID = ids[i];
  du_zadero_human_action_t result{};
  result.p_face = records.data();
  result.face_count = static_cast<int>(records.size());
  return result;
}

TEST_F(MakeupModuleTest, OneStatePerFaceDroppedWhenTheFaceLeaves) {
  auto m = Make(R"({"tag": "LIP", "imagePath": "makeup/lipA"})");
  std::vector<du_zadero_face_t> records;
  GXEventList events;
  du_zadero_human_action_t two = ActionWithFaces(records, {3, 7});
  m->updateInstances(&two);
  ASSERT_EQ(m->instanceStates().size(), 2u);
  EXPECT_EQ(m->morphState(3).getFrameCount(), 5);
  const dovoradad::ar::effect::GXPlayingParam playing;
  // Face id -1 addresses every state, so two faces produce two events.
  m->setInstanceState(dovoradad::ar::effect::GX_STATE_PLAYING, &playing, events, -1);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(m->morphState(7).getState(), dovoradad::ar::effect::GX_STATE_PLAYING);
  m->update(1, 0, 0, &two, events, 0, 40);
  EXPECT_EQ(m->imageCache()->cacheCount(), 5);  // 4 per face, at most the images
  std::vector<du_zadero_face_t> one;
  // The second result needs its own vector, because refilling records would change what the first
  // result points to.
  du_zadero_human_action_t left = ActionWithFaces(one, {3});
  m->updateInstances(&left);
  m->update(2, 0, 0, &left, events, 0, 40);
  EXPECT_EQ(m->instanceStates().size(), 1u);
  EXPECT_THROW(m->morphState(7), dovoradad::GXException);
  // EXPECT_THROW above has already proved that something is thrown; without it this block would
  // pass silently when nothing was. Here only the message, with the face id in it, is checked.
  try {
    m->morphState(7);
  } catch (const dovoradad::GXException& e) {
    EXPECT_STREQ(e.what(), "faceId #7# not found in morphStateMap");
  }
  // A face id given to setInstanceState gets its state.
  m->setInstanceState(dovoradad::ar::effect::GX_STATE_PLAYING, &playing, events, 9);
  EXPECT_NO_THROW(m->morphState(9));
  // A disabled module leaves its states as they are.
  m->setEnabled(false);
  // The detection result still holds face 3 alone, so an enabled module could drop the state of
  // face 9. The count of two below is faces 3 and 9.
  m->update(5, 0, 0, &left, events, 0, 40);
  EXPECT_EQ(m->instanceStates().size(), 2u);
}

TEST_F(MakeupModuleTest, ImagesFromTheSequenceOrTheCaller) {
  auto m = Make(R"({"tag": "LIP", "imagePath": "makeup/lipA", "imageScale": 0.5})");
  GXImagePtr image;
  // Index 2 is the image of width 8 + 2 = 10, and imageSize follows the image served last.
  ASSERT_TRUE(m->requestImage(1, 2, image, false));
  EXPECT_EQ(image->width, 10);
  EXPECT_EQ(m->imageSize()[0], 10);
  // Index 4 is 12 x 4 pixels; at imageScale 0.5 it comes back as 6 x 2. The request before it,
  // with the flag false, kept the full size despite the same scale.
  ASSERT_TRUE(m->requestImage(2, 4, image, true));  // the canvas flag scales by imageScale
  EXPECT_EQ(image->width, 6);
  EXPECT_EQ(image->height, 2);
  EXPECT_TRUE(m->preloadImage(3, 0, false));

  std::vector<unsigned char> pixels(100 * 50 * 4, 7);
  EXPECT_EQ(m->setResourceImage(pixels.data(), 100, 50), 0);
  EXPECT_EQ(m->imageCount(), 1);
  // The caller's image takes the place of the whole sequence, so index 3 gives the same picture as
  // index 0 although imageCount is 1. The last of its 20000 bytes is compared to show that the
  // copy is complete.
  for (int index : {0, 3}) {
    ASSERT_TRUE(m->requestImage(4, index, image, false));
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(image->data[4 * 100 * 50 - 1], 7);
  }
  EXPECT_EQ(m->imageSize()[0], 100);
  EXPECT_EQ(m->imageSize()[1], 50);
  // Refused sizes keep the image; null pixels bring the sequence back.
  EXPECT_EQ(m->setResourceImage(pixels.data(), 0, 50), -1);
  EXPECT_EQ(m->setResourceImage(pixels.data(), 100, -2), -1);
  EXPECT_EQ(m->imageCount(), 1);
  EXPECT_EQ(m->setResourceImage(nullptr, 0, 0), 0);
  EXPECT_EQ(m->imageCount(), 5);
  // A size the process cannot hold leaves no image.
  EXPECT_EQ(m->setResourceImage(pixels.data(), 2147483647, 2147483647), -3);
  EXPECT_FALSE(m->hasResourceImage());
}

// An owner whose render manager notes the instances it is asked to make.
class NotingOwner : public dovoradad::ar::effect::GXPackageOwner,
                    public dovoradad::ar::effect::GXRenderManagerLink {
 public:
  void* userHandle() override { return this; }
  double frameClockMs() override { return 0.0; }
  int32_t performanceHint() override { return 0; }
  dovoradad::ar::effect::GXRenderManagerLink* ensureRenderManager() override { return this; }
  // Finding nothing makes the module go on to createInstance, which notes the face id and returns
  // null, so no real render instance is involved.
  dovoradad::ar::effect::GXRenderInstance* findInstance(int32_t, int32_t) override { return nullptr; }
  dovoradad::ar::effect::GXRenderInstance* createInstance(dovoradad::ar::effect::GXInsideBaseModule*,
                                                          int32_t targetId) override {
    asked.push_back(targetId);
    return nullptr;
  }
  dovoradad::ar::effect::GXRenderInstance* createCombinedInstance(
      dovoradad::ar::effect::GXInsideBaseModule*) override {
    return nullptr;
  }
  void updateInstances(const dovoradad::ar::effect::GXRenderFrameContext&) override {}
  std::vector<int32_t> asked;
};

// A layer asks for a render instance for each face whose state shows, and
// only for those.
TEST(MakeupModuleInstances, OnlyShownFacesAskForARenderInstance) {
  // Declared first and so destroyed last: the manager and the module both hold pointers that lead
  // back to it.
  NotingOwner owner;
  dovoradad::ar::effect::GXPackageManager manager(&owner, nullptr, nullptr);
  manager.setRenderManager(&owner);
  GXInsideFaceMorphModule m(nullptr, &manager);
  ASSERT_EQ(m.parseJson(Json::parse(R"({"tag": "EYE", "name": "e"})"), "1.0"), 0);
  std::vector<du_zadero_face_t> records;
  du_zadero_human_action_t two = ActionWithFaces(records, {3, 7});
  m.updateInstances(&two);
  GXEventList events;
  const dovoradad::ar::effect::GXPlayingParam playing;
  // Both faces have a state, but just face 7 is set playing, so a request for face 3 would show up
  // as an extra entry in asked.
  m.setInstanceState(dovoradad::ar::effect::GX_STATE_PLAYING, &playing, events, 7);
  m.update(1, 64, 64, &two, events, 0, 40);
  EXPECT_EQ(owner.asked, std::vector<int32_t>{7});
}

TEST(MakeupModuleKind, RegisteredAsTypeFive) {
  dovoradad::ar::effect::ModuleKindRegistry kinds;
  dovoradad::ar::effect::RegisterModuleKinds(kinds);
  const auto make = kinds.find(5);
  ASSERT_NE(make, nullptr);
  // The factory returns a raw pointer that the caller owns. The cast below checks the class
  // itself, since the type number alone would not prove it.
  std::unique_ptr<dovoradad::ar::effect::GXInsideBaseModule> module(make({nullptr, nullptr, "pkg"}));
  EXPECT_EQ(module->moduleType(), 5);
  EXPECT_NE(dynamic_cast<GXInsideFaceMorphModule*>(module.get()), nullptr);
}

}  // namespace
