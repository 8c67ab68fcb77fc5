/*
 * Builds try-on modules from short JSON descriptions and checks what their getters, parameter
 * record and per-face states report. The suite loads one in-memory package once, and Make parses a
 * description into a fresh module over it, so tests share images but no module state. The same
 * values are reached by different routes: a parsed description, a second parse, a patch, or a
 * TryOnParam record set and read back. The record works in its own units (colours 0 to 255, raw
 * hair settings) while the getters return converted factors, so many checks compare the two sides
 * of that conversion.
 */
#include "tryon/tryon_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/module/module_kinds.h"
#include "effect/package/zip_manager.h"
#include "effect/playback_params.h"
#include "effect_package_kit.h"
#include "utils/gx_exception.h"

namespace {

using dovoradad::ZipManager;
using dovoradad::ar::GXImagePtr;
using dovoradad::ar::effect::GXEventList;
using dovoradad::ar::effect::GXInsideTryOnModule;
using dovoradad::ar::effect::Json;
namespace fx = dovoradad::ar::effect;

// One package "pkg": three lip masks, one brow effect image, two material images.
class TryOnModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zip_ = new ZipManager();
    dz_test::Members members = {{"pkg/pkg.json", "{}"}};
    // Each lip mask has its own width (8, 9 and 10), so a test can tell from the width alone which
    // image of the folder it was given.
    for (int i = 0; i < 3; ++i)
      members.push_back({"pkg/lip/m_00" + std::to_string(i) + ".png", dz_test::PatternPng(8 + i, 4)});
    members.push_back({"pkg/browfx/b_000.png", dz_test::PatternPng(6, 6)});
    members.push_back({"pkg/mat/a_000.png", dz_test::PatternPng(4, 4)});
    members.push_back({"pkg/mat/a_001.png", dz_test::PatternPng(4, 4)});
    std::string name;
    ASSERT_EQ(zip_->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f), 0);
  }
  static void TearDownTestSuite() {
    delete zip_;
    zip_ = nullptr;
  }
  // Returns the module even when parsing fails, so a test can look at what a refused description
  // left behind. The parse code goes to result when the caller passes one.
  std::unique_ptr<GXInsideTryOnModule> Make(const std::string& json, int* result = nullptr) {
    auto module = std::make_unique<GXInsideTryOnModule>(zip_, nullptr, "pkg");
    module->setPackageName("pkg");
    const int code = module->parseJson(Json::parse(json), "1.0");
    if (result) *result = code;
    return module;
  }
  // Modules receive this raw pointer, so it has to outlive them. They are locals of the tests and
  // are gone before TearDownTestSuite deletes it.
  static ZipManager* zip_;
};
ZipManager* TryOnModuleTest::zip_ = nullptr;

// Each row gives a description, the parse code, the kind number taken from the tag, and the values
// the getters must then return. Tags and lipstick types match without regard to case ("LipStick",
// "METAL"). A tag that names no kind, such as "lips" or an empty one, still parses with code 0 and
// gives kind 0.
TEST_F(TryOnModuleTest, PartDescriptions) {
  // Fields a row does not describe are expected at their defaults: red 1, green 0, position 0,0
  // and image scale 1. Out-of-range numbers are pulled back instead of failing the parse: position
  // -5 becomes 0, 1e12 becomes the largest int, and a scale of -2 falls back to 1. Hair turns its
  // highlight into a factor, 0.7 at the top and 1 at the bottom, so 3 reads as 0.7 and -1 as 1,
  // while lipstick keeps 0.25 as given.
  const struct {
    std::string json;
    int result, kind;
    float r, g, highlight;
    int x, y, finish;
    float scale;
  } cases[] = {
      {R"({"tag": "LipStick", "name": "a", "color": [255, 128, 0], "position": [-5, 20]})", 0, 2, 1, 0.50196f, 1, 0, 20, 0, 1},
      {R"({"tag": "lips", "name": "a", "color": [255, 0, 0, 255], "position": [3]})", 0, 0, 1, 0, 0, 0, 0, 0, 1},
      {R"({"tag": "blush", "name": "a", "imageScale": 0.0005, "position": [1e12, 7]})", 0, 4, 1, 0, 0, 2147483647, 7, 0, 0.0005f},
      {R"({"tag": "blush", "name": "a", "imageScale": -2})", 0, 4, 1, 0, 0, 0, 0, 0, 1},
      // Numbers past the float range are held at its end, never infinite.
      {R"({"tag": "blush", "name": "a", "imageScale": 1e300})", 0, 4, 1, 0, 0, 0, 0, 0, std::numeric_limits<float>::max()},
      // 1 is kept; a position or colour of another length is refused whole.
      {R"({"tag": "blush", "name": "a", "position": [1, 2]})", 0, 4, 1, 0, 0, 1, 2, 0, 1},
      {R"({"tag": "blush", "name": "a", "position": [4, 5, 6], "color": [0, 255, 0, 0]})", 0, 4, 1, 0, 0, 0, 0, 0, 1},
      {R"({"tag": "lipstick", "name": "a", "lipstickType": "METAL", "highlight": 0.25})", 0, 2, 1, 0, 0.25f, 0, 0, 4, 1},
      {R"({"tag": "lipstick", "name": "a", "lipstickType": "glossy"})", 0, 2, 1, 0, 1, 0, 0, 0, 1},
      {R"({"tag": "haircolor", "name": "h", "highlight": 3})", 0, 1, 1, 0, 0.7f, 0, 0, 0, 1},
      {R"({"tag": "haircolor", "name": "h", "highlight": -1})", 0, 1, 1, 0, 1, 0, 0, 0, 1},
      // No "highlight": the default input's factor, not a raw 0 (white hair).
      {R"({"tag": "haircolor", "name": "h"})", 0, 1, 1, 0, 1, 0, 0, 0, 1},
      {R"({"tag": "foundation", "color": [1, 2, 3]})", -8, 10, 1, 0, 0, 0, 0, 0, 1},
      {R"({"tag": "", "name": "n"})", 0, 0, 1, 0, 0, 0, 0, 0, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.json);
    // Starts at a value no row expects, so a code that was not written would show up as a failure.
    int result = 1;
    auto m = Make(t.json, &result);
    EXPECT_EQ(result, t.result);
    EXPECT_EQ(m->getTryOnType(), t.kind);
    // A missing name stops the parse with -8 after the tag has been read, which is why the kind is
    // still 10. The row's colour has green 2, which would read as about 0.0078; an exact 0 shows
    // that the colour was not taken.
    if (t.result != 0) {
      EXPECT_EQ(m->getName(), "");
      EXPECT_FLOAT_EQ(m->getColor()[1], 0.0f);  // nothing read after the name
      continue;
    }
    EXPECT_NEAR(m->getColor()[0], t.r, 1e-5);
    EXPECT_NEAR(m->getColor()[1], t.g, 1e-5);
    // Alpha stays 1 because a JSON colour has exactly three numbers. The row with [0, 255, 0, 0]
    // would give alpha 0 and green 1 if its first or last number were used.
    EXPECT_FLOAT_EQ(m->getColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(m->getHighlight(), t.highlight);
    EXPECT_EQ(m->getPosition()[0], t.x);
    EXPECT_EQ(m->getPosition()[1], t.y);
    EXPECT_EQ(m->getLipstickFinish(), t.finish);
    EXPECT_FLOAT_EQ(m->getImageScale(), t.scale);
    EXPECT_TRUE(std::isfinite(m->getImageScale()));  // its reciprocal reaches the shaders
    EXPECT_FLOAT_EQ(m->getMemoryMB(), 10.0f);
  }
  // A second description starts over: no finish or position is left behind.
  auto again = Make(R"({"tag": "lipstick", "name": "a", "lipstickType": "metal", "position": [4, 5]})");
  // Parses into the same object on purpose; a new module would hide anything the first description
  // left behind.
  again->parseJson(Json::parse(R"({"tag": "lipstick", "name": "a"})"), "1.0");
  EXPECT_EQ(again->getLipstickFinish(), 0);
  EXPECT_EQ(again->getPosition()[1], 0);
}

// Raw midtone 0, 0.5 and 1 map to factors 0.6, 1.0 and 1.9. The curve is not a straight line: the
// first half adds 0.4 and the second 0.9. Input outside 0 to 1 is clamped first, so -3 gives the
// factor of 0 and 7 that of 1.
TEST_F(TryOnModuleTest, HairMidtoneFormula) {
  for (const auto& t : std::vector<std::pair<float, float>>{{0.0f, 0.6f}, {0.5f, 1.0f}, {1.0f, 1.9f},
                                                           {-3.0f, 0.6f}, {7.0f, 1.9f}}) {
    auto m = Make(R"({"tag": "haircolor", "name": "h", "midtone": )" + std::to_string(t.first) + "}");
    EXPECT_NEAR(m->getMidtone(), t.second, 1e-5) << t.first;
  }
  // Only hair reads "midtone".
  EXPECT_FLOAT_EQ(Make(R"({"tag": "blush", "name": "b", "midtone": 0})")->getMidtone(), 1.0f);
}

// Covers how folder names in a description become image lists, and how the material lists of
// contour and eye shadow are numbered. Folders are looked up inside the package, so "lip" yields
// its three masks and "browfx" its single image.
TEST_F(TryOnModuleTest, KindsFoldersAndMaterials) {
  // The line mask fills the main image list and the all-lip mask the extra one, hence counts of 3
  // and 1 below.
  auto line = Make(R"({"tag": "lipline", "name": "l", "liplineType": "LINE", "lipLineMask": "lip",
                       "lipAllMask": "browfx", "lineWidthRatio": 0.3})");
  EXPECT_EQ(line->getLiplineType(), 0);
  EXPECT_EQ(line->getImageCount(), 3);
  EXPECT_EQ(line->getExtraImageCount(), 1);
  EXPECT_FLOAT_EQ(line->getLineWidthRatio(), 0.3f);
  EXPECT_FLOAT_EQ(Make(R"({"tag": "lipline", "name": "l", "liplineType": "line"})")->getLineWidthRatio(), 1.0f);
  GXImagePtr image;
  // Index 2 is the third lip mask, whose width is 8 + 2 = 10.
  ASSERT_TRUE(line->getImage(1, 2, image));
  EXPECT_EQ(image->width, 10);
  // "dotted" leaves the previous lip-line type; "full" switches.
  line->parseJson(Json::parse(R"({"tag": "lipline", "name": "l", "liplineType": "full", "lipFullMask": "lip"})"), "");
  EXPECT_EQ(line->getLiplineType(), 1);
  // The lip-line type is carried over from the earlier parse, unlike the lipstick finish and the
  // position, which start again with every description.
  line->parseJson(Json::parse(R"({"tag": "lipline", "name": "l", "liplineType": "dotted"})"), "");
  EXPECT_EQ(line->getLiplineType(), 1);

  // For a brow the mask's folder, position and scale come back through the general image getters,
  // and the effect has its own. The one-number effect position is refused whole and stays 0, and
  // the effect scale of 0 falls back to 1.
  auto brow = Make(R"({"tag": "brow", "name": "b", "maskPath": "lip", "effectPath": "browfx",
                       "maskPosition": [4, 5], "maskScale": 2, "effectPosition": [6], "effectScale": 0})");
  EXPECT_EQ(brow->getPosition()[1], 5);
  EXPECT_FLOAT_EQ(brow->getImageScale(), 2.0f);
  EXPECT_EQ(brow->getEffectPosition()[0], 0);
  EXPECT_FLOAT_EQ(brow->getEffectScale(), 1.0f);
  EXPECT_EQ(brow->getExtraImageCount(), 1);

  auto contour = Make(R"({"tag": "contour", "name": "c", "materials": [
      {"type": "contour_shadow", "imagePath": "mat", "areaIndex": 1, "color": [0, 255, 0], "imageScale": 2},
      {"type": "Contour_Shadow", "areaIndex": 2},
      {"areaIndex": 2, "position": [-1, 9]}],
      "effectMaterials": [{"imagePath": "mat", "strength": 0.5}, {"imagePath": "none"}]})");
  // Mask and effect materials share one list, masks first: indexes 0 to 2 are the three masks, 3
  // and 4 the two effects. Only the masks count as parameter materials.
  ASSERT_EQ(contour->getMaterialCount(), 5);
  EXPECT_EQ(contour->getParamMaterialCount(), 3);
  EXPECT_EQ(contour->getMaterial(0).notShadow, 0);
  // The material type is compared exactly, unlike the tag, so "Contour_Shadow" is not the shadow
  // type. A material with no type counts as not shadow as well.
  EXPECT_EQ(contour->getMaterial(1).notShadow, 1);
  EXPECT_EQ(contour->getMaterial(2).notShadow, 1);
  EXPECT_FLOAT_EQ(contour->getMaterial(0).color[1], 1.0f);
  EXPECT_FLOAT_EQ(contour->getMaterial(1).color[0], 1.0f);  // no "color": white
  EXPECT_EQ(contour->getMaterial(2).position[1], 9);
  EXPECT_FLOAT_EQ(contour->getMaterial(3).strength, 0.5f);
  // Materials 0 and 3 both name the folder with two images. Material 4 names a folder the package
  // lacks and 5 is one past the end of the list; both report 0 images.
  EXPECT_EQ(contour->getMaterialImageCount(0), 2);
  EXPECT_EQ(contour->getMaterialImageCount(3), 2);
  EXPECT_EQ(contour->getMaterialImageCount(4), 0);
  EXPECT_EQ(contour->getMaterialImageCount(5), 0);
  // Any index outside the five materials gives false. 5 is the first such index, so it tests the
  // bound itself, while 9 lies well beyond it.
  EXPECT_FALSE(contour->getMaterialImage(1, 0, image, 9));
  EXPECT_FALSE(contour->getMaterialImage(1, 0, image, 5));
  EXPECT_TRUE(contour->getMaterialImage(1, 1, image, 0));
  EXPECT_FALSE(contour->getExtraImage(1, 0, image));
  // Eye shadow materials never count as "not shadow".
  auto shadow = Make(R"({"tag": "eyeshadow", "name": "e", "materials": [{"type": "x"}]})");
  EXPECT_EQ(shadow->getMaterial(0).notShadow, 0);
  EXPECT_EQ(shadow->getMaterial(0).areaIndex, 1);  // no "areaIndex": the first area
}

// Patches change a module that is already parsed, and the last value that could be read stays in
// force. The test then fixes the detection bits that each kind asks for.
TEST_F(TryOnModuleTest, PatchesAndDetectionBits) {
  auto hair = Make(R"({"tag": "haircolor", "name": "h"})");
  EXPECT_EQ(hair->getSolution(), 1);
  // The patch name is matched exactly, so "Patch1" has no effect and the solution stays 1.
  hair->applyPatch("Patch1", Json::parse(R"({"solution": 2})"));
  EXPECT_EQ(hair->getSolution(), 1);
  hair->applyPatch("patch1", Json::parse(R"({"solution": 2})"));
  EXPECT_EQ(hair->getSolution(), 2);
  hair->applyPatch("patch1", Json::parse(R"({"solution": 1e20})"));
  EXPECT_EQ(hair->getSolution(), 2147483647);
  // A number written as a string is not converted. The solution keeps the held value from the
  // patch before it.
  hair->applyPatch("patch1", Json::parse(R"({"solution": "3"})"));
  EXPECT_EQ(hair->getSolution(), 2147483647);
  // The nonzero masks share their lowest bit. Both lip kinds ask for what contour asks for,
  // 0x1000001, plus the single bit 0x80000000000000. A tag that names no kind asks for nothing.
  const std::pair<const char*, uint64_t> bits[] = {
      {"haircolor", 0x20000001ULL}, {"lipstick", 0x80000001000001ULL}, {"lipline", 0x80000001000001ULL},
      {"contour", 0x1000001ULL},    {"stampliner", 0x1000001ULL},      {"nothing", 0}};
  for (const auto& b : bits)
    EXPECT_EQ(Make(std::string(R"({"name": "x", "tag": ")") + b.first + "\"}")->detectConfig(), b.second)
        << b.first;
}

// Sets and reads records for several kinds. The first argument is the kind number, the same one
// getTryOnType returns: 1 for hair, 2 lipstick, 3 lip line, 6 contour, 8 eyeliner. A kind writes
// only the record fields that belong to it.
TEST_F(TryOnModuleTest, ParameterRecord) {
  TryOnParam p{};
  p.color[0] = 255;
  p.color[3] = 128;
  p.strength = 0.4f;
  p.midtone = 0.5f;
  p.highlight = 1.0f;
  auto hair = Make(R"({"tag": "haircolor", "name": "h"})");
  // The record's 128 becomes alpha 128 / 255, its midtone 0.5 the factor 1.0 and its highlight 1
  // the factor 0.7. Reading the record back has to undo all three conversions.
  hair->setTryOnParams(1, &p);
  EXPECT_FLOAT_EQ(hair->getColor()[3], 128.0f / 255.0f);
  EXPECT_NEAR(hair->getMidtone(), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(hair->getHighlight(), 0.7f);
  TryOnParam out{};
  // A marker value that a hair module must leave standing, which shows that reading does not clear
  // or fill the whole record.
  out.lineWidthRatio = -5;
  hair->getTryOnParams(1, &out);
  EXPECT_NEAR(out.color[3], 128.0f, 1e-4);
  EXPECT_FLOAT_EQ(out.midtone, 0.5f);
  EXPECT_FLOAT_EQ(out.highlight, 1.0f);
  EXPECT_FLOAT_EQ(out.lineWidthRatio, -5);  // not this kind's field
  EXPECT_FLOAT_EQ(hair->getStrength(), 0.4f);

  // NaN and infinity leave their fields unchanged.
  TryOnParam bad = p;
  bad.color[1] = std::numeric_limits<float>::quiet_NaN();
  bad.strength = std::numeric_limits<float>::infinity();
  bad.midtone = std::numeric_limits<float>::quiet_NaN();
  bad.highlight = std::numeric_limits<float>::quiet_NaN();
  // Each field is judged by itself: the other numbers in this record are the ones already set, and
  // only the non-finite ones are skipped.
  hair->setTryOnParams(1, &bad);
  EXPECT_FLOAT_EQ(hair->getColor()[1], 0.0f);
  EXPECT_FLOAT_EQ(hair->getStrength(), 0.4f);
  EXPECT_NEAR(hair->getMidtone(), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(hair->getHighlight(), 0.7f);
  // A null record is accepted in both directions; the calls only have to return.
  hair->setTryOnParams(1, nullptr);
  hair->getTryOnParams(1, nullptr);
  // The record reports a described highlight as given, not its factor.
  Make(R"({"tag": "haircolor", "name": "h", "highlight": 0.5})")->getTryOnParams(1, &out);
  EXPECT_FLOAT_EQ(out.highlight, 0.5f);
  // Hair described with neither: its record, read and set back, keeps both
  // factors (1.0 each).
  auto plain = Make(R"({"tag": "haircolor", "name": "h"})");
  plain->getTryOnParams(1, &out);
  // The record has to hold the raw values behind the factors: midtone 0.5 and highlight 0. If it
  // held the factors themselves, setting them back would convert them again, turning midtone 1.0
  // into 1.9 and highlight 1.0 into 0.7.
  plain->setTryOnParams(1, &out);
  EXPECT_NEAR(plain->getMidtone(), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(plain->getHighlight(), 1.0f);

  auto lipstick = Make(R"({"tag": "lipstick", "name": "l", "lipstickType": "matte"})");
  p.lipstickFinish = 7;
  lipstick->setTryOnParams(2, &p);
  EXPECT_EQ(lipstick->getLipstickFinish(), 0);
  // 4 is the highest finish accepted. 5, like the 7 above, falls back to 0 and is not clamped to
  // 4.
  for (const auto& finish : std::vector<std::pair<int, int>>{{3, 3}, {4, 4}, {5, 0}}) {
    p.lipstickFinish = finish.first;
    lipstick->setTryOnParams(2, &p);
    EXPECT_EQ(lipstick->getLipstickFinish(), finish.second) << finish.first;
  }
  p.lipstickFinish = 3;
  p.highlight = 0.3f;
  lipstick->setTryOnParams(2, &p);
  // Lipstick stores the highlight unconverted, so 0.3 comes back as 0.3 from both the getter and
  // the record.
  EXPECT_FLOAT_EQ(lipstick->getHighlight(), 0.3f);
  lipstick->getTryOnParams(2, &out);
  EXPECT_EQ(out.lipstickFinish, 3);
  EXPECT_FLOAT_EQ(out.highlight, 0.3f);
  EXPECT_EQ(out.regionCount, 0);

  auto lipline = Make(R"({"tag": "lipline", "name": "l", "lineWidthRatio": 0.2})");
  p.lineWidthRatio = 0.6f;
  lipline->setTryOnParams(3, &p);
  lipline->getTryOnParams(3, &out);
  EXPECT_FLOAT_EQ(out.lineWidthRatio, 0.6f);

  // Effect materials are no regions of the record.
  auto contour = Make(R"({"tag": "contour", "name": "c", "materials": [{"areaIndex": 1}, {"areaIndex": 2}, {"areaIndex": 2}],
                          "effectMaterials": [{"strength": 0.5}]})");
  TryOnParam regions{};
  regions.regionCount = 0;  // not read: the module's mask materials count
  // Regions are matched by area index and not by their place in the array. The entry for area 2
  // therefore reaches both materials of that area, indexes 1 and 2, and the entries for areas 9
  // and 7 match nothing.
  regions.regions[0] = {2, 0.25f, {0, 51, 255, 128}};
  regions.regions[1] = {9, 0.75f, {0, 0, 0, 0}};
  regions.regions[2] = {7, 0.5f, {0, 0, 0, 0}};
  contour->setTryOnParams(6, &regions);
  // No region names area 1, so this material keeps its default strength.
  EXPECT_FLOAT_EQ(contour->getMaterial(0).strength, 1.0f);
  EXPECT_FLOAT_EQ(contour->getMaterial(1).strength, 0.25f);
  EXPECT_FLOAT_EQ(contour->getMaterial(2).color[1], 0.2f);
  EXPECT_FLOAT_EQ(contour->getMaterial(2).color[3], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(contour->getMaterial(3).strength, 0.5f);
  contour->getTryOnParams(6, &out);
  // Reading back gives one region for each mask material in list order, so area 2 appears twice,
  // both times with strength 0.25.
  ASSERT_EQ(out.regionCount, 3);
  EXPECT_EQ(out.regions[0].areaIndex, 1);
  EXPECT_EQ(out.regions[2].areaIndex, 2);
  EXPECT_FLOAT_EQ(out.regions[2].strength, 0.25f);
  EXPECT_NEAR(out.regions[2].color[2], 255.0f, 1e-4);
  // Nor are they changed by one (their area is the first by default).
  auto effect = Make(R"({"tag": "contour", "name": "c", "materials": [{"areaIndex": 2}], "effectMaterials": [{"strength": 0.5}]})");
  TryOnParam first{};
  first.regions[0] = {1, 0.25f, {0, 0, 0, 0}};
  // The region names area 1, which is also the effect material's default area. Were effects
  // matched too, the strength at index 1 would drop from 0.5 to 0.25.
  effect->setTryOnParams(6, &first);
  EXPECT_FLOAT_EQ(effect->getMaterial(1).strength, 0.5f);
  // Another kind's record has no regions, whatever the record held before.
  lipstick->getTryOnParams(2, &out);
  EXPECT_EQ(out.regionCount, 0);
  // More mask materials than the record has room for: the record's room.
  std::string many = R"({"tag": "eyeliner", "name": "e", "materials": [{})";
  // The list already holds one empty material and the loop adds TRYON_MAX_REGION_COUNT + 1 more,
  // so the module has two more than a record can hold.
  for (int i = 1; i < TRYON_MAX_REGION_COUNT + 2; ++i) many += ", {}";
  auto liner = Make(many + "]}");
  // Setting has to stop at the end of the record's array just as reading does, since both walk a
  // longer material list.
  liner->setTryOnParams(8, &regions);
  liner->getTryOnParams(8, &out);
  EXPECT_EQ(out.regionCount, TRYON_MAX_REGION_COUNT);
  // A kind with no materials asked for regions touches none.
  Make(R"({"tag": "blush", "name": "b"})")->setTryOnParams(6, &regions);
}

// Makes a detection result with one record per id and nothing else filled in. The result points
// into the caller's vector, so that vector must outlive it and must not be refilled while the
// result is in use.
du_zadero_human_action_t Faces(std::vector<du_zadero_face_t>& records, std::vector<int> ids) {
  records.assign(ids.size(), du_zadero_face_t{});
  for (size_t i = 0; i < ids.size(); ++i) records[i].face106.ID = ids[i];
  du_zadero_human_action_t result{};
  result.p_face = records.data();
  result.face_count = static_cast<int>(records.size());
  return result;
}

// Follows the table of states kept per face id. updateInstances adds a state for each new face,
// update drops those of faces no longer detected, and setInstanceState changes one target, or all
// of them for -1.
TEST_F(TryOnModuleTest, FacesLeavingAndReturning) {
  auto m = Make(R"({"tag": "blush", "name": "b"})");
  std::vector<du_zadero_face_t> records;
  GXEventList events;
  const fx::GXPlayingParam playing;
  du_zadero_human_action_t two = Faces(records, {3, 7});
  m->updateInstances(&two);
  ASSERT_EQ(m->instanceStates().size(), 2u);
  EXPECT_EQ(m->getInstanceState(3).getState(), fx::GX_STATE_INVISIBLE);
  m->setInstanceState(fx::GX_STATE_PLAYING, &playing, events, -1);
  m->update(1, 0, 0, &two, events, 0, 40);
  // A second vector is needed because the two-face result still points into the first one and is
  // used again below.
  std::vector<du_zadero_face_t> one;
  du_zadero_human_action_t left = Faces(one, {3});
  m->update(2, 0, 0, &left, events, 0, 40);
  EXPECT_EQ(m->instanceStates().size(), 1u);
  // Asking for a face that has left throws instead of creating a state, and the message names the
  // id.
  try {
    m->getInstanceState(7);
    ADD_FAILURE() << "no throw";
  } catch (const dovoradad::GXException& e) {
    EXPECT_STREQ(e.what(), "faceId 7 not found in tryonStateMap.");
  }
  // The face returns with a fresh invisible state.
  m->updateInstances(&two);
  // Face 7 was playing when it left. Invisible here shows that its old state was discarded and not
  // kept for its return.
  EXPECT_EQ(m->getInstanceState(7).getState(), fx::GX_STATE_INVISIBLE);
  // A disabled module neither steps nor drops the states of faces gone.
  m->setEnabled(false);
  m->update(3, 0, 0, &left, events, 0, 40);
  EXPECT_EQ(m->instanceStates().size(), 2u);

  // Face 0 is a target like any other, not every face.
  auto zero = Make(R"({"tag": "blush", "name": "b"})");
  std::vector<du_zadero_face_t> zeroRecords;
  du_zadero_human_action_t withZero = Faces(zeroRecords, {0, 7});
  zero->updateInstances(&withZero);
  zero->setInstanceState(fx::GX_STATE_PLAYING, &playing, events, 0);
  EXPECT_EQ(zero->getInstanceState(0).getState(), fx::GX_STATE_PLAYING);
  EXPECT_EQ(zero->getInstanceState(7).getState(), fx::GX_STATE_INVISIBLE);

  // Hair keeps one state under target 0 whatever the faces.
  auto hair = Make(R"({"tag": "haircolor", "name": "h"})");
  hair->updateInstances(&two);
  // The call names face 7, yet the state that changes is the one under target 0, as the checks
  // below show.
  hair->setInstanceState(fx::GX_STATE_PLAYING, &playing, events, 7);
  hair->update(1, 0, 0, &two, events, 0, 40);
  ASSERT_EQ(hair->instanceStates().size(), 1u);
  EXPECT_EQ(hair->getInstanceState(0).getState(), fx::GX_STATE_PLAYING);
}

// Makes the module through the kind registry, as code that knows only the type number would, and
// checks the table from public ids to kinds.
TEST(TryOnModuleKind, RegisteredAsTypeNineteen) {
  fx::ModuleKindRegistry kinds;
  fx::RegisterModuleKinds(kinds);
  const auto make = kinds.find(19);
  ASSERT_NE(make, nullptr);
  // The factory returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
  std::unique_ptr<fx::GXInsideBaseModule> module(make({nullptr, nullptr, "pkg"}));
  EXPECT_EQ(module->moduleType(), 19);
  EXPECT_NE(dynamic_cast<GXInsideTryOnModule*>(module.get()), nullptr);
  // The mapping is a table and not a subtraction of 700: 706 gives 10 and 707 gives 6, although
  // 701 gives 1 and 711 gives 11. The ids just outside, 700 and 712, give 0.
  EXPECT_EQ(fx::TryOnTypeFromPublicId(706), 10);
  EXPECT_EQ(fx::TryOnTypeFromPublicId(707), 6);
  EXPECT_EQ(fx::TryOnTypeFromPublicId(712), 0);
  EXPECT_EQ(fx::TryOnTypeFromPublicId(700), 0);
  EXPECT_EQ(fx::TryOnTypeFromPublicId(701), 1);
  EXPECT_EQ(fx::TryOnTypeFromPublicId(711), 11);
}

}  // namespace
