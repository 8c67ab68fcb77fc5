/*
 * Checks how GXTransitionParser turns trigger strings, pre-state strings, target JSON and legacy
 * part JSON into events, conditions and targets. The main tests are tables: a row holds an input
 * with its expected outcome, and a loop parses it and compares, passing the input along so that a
 * failure names its row. Events are compared through the text that Describe gives, legacy parts
 * through the bit masks that LegacyPart folds out of a manager. Captured error output is compared
 * too, so changing the wording of a tested message breaks these tests.
 */
#include <gtest/gtest.h>

#include "effect/module/transition_parser.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// Keys are package and part joined by a slash, while the strings under test name the part alone.
// The parser gets "pkg" separately and must join the two to find sticker_a as 11 or face_part as
// 12.
const std::map<std::string, int32_t> kModules{{"pkg/sticker_a", 11}, {"pkg/face_part", 12}};
const std::map<std::string, uint64_t> kDetect{};

// Events are held by base pointer, so they are turned into text that can be compared. After the
// mask, + means appear and - disappear, then comes the target id: "H512+-1" is mask 512, appear,
// target -1, and "H512--1" is the same with disappear. An event of another kind reads "?".
std::string Describe(const GXEventPtr& e) {
  if (auto* h = dynamic_cast<GXHumanActionEvent*>(e.get()))
    return "H" + std::to_string(h->actionMask) + (h->appeared ? "+" : "-") +
           std::to_string(h->targetId);
  if (auto* a = dynamic_cast<GXAnimeEvent*>(e.get()))
    return "A" + std::to_string(a->moduleId) + "." + std::to_string(a->state);
  if (auto* c = dynamic_cast<GXCustomEvent*>(e.get())) return "C" + std::to_string(c->customMask);
  return "?";
}

TEST(TransitionParserTest, TriggerStrings) {
  // A malformed piece between & signs logs and adds no event, but later pieces still count:
  // "C.4&&C.1" gives C4 and C1 around the empty one. Two rows log and still give an event: "C.6",
  // as 6 is binary 110 with two bits set, and no_such, which gets mask 0. front has mask 0 as well
  // but logs nothing, so only the log tells them apart. wrist is 2 to the power 63 and needs the
  // full unsigned 64 bits.
  const struct {
    const char* text;
    std::vector<std::string> events;
    const char* log;
  } cases[] = {
      {"H.hand_ok.appear&A.sticker_a.end", {"H512+-1", "A11.4"}, ""},
      {"H.hand_ok.disappear", {"H512--1"}, ""},
      {"H.hand_ok", {}, "invalid transition: H.hand_ok"},
      {"H.hand_ok.appear.x", {}, "invalid transition: H.hand_ok.appear.x"},
      {"C.6", {"C6"}, "the custom trigger has 2 or more bit in use, might cause unexpected behavior."},
      {"C.abc", {"C0"}, ""},
      {"C.4", {"C4"}, ""},
      {"A.sticker_a.stop", {"A11.1"}, ""},
      {"A.sticker_a.hide&A.sticker_a.pause&A.sticker_a.play", {"A11.5", "A11.3", "A11.2"}, ""},
      {"A.nobody.end", {}, "model name not found: nobody"},
      {"__HasPosition", {"H1+-1"}, ""},
      {"", {}, ""},
      {"H", {}, "trigger string error: H"},
      {"H.front.appear", {"H0+-1"}, ""},
      {"H.seg_backgound.appear&H.background.appear", {"H65536+-1", "H65536+-1"}, ""},
      {"H.wrist.appear", {"H9223372036854775808+-1"}, ""},
      {"H.no_such.appear", {"H0+-1"}, "No known trigger for name: no_such"},
      {"X.a.b", {}, "invalid transition: X.a.b"},
      {"C.4&&C.1", {"C4", "C1"}, "trigger string error: "},
  };
  GXTransitionParser parser(nullptr);
  for (const auto& c : cases) {
    // A new condition for each row keeps the events of one row out of the next.
    GXTransitionCondition condition;
    const std::string log = dz_test::CapturedLog(
        [&] { parser.parseTriggers(c.text, condition, "pkg", kModules); });
    std::vector<std::string> seen;
    for (const auto& e : condition.events) seen.push_back(Describe(e));
    EXPECT_EQ(seen, c.events) << c.text;
    // An empty expected log means that nothing at all may be logged, so "" is compared as it is
    // and not wrapped by ErrorLine.
    EXPECT_EQ(log, std::string(c.log).empty() ? "" : dz_test::ErrorLine(c.log)) << c.text;
  }
}

TEST(TransitionParserTest, PreStates) {
  // The text is part, state and target, split at dots. With fewer than two pieces the condition
  // reads -1, -1 and 5. A target that is left out or is no number becomes -2, which keeps it apart
  // from a real target 0. The pieces are resolved independently: "missing.first_frame.3" finds no
  // module but still yields target 3 and state 1. An unknown state reads 5.
  const struct {
    const char* text;
    int module, target, state;
  } cases[] = {
      {"face_part.playing", 12, -2, 2},
      {"face_part.playing.0", 12, 0, 2},
      {"face_part.paused.x", 12, -2, 3},
      {"face_part", -1, -1, 5},
      {"", -1, -1, 5},
      {"missing.first_frame.3", -1, 3, 1},
      {"face_part.jumping", 12, -2, 5},
      {"face_part.last_frame.7", 12, 7, 4},
  };
  GXTransitionParser parser(nullptr);
  for (const auto& c : cases) {
    GXTransitionCondition condition;
    parser.parsePreState(c.text, condition, "pkg", kModules, kDetect);
    EXPECT_EQ(condition.moduleId, c.module) << c.text;
    EXPECT_EQ(condition.targetId, c.target) << c.text;
    EXPECT_EQ(condition.preState, c.state) << c.text;
  }
}

TEST(TransitionParserTest, Targets) {
  dz_test::ScopedScriptedKinds kinds({{0, {}}, {4, {}}});
  GXPackageManager manager(nullptr, nullptr, nullptr);
  GXInsideBaseModule* sticker = manager.ModuleTypeFactory(0, 1, "pkg");
  GXInsideBaseModule* other = manager.ModuleTypeFactory(4, 1, "pkg");
  // The ids are asked of the modules just made, not written as constants, so that the map agrees
  // with the manager that parseTargets also receives.
  const std::map<std::string, int32_t> modules{{"pkg/s", sticker->getModuleId()},
                                               {"pkg/o", other->getModuleId()}};
  // useTime picks the delay that survives: delay 5 with delayTime 300 gives 0 frames and 300 when
  // true, 5 frames and 0 when false. Without useTime the module matters: delay 500 on s, made as
  // kind 0, switches useTime on and fills both fields, while on o it stays a frame count. 1e300 is
  // too big for a float and ends as the largest finite one. The state decides where a value goes:
  // lastingFrame 4 is second for paused but first for last_frame.
  const struct {
    Json json;
    int state;
    bool useTime;
    int delayFrames;
    float delayTime;
    int first, second;
  } cases[] = {
      {{{"targetPart", "o"}, {"targetState", "playing"}, {"useTime", true}, {"delay", 5},
        {"delayTime", 300}, {"loop", 3}},
       2, true, 0, 300.0f, 0, 3},
      {{{"targetPart", "o"}, {"targetState", "playing"}, {"useTime", false}, {"delay", 5},
        {"delayTime", 300}},
       2, false, 5, 0.0f, 0, 0},
      {{{"targetPart", "s"}, {"targetState", "first_frame"}, {"delay", 500}, {"lastingFrame", 2},
        {"fadingFrame", 1}},
       1, true, 500, 500.0f, 1, 2},
      {{{"targetPart", "o"}, {"targetState", "first_frame"}, {"delay", 500}}, 1, false, 500, 0.0f, 0, 0},
      {{{"targetPart", "o"}, {"targetState", "paused"}, {"lastingFrame", 4}}, 3, false, 0, 0.0f, -1, 4},
      {{{"targetPart", "o"}, {"targetState", "last_frame"}, {"lastingFrame", 4}}, 4, false, 0, 0.0f, 4, 0},
      {{{"targetPart", "o"}, {"targetState", "invisible"}, {"fadingFrame", 6}, {"delayTime", 1e300}},
       5, false, 0, 3.4028235e38f, 6, 0},
  };
  GXTransitionParser parser(nullptr);
  for (const auto& c : cases) {
    GXTransitionTarget target;
    parser.parseTargets(c.json, target, "pkg", modules, &manager);
    // This must be an ASSERT, because the checks below dereference param; a null one ends the test
    // here.
    ASSERT_TRUE(target.param) << c.json;
    EXPECT_EQ(target.targetId, -1);
    EXPECT_EQ(target.state, c.state) << c.json;
    EXPECT_EQ(target.param->useTime, c.useTime) << c.json;
    EXPECT_EQ(target.param->delayFrames, c.delayFrames) << c.json;
    EXPECT_FLOAT_EQ(target.param->delayTime, c.delayTime) << c.json;
    EXPECT_EQ(ParamFirstValue(*target.param), c.first) << c.json;
    EXPECT_EQ(ParamSecondValue(*target.param), c.second) << c.json;
  }
  // An unknown state leaves the module resolved but param null, so a valid moduleId alone doesn't
  // show that the target was read completely.
  GXTransitionTarget unknownState;
  parser.parseTargets({{"targetPart", "o"}, {"targetState", "dancing"}}, unknownState, "pkg",
                      modules, &manager);
  EXPECT_EQ(unknownState.moduleId, other->getModuleId());
  EXPECT_FALSE(unknownState.param);
  GXTransitionTarget missing;
  const std::string log = dz_test::CapturedLog(
      [&] { parser.parseTargets({{"targetPart", "x"}}, missing, "pkg", modules, &manager); });
  EXPECT_EQ(missing.moduleId, -1);
  EXPECT_EQ(log, dz_test::ErrorLine("transition target not found: pkg/x") +
                     dz_test::ErrorLine("GXTransitionParser::parseTargets failed and return"));
}

// Zeros and false mean that the part produced no transition of that sort.
struct Built {
  uint64_t appearBits;  // OR of the appear condition's events
  size_t appearEvents;
  bool hasHide;
  uint64_t hideBits;
};

// Parses one part, known as module 5, into a fresh manager and sorts its transitions by the state
// of their first target: playing fills the appear fields, any other state the hide fields. If a
// sort occurs twice, the last one stands. Each transition needs at least one condition and one
// target, or at(0) throws.
Built LegacyPart(const Json& part, int* result = nullptr) {
  GXTransitionManager manager(nullptr);
  GXTransitionParser parser(nullptr);
  const int r = parser.parseJson(part, "parts/a", manager, {{"pkg/parts/a", 5}}, "pkg", kDetect,
                                 nullptr);
  if (result) *result = r;
  Built built{0, 0, false, 0};
  for (const auto& t : manager.list()) {
    const auto& condition = t->getConditions().at(0);
    uint64_t bits = 0;
    // The cast is unchecked, so it holds only while these conditions contain nothing but human
    // action events. With OR it makes no difference whether the bits come in one event or in
    // several.
    for (const auto& e : condition.events) bits |= static_cast<GXHumanActionEvent&>(*e).actionMask;
    if (t->getTargets().at(0).state == GX_STATE_PLAYING) {
      built.appearBits = bits;
      built.appearEvents = condition.events.size();
    } else {
      built.hasHide = true;
      built.hideBits = bits;
    }
  }
  return built;
}

TEST(TransitionParserTest, LegacyTriggerKeys) {
  // The second word fills the upper 32 bits: triggerType2 1 becomes 0x100000000. triggerType -1 is
  // sign-extended over all 64 bits and then loses 0x1 and 0x100. triggerStop adds a hide
  // transition with the same bits, except for 65536 (0x10000) alone, which gets none; with a tag
  // that value becomes 0x1 and does get one. 65537 is 0x10001 and keeps only 0x1.
  const struct {
    Json part;
    uint64_t appear;
    bool hide;
    uint64_t hideBits;
  } cases[] = {
      {{{"triggerType", 65536}, {"triggerStop", true}}, 0x10000, false, 0},
      {{{"triggerType", 65537}, {"triggerStop", true}}, 0x1, true, 0x1},
      {{{"triggerType", 65536}, {"triggerStop", true}, {"tag", "t"}}, 0x1, true, 0x1},
      {{{"triggerType", 0x201}, {"triggerStop", true}}, 0x201, true, 0x201},
      {{{"zPosition", 3}}, 0x1, false, 0},
      {{{"zPosition", 3}, {"positionType", 2}}, 0x1, false, 0},
      {{{"zPosition", 3}, {"positionType", 8}}, 0, false, 0},
      {{{"zPosition", -1}, {"positionType", 8}, {"triggerType", 4}}, 0x4, false, 0},
      // A face part naming no trigger plays as each face appears, with or
      // without zPosition; a part off the faces keeps the first-frame event.
      {{{"positionType", 4}}, 0x1, false, 0},
      {{{"positionType", 8}}, 0, false, 0},
      {{{"positionType", 1}, {"triggerType2", 1}}, 0x100000000ULL, false, 0},
      // A hand part naming no trigger plays as each hand shows the gesture
      // it follows (of either word), with or without zPosition; a trigger
      // it names wins.
      {{{"positionType", 0x100}}, 0x100, false, 0},
      {{{"positionType", 0x800}, {"zPosition", 2}}, 0x800, false, 0},
      {{{"positionType", 0}, {"positionType2", 0x100}}, 0x10000000000ULL, false, 0},
      {{{"positionType", 0x100}, {"triggerType", 0x4000}}, 0x4000, false, 0},
      // Beside a face action the face bit is implied, not a second event
      // (the face and its action would have to appear on one frame), and
      // beside a gesture the hand bit (a hand reports one or the other).
      {{{"triggerType", -1}}, ~uint64_t{0x101}, false, 0},
      {{{"triggerType", 5}, {"triggerStop", true}}, 0x4, true, 0x4},
      {{{"triggerType", 0x1100}}, 0x1000, false, 0},
      {{{"triggerType", 0x20}, {"triggerStop", true}, {"tag", "t"}}, 0x20, true, 0x20},
      {{{"triggerType", 2}, {"triggerType2", -1}}, 0xffffffff00000002ULL, false, 0},
      {{{"triggerType2", 1}, {"triggerStop", true}}, 0x100000000ULL, true, 0x100000000ULL},
  };
  for (const auto& c : cases) {
    const Built built = LegacyPart(c.part);
    EXPECT_EQ(built.appearBits, c.appear) << c.part;
    EXPECT_EQ(built.hasHide, c.hide) << c.part;
    EXPECT_EQ(built.hideBits, c.hideBits) << c.part;
  }
  // The module map is empty here, so the part can't be found. result starts at 0 so that -4 can
  // only come from parseJson.
  int result = 0;
  GXTransitionManager manager(nullptr);
  GXTransitionParser parser(nullptr);
  const std::string log = dz_test::CapturedLog([&] {
    result = parser.parseJson(Json::object(), "parts/b", manager, {}, "pkg", kDetect, nullptr);
  });
  EXPECT_EQ(result, -4);
  EXPECT_EQ(log, dz_test::ErrorLine("Part name not found: parts/b.") +
                     dz_test::ErrorLine("GXTransitionParser::parseJson failed and return"));
}

TEST(TransitionParserTest, TriggerNameTableIsComplete) {
  const std::pair<const char*, uint64_t> expected[] = {
      {"face_detect", 0x1}, {"eye_blink", 0x2}, {"mouth_ah", 0x4}, {"head_yaw", 0x8},
      {"head_pitch", 0x10}, {"brow_jump", 0x20}, {"face_lips_upward", 0x40},
      {"face_lips_pouted", 0x80}, {"hand_detect", 0x100}, {"hand_ok", 0x200},
      {"hand_scissor", 0x400}, {"hand_good", 0x800}, {"hand_palm", 0x1000},
      {"hand_pistol", 0x2000}, {"hand_love", 0x4000}, {"hand_holdup", 0x8000},
      {"hand_congratulate", 0x20000}, {"hand_finger_heart", 0x40000},
      {"hand_finger_index", 0x100000}, {"hand_fist", 0x200000}, {"hand_666", 0x400000},
      {"hand_bless", 0x800000}, {"hand_iloveyou", 0x10000000000ULL},
      {"hand_ssh", 0x400000000000ULL}, {"hand_three", 0x10000000000000ULL},
      {"hand_four", 0x20000000000000ULL}, {"body_keypoints", 0x8000000},
      {"seg_backgound", 0x10000}, {"background", 0x10000}, {"face_240_detect", 0x1000000},
      {"detect_extra_face_points", 0x1000000}, {"detect_eyeball_center", 0x2000000},
      {"detect_eyeball_contour", 0x4000000}, {"face", 0x1}, {"foot", 0x800000000ULL},
      {"front", 0}, {"wrist", 0x8000000000000000ULL},
  };
  for (const auto& e : expected) EXPECT_EQ(TriggerBitsByName(e.first), e.second) << e.first;
  // The loop proves the listed names; this catches the count growing without a new row above.
  // Names are counted, not bits, since some share a value, such as face and face_detect with 0x1.
  EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), size_t{DU_ZADERO_TRIGGER_NAME_COUNT});
}

}  // namespace
