// The hand target through the handle over a scripted tracking library:
// asked and unasked gestures, dropped classes, key points per gesture, the
// steadied box of a still hand, the dynamic-gesture package and the reset
// rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tracker_kit.h"
#include "handle_kit.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerCreators.h"
#include "human_action/GXTrackerHand.h"
#include "log_capture.h"

namespace {

using dovoradad::GXTrackerHand;

int HandSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  *out = package;
  return 0;
}
void HandName(cv_common_model_t package, char* name) {
  std::strcpy(name, *static_cast<const char* const*>(package));
}
int HandDetector(cv_common_model_t, cv_detector_base_t** out) {
  *out = reinterpret_cast<cv_detector_base_t*>(static_cast<intptr_t>(0x4000));
  return 0;
}
int HandTracker(cv_common_model_t, cv_detector_base_t*, unsigned, cv_compact_tracker_t** out) {
  *out = reinterpret_cast<cv_compact_tracker_t*>(static_cast<intptr_t>(0x5000));
  return 0;
}
const dovoradad::GXTrackerCreators kHandCreators = {HandSub, HandName, HandDetector, HandTracker, nullptr};

trackertest::ScriptTarget Hand(int id, int cls, int m, cv_rect_t box = cv_rect_t{40, 30, 140, 130}) {
  trackertest::ScriptTarget t{box, {}, id};
  // One value at a time: GCC 12 takes a list insert in this loop for a write
  // past the vector (-Wstringop-overflow).
  for (int j = 0; j < m; ++j) {
    t.points.push_back(50.0f + 10 * j);
    t.points.push_back(60.0f + 5 * j);
    t.points.push_back(0.0f);
  }
  t.cls = cls;
  t.cls_score = 0.75f;
  return t;
}

struct HandHandle {
  trackertest::ScriptedLibrary lib;
  ha_test::ScriptedPackages packages;
  const dovoradad::GXTrackerCreators* previous;
  du_zadero_handle_t handle = nullptr;
  const char* hand_name = "M_Hand_Video_1.0";
  const char* gesture_name = "M_Hand_Dynamic_Gesture_1.0";
  std::vector<unsigned char> bgr = std::vector<unsigned char>(200 * 160 * 3, 50);

  explicit HandHandle(uint32_t config = 1u << 16) {
    previous = dovoradad::gx_set_hand_creators(&kHandCreators);
    packages.Add("hand", &hand_name, hand_name);
    packages.Add("gesture", &gesture_name, gesture_name);
    EXPECT_EQ(du_zadero_human_action_create("hand", config, &handle), 0);
  }
  ~HandHandle() {
    du_zadero_human_action_destroy(handle);
    dovoradad::gx_set_hand_creators(previous);
  }
  du_zadero_human_action_t Detect(uint64_t config, std::vector<trackertest::ScriptTarget> hands) {
    lib.Push(std::move(hands));
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(handle, bgr.data(), 5, 200, 160, 600, 0, config, &r),
              0);
    return r;
  }
};

// Hands are tracked on the frame turned upright and land on the frame:
// turning a returned point clockwise by the frame's rotation gives the
// point the tracker found.
TEST(HumanActionHand, HandsLandOnTheInputFrameForEveryRotation) {
  const int W = 200, H = 160;
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    HandHandle s;
    s.lib.Push({Hand(3, -1, 1)});
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(s.handle, s.bgr.data(), 5, W, H, 3 * W, rotate,
                                            DU_ZADERO_HAND_DETECT, &r),
              0);
    ASSERT_EQ(r.hand_count, 1);
    const gx_rect_t& b = r.p_hand[0].rect;
    const float x = 0.5f * float(b.left + b.right), y = 0.5f * float(b.top + b.bottom);
    // The upright box {40, 30, 140, 130} has its centre at (90, 80).
    const float turned[4][2] = {{x, y}, {float(H - 1) - y, x}, {float(W - 1) - x, float(H - 1) - y},
                                {y, float(W - 1) - x}};
    EXPECT_NEAR(turned[rotate][0], 90.0f, 1.0f);
    EXPECT_NEAR(turned[rotate][1], 80.0f, 1.0f);
  }
}

TEST(HumanActionHand, GesturesAreReportedOnlyWhenAsked) {
  HandHandle s;
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, GXTrackerHand::kHandBits, &served), 0);
  struct GestureCase {
    int cls;
    uint64_t config;
    uint64_t action;
  };
  const GestureCase cases[] = {
      {7, DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_FIST, DU_ZADERO_HAND_FIST},
      {7, DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_OK, DU_ZADERO_HAND_DETECT},
      {-1, DU_ZADERO_MASK_HAND_GROUP, DU_ZADERO_HAND_DETECT},
      {16, DU_ZADERO_HAND_SSH, DU_ZADERO_HAND_SSH},
      {13, DU_ZADERO_HAND_ILOVEYOU, DU_ZADERO_HAND_ILOVEYOU},
      {17, DU_ZADERO_MASK_HAND_GROUP, DU_ZADERO_HAND_DETECT},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.cls);
    du_zadero_human_action_t r = s.Detect(c.config, {Hand(3, c.cls, 1)});
    ASSERT_EQ(r.hand_count, 1);
    EXPECT_EQ(r.p_hand[0].hand_action, c.action);
    EXPECT_EQ(r.p_hand[0].score, 0.75f);
    EXPECT_EQ(r.p_hand[0].id, 3);
  }
  // Every class of the gesture network, each asked alone.
  const uint64_t class_bits[17] = {
      DU_ZADERO_HAND_OK,           DU_ZADERO_HAND_SCISSOR,      DU_ZADERO_HAND_GOOD,         DU_ZADERO_HAND_PALM,
      DU_ZADERO_HAND_PISTOL,       DU_ZADERO_HAND_LOVE,         DU_ZADERO_HAND_HOLDUP,       DU_ZADERO_HAND_FIST,
      DU_ZADERO_HAND_CONGRATULATE, DU_ZADERO_HAND_FINGER_HEART, DU_ZADERO_HAND_FINGER_INDEX, DU_ZADERO_HAND_666,
      DU_ZADERO_HAND_BLESS,        DU_ZADERO_HAND_ILOVEYOU,     DU_ZADERO_HAND_THREE,        DU_ZADERO_HAND_FOUR,
      DU_ZADERO_HAND_SSH};
  for (int cls = 0; cls < 17; ++cls) {
    du_zadero_human_action_t r = s.Detect(class_bits[cls], {Hand(20 + cls, cls, 1)});
    ASSERT_EQ(r.hand_count, 1);
    EXPECT_EQ(r.p_hand[0].hand_action, class_bits[cls]) << cls;
  }
  // A class below -1 is dropped and the next hand takes its record.
  du_zadero_human_action_t r =
      s.Detect(DU_ZADERO_HAND_DETECT, {Hand(4, -2, 1), Hand(5, 2, 1, cv_rect_t{0, 0, 20, 20})});
  ASSERT_EQ(r.hand_count, 1);
  EXPECT_EQ(r.p_hand[0].id, 5);
}

// Under a hand process interval of 2 the skipped frame gives the processed
// frame's hands again, but their gesture only while it is asked for: one
// turned off there was still reported, as on the frame before.
TEST(HumanActionHand, AGestureTurnedOffIsGoneOnTheFrameTheTrackerSkips) {
  HandHandle s;
  ASSERT_EQ(du_zadero_human_action_setparam(s.handle, 103, 2.0f), 0);
  struct SkipCase {
    uint64_t skipped_config;
    uint64_t action;
  };
  const SkipCase cases[] = {
      {DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_FIST, DU_ZADERO_HAND_FIST},
      {DU_ZADERO_HAND_DETECT, DU_ZADERO_HAND_DETECT},
      {DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_OK, DU_ZADERO_HAND_DETECT},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.skipped_config);
    ASSERT_EQ(du_zadero_human_action_reset(s.handle), 0);
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_FIST, {Hand(3, 7, 1)});
    ASSERT_EQ(r.hand_count, 1);
    EXPECT_EQ(r.p_hand[0].hand_action, DU_ZADERO_HAND_FIST);
    r = s.Detect(c.skipped_config, {});
    // Skipped: the tracking library was not asked, its frame is left over.
    EXPECT_EQ(s.lib.frames.size(), 1u);
    s.lib.frames.clear();
    ASSERT_EQ(r.hand_count, 1);
    EXPECT_EQ(r.p_hand[0].id, 3);
    EXPECT_EQ(r.p_hand[0].hand_action, c.action);
  }
}

TEST(HumanActionHand, KeyPointsFollowTheGesture) {
  HandHandle s;
  struct PointsCase {
    int cls, m;
    std::vector<float> xs;  // x of the reported points
  };
  const float cx = 90.0f;  // box centre
  const PointsCase cases[] = {
      {5, 3, {cx}},          {8, 1, {cx}},           {10, 3, {50.0f, 60.0f}}, {9, 1, {50.0f}},
      {10, 2, {cx}},         {3, 3, {cx, 60.0f, 70.0f}}, {-1, 1, {cx}},      {0, 0, {cx}},
      {12, 3, {cx}},
  };
  int id = 10;
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " " << c.m);
    // A new id every time: no steadying history.
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_HAND_DETECT, {Hand(id++, c.cls, c.m)});
    ASSERT_EQ(r.hand_count, 1);
    ASSERT_EQ(r.p_hand[0].key_points_count, static_cast<int>(c.xs.size()));
    for (size_t j = 0; j < c.xs.size(); ++j) EXPECT_EQ(r.p_hand[0].p_key_points[j].x, c.xs[j]);
  }
}

TEST(HumanActionHand, StillHandKeepsItsBoxAndMovingHandFollows) {
  HandHandle s;
  const cv_rect_t still{40, 30, 140, 130};
  for (int f = 0; f < 5; ++f) s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, still)});
  // One-pixel wobbles are replaced by the stored box.
  for (int f = 0; f < 4; ++f) {
    const int d = f % 2 == 0 ? 1 : -1;
    du_zadero_human_action_t r = s.Detect(
        DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, cv_rect_t{40 + d, 30, 140 + d, 130 - d})});
    ASSERT_EQ(r.hand_count, 1);
    EXPECT_EQ(r.p_hand[0].rect.left, 40);
    EXPECT_EQ(r.p_hand[0].rect.bottom, 130);
  }
  // A clear move gets its own box.
  du_zadero_human_action_t r =
      s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, cv_rect_t{60, 30, 160, 130})});
  EXPECT_EQ(r.p_hand[0].rect.left, 60);
  // A reset forgets the stored boxes: the same id's wobble after it is its
  // own box, as on a new handle.
  for (int f = 0; f < 5; ++f) s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, still)});
  ASSERT_EQ(du_zadero_human_action_reset(s.handle), 0);
  r = s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, cv_rect_t{41, 30, 141, 129})});
  ASSERT_EQ(r.hand_count, 1);
  EXPECT_EQ(r.p_hand[0].rect.left, 41);
  EXPECT_EQ(r.p_hand[0].rect.bottom, 129);
  EXPECT_EQ(GXTrackerHand::BoxIoU({0, 0, 9, 9, 0, 0, 0}, {0, 0, 9, 9, 0, 0, 0}), 1.0);
  EXPECT_EQ(GXTrackerHand::BoxIoU({0, 0, 9, 9, 0, 0, 0}, {10, 0, 19, 9, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(GXTrackerHand::BoxIoU({0, 0, 9, 9, 0, 0, 0}, {5, 0, 14, 9, 0, 0, 0}),
                   50.0 / 150.0);
  EXPECT_EQ(GXTrackerHand::BoxIoU({5, 5, 4, 4, 0, 0, 0}, {5, 5, 4, 4, 0, 0, 0}), 0.0);
}

// In image mode every picture is its own (each is tracked three times over):
// after five pictures of a hand, the next picture's hand, one pixel off,
// keeps its own box, which a video's still hand would swap for the stored
// one.
TEST(HumanActionHand, ImageModeSteadiesNoHandOverPictures) {
  HandHandle s((1u << 16) | (1u << 18));
  const cv_rect_t still{40, 30, 140, 130}, moved{41, 30, 141, 129};
  auto picture = [&](const cv_rect_t& box) {
    for (int pass = 0; pass < 2; ++pass) s.lib.Push({Hand(1, -1, 1, box)});
    return s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1, box)});
  };
  for (int f = 0; f < 5; ++f) picture(still);
  const du_zadero_human_action_t r = picture(moved);
  ASSERT_EQ(r.hand_count, 1);
  EXPECT_EQ(r.p_hand[0].rect.left, 41);
  EXPECT_EQ(r.p_hand[0].rect.right, 141);
  EXPECT_EQ(r.p_hand[0].rect.bottom, 129);
}

int SidesAndSkeleton(cv_common_model_t, int* label_kind, int* skeleton_points) {
  *label_kind = 1;
  *skeleton_points = 1;
  return 0;
}
const dovoradad::GXTrackerCreators kSideCreators = {HandSub, HandName, HandDetector, HandTracker,
                                                    SidesAndSkeleton};

// A hand tracker loaded from a package, given its targets directly.
struct LoadedHand {
  trackertest::ScriptedLibrary lib;
  const dovoradad::GXTrackerCreators* previous;
  const char* name = "M_Hand_Video_1.0";
  std::unique_ptr<GXTrackerHand> hand;

  explicit LoadedHand(const dovoradad::GXTrackerCreators* creators)
      : previous(dovoradad::gx_set_hand_creators(creators)), hand(new GXTrackerHand(1u << 16)) {
    EXPECT_EQ(hand->addModel(&name), 0);
  }
  ~LoadedHand() {
    hand.reset();
    dovoradad::gx_set_hand_creators(previous);
  }
  const gx_hand_record_t* Track(cv_target_t* targets, int count, uint64_t config) {
    EXPECT_EQ(hand->trackImpl(nullptr, targets, count, config), 0);
    EXPECT_EQ(hand->resultCount, count);
    return static_cast<const gx_hand_record_t*>(hand->results());
  }
};

// A package whose label is the hand's side: label 0 is a left hand (1),
// label 1 a right hand (2), neither a gesture; its extra points are the
// skeleton in the frame and, centred on their mean, in depth.
TEST(HumanActionHand, SideLabelsAndSkeletonPoints) {
  LoadedHand s(&kSideCreators);
  float extra_points[2][6] = {{10, 20, 1, 30, 60, 5}, {0, 0, 0, 4, 8, 2}};
  cv_landmarks_extra_t extra[2]{};
  cv_target_t targets[2]{};
  for (int i = 0; i < 2; ++i) {
    extra[i].extra_points = extra_points[i];
    extra[i].extra_point_count = 2;
    targets[i].id = i + 1;
    targets[i].detection.rect = {100 * i, 0, 100 * i + 50, 50};
    targets[i].landmarks.label = i;
    targets[i].landmarks.extra = &extra[i];
  }
  const gx_hand_record_t* r = s.Track(
      targets, 2, DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_SKELETON_KEYPOINTS | DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].left_right, 1);
  EXPECT_EQ(r[1].left_right, 2);
  EXPECT_EQ(r[1].hand_action, DU_ZADERO_HAND_DETECT);
  ASSERT_EQ(r[0].skeleton_keypoints_count, 2);
  EXPECT_EQ(r[0].p_skeleton_keypoints[1].x, 30.0f);
  EXPECT_EQ(r[0].p_skeleton_keypoints[1].y, 60.0f);
  ASSERT_EQ(r[0].skeleton_3d_keypoints_count, 2);
  const gx_point3f_t centred[2] = {{-10, -20, -2}, {10, 20, 2}};  // mean (20, 40, 3)
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(r[0].p_skeleton_3d_keypoints[j].x, centred[j].x) << j;
    EXPECT_EQ(r[0].p_skeleton_3d_keypoints[j].y, centred[j].y) << j;
    EXPECT_EQ(r[0].p_skeleton_3d_keypoints[j].z, centred[j].z) << j;
  }
  // The frame skeleton only when asked.
  r = s.Track(targets, 2, DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D);
  EXPECT_EQ(r[0].p_skeleton_keypoints, nullptr);
  EXPECT_EQ(r[1].p_skeleton_3d_keypoints[1].y, 4.0f);
}

int GesturesOnly(cv_common_model_t, int* label_kind, int* skeleton_points) {
  *label_kind = 0;
  *skeleton_points = 0;
  return 0;
}
int UnreadableSettings(cv_common_model_t, int* label_kind, int* skeleton_points) {
  *label_kind = 1;
  *skeleton_points = 1;
  return -8;
}

// What a hand package serves follows what its tracking package says: a
// side label serves detection alone (its class is no gesture), a skeleton
// the skeleton bits; settings that cannot be read count as neither.
TEST(HumanActionHand, ThePackageSaysWhatItServes) {
  const dovoradad::GXTrackerCreators gestures = {HandSub, HandName, HandDetector, HandTracker, GesturesOnly};
  const dovoradad::GXTrackerCreators unreadable = {HandSub, HandName, HandDetector, HandTracker,
                                                   UnreadableSettings};
  const struct {
    const char* what;
    const dovoradad::GXTrackerCreators* creators;
    uint64_t served;
  } cases[] = {
      {"side and skeleton", &kSideCreators, DU_ZADERO_HAND_DETECT | GXTrackerHand::kSkeletonBits},
      {"gestures", &gestures, GXTrackerHand::kHandBits},
      {"unreadable settings", &unreadable, GXTrackerHand::kHandBits},
  };
  for (const auto& c : cases) {
    LoadedHand s(c.creators);
    EXPECT_EQ(s.hand->servedBits & (GXTrackerHand::kHandBits | GXTrackerHand::kSkeletonBits), c.served)
        << c.what;
  }
  // A package whose tracking options are refused serves nothing.
  trackertest::ScriptedLibrary lib;
  lib.param_code = -6;
  const dovoradad::GXTrackerCreators* previous = dovoradad::gx_set_hand_creators(&kSideCreators);
  const char* name = "M_Hand_Video_1.0";
  GXTrackerHand refused(1u << 16);
  EXPECT_EQ(refused.addModel(&name), -6);
  EXPECT_EQ(refused.servedBits & (GXTrackerHand::kHandBits | GXTrackerHand::kSkeletonBits), 0u);
  dovoradad::gx_set_hand_creators(previous);
}

// The stored box replaces a new one only when the last five agree: their
// overlaps with the oldest average above 0.97 and spread (sample deviation)
// below 0.02, and the new box overlaps the newest by more than 0.97. Boxes
// 1000 pixels wide; the overlap of a box moved by d is (1001 - d) / (1001 + d).
TEST(HumanActionHand, TheStoredBoxHoldsOnlyWithinAllThreeLimits) {
  auto moved = [](int d) { return cv_rect_t{d, 0, 1000 + d, 1000}; };
  struct HoldCase {
    const char* name;
    std::vector<cv_rect_t> boxes;  // five stored, then the new ones
    int left;                      // of the box reported for the new one
  };
  const HoldCase cases[] = {
      {"still: held", {moved(0), moved(0), moved(0), moved(0), moved(0), moved(1)}, 0},
      {"overlaps 1, 1, 0.957, 1 spread by 0.0215",
       {moved(0), moved(0), moved(0), moved(22), moved(0), moved(1)}, 1},
      {"overlaps all 0.949: agree, but average below 0.97",
       {moved(0), moved(26), moved(26), moved(26), moved(26), moved(27)}, 27},
      {"the new box overlaps the newest by 0.949", {moved(0), moved(0), moved(0), moved(0), moved(0), moved(26)},
       26},
      {"overlaps all 0.980: held", {moved(0), moved(10), moved(10), moved(10), moved(10), moved(11)}, 10},
      {"overlaps 1, 1, 0.980, 1 spread by 0.01: held",
       {moved(0), moved(0), moved(0), moved(10), moved(0), moved(1)}, 0},
      // The five are the latest: the moved box, not held, joins them.
      {"after a move the latest five disagree",
       {moved(0), moved(0), moved(0), moved(0), moved(0), moved(26), moved(27)}, 27},
  };
  for (const HoldCase& c : cases) {
    LoadedHand s(&kHandCreators);
    const gx_hand_record_t* r = nullptr;
    for (const cv_rect_t& box : c.boxes) {
      cv_target_t t{};
      t.id = 1;
      t.landmarks.label = -1;
      t.detection.rect = box;
      r = s.Track(&t, 1, DU_ZADERO_HAND_DETECT);
      ASSERT_NE(r, nullptr) << c.name;
    }
    EXPECT_EQ(r->rect.left, c.left) << c.name;
  }
}

// The limit, interval and threshold set on a loaded hand are what the
// reloaded package's tracking handle runs with.
TEST(HumanActionHand, SettingsHoldThroughAReload) {
  HandHandle s;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 101, 2), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 102, 6), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 104, 0.6f), 0);
  s.lib.params.clear();
  ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, "hand"), 0);
  EXPECT_EQ(s.lib.LastParams(3), (std::vector<std::pair<int, int>>{{1, 2}, {2, 6}, {7, 600}}));
}

// A threshold the tracking handle refuses, set while the hand has no model
// or on the loaded hand, leaves the package added next loaded and served.
TEST(HumanActionHand, AThresholdTheHandleRefusesKeepsTheNextPackage) {
  struct Sequence {
    const char* what;
    bool unloaded;  // the hand's model taken out before the setting
    float threshold;
    int set_rc;
  };
  const Sequence sequences[] = {
      {"above the limit, no model", true, 50.0f, 0},
      {"negative, no model", true, -3.0f, 0},
      {"above the limit, loaded", false, 50.0f, -1},
      {"negative, loaded", false, -3.0f, -1},
  };
  for (const Sequence& q : sequences) {
    HandHandle s;
    s.lib.threshold_limit = 10000;
    if (q.unloaded) {
      ASSERT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 100), 0);
    }
    EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 104, q.threshold), q.set_rc) << q.what;
    EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "hand"), 0) << q.what;
    uint64_t served = 0;
    EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DETECT, &served), 0)
        << q.what;
  }
}

// A reload whose new tracking handle refuses its options fails with the
// handle's code.
TEST(HumanActionHand, AReloadWhoseOptionsAreRefusedFails) {
  HandHandle s;
  s.lib.param_code = -6;
  EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "hand"), -6);
}

TEST(HumanActionHand, DynamicGesturePackageAndResetRule) {
  HandHandle s;
  uint64_t served = 0;
  EXPECT_NE(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DYNAMIC_GESTURE, &served), 0);
  std::string log = dz_test::CapturedLog(
      [&] { EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "gesture"), 0); });
  EXPECT_NE(log.find("dynamic gesture not supported in sdk"), std::string::npos);
  EXPECT_EQ(du_zadero_human_action_can_detect(
                s.handle, DU_ZADERO_HAND_DYNAMIC_GESTURE | DU_ZADERO_HAND_DETECT, &served),
            0);
  // The hand models still work.
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_HAND_DETECT, {Hand(1, -1, 1)});
  EXPECT_EQ(r.hand_count, 1);
  // Hand bits off once: one reset.
  s.Detect(DU_ZADERO_FACE_DETECT, {});
  s.Detect(DU_ZADERO_FACE_DETECT, {});
  EXPECT_EQ(s.lib.resets.size(), 1u);
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 103), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DYNAMIC_GESTURE, &served),
            -31);
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 100), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DETECT, &served), -31);
  // Gestures come from tracked hands: without the hand models the package
  // serves nothing.
  EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "gesture"), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DYNAMIC_GESTURE, &served),
            -31);
  // Nor do the removed hand models come back with it.
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_HAND_DETECT, &served), -31);
  // Parameters of the hand tracker.
  float v = 0;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 101, 40), 0);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 101, &v), 0);
  EXPECT_EQ(v, 32.0f);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 103, 2.4f), 0);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 103, &v), 0);
  EXPECT_EQ(v, 2.0f);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 103, 2.6f), 0);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 103, &v), 0);
  EXPECT_EQ(v, 3.0f);
}

// An interval set after a tracked frame counts from that frame: under 3 the
// next two frames are skipped and give its hands. Set after a reset, with
// no frame tracked since, it lets the next frame be tracked.
TEST(HumanActionHand, AnIntervalSetAfterATrackedFrameCountsFromIt) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    HandHandle s;
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_HAND_DETECT, {Hand(3, 7, 1)});
    ASSERT_EQ(r.hand_count, 1);
    if (reset) {
      ASSERT_EQ(du_zadero_human_action_reset(s.handle), 0);
    }
    ASSERT_EQ(du_zadero_human_action_setparam(s.handle, 103, 3.0f), 0);
    if (reset) {
      r = s.Detect(DU_ZADERO_HAND_DETECT, {Hand(4, 7, 1)});
      EXPECT_EQ(s.lib.frames.size(), 0u);
      ASSERT_EQ(r.hand_count, 1);
      EXPECT_EQ(r.p_hand[0].id, 4);
      continue;
    }
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(f);
      r = s.Detect(DU_ZADERO_HAND_DETECT, {});
      EXPECT_EQ(s.lib.frames.size(), 1u);  // not asked: its frame is left over
      s.lib.frames.clear();
      ASSERT_EQ(r.hand_count, 1);
      EXPECT_EQ(r.p_hand[0].id, 3);
    }
  }
}

}  // namespace
