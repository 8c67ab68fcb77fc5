// The 2D sticker's part description and sticker parameters.
#include <gtest/gtest.h>

#include <functional>

#include "largest_allocation.h"
#include "log_capture.h"
#include "sticker2d_test_kit.h"

namespace {

using namespace s2d_test;
using dovoradad::ar::effect::GX2DStickerParamHooks;

// A part with one anchor, merged with `extra` (a JSON object text).
std::string Part(const std::string& extra) {
  // The default anchor has x 10, y 20 and index 43, and the sides are 100 by 80; the expected
  // offsets and corners below are worked from these wherever a case does not replace them.
  Json part = Json::parse(
      R"({"position":{"positionX":[{"x":10,"y":20,"index":43}]},"width":100,"height":80})");
  const Json more = Json::parse(extra);
  // The merge works on top-level keys, so an `extra` with its own "position" replaces the default
  // anchor whole. That is how a case gets a description with positionY and no positionX.
  for (auto& item : more.items()) part[item.key()] = item.value();
  return part.dump();
}

std::vector<int32_t> List(GXInside2DStickerModule& m, int type) {
  // The pointer is dereferenced unchecked, so `type` must name a list parameter: 206, 207, 209 or
  // 211. For another type, such as 212, the getter returns null, as the last test checks.
  return *m.getStickerParamArray(type);
}

// Tests share the fixture's environment, in which the package "pkg" with a part folder "face" is
// already loaded. Tests that need other images load further packages into the same `env_`.
class StickerParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three images go in, and the frame count checks depend on that number: a part made from this
    // folder must report 3 frames whatever its text claims.
    env_.Load("pkg", dz_test::StickerPartFrames("pkg", "face",
                                                {dz_test::ColourPng(4, 4, 255, 0, 0, 255),
                                                 dz_test::ColourPng(4, 4, 0, 255, 0, 255),
                                                 dz_test::ColourPng(4, 4, 0, 0, 255, 255)}));
  }
  StickerEnv env_;
};

// Table test: a row gives a description, the parse result, an optional log line and a check on the
// finished module. Most rows start from Part("{}") and change one key, so a failure points at the
// handling of that key.
TEST_F(StickerParseTest, DescriptionKeysAndTheirFallbacks) {
  using Check = std::function<void(GXInside2DStickerModule&)>;
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::string log;  // a line the parse must log ("" = none checked)
    Check check;
    std::string version = "";
  } cases[] = {
      {"anchors from positionX only", Part("{}"), 0, "",
       [](GXInside2DStickerModule& m) {
         // List 206 holds the anchor indices from positionX and 207 those from positionY. With one
         // list present, both offsets come from it: x 10 and y 20 from the same positionX entry.
         EXPECT_EQ(List(m, 206), std::vector<int32_t>{43});
         EXPECT_TRUE(List(m, 207).empty());
         EXPECT_EQ(m.getPositionX(), 10.0f);
         EXPECT_EQ(m.getPositionY(), 20.0f);
       }},
      {"anchors from positionY only", Part(R"({"position":{"positionY":[{"x":15,"y":30,"index":3}]}})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // The mirror of the row above: positionY alone supplies the x offset too, so 15 must come
         // from there and not stay 0.
         EXPECT_TRUE(List(m, 206).empty());
         EXPECT_EQ(List(m, 207), std::vector<int32_t>{3});
         EXPECT_EQ(m.getPositionX(), 15.0f);
         EXPECT_EQ(m.getPositionY(), 30.0f);
       }},
      {"offsets are means of each list",
       Part(R"({"position":{"positionX":[{"x":10,"y":99,"index":1},{"x":20,"index":2}],
                             "positionY":[{"y":30,"x":77,"index":3}]}})"),
       0, "",
       [](GXInside2DStickerModule& m) {
         // With both lists present, x is averaged over positionX, (10 + 20) / 2 = 15, and y over
         // positionY, 30 / 1. The y of 99 and the x of 77 sit in the wrong list for their axis and
         // must not leak into the means.
         EXPECT_EQ(List(m, 206), (std::vector<int32_t>{1, 2}));
         EXPECT_EQ(List(m, 207), std::vector<int32_t>{3});
         EXPECT_EQ(m.getPositionX(), 15.0f);
         EXPECT_EQ(m.getPositionY(), 30.0f);
       }},
      {"no anchors", Part(R"({"position":{"positionX":[],"positionY":[]}})"), -4,
       "Json position idx size error", [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getImageCache(), nullptr); }},
      {"blend name", Part(R"({"blendMode":"multiply"})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getBlendMode(), 3); }},
      {"blend number", Part(R"({"blendMode":3})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getBlendMode(), 3); }},
      {"the last blend function", Part(R"({"blendMode":26})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getBlendMode(), 26); }},
      {"blend number out of range", Part(R"({"blendMode":40})"), 0,
       "unknown integer blendMode, case to 0: 40",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getBlendMode(), 0); }},
      {"LUT has no blend function", Part(R"({"blendMode":"LUT"})"), 0,
       "unknown integer blendMode, case to 0: 27",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getBlendMode(), 0); }},
      {"dog overrides positionType", Part(R"({"positionType":1,"targetType":"DOG"})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // The animal target replaces the positionType of 1 with 16. The request then moves from
         // the human detection config, which becomes 0, to the animal one.
         EXPECT_EQ(m.getPositionTypeMask(), 16u);
         EXPECT_TRUE(m.isAnimal());
         EXPECT_EQ(m.detectConfig(), 0u);
         EXPECT_EQ(m.animalDetectConfig(), 16u);
       }},
      {"face keeps positionType", Part(R"({"positionType":2,"targetType":"FACE"})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // The mask keeps the 2 from the text while the detection config is 1, so the two getters
         // are not interchangeable.
         EXPECT_EQ(m.getPositionTypeMask(), 2u);
         EXPECT_FALSE(m.isAnimal());
         EXPECT_EQ(m.detectConfig(), 1u);
         EXPECT_EQ(m.animalDetectConfig(), 0u);
       }},
      {"high word", Part(R"({"positionType":1,"positionType2":2})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // positionType2 fills the upper 32 bits: (2 << 32) | 1 = 0x200000001. The detection
         // config must keep the high word as well.
         EXPECT_EQ(m.getPositionTypeMask(), 0x200000001ULL);
         EXPECT_EQ(m.detectConfig(), 0x200000001ULL);
       }},
      {"negative word extends", Part(R"({"positionType":-1})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getPositionTypeMask(), ~0ULL); }},
      {"scale without pointB",
       Part(R"({"scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[]}}})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // A distance needs both points. With pointB empty the standard stays 0, and the index
         // from pointA is not stored by itself.
         EXPECT_EQ(m.getScaleStandardX(), 0.0f);
         EXPECT_TRUE(List(m, 209).empty());
       }},
      {"scale distance",
       Part(R"({"scale":{"scaleY":{"pointA":[{"x":1,"y":1,"index":0}],
                                   "pointB":[{"x":4,"y":5,"index":32}]}}})"),
       0, "",
       [](GXInside2DStickerModule& m) {
         // The standard is the distance between the two design points: (1, 1) to (4, 5) is sqrt(3
         // * 3 + 4 * 4) = 5. List 211 stores the pointA index first, then the pointB one.
         EXPECT_EQ(m.getScaleStandardY(), 5.0f);
         EXPECT_EQ(List(m, 211), (std::vector<int32_t>{0, 32}));
       }},
      {"legacy ignores groups", Part(R"({"stickerGroup":{"groupSize":3,"index":2}})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // Version "2.7" takes the legacy path: the group in the text is dropped for index 0 of
         // size 1, and the rate is 25 with no frame discarding. The next row parses the same text
         // as "3.0" and keeps the group.
         EXPECT_TRUE(m.isLegacyPackage());
         EXPECT_EQ(m.getGroupIndex(), 0);
         EXPECT_EQ(m.getGroupSize(), 1);
         EXPECT_EQ(m.getTargetFPS(), 25.0f);
         EXPECT_FALSE(m.getAllowDiscardFrame());
       },
       "2.7"},
      {"group", Part(R"({"stickerGroup":{"groupSize":3,"index":2}})"), 0, "",
       [](GXInside2DStickerModule& m) {
         EXPECT_EQ(m.getGroupIndex(), 2);
         EXPECT_EQ(m.getGroupSize(), 3);
       }},
      {"group without a size", Part(R"({"stickerGroup":{"index":0}})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getGroupSize(), 1); }},
      {"group index past its size", Part(R"({"stickerGroup":{"groupSize":2,"index":5}})"), 0,
       "Wearing pos larger than counter size. May cause problem.",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getGroupIndex(), 5); }},
      {"memory estimate", Part(R"({"frameCount":30,"width":200,"height":100})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_NEAR(m.getMemoryMB(), 2.2888184f, 1e-6f); }},
      {"memory estimate past 32 bits", Part(R"({"frameCount":1000,"width":10000,"height":10000})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_NEAR(m.getMemoryMB(), 381469.72f, 0.1f); }},
      {"rotate centre mean", Part(R"({"rotateCenter":[{"x":10,"y":20},{"x":30,"y":40}]})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // The centre is the mean of the points, (20, 30), and corners are stored relative to it.
         // For a 100 by 80 sticker x runs from 0 - 20 = -20 to 100 - 20 = 80, and y from 0 - 30 =
         // -30 to 80 - 30 = 50. The order is bottom-left, bottom-right, top-left, top-right, with
         // y growing downwards.
         EXPECT_EQ(m.getRotateCenterX(), 20.0f);
         EXPECT_EQ(m.getRotateCenterY(), 30.0f);
         const float want[8] = {-20, 50, 80, 50, -20, -30, 80, -30};
         for (int i = 0; i < 8; ++i) EXPECT_EQ(m.getQuadPositions()[i], want[i]) << i;
       }},
      {"no rotate centre is the origin", Part(R"({"rotateCenter":[]})"), 0, "",
       [](GXInside2DStickerModule& m) {
         EXPECT_EQ(m.getRotateCenterX(), 0.0f);
         EXPECT_EQ(m.getRotateCenterY(), 0.0f);
         // Element 1 is the y of the first, bottom corner: the full height of 80, since nothing is
         // subtracted.
         EXPECT_EQ(m.getQuadPositions()[1], 80.0f);
       }},
      {"missing width", R"({"position":{"positionX":[{"x":1,"y":2,"index":0}]},"height":8})", 0,
       "parse 2dsticker json error, width not exist",
       [](GXInside2DStickerModule& m) {
         // A missing side is logged but does not fail the parse; it falls back to 1 and leaves the
         // given height alone.
         EXPECT_EQ(m.getDesignWidth(), 1);
         EXPECT_EQ(m.getDesignHeight(), 8);
       }},
      {"side not positive", Part(R"({"width":0,"height":-5})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // Zero and negative sides are both raised to 1, so later code does not see an empty or
         // inverted design size.
         EXPECT_EQ(m.getDesignWidth(), 1);
         EXPECT_EQ(m.getDesignHeight(), 1);
       }},
      {"whole-frame corners", Part(R"({"positionType":65536})"), 0, "",
       [](GXInside2DStickerModule& m) {
         // A whole-frame sticker has corners at -1 and 1 in place of its 100 by 80 design size, in
         // the same corner order as the pixel quads.
         const float want[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
         for (int i = 0; i < 8; ++i) EXPECT_EQ(m.getQuadPositions()[i], want[i]) << i;
       }},
      {"compressed RGB", Part(R"({"compressedData":{"currentWidth":8,"currentHeight":4,"dataFormat":"RGB888"}})"),
       0, "",
       [](GXInside2DStickerModule& m) {
         EXPECT_TRUE(m.isCompressed());
         EXPECT_EQ(m.getCompressedFormat(), 37492u);
       }},
      {"compressed format unknown", Part(R"({"compressedData":{"dataFormat":"BGR"}})"), 0,
       "Unsupported texture data type",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getCompressedFormat(), 0u); }},
      {"hot link and frame events", Part(R"({"hotlinkEnable":true,"fire_frame_events":[2,5]})"), 0, "",
       [](GXInside2DStickerModule& m) {
         EXPECT_TRUE(m.isHotlinkEnabled());
         EXPECT_EQ(m.getFrameEventFrames(), (std::vector<int32_t>{2, 5}));
       }},
      {"frame count from the images, not the text", Part(R"({"frameCount":-7})"), 0, "",
       [](GXInside2DStickerModule& m) { EXPECT_EQ(m.getFrameCount(), 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects 99, so a result that was not written shows up as a mismatch.
    int result = 99;
    std::unique_ptr<GXInside2DStickerModule> module;
    const std::string log = dz_test::CapturedLog([&] {
      module = env_.Make(c.text, "pkg", "face", c.version.empty() ? "3.0" : c.version, &result);
    });
    EXPECT_EQ(result, c.result);
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // The check runs after a failed parse too, so Make must hand back a module even then; the "no
    // anchors" row reads its image cache.
    c.check(*module);
    if (result == 0) {
      EXPECT_EQ(module->getRenderIndexCopy(), module->getRenderIndex());
    }
  }
}

TEST_F(StickerParseTest, AFrameCountPastTheImagesAllocatesNothingForThem) {
  // Three images in the folder; the description claims 2^31 - 1 frames.
  std::unique_ptr<GXInside2DStickerModule> module;
  int result = 99;
  size_t largest = 0;
  {
    // The watch covers just the Make call, and its figure is read before the scope ends.
    dz_test::LargestAllocation watch;
    module = env_.Make(Part(R"({"frameCount":2147483647})"), "pkg", "face", "3.0", &result);
    largest = watch.bytes();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(module->getFrameCount(), 3);
  // The limit is 1 MiB. Even one byte for each claimed frame would take about 2 GiB, so sizing a
  // buffer by the text cannot pass.
  EXPECT_LT(largest, size_t{1} << 20);
}

TEST_F(StickerParseTest, RenderOrderByTarget) {
  // Screen stickers draw last, whole-frame ones first.
  auto screen = env_.Make(Part(R"({"positionType":0})"));
  auto face = env_.Make(Part(R"({"positionType":1})"));
  auto frame = env_.Make(Part(R"({"positionType":65536})"));
  // A lower index draws earlier. Both comparisons are strict, so a tie between two kinds of target
  // fails as well.
  EXPECT_LT(frame->getRenderIndex(), face->getRenderIndex());
  EXPECT_LT(face->getRenderIndex(), screen->getRenderIndex());
}

TEST_F(StickerParseTest, TileSheetFoundByPartName) {
  env_.Load("tiles", dz_test::StickerTileSheet("tiles", "anim", dz_test::ColourPng(40, 20, 1, 2, 3, 255)));
  auto m = env_.Make(Part(R"({"image_tile":{"valid_num":8,"row":2,"column":4,"tile_dim":[10,10]}})"),
                     "tiles", "anim");
  EXPECT_TRUE(m->isTileSheet());
  EXPECT_EQ(m->getSheetPath(), "tiles/anim.png");
  // The sheet is one image, so the count is 1 and not the 8 tiles of valid_num.
  EXPECT_EQ(m->getFrameCount(), 1);
  // The name is the file's up to its first dot.
  env_.Load("dotted", {{"dotted/anim.2x.png", dz_test::ColourPng(40, 20, 1, 2, 3, 255)}});
  EXPECT_EQ(env_.Make(Part(R"({"image_tile":{"valid_num":8,"row":2,"column":4,"tile_dim":[10,10]}})"), "dotted", "anim")
                ->getSheetPath(),
            "dotted/anim.2x.png");
  // The coordinates cover the first tile of the 40 by 20 sheet: 10 / 40 = 0.25 wide and 10 / 20 =
  // 0.5 high, lower corners first.
  const float want[8] = {0, 0.5f, 0.25f, 0.5f, 0, 0, 0.25f, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m->getQuadTexCoords()[i], want[i]) << i;
  // A part without its sheet parses (0) and draws nothing.
  std::unique_ptr<GXInside2DStickerModule> missing;
  int result = 99;
  const std::string log = dz_test::CapturedLog([&] {
    missing = env_.Make(Part(R"({"image_tile":{"valid_num":8}})"), "tiles", "other", "3.0", &result);
  });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("no image  find in zip."), std::string::npos) << log;
}

TEST_F(StickerParseTest, StickerParameters) {
  auto m = env_.Make(Part(R"({"stickerGroup":{"groupSize":2,"index":1}})"));
  auto* hooks = dynamic_cast<GX2DStickerParamHooks*>(m.get());
  ASSERT_NE(hooks, nullptr);
  // The rows run in order on one module, and the first two depend on it. Index 4 exceeds the
  // parsed size of 2 and warns; size 3 is then smaller than the stored 4 and warns in turn.
  struct Case {
    int type, value;
    const char* log;
    std::function<float(GXInside2DStickerModule&)> read;
  } cases[] = {
      {200, 4, "Wearing pos larger than counter size.", [](GXInside2DStickerModule& s) { return float(s.getGroupIndex()); }},
      {201, 3, "Counter size smaller than wearing pos.", [](GXInside2DStickerModule& s) { return float(s.getGroupSize()); }},
      {202, 7, "", [](GXInside2DStickerModule& s) { return s.getRotateCenterX(); }},
      {203, 8, "", [](GXInside2DStickerModule& s) { return s.getRotateCenterY(); }},
      {204, -9, "", [](GXInside2DStickerModule& s) { return s.getPositionX(); }},
      {205, 11, "", [](GXInside2DStickerModule& s) { return s.getPositionY(); }},
      {212, 2, "", [](GXInside2DStickerModule& s) { return float(s.getPositionRelationType()); }},
      {213, 77, "", [](GXInside2DStickerModule& s) { return float(s.getRenderIndexCopy()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The value is passed both as an integer and as a float, so the value read back is the same
    // whichever one the type takes.
    const std::string log = dz_test::CapturedLog(
        [&] { hooks->setStickerParam(c.type, c.value, static_cast<float>(c.value)); });
    EXPECT_EQ(c.read(*m), static_cast<float>(c.value));  // stored even after a warning
    // An empty text means the log is not checked, not that it must be empty.
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
  m->setStickerParamFloat(208, 2.5f);
  m->setStickerParamFloat(210, 3.5f);
  m->setStickerParamFloat(206, 9.0f);  // not a float parameter: nothing
  EXPECT_EQ(m->getScaleStandardX(), 2.5f);
  EXPECT_EQ(m->getScaleStandardY(), 3.5f);
  const int32_t values[3] = {5, 6, 7};
  for (const int type : {206, 207, 209, 211}) {
    // The length 3 - (type - 206) % 3 varies the lists: 3 values for 206, 2 for 207, 3 for 209 and
    // 1 for 211. A list stored under the wrong type or with a fixed length is then likely to show.
    EXPECT_EQ(m->setStickerParamArray(type, values, 3 - (type - 206) % 3), 0);
    EXPECT_EQ(m->getStickerParamArray(type)->size(), static_cast<size_t>(3 - (type - 206) % 3));
  }
  EXPECT_EQ(List(*m, 206), (std::vector<int32_t>{5, 6, 7}));
  // Refusals return -1: 208 is a single float and not a list, and the next two calls pass a null
  // pointer and a negative count.
  EXPECT_EQ(m->setStickerParamArray(208, values, 3), -1);
  EXPECT_EQ(m->setStickerParamArray(206, nullptr, 2), -1);
  EXPECT_EQ(m->setStickerParamArray(206, values, -1), -1);
  EXPECT_EQ(List(*m, 206), (std::vector<int32_t>{5, 6, 7}));  // a refused list leaves the old one
  EXPECT_EQ(m->getStickerParamArray(212), nullptr);
}

}  // namespace
