// The four mask effect kinds read from one package description by the
// engine's package reader (module factory and kind table), with the shared
// head-animation record and its face selection installed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "mask_effects/head_animation_module.h"

namespace {

using namespace dovoradad::ar::effect;

TEST(MaskEffectsPackage, SectionsMakeTheirModules) {
  dovoradad::ZipManager zip;
  GXPackageManager manager(nullptr, &zip, nullptr);
  const Json description = {
      {"segmentParts", {{"seg", {{"positionType", 65536}, {"color", {255, 0, 0}}}}}},
      {"backgroundEdge", {{"colorStrip", {{"colorArray", {255}}}}}},
      {"headAnimationParts", {{"heads", {{"head_animations", Json::array()}}}}},
      {"doublegangerPart", {{"clone", {{"type", 2}, {"DoublegangerCount", 2}, {"Scale", 0.5}}}}},
  };
  const int id = manager.PackageReader(description, "pkg");
  std::set<std::string> names;
  for (GXInsideBaseModule* m : manager.getModulesOfPackage(id))
    names.insert(std::to_string(m->moduleType()) + ":" + m->getName());
  EXPECT_EQ(names, (std::set<std::string>{"6:__backgroundEdge", "15:clone", "17:heads", "21:seg"}));
  ASSERT_NE(manager.getHeadAnimationCommon(), nullptr);
  EXPECT_TRUE(static_cast<bool>(manager.getHeadAnimationCommon()->update));
  EXPECT_TRUE(manager.hasHeadAnimation());

  // A part that fails its reader is dropped.
  const int bad = manager.PackageReader(
      Json{{"doublegangerPart", {{"clone", {{"type", 7}}}}}}, "bad");
  EXPECT_TRUE(manager.getModulesOfPackage(bad).empty());
}

}  // namespace
