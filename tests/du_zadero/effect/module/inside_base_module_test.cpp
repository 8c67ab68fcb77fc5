/*
 * Drives scripted modules through the base module code and compares ids, parsed keys, render
 * indices, log lines and state events with fixed expectations. The fixture sets up scripted kinds
 * and then a package manager; its tests make modules in that manager, feed them JSON through
 * parseBaseJson and read the result back. The instance tests go further: updateInstances creates
 * the states, setInstanceState changes them and appends events to the caller's list, and update
 * steps them. The last two tests use no fixture and check the type names and the registry of
 * module kinds.
 */
#include <gtest/gtest.h>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_kinds.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;
using dz_test::ScriptedModule;

class BaseModuleTest : public ::testing::Test {
 protected:
  // The new module is handed to manager_ under package id 1 and the tests never delete it. Names
  // may repeat: several tests register more than one module called "m" and tell them apart by
  // pointer.
  ScriptedModule* Make(int type = 0, const std::string& name = "m") {
    auto* module = new ScriptedModule(type, GXModuleArgs{nullptr, &manager_, "pkg"});
    module->setName(name);
    manager_.registerModule(module, 1, "pkg");
    return module;
  }

  // Members are built in declaration order and destroyed in reverse, so the scripted kinds exist
  // before manager_ and outlive it. The second flag of type 4 lies above bit 31, so the flags must
  // stay 64 bits wide.
  dz_test::ScopedScriptedKinds kinds_{{{0, ScriptedKind{}}, {4, ScriptedKind{0x1 | 0x200000000ULL}},
                                      {5, ScriptedKind{0x2, 1, true}}}};
  GXPackageManager manager_{nullptr, nullptr, nullptr};
};

TEST_F(BaseModuleTest, IdsAreConsecutiveAndDefaultsHold) {
  ScriptedModule* a = Make();
  ScriptedModule* b = Make();
  // The first id need only be positive; what is fixed is the step of one between modules made in a
  // row.
  EXPECT_GE(a->getModuleId(), 1);
  EXPECT_EQ(b->getModuleId(), a->getModuleId() + 1);
  EXPECT_EQ(a->getPackageId(), 1);
  EXPECT_TRUE(a->isEnabled());
  EXPECT_FLOAT_EQ(a->getTargetFPS(), 25.0f);
  EXPECT_FLOAT_EQ(a->getStrength(), 1.0f);
  EXPECT_FLOAT_EQ(a->getMemoryMB(), 30.0f);
  EXPECT_EQ(a->getRenderIndex(), 1);  // cyclic range [0, 50000), zPosition 0
}

// The accepted and refused rows place the current SDK at 8.9.3 or just above it, below 8.9.4.
// Parts compare as numbers, from the left: 8.10.0 is refused although it sorts before 8.9.3 as
// text, and 7.99.99 passes because 7 is below 8. A value that cannot be read as a version does not
// block the module; "8.9", with two parts, is also logged.
TEST_F(BaseModuleTest, SinceSdk) {
  const struct {
    const char* since;
    bool accepted;
    const char* log;
  } cases[] = {
      {"8.9.3", true, ""},
      {"8.9", true, "parse json #sinceSdk value failed: 8.9"},
      {"8.9.4", false, ""},
      {"8.10.0", false, ""},
      {"9.0.0", false, ""},
      {"x.20.0", true, ""},
      {"7.99.99", true, ""},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    ScriptedModule* m = Make();
    // zPosition acts as a probe: it becomes 4 only if parsing went on past the version check.
    const Json part = {{"sinceSdk", c.since}, {"zPosition", 4}};
    int result = 0;
    const std::string log =
        dz_test::CapturedLog([&] { result = m->parseBaseJson(part, "3.0", true); });
    EXPECT_EQ(result, c.accepted ? 0 : -8) << c.since;
    if (c.accepted) {
      EXPECT_EQ(log, std::string(c.log).empty() ? "" : dz_test::ErrorLine(c.log)) << c.since;
      EXPECT_EQ(m->getZPosition(), 4);
    } else {
      EXPECT_EQ(log, dz_test::ErrorLine(std::string("module type: GX_MODULE_STICKER_2D not "
                                                    "supported on current SDK, minimum: ") +
                                        c.since +
                                        ", this module would be ignored, and result may NOT BE "
                                        "EXPECTED."));
      EXPECT_EQ(m->getZPosition(), 0);  // nothing read
    }
  }
}

TEST_F(BaseModuleTest, CommonKeysFollowTheReadingRules) {
  const struct {
    Json part;
    bool enabled;
    float fps;
    bool discard;
  } cases[] = {
      {Json::object(), true, 25.0f, false},
      {{{"enable", 1}}, false, 25.0f, false},
      {{{"enable", false}, {"targetFPS", 12.5}}, false, 12.5f, false},
      {{{"enable", nullptr}, {"targetFPS", "x"}, {"allowDiscardFrame", true}}, true, 0.0f, true},
  };
  for (const auto& c : cases) {
    ScriptedModule* m = Make();
    // Starting from disabled shows that parsing writes the value even when the key is missing: the
    // empty object must turn the module on again. The rows also separate null from a wrong type: a
    // null "enable" gives the default true, while the number 1 gives false and the text "x" gives
    // a rate of 0, not 25.
    m->setEnabled(false);
    ASSERT_EQ(m->parseBaseJson(c.part, "3.0", true), 0);
    EXPECT_EQ(m->isEnabled(), c.enabled) << c.part;
    EXPECT_FLOAT_EQ(m->getTargetFPS(), c.fps) << c.part;
    EXPECT_EQ(m->getAllowDiscardFrame(), c.discard) << c.part;
  }
}

// Three formulas are covered. With the compat flag and a version up to 3.0 the index is (z + 1) %
// 50000, keeping the sign of C++ remainders: 49999 gives 0 and -50002 gives -50001 % 50000 = -1.
// With the flag and 3.1 it is z itself. Without the flag it is packageId * 100000 + z whatever the
// version, so 2 and 4 give 200004, and results beyond 32 bits are clamped: 30000 and 2000000000
// make 5000000000, which becomes INT32_MAX.
TEST_F(BaseModuleTest, RenderIndex) {
  const struct {
    const char* version;
    bool compat;
    int packageId;
    int z;
    int index;
  } cases[] = {
      {"3.0", true, 2, 4, 5},
      {"2.9", true, 2, 4, 5},
      {"3.1", true, 2, 4, 4},
      {"3.1", false, 2, 4, 200004},
      {"3.0", false, 2, 4, 200004},
      {"3.0", true, 2, -3, -2},
      {"3.0", true, 2, 49999, 0},
      {"3.0", true, 2, -50002, -1},
      {"3.1", false, 30000, 2000000000, INT32_MAX},
      {"3.1", false, -30000, -2000000000, INT32_MIN},
  };
  for (const auto& c : cases) {
    ScriptedModule* m = Make();
    m->parseBaseJson({{"zPosition", c.z}}, c.version, c.compat);
    // The package id changes after parsing, so the index has to use the id held at the time of the
    // call; the registered id 1 would give 100004.
    m->setPackageId(c.packageId);
    std::string log;
    log = dz_test::CapturedLog([&] { EXPECT_EQ(m->getRenderIndex(), c.index) << c.version << " " << c.z; });
    // Without the flag, a z above 99999 would run into the next package's block of 100000 and is
    // logged. A large negative z is not.
    EXPECT_EQ(!log.empty(), !c.compat && c.z > 99999);
  }
}

TEST_F(BaseModuleTest, RenderIndexRange) {
  ScriptedModule* m = Make();
  // With these arguments the index is 2000 + (z + 1) % 1000: z 998 gives 2999, and z 999 wraps
  // back to 2000.
  m->setRenderIndexRange(2000, 0);
  const int expected[][2] = {{999, 2000}, {998, 2999}, {0, 2001}};
  for (const auto& e : expected) {
    m->setZPosition(e[0]);
    EXPECT_EQ(m->getRenderIndex(), e[1]);
  }
  m->setRenderIndexRange(10, 10);
  m->setZPosition(5);
  // 10 + 5 + 1, with no remainder taken, as a length of zero could not divide.
  EXPECT_EQ(m->getRenderIndex(), 16);  // empty range: no wrap
  ScriptedModule* fixed = Make();
  fixed->parseBaseJson(Json::object(), "3.1", true);
  fixed->setRenderIndexRange(2000, 0);
  EXPECT_EQ(fixed->getRenderIndex(), 0);  // not cyclic: the range is ignored
}

// Patches run in key order, not in the order written: alpha, beta, new, omega, zeta. The nonzero 3
// from beta stops the walk and becomes the result of parseBaseJson, so omega and zeta are never
// called.
TEST_F(BaseModuleTest, PatchesInNameOrderAndSinceSdk) {
  ScriptedModule* m = Make(0, "p");
  dz_test::CallLog().clear();
  const Json part = {{"patchSet",
                      {{"zeta", Json::object()},
                       {"alpha", Json::object()},
                       {"new", {{"sinceSdk", "99.0.0"}}},
                       {"beta", {{"result", 3}}},
                       {"omega", Json::object()}}}};
  int result = 0;
  const std::string log = dz_test::CapturedLog([&] { result = m->parseBaseJson(part, "3.0", true); });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(dz_test::CallLog(), (std::vector<std::string>{"p:patch:alpha", "p:patch:beta"}));
  EXPECT_EQ(log, "");  // the walk ended at beta, before "new"
  dz_test::CallLog().clear();
  // A patch that needs a newer SDK is only skipped: the result stays 0 and "b" still runs, unlike
  // a module's own sinceSdk, which refuses the whole module with -8.
  const Json skipped = {{"patchSet", {{"a", {{"sinceSdk", "99.0.0"}}}, {"b", Json::object()}}}};
  const std::string log2 = dz_test::CapturedLog([&] { EXPECT_EQ(m->parseBaseJson(skipped, "3.0", true), 0); });
  EXPECT_EQ(dz_test::CallLog(), (std::vector<std::string>{"p:patch:b"}));
  EXPECT_NE(log2.find("patch: a not supported on current SDK, minimum: 99.0.0"), std::string::npos);
}

TEST_F(BaseModuleTest, InstanceKeysAndStateChanges) {
  ScriptedModule* wholeFrame = Make(4);
  EXPECT_EQ(wholeFrame->instanceKey(7), 0);  // face bit with skin segmentation
  ScriptedModule* perFace = Make(5);
  EXPECT_EQ(perFace->instanceKey(7), 7);
  // The three detected faces 2, 5 and 9 become three instances, which the event counts below rely
  // on.
  dz_test::Detection faces({{2, 0}, {5, 0}, {9, 0}});
  perFace->updateInstances(faces.get());

  std::vector<std::string> calls;
  // The callback is a plain function pointer, so its lambda cannot capture the local vector. A
  // static pointer can be used without capture; it is set in a separate statement because a static
  // initializer runs only once.
  static std::vector<std::string>* sink = nullptr;
  sink = &calls;
  manager_.setCallback(GX_CALLBACK_MODULE_STATE,
                       ToAnyCallback(+[](void*, const char* name, int, int state, int frame,
                                         int target, uint64_t config) {
                         sink->push_back(std::string(name) + " " + std::to_string(state) + " " +
                                         std::to_string(frame) + " " + std::to_string(target) +
                                         " " + std::to_string(config));
                       }));
  GXPlayingParam play;
  GXEventList events;
  EXPECT_EQ(perFace->setInstanceState(GX_STATE_PLAYING, &play, events, 5), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(static_cast<GXAnimeEvent&>(*events[0]).moduleId, perFace->getModuleId());
  EXPECT_EQ(calls, (std::vector<std::string>{"m 2 0 5 2"}));
  events.clear();
  // Every instance; the one already playing does not change.
  EXPECT_EQ(perFace->setInstanceState(GX_STATE_PLAYING, &play, events, -1), 0);
  // Target -1 reaches all three instances, but only 2 and 9 change, hence two events and not
  // three.
  EXPECT_EQ(events.size(), 2u);
  std::string log = dz_test::CapturedLog(
      [&] { EXPECT_EQ(perFace->setInstanceState(GX_STATE_PLAYING, &play, events, 4), -1); });
  EXPECT_EQ(log, dz_test::ErrorLine("there's no inst for id: 4"));
  EXPECT_EQ(events.size(), 2u);
  // manager_ outlives the local vector, so the pointer and the callback are both dropped before
  // the vector goes away.
  sink = nullptr;
  manager_.setCallback(GX_CALLBACK_MODULE_STATE, nullptr);
}

TEST_F(BaseModuleTest, DefaultInstanceAndUpdateEvents) {
  ScriptedKind kind;
  kind.frames = 0;
  dz_test::ScopedScriptedKinds more({{6, kind}});
  ScriptedModule* m = Make(6);
  m->parseBaseJson({{"targetFPS", 0}}, "3.0", true);
  // With no detection at all, the module still gets one instance, under key 0. Its frame count is
  // 1 although the kind has 0 frames.
  m->updateInstances(nullptr);
  GXModuleInstanceState* state = m->findInstanceState(0);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->getState(), GX_STATE_INVISIBLE);
  EXPECT_EQ(state->getFrameCount(), 1);
  EXPECT_FLOAT_EQ(state->getFrameInterval(), 0.0f);
  GXPlayingParam play;
  play.loopCount = 1;
  GXEventList events;
  // Target 3 still reaches the default instance 0, as the end event further down shows.
  m->setInstanceState(GX_STATE_PLAYING, &play, events, 3);
  events.clear();
  // With a single frame, one advance wraps and completes the only loop; the following update
  // notices this and ends the animation. The start event was cleared first, so the one event left
  // is the end.
  state->advanceFrame();
  m->update(1, 16, 16, nullptr, events, 0, 40.0f);
  ASSERT_EQ(events.size(), 1u);
  const auto& end = static_cast<GXAnimeEvent&>(*events[0]);
  EXPECT_EQ(end.moduleId, m->getModuleId());
  EXPECT_EQ(end.state, GX_STATE_INVISIBLE);
  m->resetStates();
  EXPECT_EQ(m->getInstanceStates().size(), 1u);
  EXPECT_EQ(m->getInstanceStates()[0].positionType, 1u);
}

// The default instance steps every 1000 / targetFPS milliseconds; no rate
// (or one too small to count) is no clock at all.
TEST_F(BaseModuleTest, DefaultInstanceIntervalFromTheRate) {
  ScriptedKind kind;
  dz_test::ScopedScriptedKinds more({{6, kind}});
  // 12.5 gives 1000 / 12.5 = 80 ms. 1e-8 would give 100000000000 ms and counts as no rate instead.
  const struct {
    double fps;
    float interval;
  } cases[] = {{25, 40.0f}, {12.5, 80.0f}, {30, 1000.0f / 30.0f}, {1e-8, 0.0f}, {0, 0.0f}};
  int n = 0;
  for (const auto& c : cases) {
    ScriptedModule* m = Make(6, "rate" + std::to_string(n++));
    m->parseBaseJson({{"targetFPS", c.fps}}, "3.0", true);
    m->updateInstances(nullptr);
    GXModuleInstanceState* state = m->findInstanceState(0);
    ASSERT_TRUE(state) << c.fps;
    EXPECT_FLOAT_EQ(state->getFrameInterval(), c.interval) << c.fps;
  }
}

// Numbers without a name print as "ModuleTypeID-" plus the number, so -3 shows two dashes. Type 28
// has no name here although the registry holds a kind for it. The names also end up in log text,
// such as the one SinceSdk compares.
TEST(ModuleTypeNameTest, Table) {
  EXPECT_EQ(ModuleTypeName(0), "GX_MODULE_STICKER_2D");
  EXPECT_EQ(ModuleTypeName(4), "GX_MODULE_DEFORMAITON");
  EXPECT_EQ(ModuleTypeName(27), "GX_MODULE_3D_WRIST_STICKER");
  EXPECT_EQ(ModuleTypeName(28), "ModuleTypeID-28");
  EXPECT_EQ(ModuleTypeName(-3), "ModuleTypeID--3");
}

TEST(ModuleKindsTest, LoadTimeTableIsComplete) {
  ModuleKindRegistry fresh;
  RegisterModuleKinds(fresh);
  std::vector<int> types;
  for (const auto& entry : fresh.entries()) types.push_back(entry.first);
  // The numbers 13 and 20 have no kind.
  EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28}));
  // The shared registry must match the fresh one entry by entry and in size, so a kind left behind
  // by another test would fail here.
  for (const auto& entry : fresh.entries()) EXPECT_EQ(ModuleKinds().find(entry.first), entry.second);
  EXPECT_EQ(ModuleKinds().entries().size(), fresh.entries().size());
  // A taken type, a type out of range and a null constructor are refused.
  EXPECT_FALSE(fresh.add(1, fresh.find(1)));
  EXPECT_FALSE(fresh.add(29, fresh.find(1)));
  EXPECT_FALSE(fresh.add(-1, fresh.find(1)));
  EXPECT_FALSE(fresh.add(3, nullptr));
}

}  // namespace
