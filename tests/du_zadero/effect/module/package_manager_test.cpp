/*
 * Drives a package manager holding scripted modules and checks what it reports, logs, updates and
 * destroys. The tests load small JSON descriptions, set module states by hand and feed in tiny
 * detections. They then compare the recorded callback lines, the captured error log or the call
 * log with exact lists. The fixture owns the kinds, the record and the owner that its manager
 * uses, and its helpers load a package, fetch its module and put that module into a state.
 */
#include <gtest/gtest.h>

#include "effect/module/package_manager.h"
#include "utils/gx_exception.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::CallbackRecord;
using dz_test::ScriptedKind;
using Lines = std::vector<std::string>;

// The package-state lines of a record.
Lines PackageLines(const CallbackRecord& record) {
  Lines lines;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  for (const std::string& line : record.lines)
    if (line.rfind("pkg ", 0) == 0) lines.push_back(line);
  return lines;
}

class PackageManagerTest : public ::testing::Test {
 protected:
  // A package of one module of the type, read from a version-3 description.
  int Load(const std::string& name, const Json& description) {
    return manager_.PackageReader(description, name);
  }
  GXInsideBaseModule* Only(int packageId) {
    // Returns the first module if there are several and null if the package has none.
    const auto modules = manager_.getModulesOfPackage(packageId);
    return modules.empty() ? nullptr : modules[0];
  }
  void Show(GXInsideBaseModule* module, int state = GX_STATE_PLAYING) {
    GXPlayingParam param;
    GXEventList events;
    // Target -1 walks the module's instances instead of naming one. Wherever this helper is used,
    // prepareModules has run beforehand.
    module->setInstanceState(state, &param, events, -1);
  }

  // Members are destroyed in reverse order. The kinds, the record and the owner stand before the
  // manager so that they still exist while it deletes its modules. The number in a ScriptedKind is
  // its detection mask.
  dz_test::ScopedScriptedKinds kinds_{{{0, ScriptedKind{}},
                                       {4, ScriptedKind{0x1}},
                                       {5, ScriptedKind{0x200}},
                                       {17, ScriptedKind{}},
                                       {21, ScriptedKind{0x10000}}}};
  CallbackRecord record_;
  dz_test::TestOwner owner_;
  GXPackageManager manager_{&owner_, nullptr, nullptr};
};

TEST_F(PackageManagerTest, PackageStatesAndPlayCounts) {
  dz_test::RecordCallbacks(manager_, &record_);
  const int free = Load("free", {{"parts", {{"a", Json::object()}}}});
  const int face = Load("face", {{"faceStretchParts", {{"a", Json::object()}}}});
  ASSERT_GT(face, free);
  GXInsideBaseModule* freeModule = Only(free);
  // Module types used: 0 for "parts", 14 is not scripted, so give the face
  // package a face-detecting module directly.
  GXInsideBaseModule* faceModule = manager_.ModuleTypeFactory(4, face, "face");
  manager_.prepareModules(nullptr);
  dz_test::Detection noFace({});
  dz_test::Detection oneFace({{1, 0}});
  manager_.updatePackageStates(noFace.get());
  // Nothing is shown yet, so the packages have no change of state to report.
  EXPECT_TRUE(record_.lines.empty());
  Show(freeModule);
  Show(faceModule);
  // Drops what setting the module states has recorded, so that only the package updates count from
  // here on.
  record_.lines.clear();
  for (int i = 0; i < 3; ++i) manager_.updatePackageStates(oneFace.get());
  // The first of the three updates starts the package and the other two are counted, which gives 2
  // and not 3.
  EXPECT_EQ(manager_.getPackagePlayCount(free), 2);
  Show(freeModule, GX_STATE_INVISIBLE);
  Show(faceModule, GX_STATE_INVISIBLE);
  // No face and nothing visible: the free package needs no face and reports 2, stopped, while the
  // face package reports 3 because its requirement is no longer met.
  manager_.updatePackageStates(noFace.get());
  Show(freeModule);
  Show(faceModule);
  manager_.updatePackageStates(oneFace.get());
  const std::string f = std::to_string(free), c = std::to_string(face);
  EXPECT_EQ(PackageLines(record_),
            (Lines{"pkg free " + f + " 1 0", "pkg face " + c + " 1 0",
                   // leaving: the frames played after the first; the face
                   // package lost its face while nothing shows
                   "pkg free " + f + " 2 2", "pkg face " + c + " 3 2",
                   "pkg free " + f + " 1 2", "pkg face " + c + " 1 2"}));
  // The count restarts only after the report: the line for the new start still carries the 2 of
  // the previous run, while the query already gives 0.
  EXPECT_EQ(manager_.getPackagePlayCount(free), 0);
  // With a face present, the face package goes back to stopped.
  Show(faceModule, GX_STATE_INVISIBLE);
  record_.lines.clear();
  manager_.updatePackageStates(oneFace.get());
  // The face package has had only its starting update since it came back, so its count is 0. State
  // 2 instead of 3 shows that its face is present.
  EXPECT_EQ(PackageLines(record_), (Lines{"pkg face " + c + " 2 0"}));
  // Removal after the engine reports the stop: one report only.
  record_.lines.clear();
  manager_.setPackageState(free, GX_PACKAGE_STOPPED);
  manager_.removePackage(free);
  // The free package was updated once more after its restart, hence the count 1. Removing it adds
  // no second line because it is already stopped.
  EXPECT_EQ(PackageLines(record_), (Lines{"pkg free " + f + " 2 1"}));
  // Removal while playing: the record reports it once on its way out.
  Show(faceModule);
  manager_.updatePackageStates(oneFace.get());
  record_.lines.clear();
  manager_.removePackage(face);
  EXPECT_EQ(PackageLines(record_), (Lines{"pkg face " + c + " 2 0"}));
}

TEST_F(PackageManagerTest, HandRequirementIsMetByAnyHandSharingBits) {
  dz_test::RecordCallbacks(manager_, &record_);
  const int id = Load("hands", {{"parts", {{"a", Json::object()}}}});
  // Takes out the type 0 module that came with the description, so that the package's state
  // depends on the hand module alone.
  manager_.removeModule(Only(id)->getModuleId());
  GXInsideBaseModule* hand = manager_.ModuleTypeFactory(5, id, "hands");
  manager_.prepareModules(nullptr);
  Show(hand);
  dz_test::Detection ok({}, {{4, 0x200}});
  // 0x400 has no bit in common with the 0x200 the module asks for, so this hand does not meet the
  // requirement although a hand is present.
  dz_test::Detection other({}, {{4, 0x400}});
  manager_.updatePackageStates(ok.get());
  Show(hand, GX_STATE_INVISIBLE);
  manager_.updatePackageStates(ok.get());
  Show(hand);
  manager_.updatePackageStates(ok.get());
  Show(hand, GX_STATE_INVISIBLE);
  manager_.updatePackageStates(other.get());
  const std::string i = std::to_string(id);
  // Hiding the module while the matching hand is there gives state 2; hiding it with the other
  // hand gives 3.
  EXPECT_EQ(PackageLines(record_), (Lines{"pkg hands " + i + " 1 0", "pkg hands " + i + " 2 0",
                                  "pkg hands " + i + " 1 0", "pkg hands " + i + " 3 0"}));
}

TEST_F(PackageManagerTest, RegistryQueriesAndMessages) {
  const int id = Load("p", {{"parts", {{"a", Json::object()}, {"b", Json::object()}}}});
  const std::vector<int32_t> ids = manager_.getModuleIdsOfPackage(id);
  ASSERT_EQ(ids.size(), 2u);
  // The result is a module id and not a position in the package; -1 means that no module has that
  // name.
  EXPECT_EQ(manager_.findModuleInPackage(id, "b"), ids[1]);
  EXPECT_EQ(manager_.findModuleInPackage(id, "c"), -1);
  // A removed module leaves its package's records at once.
  manager_.removeModule(ids[0]);
  EXPECT_EQ(manager_.getModuleIdsOfPackage(id), std::vector<int32_t>{ids[1]});
  std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(manager_.getModulesOfPackage(id).size(), 1u); });
  EXPECT_EQ(log, "");
  // An id with no module behind it is dropped by the walk, once, and logged.
  manager_.getPackageRecord(id).moduleIds.push_back(ids[0]);
  log = dz_test::CapturedLog([&] { EXPECT_EQ(manager_.getModulesOfPackage(id).size(), 1u); });
  EXPECT_EQ(log, dz_test::ErrorLine("Internal Error, package module id not found"));
  log = dz_test::CapturedLog([&] { manager_.getModulesOfPackage(id); });
  EXPECT_EQ(log, "");
  log = dz_test::CapturedLog([&] {
    manager_.setCallback(8, nullptr);
    EXPECT_EQ(manager_.getSoundCallback(9), nullptr);
    EXPECT_EQ(manager_.replayPackage(999999), -1);
    EXPECT_TRUE(manager_.removePackage(999999).empty());
    // The change names a module that does not exist. It is logged and skipped, and applying the
    // list still counts as a success.
    std::vector<GXStateChange> changes{{999999, -1, 2, nullptr}};
    EXPECT_EQ(manager_.applyStateChanges(changes), 0);
  });
  // One line for each bad call above, in call order. Unknown ids are answered with a null, -1, an
  // empty list or 0 and do not stop the caller.
  EXPECT_EQ(log, dz_test::ErrorLine("invalid param type: 8") +
                     dz_test::ErrorLine("unknown sound callback type: 9") +
                     dz_test::ErrorLine("no package with id 999999 found") +
                     dz_test::ErrorLine("package id not found: 999999") +
                     dz_test::ErrorLine("No module with id: 999999 "));
  // Asking for the record of an unknown package throws, while asking for its name gives an empty
  // string.
  EXPECT_THROW(manager_.getPackageRecord(999999), dovoradad::GXException);
  EXPECT_EQ(manager_.getPackageName(id), "p");
  EXPECT_EQ(manager_.getPackageName(999999), "");
  manager_.removeModule(ids[1]);
  // A package stays registered after its last module has gone. Replaying it is logged but returns
  // 0, and removing it is then an ordinary removal without a log line.
  log = dz_test::CapturedLog([&] { EXPECT_EQ(manager_.replayPackage(id), 0); });
  EXPECT_EQ(log, dz_test::ErrorLine("no module in package " + std::to_string(id)));
  log = dz_test::CapturedLog([&] { EXPECT_TRUE(manager_.removePackage(id).empty()); });
  EXPECT_EQ(log, "");
  const int again = Load("q", {{"parts", {{"a", Json::object()}}}});
  const int32_t gone = manager_.getModuleIdsOfPackage(again)[0];
  manager_.removeModule(gone);
  EXPECT_TRUE(manager_.getModuleIdsOfPackage(again).empty());
  manager_.getPackageRecord(again).moduleIds.push_back(gone);
  log = dz_test::CapturedLog([&] { EXPECT_TRUE(manager_.removePackage(again).empty()); });
  // removePackage walks the ids itself and has its own message for a stale one, different from
  // that of getModulesOfPackage.
  EXPECT_EQ(log, dz_test::ErrorLine("module id not found in module map: " + std::to_string(gone)));
}

TEST_F(PackageManagerTest, DetachAndAdoptMoveAModule) {
  const int from = Load("from", {{"parts", {{"a", Json::object()}}}});
  const int to = Load("to", {{"parts", {{"b", Json::object()}}}});
  const int moved = Only(from)->getModuleId();
  // Detaching hands ownership to the caller: the module disappears from the registry and from its
  // package but is not destroyed.
  std::unique_ptr<GXInsideBaseModule> module = manager_.detachModule(moved);
  ASSERT_TRUE(module);
  EXPECT_EQ(manager_.getModule(moved), nullptr);
  EXPECT_TRUE(manager_.getModuleIdsOfPackage(from).empty());
  manager_.adoptModule(std::move(module), to, "to");
  // The module keeps its id across the move and is found under it again, now belonging to the
  // other package.
  EXPECT_EQ(manager_.getModule(moved)->getPackageId(), to);
  EXPECT_EQ(manager_.getModuleIdsOfPackage(to).size(), 2u);
  // An unknown id gives an empty pointer.
  EXPECT_FALSE(manager_.detachModule(999999));
}

// Callbacks that remove what is being walked: everything removed stays alive
// until the outermost operation ends (the sanitizer build checks).
TEST_F(PackageManagerTest, ReentrantRemovals) {
  dz_test::RecordCallbacks(manager_, &record_);
  const int id = Load("p", {{"parts", {{"a", Json::object()}, {"b", Json::object()}}}});
  const std::vector<int32_t> ids = manager_.getModuleIdsOfPackage(id);
  manager_.prepareModules(nullptr);
  // A state callback removes the whole package while the -1 walk of the
  // module and the change list are under way.
  record_.inside = [&](const std::string& line) {
    // Fires on the first state change, while the change for the second module is still waiting in
    // the list. That later change must cope with a module already removed.
    if (line.rfind("mod ", 0) == 0) manager_.removePackage(id);
  };
  GXPlayingParam play;
  std::vector<GXStateChange> changes{{ids[0], -1, 2, std::make_shared<GXPlayingParam>(play)},
                                     {ids[1], -1, 2, std::make_shared<GXPlayingParam>(play)}};
  dz_test::CallLog().clear();
  manager_.applyStateChanges(changes);
  EXPECT_FALSE(manager_.hasPackage(id));
  EXPECT_EQ(manager_.getModule(ids[0]), nullptr);
  // Each module is destroyed exactly once, in id order. The log is read after applyStateChanges
  // has returned, when the deferred deletions are done.
  EXPECT_EQ(dz_test::CallLog(), (Lines{"a:destroy", "b:destroy"}));
  // A package callback removing its package during the state update.
  const int other = Load("q", {{"parts", {{"c", Json::object()}}}});
  manager_.prepareModules(nullptr);
  // Cleared before the module is shown, since a module state line would otherwise run the old
  // action again for a package that is already gone.
  record_.inside = nullptr;
  Show(Only(other));
  record_.inside = [&](const std::string& line) {
    if (line.rfind("pkg q", 0) == 0) manager_.removePackage(other);
  };
  manager_.updatePackageStates(nullptr);
  EXPECT_FALSE(manager_.hasPackage(other));
  // A module removing its own package from its update.
  ScriptedKind selfRemoving;
  // Adds type 16 for the rest of this test only; the fixture's kinds do not include it, so the two
  // scopes do not disturb each other.
  dz_test::ScopedScriptedKinds kinds({{16, selfRemoving}});
  const int third = Load("r", {{"maskFillParts", {{"d", Json::object()}}}, {"parts", {{"e", Json::object()}}}});
  // Set after loading because the action needs the package id. It still takes effect, as a
  // scripted module looks up its script at each update.
  dz_test::ScriptedKinds()[16].onUpdate = [&](GXInsideBaseModule&) { manager_.removePackage(third); };
  manager_.updateModules(1, 8, 8, nullptr, 0, 0, false, 40.0f);
  EXPECT_FALSE(manager_.hasPackage(third));
  // The action refers to locals of this test, while the record lives on in the fixture until the
  // manager has been destroyed. It must not be callable after the test body ends.
  record_.inside = nullptr;
}

TEST_F(PackageManagerTest, UpdateOrderAroundHeadAnimation) {
  const int id = Load("p", {{"parts", {{"first", {{"zPosition", 1}}}, {"last", {{"zPosition", 9}}}}},
                            {"headAnimationParts", {{"head", {{"zPosition", 5}}}}}});
  ASSERT_TRUE(manager_.getHeadAnimationCommon());
  EXPECT_EQ(manager_.getHeadAnimationCommon()->words[2], 49);
  EXPECT_TRUE(manager_.needsDetectionCopy());
  const auto modules = manager_.getModulesOfPackage(id);
  // Both detections have the same content but different addresses, so the pointer each module
  // remembers tells which one it was given.
  dz_test::Detection caller({{1, 0}});
  dz_test::Detection copied({{1, 0}});
  dz_test::CallLog().clear();
  manager_.getHeadAnimationCommon()->words[0] = 5;
  EXPECT_EQ(manager_.stepHeadAnimation(1, 8, 8, caller.get(), 0, 0, true, 40.0f), 1);
  // The step carries words[0] over into words[1], so the 5 set above appears there.
  EXPECT_EQ(manager_.getHeadAnimationCommon()->words[1], 5);
  manager_.updateModulesInRenderOrder(1, 8, 8, caller.get(), copied.get(), 0, 0, false, 40.0f);
  // The head module has z 5, between the other two, yet its line comes first: it is updated by the
  // step itself and not again in render order.
  EXPECT_EQ(dz_test::CallLog(), (Lines{"head:update", "first:update", "last:update"}));
  std::map<std::string, const du_zadero_human_action_t*> seen;
  for (GXInsideBaseModule* m : modules)
    seen[m->getName()] = static_cast<dz_test::ScriptedModule*>(m)->lastDetection;
  // With z 1 the first module lies below the head and sees the caller's detection; the last one,
  // with z 9, lies above it and sees the copy.
  EXPECT_EQ(seen["first"], caller.get());
  EXPECT_EQ(seen["last"], copied.get());
  // Without a head-animation step, plain id order skips type 17.
  dz_test::CallLog().clear();
  manager_.updateModules(2, 8, 8, caller.get(), 0, 0, false, 40.0f);
  EXPECT_EQ(dz_test::CallLog(), (Lines{"first:update", "last:update"}));
}

TEST_F(PackageManagerTest, DestructionDeletesRemainingModules) {
  dz_test::CallLog().clear();
  {
    // Uses its own manager in an inner scope because the fixture's manager is destroyed only after
    // the test body, too late to look at the log. The null owner shows that loading and deleting
    // need none.
    GXPackageManager manager(nullptr, nullptr, nullptr);
    // The fixture's scripted kinds are in force here as well, which is why deleting this module
    // leaves a line.
    manager.PackageReader(Json{{"version", "3.0"}, {"parts", {{"x", Json::object()}}}}, "p");
  }
  EXPECT_EQ(dz_test::CallLog(), (Lines{"x:destroy"}));
}

}  // namespace
