/*
 * Checks how events are compared and how they are derived from detections. A table runs matches
 * from a wanted condition to an observed event. The other tests feed made-up detections frame by
 * frame to the generators, which compare each frame with what ActionEventState remembers and
 * report the differences. One state object therefore has to live through all steps of a test, and
 * the order of the steps decides the expected events.
 */
#include <gtest/gtest.h>

#include "effect/module/action_events.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// The two sides are not interchangeable: matches is called on the condition, which must not be
// null, while observed may be.
struct MatchCase {
  const char* what;
  GXEventPtr condition;
  GXEventPtr observed;
  bool matches;
};

std::shared_ptr<GXHumanActionEvent> H(uint64_t mask, int target, bool appeared) {
  return std::make_shared<GXHumanActionEvent>(mask, target, appeared);
}
std::shared_ptr<GXAnimeEvent> A(int module, int target, int state) {
  return std::make_shared<GXAnimeEvent>(module, target, state);
}
std::shared_ptr<GXCustomEvent> C(int mask) { return std::make_shared<GXCustomEvent>(mask); }

TEST(GXEventTest, MatchTable) {
  const MatchCase cases[] = {
      {"action bits present, any target", H(0x2, -1, true), H(0x6, 3, true), true},
      {"action direction differs", H(0x2, -1, true), H(0x6, 3, false), false},
      {"action missing bit", H(0x6, -1, true), H(0x2, 3, true), false},
      {"action target named", H(0x2, 3, true), H(0x2, 4, true), false},
      {"action target equal", H(0x2, 4, true), H(0x2, 4, true), true},
      {"zero condition, zero mask", H(0, -1, true), H(0, 0, true), true},
      {"zero condition, non-zero mask", H(0, -1, true), H(0x1, 0, true), false},
      {"custom zero matches any", C(0), C(0x4), true},
      {"custom missing bit", C(0x5), C(0x4), false},
      {"custom all bits", C(0x5), C(0x7), true},
      {"custom sign bit", C(INT32_MIN), C(-1), true},
      {"anime any module", A(-1, -1, 2), A(7, 9, 2), true},
      {"anime state differs", A(-1, -1, 2), A(7, 9, 3), false},
      {"anime module differs", A(6, -1, 2), A(7, 9, 2), false},
      {"anime targets not compared", A(7, 1, 2), A(7, 9, 2), true},
      {"types differ", H(0, -1, true), C(0), false},
      {"anime vs action", A(-1, -1, 2), H(2, -1, true), false},
      {"null observed", C(0), nullptr, false},
  };
  // For actions the observed mask must hold all wanted bits: 0x2 is found in 0x6, but 0x6 is not
  // found in 0x2. A zero action mask matches only zero, whereas a zero custom mask matches any.
  for (const MatchCase& c : cases)
    EXPECT_EQ(c.condition->matches(c.observed.get()), c.matches) << c.what;
}

// Copies the compared fields out of an event, so that whole lists can be checked with == and not
// by pointer.
struct Seen {
  uint64_t mask;
  int target;
  bool appeared;
  bool operator==(const Seen& o) const {
    return mask == o.mask && target == o.target && appeared == o.appeared;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  // Masks print in hex, and std::dec switches back because the stream would otherwise keep hex for
  // the target id.
  return out << "{0x" << std::hex << s.mask << std::dec << ", " << s.target << ", " << s.appeared
             << "}";
}

std::vector<Seen> Actions(const GXEventList& events) {
  std::vector<Seen> seen;
  for (const auto& e : events) {
    // Events of other types are left out of the result.
    const auto* h = dynamic_cast<const GXHumanActionEvent*>(e.get());
    if (h) seen.push_back({h->actionMask, h->targetId, h->appeared});
  }
  return seen;
}

// The list is new on each call, so the result holds this frame's events alone, while state carries
// the memory from frame to frame.
std::vector<Seen> Step(ActionEventState& state, dz_test::Detection& detection, bool changed = false) {
  GXEventList events;
  generateHumanActionEvents(state, detection.get(), nullptr, 0, changed, events);
  return Actions(events);
}

TEST(ActionEventsTest, FaceAndHandChanges) {
  ActionEventState state;
  dz_test::Detection first({{7, 0x1}}, {{3, 0}});
  // First frame after a reset: every target appears, then the valid event.
  EXPECT_EQ(Step(state, first), (std::vector<Seen>{{0x1, 7, true}, {0, 3, true}, {0, 0, true}}));
  dz_test::Detection second({{7, 0x3}}, {{3, 0x200}});
  // Only the bits that were added are reported: the face goes from 0x1 to 0x3 and gives 0x2.
  EXPECT_EQ(Step(state, second), (std::vector<Seen>{{0x2, 7, true}, {0x200, 3, true}}));
  dz_test::Detection third({{7, 0x1}}, {});
  // The face loses bit 0x2 but stays, while the hand is gone and leaves with its remembered mask
  // 0x200.
  EXPECT_EQ(Step(state, third), (std::vector<Seen>{{0x2, 7, false}, {0x200, 3, false}}));
  EXPECT_TRUE(Step(state, third).empty());
}

TEST(ActionEventsTest, ZeroFaceMaskCountsAsOneButLeavesAsStored) {
  ActionEventState state;
  // With valid already set, the first step does not add the {0, 0, true} event seen after a reset.
  state.valid = 1;
  dz_test::Detection zero({{5, 0}});
  EXPECT_EQ(Step(state, zero), (std::vector<Seen>{{1, 5, true}}));
  EXPECT_TRUE(Step(state, zero).empty());
  dz_test::Detection none({});
  // The mask was remembered as 0 and not as the reported 1, so the unchanged second frame was
  // silent and the leave event carries 0.
  EXPECT_EQ(Step(state, none), (std::vector<Seen>{{0, 5, false}}));
}

TEST(ActionEventsTest, FaceCountChangeReportsVanishedFacesOnce) {
  ActionEventState state;
  state.valid = 1;
  dz_test::Detection two({{1, 0x1}, {2, 0x5}});
  Step(state, two);
  dz_test::Detection one({{1, 0x1}});
  // Face 2 goes in the early step; face 1 is new again to the comparison.
  EXPECT_EQ(Step(state, one, true), (std::vector<Seen>{{0x5, 2, false}, {0x1, 1, true}}));
  // Puts both faces back into the state. Without the changed flag, face 1 is then still known and
  // only face 2 is reported.
  Step(state, two);
  EXPECT_EQ(Step(state, one, false), (std::vector<Seen>{{0x5, 2, false}}));
}

TEST(ActionEventsTest, FeetWristsSegmentsAndConvertedFaces) {
  ActionEventState state;
  state.valid = 1;
  dz_test::Detection d({});
  gx_foot_record_t foot{};
  foot.id = 4;
  gx_wrist_record_t wrist{};
  wrist.id = 6;
  unsigned char pixel = 1;
  gx_image_t image{};
  image.data = &pixel;
  gx_segment_entry_t figure{};
  figure.p_segment = &image;
  // This entry has no image behind it, so the hair gives no event although its pointer in the set
  // is filled.
  gx_segment_entry_t hairWithoutImage{};
  gx_segment_set_t segments{};
  segments.p_figure = &figure;
  segments.p_hair = &hairWithoutImage;
  d.result.p_feet = &foot;
  d.result.feet_count = 1;
  d.result.p_wrist = &wrist;
  d.result.wrist_count = 1;
  d.result.p_segments = &segments;
  du_zadero_face_t cat{};
  // Converted faces come in as a separate array but are reported like human ones, here with mask 1
  // for a zero action mask.
  cat.face106.ID = 100003;
  GXEventList events;
  generateHumanActionEvents(state, d.get(), &cat, 1, false, events);
  EXPECT_EQ(Actions(events), (std::vector<Seen>{{0x800000000ULL, 4, true},
                                                {0x8000000000000000ULL, 6, true},
                                                {1, 100003, true},
                                                {0x10000, 0, true}}));
  dz_test::Detection empty({});
  // Emptied so that the second comparison sees only the leave events.
  events.clear();
  generateHumanActionEvents(state, empty.get(), nullptr, 0, false, events);
  EXPECT_EQ(Actions(events), (std::vector<Seen>{{0x800000000ULL, 4, false},
                                                {0x8000000000000000ULL, 6, false},
                                                {1, 100003, false},
                                                {0x10000, 0, false}}));
}

TEST(ActionEventsTest, NullArraysWithCountsContributeNothing) {
  ActionEventState state;
  state.valid = 1;
  // The counts claim entries while the arrays are null, so a loop that went by the count alone
  // would read through null.
  du_zadero_human_action_t result{};
  result.face_count = 3;
  result.hand_count = 2;
  result.feet_count = 1;
  result.wrist_count = 5;
  GXEventList events;
  generateHumanActionEvents(state, &result, nullptr, 4, false, events);
  generateAnimalEvents(state, nullptr, 9, false, events);
  EXPECT_TRUE(events.empty());
}

TEST(ActionEventsTest, AnimalKeysAndChanges) {
  EXPECT_EQ(OffsetAnimalId(kCatKindWord, 3), 100003);
  EXPECT_EQ(OffsetAnimalId(kDogKindWord, 3), 200003);
  // Adding 200000 would overflow here, so the result stops at INT32_MAX.
  EXPECT_EQ(OffsetAnimalId(kDogKindWord, INT32_MAX - 5), INT32_MAX);
  // An unknown kind leaves the id as it is and logs one error line.
  const std::string log = dz_test::CapturedLog([] { EXPECT_EQ(OffsetAnimalId(2, 3), 3); });
  EXPECT_EQ(log, dz_test::ErrorLine("animal type unknown: 2"));

  ActionEventState state;
  // Two animals share id 1 and are kept apart by kind, as 100001 and 200001, while type 5 keeps
  // its plain id 7. The events come in ascending order of these keys, not in array order.
  gx_animal_face_t faces[3] = {};
  faces[0].id = 1;
  faces[0].animal_type = 0;
  faces[1].id = 1;
  faces[1].animal_type = 10;
  faces[2].id = 7;
  faces[2].animal_type = 5;
  GXEventList events;
  generateAnimalEvents(state, faces, 3, false, events);
  EXPECT_EQ(Actions(events), (std::vector<Seen>{{1, 7, true}, {1, 100001, true}, {1, 200001, true}}));
  events.clear();
  // Passes only the middle entry, so 200001 stays without an event and the other two leave.
  generateAnimalEvents(state, faces + 1, 1, false, events);
  EXPECT_EQ(Actions(events), (std::vector<Seen>{{1, 7, false}, {1, 100001, false}}));
}

}  // namespace
