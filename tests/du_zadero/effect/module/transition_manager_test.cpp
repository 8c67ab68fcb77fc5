#include <gtest/gtest.h>

#include "effect/module/transition_manager.h"
#include "effect/module/transition_parser.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace transition_manager_test {
namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;

GXEventPtr H(uint64_t mask, int target, bool appeared) {
  return std::make_shared<GXHumanActionEvent>(mask, target, appeared);
}

struct Change {
  int module, target, state;
  bool operator==(const Change& o) const {
    return module == o.module && target == o.target && state == o.state;
  }
};
std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << "{" << c.module << ", " << c.target << ", " << c.state << "}";
}

class TransitionManagerTest : public ::testing::Test {
 protected:
  TransitionManagerTest() {
    transitions_.setPackageManager(&packages_);
    face_ = packages_.ModuleTypeFactory(0, 1, "pkg")->getModuleId();
    hand_ = packages_.ModuleTypeFactory(4, 1, "pkg")->getModuleId();
    both_ = packages_.ModuleTypeFactory(5, 1, "pkg")->getModuleId();
  }

  std::vector<Change> Evaluate(const GXEventList& events,
                               const std::vector<GXModuleStateInfo>& snapshot) {
    std::vector<Change> seen;
    for (const GXStateChange& c : transitions_.evaluate(events, snapshot))
      seen.push_back({c.moduleId, c.targetId, c.state});
    return seen;
  }

  // A version-3 package description read against the three modules.
  void Read(const Json& transitions) {
    const Json package = {{"version", "3.0"}, {"transitions", transitions}};
    transitions_.readPackageTransitions(package, modules(), "pkg", {});
  }
  std::map<std::string, int32_t> modules() const {
    return {{"pkg/face", face_}, {"pkg/hand", hand_}, {"pkg/both", both_}};
  }

  dz_test::ScopedScriptedKinds kinds_{
      {{0, ScriptedKind{0x1}}, {4, ScriptedKind{0x200}}, {5, ScriptedKind{0x201}}}};
  GXPackageManager packages_{nullptr, nullptr, nullptr};
  GXTransitionManager transitions_{nullptr};
  int face_, hand_, both_;
};

TEST_F(TransitionManagerTest, LegacyPartNeedsAllBitsInOneFrame) {
  transitions_.addTriggerTransitions(both_, 0x201, 0, 0, true);
  const std::vector<GXModuleStateInfo> hidden{{both_, 0, 5, 1}};
  EXPECT_TRUE(Evaluate({H(0x1, 3, true)}, hidden).empty());
  EXPECT_EQ(Evaluate({H(0x1, 3, true), H(0x200, 4, true)}, hidden),
            (std::vector<Change>{{both_, 3, 2}}));
  const std::vector<GXModuleStateInfo> playing{{both_, 0, 2, 1}};
  EXPECT_TRUE(Evaluate({H(0x1, 3, false)}, playing).empty());
  // The playing instance (key 0) is the target: face 3 is not among the
  // matched targets, the hand event names the matched one.
  EXPECT_EQ(Evaluate({H(0x1, 3, false), H(0x200, 4, false)}, playing),
            (std::vector<Change>{{both_, 0, 5}}));
  EXPECT_EQ(transitions_.triggerActionBits(), 0x201u);
}

// A hand reports its gesture in place of its presence, so a part waiting
// for the hand and a gesture waits for the gesture alone, whether a legacy
// trigger or a trigger string names both: waiting for both it never showed.
TEST_F(TransitionManagerTest, AGestureBesideTheHandBitWaitsForTheGestureAlone) {
  transitions_.addTriggerTransitions(hand_, DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_PALM, 0, 0, true);
  const std::vector<GXModuleStateInfo> hidden{{hand_, 0, 5, 0x100}};
  EXPECT_TRUE(Evaluate({H(DU_ZADERO_HAND_DETECT, 4, true)}, hidden).empty());
  EXPECT_EQ(Evaluate({H(DU_ZADERO_HAND_PALM, 4, true)}, hidden), (std::vector<Change>{{hand_, -1, 2}}));
  const std::vector<GXModuleStateInfo> playing{{hand_, 0, 2, 0x100}};
  EXPECT_EQ(Evaluate({H(DU_ZADERO_HAND_PALM, 4, false)}, playing), (std::vector<Change>{{hand_, -1, 5}}));
  // The query still names the hand: the detection must find it.
  EXPECT_EQ(transitions_.triggerActionBits(), DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_PALM);

  GXTransitionManager strings(nullptr);
  strings.setPackageManager(&packages_);
  const Json package = {{"version", "3.0"},
                        {"transitions",
                         {{"t", {{"triggers", "H.hand_detect.appear&H.hand_palm.appear"},
                                 {"targetPart", "hand"},
                                 {"targetState", "playing"}}}}}};
  strings.readPackageTransitions(package, modules(), "pkg", {});
  ASSERT_EQ(strings.size(), 1u);
  const auto shown = strings.evaluate({H(DU_ZADERO_HAND_PALM, 4, true)}, hidden);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].state, GX_STATE_PLAYING);
}

// A caller's own transition may name a face and its action in one trigger:
// the face is implied, and what is left keeps the trigger's direction, so
// the part shows as the face blinks and hides as the blink ends.
TEST_F(TransitionManagerTest, OneTriggerNamingAFaceAndItsActionWaitsForTheAction) {
  const uint64_t faceAndBlink = DU_ZADERO_FACE_DETECT | DU_ZADERO_EYE_BLINK;
  const struct {
    bool appeared;
    int32_t from, to;
  } cases[] = {{true, GX_STATE_INVISIBLE, GX_STATE_PLAYING}, {false, GX_STATE_PLAYING, GX_STATE_INVISIBLE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appeared ? "appear" : "disappear");
    GXTransitionManager manager(nullptr);
    manager.setPackageManager(&packages_);
    GXTransitionCondition when;
    when.events.push_back(H(faceAndBlink, -1, c.appeared));
    GXTransitionTarget target;
    target.moduleId = face_;
    target.state = c.to;
    const auto transition = manager.createTransition();
    transition->addCondition(when);
    transition->addTarget(target);
    const std::vector<GXModuleStateInfo> before{{face_, 0, c.from, 0x1}};
    EXPECT_TRUE(manager.evaluate({H(DU_ZADERO_EYE_BLINK, 4, !c.appeared)}, before).empty());
    const auto changes = manager.evaluate({H(DU_ZADERO_EYE_BLINK, 4, c.appeared)}, before);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].state, c.to);
    EXPECT_EQ(manager.triggerActionBits(), faceAndBlink);
  }
}

TEST_F(TransitionManagerTest, HideWithoutEventsFiresOnPlayingAlone) {
  for (const uint64_t bits : {uint64_t{0}, uint64_t{0x10000}}) {
    GXTransitionManager manager(nullptr);
    manager.setPackageManager(&packages_);
    manager.addTriggerTransitions(face_, bits, 0, 0, true);
    EXPECT_EQ(manager.size(), 2u);
    EXPECT_TRUE(manager.evaluate({}, {{face_, 0, 5, 1}}).empty());
    const auto changes = manager.evaluate({}, {{face_, 0, 2, 1}});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].state, GX_STATE_INVISIBLE);
    // The appear transition waits for an event carrying exactly the bits.
    const auto shown = manager.evaluate({H(bits, 0, true)}, {{face_, 0, 5, 1}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].targetId, -1);
    EXPECT_EQ(shown[0].state, GX_STATE_PLAYING);
  }
}

TEST_F(TransitionManagerTest, ConditionsCarryTheirTriggerResult) {
  Read({{"t", {{"conditions",
                {{{"preState", "hand.playing"}, {"triggers", "H.hand_ok.appear"}},
                 {{"preState", "face.playing.0"}}}},
               {"targetPart", "both"},
               {"targetState", "paused"}}}});
  const GXModuleStateInfo facePlaying{face_, 0, 2, 1};
  const GXModuleStateInfo handPlaying{hand_, 0, 2, 0x100};
  EXPECT_TRUE(Evaluate({H(0x1, 0, true)}, {handPlaying, facePlaying}).empty());
  EXPECT_EQ(Evaluate({}, {{hand_, 0, 5, 0x100}, facePlaying}), (std::vector<Change>{{both_, -1, 3}}));
}

TEST_F(TransitionManagerTest, TargetRuleNeedsTriggeredTargetsInState) {
  Read({{"a", {{"preState", "face.playing"}, {"targetPart", "both"}, {"targetState", "invisible"}}},
        {"b", {{"preState", "face.playing"}, {"triggers", "H.eye_blink.appear"},
               {"targetPart", "hand"}, {"targetState", "playing"}}}});
  const std::vector<GXModuleStateInfo> snapshot{{face_, 2, 2, 1}, {face_, 5, 5, 1}};
  // "a" has no triggers: nothing triggered, the rule fails.
  EXPECT_TRUE(Evaluate({}, snapshot).empty());
  // Face 2 plays and blinks; face 5 blinks too but is not playing.
  EXPECT_EQ(Evaluate({H(0x2, 2, true)}, snapshot), (std::vector<Change>{{hand_, -1, 2}}));
  EXPECT_TRUE(Evaluate({H(0x2, 5, true)}, snapshot).empty());
}

TEST_F(TransitionManagerTest, TriggeredTargetsByKindOfTheTargetModule) {
  Read({{"t", {{"triggers", "H.eye_blink.appear"},
               {"targets", {{{"targetPart", "face"}, {"targetState", "playing"}},
                            {{"targetPart", "hand"}, {"targetState", "playing"}}}}}}});
  const GXEventList events{H(0x2, 2, true), H(0x2, 5, true), H(0x4, 7, true)};
  EXPECT_EQ(Evaluate(events, {}), (std::vector<Change>{{face_, 2, 2},
                                                       {face_, 5, 2},
                                                       {hand_, -1, 2},
                                                       {hand_, -1, 2}}));
}

TEST_F(TransitionManagerTest, AllTransitionsSeeOneSnapshot) {
  Read({{"1", {{"triggers", "C.1"}, {"targetPart", "face"}, {"targetState", "playing"}}},
        {"2", {{"preState", "face.playing.0"}, {"targetPart", "hand"}, {"targetState", "playing"}}}});
  const GXEventList events{std::make_shared<GXCustomEvent>(3)};
  EXPECT_EQ(Evaluate(events, {{face_, 0, 5, 1}}), (std::vector<Change>{{face_, -1, 2}}));
  EXPECT_EQ(Evaluate(events, {{face_, 0, 2, 1}}),
            (std::vector<Change>{{face_, -1, 2}, {hand_, -1, 2}}));
  // "face.playing.0" asks for target 0: another playing target does not do.
  EXPECT_EQ(Evaluate(events, {{face_, 0, 5, 1}, {face_, 1, 2, 1}}), (std::vector<Change>{{face_, -1, 2}}));
  EXPECT_EQ(transitions_.customEventBits(), 1u);
}

TEST_F(TransitionManagerTest, RandomShowPicksOneTarget) {
  Read({{"r", {{"randomShow", true},
               {"triggers", "C.0"},
               {"targets", {{{"targetPart", "face"}, {"targetState", "playing"}},
                            {{"targetPart", "hand"}, {"targetState", "playing"}},
                            {{"targetPart", "both"}, {"targetState", "playing"}}}}}}});
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Evaluate({std::make_shared<GXCustomEvent>(8)}, {}).size(), 1u);
}

// A manager left without transitions picks as a fresh one: a random show
// read again once the earlier one's transitions all went (by their modules,
// as a package removal takes them, or one by one by id) picks what a fresh
// manager picks, not where the earlier picks left off.
TEST_F(TransitionManagerTest, RandomShowPicksStartOverOnceNoTransitionIsLeft) {
  const Json show = {{"r", {{"randomShow", true},
                            {"triggers", "C.0"},
                            {"targets", {{{"targetPart", "face"}, {"targetState", "playing"}},
                                         {{"targetPart", "hand"}, {"targetState", "playing"}},
                                         {{"targetPart", "both"}, {"targetState", "playing"}}}}}}};
  const Json package = {{"version", "3.0"}, {"transitions", show}};
  auto picks = [&](GXTransitionManager& m, int n) {
    std::string seen;
    for (int i = 0; i < n; ++i)
      for (const GXStateChange& c : m.evaluate({std::make_shared<GXCustomEvent>(8)}, {}))
        seen += std::to_string(c.moduleId) + " ";
    return seen;
  };
  transitions_.readPackageTransitions(package, modules(), "pkg", {});
  const std::string fresh = picks(transitions_, 16);
  for (const bool byModule : {true, false}) {
    SCOPED_TRACE(byModule ? "by module" : "by id");
    GXTransitionManager m(nullptr);
    m.setPackageManager(&packages_);
    m.readPackageTransitions(package, modules(), "pkg", {});
    picks(m, 5);
    if (byModule) {
      for (const int module : {face_, hand_, both_}) m.removeModuleTransitions(module);
    } else {
      for (int id = 0; m.size() > 0 && id < 1000; ++id) m.removeTransition(id);
    }
    ASSERT_EQ(m.size(), 0u);
    m.readPackageTransitions(package, modules(), "pkg", {});
    EXPECT_EQ(picks(m, 16), fresh);
  }
}

TEST_F(TransitionManagerTest, AnimeEventsTriggerByModuleAndTarget) {
  // A target of the ended module's kind (both follows faces) is the ended
  // target; one of another kind is every target.
  Read({{"t", {{"triggers", "A.face.end"}, {"targetPart", "hand"}, {"targetState", "playing"}}},
        {"u", {{"triggers", "A.face.end"}, {"targetPart", "both"}, {"targetState", "playing"}}}});
  const GXEventList ended{std::make_shared<GXAnimeEvent>(face_, 4, 4)};
  EXPECT_EQ(Evaluate(ended, {}), (std::vector<Change>{{hand_, -1, 2}, {both_, 4, 2}}));
  EXPECT_TRUE(Evaluate({std::make_shared<GXAnimeEvent>(hand_, 4, 4)}, {}).empty());

  GXTransitionTarget target;
  target.moduleId = hand_;
  target.state = GX_STATE_PLAYING;
  // Under a state condition (any target) only the targets in that state
  // trigger.
  GXTransitionManager manager(nullptr);
  manager.setPackageManager(&packages_);
  GXTransitionCondition inState;
  inState.moduleId = face_;
  inState.preState = GX_STATE_PLAYING;
  inState.events.push_back(std::make_shared<GXAnimeEvent>(both_, -1, 4));
  const auto held = manager.createTransition();
  held->addCondition(inState);
  held->addTarget(target);
  const std::vector<GXModuleStateInfo> facePlaying{{face_, 2, 2, 1}};
  EXPECT_TRUE(manager.evaluate({std::make_shared<GXAnimeEvent>(both_, 5, 4)}, facePlaying).empty());
  EXPECT_EQ(manager.evaluate({std::make_shared<GXAnimeEvent>(both_, 2, 4)}, facePlaying).size(), 1u);

  // A condition event naming its target is met by the module's event.
  GXTransitionManager named(nullptr);
  named.setPackageManager(&packages_);
  GXTransitionCondition condition;
  condition.events.push_back(std::make_shared<GXAnimeEvent>(face_, 4, 4));
  const auto transition = named.createTransition();
  transition->addCondition(condition);
  transition->addTarget(target);
  EXPECT_EQ(named.evaluate(ended, {}).size(), 1u);
}

TEST_F(TransitionManagerTest, RemovalOfModulesAndTransitions) {
  Read({{"a", {{"triggers", "C.0"}, {"targetPart", "face"}, {"targetState", "playing"}}},
        {"b", {{"triggers", "C.0"},
               {"targets", {{{"targetPart", "face"}, {"targetState", "playing"}},
                            {{"targetPart", "hand"}, {"targetState", "playing"}}}}}},
        {"c", {{"triggers", "C.0"}, {"targetPart", "nobody"}}}});
  EXPECT_EQ(transitions_.size(), 3u);
  transitions_.removeModuleTransitions(face_);
  ASSERT_EQ(transitions_.size(), 1u);
  const auto left = transitions_.list()[0];
  ASSERT_EQ(left->getTargets().size(), 1u);
  EXPECT_EQ(left->getTargets()[0].moduleId, hand_);
  EXPECT_EQ(transitions_.removeTransition(left->getId()), 0);
  EXPECT_EQ(transitions_.removeTransition(left->getId()), -1);
}

TEST_F(TransitionManagerTest, PackageVersions) {
  const Json object = {{"t", {{"triggers", "C.0"}, {"targetPart", "face"}, {"targetState", "playing"}}}};
  const std::string log = dz_test::CapturedLog([&] {
    EXPECT_EQ(transitions_.readPackageTransitions({{"transitions", object}}, modules(), "pkg", {}), -1);
  });
  EXPECT_EQ(log, dz_test::ErrorLine("parse json version error, version is EMPTY!"));
  EXPECT_EQ(transitions_.readPackageTransitions(Json::object(), modules(), "pkg", {}), 0);
  transitions_.readPackageTransitions({{"version", "2.0"}, {"transitions", object}}, modules(), "pkg", {});
  EXPECT_EQ(transitions_.size(), 0u);
  const Json misspelt = {{"t", {{"triggers", "C.0"}, {"targetPart", "hand"}, {"targetState", "playing"}}}};
  transitions_.readPackageTransitions(
      {{"version2", "3.0"}, {"version", "1.0"}, {"transitions", object}, {"transations", misspelt}},
      modules(), "pkg", {});
  ASSERT_EQ(transitions_.size(), 1u);
  EXPECT_EQ(transitions_.list()[0]->getTargets()[0].moduleId, hand_);
}

TEST_F(TransitionManagerTest, LegacySectionsOf3DAndMakeups) {
  const std::map<std::string, int32_t> modules{{"pkg/w", face_}, {"pkg/lip", hand_}, {"pkg/faceExchange", both_}};
  const Json package = {
      {"version", "2.0"},
      {"faceExchange", Json::object()},
      {"parts3d", {{"wristList", {{{"name", "w"}, {"positionType", "WRIST"}}}},
                   {"modelList", {{{"fileName", "none"}}, Json::object()}}}},
      {"faceMorph", {{"makeups", {{{"imagePath", "a/lip/"}, {"triggerType2", 1}},
                                  {{"imagePath", "noslash"}}}}}}};
  const std::string log = dz_test::CapturedLog(
      [&] { EXPECT_EQ(transitions_.readPackageTransitions(package, modules, "pkg", {}), 0); });
  std::vector<uint64_t> bits;
  for (const auto& t : transitions_.list()) {
    uint64_t b = 0;
    for (const auto& e : t->getConditions()[0].events)
      b |= static_cast<GXHumanActionEvent&>(*e).actionMask;
    bits.push_back(b);
  }
  // Makeups are read before 3D parts ("faceMorph" precedes "parts3d"); the
  // face exchange shows on a face, last.
  EXPECT_EQ(bits, (std::vector<uint64_t>{0x100000000ULL, 0x8000000000000000ULL, 0x1}));
  EXPECT_NE(log.find("faceMorp makeup name is invalid: pkg/"), std::string::npos);
  EXPECT_NE(log.find("module name: pkg/lip, id: "), std::string::npos);
  EXPECT_NE(log.find("3D module id not found: pkg/none"), std::string::npos);
  EXPECT_NE(log.find("3D sticker name not found!"), std::string::npos);
}

// Every deformation of a legacy package's deformation file gets its own
// trigger, read at the top or under "showupTrigger".
TEST_F(TransitionManagerTest, LegacyDeformationsEachGetTheirTrigger) {
  dovoradad::ZipManager zip;
  std::string name;
  ASSERT_EQ(zip.LoadPackageFromBuffer(
                dz_test::ToBuffer(dz_test::ZipOf(
                    {{"pkg/pkg.json", R"({"stickerType":"2D"})"},
                     {"pkg/d.json", R"({"deformations":[{},{"showupTrigger":{"triggerStop":true}}]})"}})),
                name, 1, -1.0f),
            0);
  GXTransitionManager manager(&zip);
  manager.setPackageManager(&packages_);
  manager.readPackageTransitions({{"version", "2.0"}, {"deformationFileName", "d.json"}},
                                 {{"pkg/deformation_0", face_}, {"pkg/deformation_1", hand_}}, "pkg", {});
  std::vector<int32_t> shown;
  for (const auto& t : manager.list()) shown.push_back(t->getTargets()[0].moduleId);
  // The second stops as well: a show and a hide transition.
  EXPECT_EQ(shown, (std::vector<int32_t>{face_, hand_, hand_}));
}

// A version-3 package without transitions: its 3D models play once the
// target they follow appears, screen content on the first valid frame; a
// package that lists transitions gets only those.
TEST_F(TransitionManagerTest, Version3Without3DTransitionsPlaysModels) {
  const Json parts3d = {{"modelList", {{{"name", "face"}}, {{"name", "both"}}}},
                        {"particleList", {{{"name", "hand"}}, {{"name", "gone"}}}}};
  const std::map<std::string, uint64_t> detect{
      {"pkg/face", 0x1}, {"pkg/hand", 0x200}, {"pkg/both", 0}};
  transitions_.readPackageTransitions({{"version", "3.0"}, {"parts3d", parts3d}}, modules(),
                                      "pkg", detect);
  ASSERT_EQ(transitions_.size(), 3u);
  // Screen content: every instance of the module (target -1) plays.
  EXPECT_EQ(Evaluate({H(0, 0, true)}, {{both_, 0, 5, 0}, {face_, 7, 5, 1}}),
            (std::vector<Change>{{both_, -1, 2}}));
  EXPECT_EQ(Evaluate({H(0x1, 7, true)}, {{face_, 7, 5, 1}}), (std::vector<Change>{{face_, 7, 2}}));
  // A hand trigger plays the module's instances as legacy hand parts do.
  EXPECT_EQ(Evaluate({H(0x200, 4, true)}, {{hand_, 4, 5, 0x200}}),
            (std::vector<Change>{{hand_, -1, 2}}));

  GXTransitionManager listed{nullptr};
  listed.setPackageManager(&packages_);
  const Json object = {
      {"t", {{"triggers", "C.0"}, {"targetPart", "face"}, {"targetState", "playing"}}}};
  listed.readPackageTransitions({{"version", "3.0"}, {"parts3d", parts3d}, {"transitions", object}},
                                modules(), "pkg", detect);
  EXPECT_EQ(listed.size(), 1u);
}

}  // namespace
}  // namespace transition_manager_test
