/*
 * Feeds JSON package descriptions to PackageReader and checks which modules the manager ends up
 * with, in what order, under which names and with which log lines. The returned package id leads
 * back to its modules, which the fixture's Names flattens into short strings for comparison. What
 * can be made depends on the kind table behind ModuleKinds(), so a test installs the kinds it
 * needs before it reads a package. Packages with files or a filter style must first be loaded into
 * the ZipManager under the name later passed to the reader. A last test pins the constant lookup
 * tables.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <new>
#include <string>

#include "effect/module/action_events.h"
#include "effect/module/effect_tables.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "largest_allocation.h"
#include "log_capture.h"
#include "module_test_kit.h"
#include "package_writer.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;
using Lines = std::vector<std::string>;

// A filter kind that takes any model container as its style.
class StyleModule : public dz_test::ScriptedModule, public GXFilterStyleHooks {
 public:
  // The 3 is the module type, the same slot in which FilterOnlyPackages installs MakeStyle.
  explicit StyleModule(const GXModuleArgs& args) : ScriptedModule(3, args) {}
  bool loadStyle(void* container) override {
    // A name set earlier survives. The fixed text equals the package name used in
    // FilterOnlyPackages, where a second read then meets a name already taken.
    if (container && name_.empty()) name_ = "style";
    return container != nullptr;
  }
};
GXInsideBaseModule* MakeStyle(const GXModuleArgs& args) { return new StyleModule(args); }

class PackageReaderTest : public ::testing::Test {
 protected:
  // Writes a module as type, colon, name, so type 0 named "a" gives "0:a" and an unnamed type 23
  // gives "23:". The order is the one the manager returns, and the tests compare it too.
  std::vector<std::string> Names(int packageId) {
    std::vector<std::string> names;
    for (GXInsideBaseModule* m : manager_.getModulesOfPackage(packageId))
      names.push_back(std::to_string(m->moduleType()) + ":" + m->getName());
    return names;
  }

  // Members are destroyed in reverse order, so the manager goes first, while the zip manager it
  // points to and the scripted kinds still exist. Types 3, 8, 12 and 16 are not listed here; the
  // tests that need them install them.
  dz_test::ScopedScriptedKinds kinds_{{{0, {}}, {2, {}}, {4, {}}, {7, {}}, {9, {}}, {10, {}},
                                       {11, {}}, {6, {}}, {23, {}}, {24, {}}, {25, {}},
                                       {26, {}}, {28, {}}, {17, {}}}};
  dovoradad::ZipManager zip_;
  GXPackageManager manager_{nullptr, &zip_, nullptr};
};

TEST_F(PackageReaderTest, VersionsAndNames) {
  // Names keep their section prefix for version "2.0" and lose it for "3.0" or for no version at
  // all. When both keys are present version2 decides, and a numeric 3.0 is not taken as the string
  // "3.0": it gives prefixed names.
  const struct {
    Json version;
    std::vector<std::string> names;
  } cases[] = {
      {{{"version", "2.0"}}, {"2:beautifyParts/b", "0:parts/a", "4:deformation_x"}},
      {{{"version2", "3.0"}, {"version", "2.0"}}, {"2:b", "0:a", "4:deformation_x"}},
      {Json::object(), {"2:b", "0:a", "4:deformation_x"}},
      {{{"version", 3.0}}, {"2:beautifyParts/b", "0:parts/a", "4:deformation_x"}},
      {{{"version", "2.0"}, {"version2", "3.1"}}, {"2:b", "0:a", "4:deformation_x"}},
  };
  for (const auto& c : cases) {
    Json description = c.version;
    description["parts"] = {{"a", Json::object()}};
    // Added after "parts" but read before it, because the JSON object iterates its keys in byte
    // order.
    description["beautifyParts"] = {{"b", Json::object()}};
    // Not a generic section: nothing made from it.
    description["deformationParts"] = {{"x", Json::object()}};
    const int id = manager_.PackageReader(description, "pkg");
    // Made through the factory, so it joins the package behind the modules already read and comes
    // last in Names. Had the reader made something from deformationParts, an extra entry would
    // show.
    manager_.ModuleTypeFactory(4, id, "pkg")->setName("deformation_x");
    EXPECT_EQ(Names(id), c.names) << description;
  }
}

// Memory may run out at any request the reader makes: the call throws or
// answers, and what it leaves is whole. Every package left has its record
// (its state changes and its modules read), every module it names is there,
// and the manager's end frees what was made (LeakSanitizer checks at exit).
TEST_F(PackageReaderTest, AReaderThatRunsOutOfMemoryLeavesWholeRecords) {
  Json description = {{"version", "3.0"}};
  description["parts"] = {{"a", Json::object()}, {"b", Json::object()}};
  description["beautifyParts"] = {{"c", Json::object()}};
  long requests = 0;
  {
    GXPackageManager manager{nullptr, &zip_, nullptr};
    // Refused requests are numbered from 1 below, so 0 refuses none and this run only counts what
    // a full read asks for.
    dz_test::RefusedAllocation count(0);
    EXPECT_GT(manager.PackageReader(description, "pkg"), 0);
    requests = count.requests();
  }
  ASSERT_GT(requests, 0);
  // Moves the failure through the read one request at a time. A new manager for each pass keeps
  // the leftovers of one failure out of the next.
  for (long refused = 1; refused <= requests; ++refused) {
    SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
    GXPackageManager manager{nullptr, &zip_, nullptr};
    dz_test::CapturedLog([&] {
      try {
        // Declared inside the try block, so unwinding destroys it before the handler runs and the
        // checks below are outside its scope.
        dz_test::RefusedAllocation watch(refused);
        manager.PackageReader(description, "pkg");
      } catch (const std::bad_alloc&) {
      }
    });
    for (const int32_t id : manager.getPackageIds()) {
      manager.setPackageState(id, GX_PACKAGE_PLAYING);
      // The ids a caller is given for the package lead to modules.
      for (const int32_t moduleId : manager.getModuleIdsOfPackage(id)) {
        EXPECT_NE(manager.getModule(moduleId), nullptr) << moduleId;
      }
      for (GXInsideBaseModule* module : manager.getModulesOfPackage(id)) {
        // Stops the test on null, because the next line dereferences the module.
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getPackageId(), id);
      }
    }
  }
}

TEST_F(PackageReaderTest, ModuleIdsFollowSectionsInByteOrder) {
  const Json description = {{"soundParts", {{"s", {{"name", "x.mp3"}}}}},
                            {"parts", {{"p2", Json::object()}, {"p1", Json::object()}}},
                            {"SparkleFilter", {{"k", Json::object()}}},
                            {"faceExchange", Json::object()},
                            {"backgroundEdge", Json::object()}};
  const int id = manager_.PackageReader(description, "pkg");
  // The generic sections come first in byte order, which puts the uppercase S before p and s.
  // backgroundEdge and faceExchange follow them, although their keys sort before "parts". Within
  // "parts", p1 precedes p2 whatever the order written.
  EXPECT_EQ(Names(id), (Lines{"28:k", "0:p1", "0:p2", "1:s", "6:__backgroundEdge", "10:faceExchange"}));
  const std::vector<int32_t> ids = manager_.getModuleIdsOfPackage(id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // The sound is looked up by package name, three underscores and file name, not by its part key
  // "s". It is the fourth module, hence ids[3].
  EXPECT_EQ(manager_.findSoundModule("pkg___x.mp3"), ids[3]);
  EXPECT_EQ(manager_.getFolderModuleMap().at("pkg/p1"), ids[1]);
  EXPECT_EQ(manager_.getFolderModuleMap().size(), 6u);
  // The next package starts new folder maps and takes the next id.
  EXPECT_EQ(manager_.PackageReader(Json{{"parts", {{"q", Json::object()}}}}, "other"), id + 1);
  EXPECT_EQ(manager_.getFolderModuleMap().size(), 1u);
}

TEST_F(PackageReaderTest, TypesWithoutModules) {
  std::string log = dz_test::CapturedLog([&] {
    // GanParts is a known section, but its type yields no module: the reader logs it and goes on
    // to part "a".
    const int id = manager_.PackageReader(
        Json{{"GanParts", {{"g", Json::object()}}}, {"parts", {{"a", Json::object()}}}}, "pkg");
    EXPECT_EQ(Names(id), (Lines{"0:a"}));
    EXPECT_EQ(manager_.ModuleTypeFactory(13, id, "pkg"), nullptr);
    // Type 13 is logged by a name, while 29 falls back to its number.
    EXPECT_EQ(manager_.ModuleTypeFactory(29, id, "pkg"), nullptr);
  });
  EXPECT_EQ(log, dz_test::ErrorLine("TODO, tobe implemented module type: GX_MODULE_GAN") +
                     dz_test::ErrorLine("TODO, tobe implemented module type: GX_MODULE_CATCH_BUTTERFLY") +
                     dz_test::ErrorLine("TODO, tobe implemented module type: ModuleTypeID-29"));
}

TEST_F(PackageReaderTest, PartsThatFailAreLeftOut) {
  ScriptedKind failing;
  // This result belongs to type 16, which maskFillParts maps to, so "m" fails with -5 from its own
  // parse. "new" fails with -8 instead, over its sinceSdk value, and "ok" beside it is still read.
  failing.parseResult = -5;
  dz_test::ScopedScriptedKinds more({{16, failing}});
  const Json description = {{"parts", {{"new", {{"sinceSdk", "99.0.0"}}}, {"ok", Json::object()}}},
                            {"maskFillParts", {{"m", Json::object()}}}};
  int id = 0;
  const std::string log = dz_test::CapturedLog([&] { id = manager_.PackageReader(description, "pkg"); });
  EXPECT_EQ(Names(id), (Lines{"0:ok"}));
  EXPECT_NE(log.find("parse json failed -8 for new"), std::string::npos);
  EXPECT_NE(log.find("parse json failed -5 for m"), std::string::npos);
}

TEST_F(PackageReaderTest, MemoryEstimates) {
  // A null totalMem means the key is left out, which gives 30 MB, whereas an explicit 0 stays 0.
  // Negative numbers and strings give 0, and 1e300 is capped at FLT_MAX because it does not fit a
  // float.
  const struct {
    Json totalMem;
    float mb;
  } cases[] = {{Json(), 30.0f}, {12.5, 12.5f}, {-5, 0.0f}, {"x", 0.0f}, {1e300, FLT_MAX}, {0, 0.0f}};
  for (const auto& c : cases) {
    Json part = Json::object();
    if (!c.totalMem.is_null()) part["totalMem"] = c.totalMem;
    const int id = manager_.PackageReader(Json{{"parts", {{"a", part}}}}, "pkg");
    EXPECT_FLOAT_EQ(manager_.getModulesOfPackage(id)[0]->getMemoryMB(), c.mb) << c.totalMem;
  }
}

TEST_F(PackageReaderTest, Parts3D) {
  const Json parts3d = {{"modelList", {Json::object(), Json::object()}},
                        {"catModelList", {Json::object()}},
                        {"dogModelList", {Json::object()}},
                        {"shoesList", {Json::object()}}};
  // Five list entries give four modules: the sticker type decides which lists are read and which
  // type modelList entries get, 23 here but 9 for "cats_avatar" below.
  const int first = manager_.PackageReader(
      Json{{"stickerType", "avatar_facemeshEffect_dog"}, {"parts3d", parts3d}}, "one");
  EXPECT_EQ(Names(first), (Lines{"23:", "23:", "25:", "26:"}));
  const std::string log = dz_test::CapturedLog([&] {
    // The first package still holds its 3D modules, so this one loses its whole parts3d section
    // but keeps the ordinary part.
    const int second = manager_.PackageReader(
        Json{{"stickerType", "cat"}, {"parts3d", parts3d}, {"parts", {{"a", Json::object()}}}}, "two");
    EXPECT_EQ(Names(second), (Lines{"0:a"}));
  });
  EXPECT_EQ(log, dz_test::ErrorLine(
                     "currently, 3d sticker donot support multiple packages, 3dsticker module skipped."));
  // Must come before the third read: with the first package gone, 3D parts are accepted again.
  manager_.removePackage(first);
  const int third = manager_.PackageReader(
      Json{{"stickerType", "cats_avatar"}, {"parts3d", parts3d}}, "three");
  EXPECT_EQ(Names(third), (Lines{"9:", "9:", "26:"}));
}

// A skybox is a 3D part; a 3D part of a kind that cannot be made is left out
// with a log line, the others read.
TEST_F(PackageReaderTest, SkyboxAndUnmadeKindsOf3DParts) {
  dz_test::ScopedScriptedKinds more({{8, {}}, {12, {}}});
  // With no maker for type 8, one of the two sections only logs a line, while the type 12 module
  // of the other stays.
  ModuleKinds().replace(8, nullptr);
  const Json parts3d = {{"particleList", {Json::object()}}, {"skybox", Json::object()}};
  int id = 0;
  const std::string log =
      dz_test::CapturedLog([&] { id = manager_.PackageReader(Json{{"parts3d", parts3d}}, "sky"); });
  EXPECT_EQ(Names(id), (Lines{"12:"}));
  // An unnamed module is filed under the package name and a slash, with nothing after it.
  EXPECT_EQ(manager_.getFolderModuleMap().count("sky/"), 1u);
  EXPECT_NE(log.find("TODO, tobe implemented module type: "), std::string::npos);
}

TEST_F(PackageReaderTest, DeformationsFromThePackageFile) {
  const std::string deformations = R"({"deformations":[{"a":1},{"b":2}]})";
  std::string name;
  ASSERT_EQ(zip_.LoadPackageFromBuffer(
                dz_test::ToBuffer(dz_test::ZipOf({{"def/def.json", R"({"stickerType":"2D"})"},
                                                  {"def/d.json", deformations},
                                                  {"def/bad.json", "{"}})),
                name, 1, -1.0f),
            0);
  ASSERT_EQ(name, "def");
  // Version "2.0" numbers the deformations by their place in the file, from 0. Without a version,
  // as in the next read, they stay unnamed.
  int id = manager_.PackageReader(Json{{"version", "2.0"}, {"deformationFileName", "d.json"}}, "def");
  EXPECT_EQ(Names(id), (Lines{"4:deformation_0", "4:deformation_1"}));
  id = manager_.PackageReader(Json{{"deformationFileName", "d.json"}}, "def");
  EXPECT_EQ(Names(id), (Lines{"4:", "4:"}));
  EXPECT_EQ(manager_.getFolderModuleMap().count("def/"), 1u);
  const std::string log = dz_test::CapturedLog([&] {
    id = manager_.PackageReader(Json{{"deformationFileName", "bad.json"}}, "def");
  });
  EXPECT_TRUE(Names(id).empty());
  EXPECT_NE(log.find("parse deformation json failed: "), std::string::npos);
}

TEST_F(PackageReaderTest, FilterOnlyPackages) {
  // No filter kind: nothing can be made.
  ModuleKinds().replace(3, nullptr);
  // An empty description has no sections to read, so the reader tries the package as a filter
  // style of type 3.
  EXPECT_EQ(manager_.PackageReader(Json::object(), "style"), -4);
  ModuleKinds().replace(3, &MakeStyle);
  EXPECT_EQ(manager_.PackageReader(Json::object(), "style"), -8);  // no container
  std::string name;
  ASSERT_EQ(zip_.LoadPackageFromBuffer(
                dz_test::ToBuffer(dz_test::WriteTar(
                    {{"GXEF.pad", "x"},
                     {"meta.conf.bin", dz_test::MakeMeta("style").SerializePartialAsString()}})),
                name, 1, -1.0f),
            0);
  ASSERT_EQ(name, "style");
  // Counted after the two failed reads, so the later comparison covers only the successful read
  // and the refused one.
  const size_t before = manager_.getAllModules().size();
  const int id = manager_.PackageReader(Json::object(), "style");
  ASSERT_GT(id, 0);
  EXPECT_EQ(manager_.getModuleIdsOfPackage(id).size(), 1u);
  EXPECT_EQ(zip_.GetModelContainer("style"), nullptr);  // released once read
  // The loaded style took the package's name: a second load is refused.
  EXPECT_EQ(manager_.PackageReader(Json::object(), "style"), -33);
  // One more module, not two: the refused read left nothing behind.
  EXPECT_EQ(manager_.getAllModules().size(), before + 1);
  const std::string log = dz_test::CapturedLog([&] { manager_.removePackage(id); });
  EXPECT_EQ(log, "");
  // The kind table is not a fixture member, so the maker would otherwise stay installed after this
  // test.
  ModuleKinds().replace(3, nullptr);
}

TEST(EffectTablesTest, LoadTimeTables) {
  std::vector<std::pair<std::string, int>> sections(PartSectionTypeMap().begin(),
                                                    PartSectionTypeMap().end());
  EXPECT_EQ(sections, (std::vector<std::pair<std::string, int>>{
                          {"3dMicroPlastic", 22}, {"GanParts", 20}, {"SparkleFilter", 28},
                          {"beautifyParts", 2}, {"doublegangerPart", 15}, {"faceMattingPart", 11},
                          {"faceStretchParts", 14}, {"filterParts", 3}, {"headAnimationParts", 17},
                          {"maskFillParts", 16}, {"parts", 0}, {"segmentParts", 21},
                          {"soundParts", 1}}));
  // Compared as a vector, so the order of the sections is checked as well as their names.
  EXPECT_EQ(LegacyPartSections(), (Lines{"parts", "soundParts", "partFilters", "faceMorph",
                                         "backgroundEdge", "parts3d"}));
  EXPECT_STREQ(kCatFaceKindName, "catface");
  EXPECT_STREQ(kDogFaceKindName, "dogface");
  EXPECT_EQ(AnimalIdOffsets(), (std::map<uint64_t, int32_t>{{1, 100000}, {16, 200000}}));
  const CameraQuaternions& q = DefaultCameraQuaternions();
  const float up[4] = {-0.5f, 0.5f, 0.5f, 0.5f};
  // The last component is tiny but not zero. EXPECT_FLOAT_EQ allows four units in the last place,
  // so a plain 0 would fail.
  const float around[4] = {0.0f, 1.0f, 0.0f, -4.371139e-08f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q.turnedUp[i], up[i], 1e-7f) << i;
    EXPECT_FLOAT_EQ(q.turnedAround[i], around[i]) << i;
  }
}

}  // namespace
