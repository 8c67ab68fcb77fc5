// A package read, its transitions built and frames run through the engine's
// per-frame steps: detection changes become events, transitions move modules,
// and what modules report in one frame is seen by the next.
#include <gtest/gtest.h>

#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;

TEST(FrameStepsTest, EventsTransitionsAndUpdatesInOrder) {
  ScriptedKind perFace;
  perFace.detect = 0x2;
  perFace.perFace = true;
  perFace.frames = 3;
  dz_test::ScopedScriptedKinds kinds({{0, perFace}, {16, ScriptedKind{}}});
  dz_test::TestOwner owner;
  GXPackageManager packages(&owner, nullptr, nullptr);
  GXTransitionManager transitions(nullptr);
  transitions.setPackageManager(&packages);
  const Json description = {
      {"version", "3.0"},
      {"parts", {{"blink", Json::object()}}},
      {"maskFillParts", {{"fill", Json::object()}}},
      {"transitions",
       {{"1", {{"triggers", "H.eye_blink.appear"}, {"targetPart", "blink"}, {"targetState", "playing"},
               {"loop", 1}}},
        {"2", {{"triggers", "A.blink.play"}, {"targetPart", "fill"}, {"targetState", "playing"}}},
        {"3", {{"triggers", "A.blink.hide"}, {"targetPart", "fill"}, {"targetState", "invisible"}}}}}};
  const int id = packages.PackageReader(description, "pkg");
  ASSERT_EQ(transitions.readPackageTransitions(description, packages.getFolderModuleMap(), "pkg",
                                               packages.getFolderDetectMap()),
            0);
  EXPECT_EQ(transitions.triggerActionBits(), 0x2u);
  GXInsideBaseModule* blink = packages.getModule(packages.findModuleInPackage(id, "blink"));
  GXInsideBaseModule* fill = packages.getModule(packages.findModuleInPackage(id, "fill"));
  dz_test::FrameRunner runner(packages, transitions);

  dz_test::Detection still({{4, 0x1}, {6, 0x1}});
  runner.run(still.get());
  EXPECT_EQ(runner.lastChangeCount(), 0u);
  ASSERT_EQ(blink->instanceStates().size(), 2u);  // one per face, made by prepareModules

  dz_test::Detection blinking({{4, 0x3}, {6, 0x1}});
  runner.run(blinking.get());
  EXPECT_EQ(blink->findInstanceState(4)->getState(), GX_STATE_PLAYING);
  EXPECT_EQ(blink->findInstanceState(6)->getState(), GX_STATE_INVISIBLE);
  EXPECT_EQ(fill->findInstanceState(0)->getState(), GX_STATE_INVISIBLE);

  // The play event of the last frame reaches the fill module now.
  runner.run(blinking.get());
  EXPECT_EQ(fill->findInstanceState(0)->getState(), GX_STATE_PLAYING);

  // Face 4 plays its three frames once and hides; the hide event follows.
  for (int i = 0; i < 3; ++i) {
    blink->findInstanceState(4)->advanceFrame();
    runner.run(blinking.get());
  }
  EXPECT_EQ(blink->findInstanceState(4)->getState(), GX_STATE_INVISIBLE);
  runner.run(blinking.get());
  EXPECT_EQ(fill->findInstanceState(0)->getState(), GX_STATE_INVISIBLE);
}

}  // namespace
