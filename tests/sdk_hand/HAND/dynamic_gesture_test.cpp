// The dynamic-gesture recogniser through its C entries: frames built from
// hand and fingertip records, sequences of poses and movements, and the
// refusals.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "cv_common_dynamic_gesture.h"

namespace {

struct Obs {
  int label;
  int dx = 0, dy = 0;          // hand centre offset from (100, 100)
  float fx = -1, fy = -1;      // forefinger, (-1, -1) absent
};

// A 100 x 100 hand record (and its fingertips: the forefinger alone).
struct Records {
  cv_target_t hand{};
  cv_landmarks_t tips{};
  float point[3] = {0, 0, 0};
  explicit Records(const Obs& o) {
    hand.detection.rect = {50 + o.dx, 50 + o.dy, 150 + o.dx, 150 + o.dy};
    hand.landmarks.label = o.label;
    if (o.fx >= 0) {
      point[0] = o.fx;
      point[1] = o.fy;
      tips.points = point;
      tips.point_count = 1;
      tips.value1 = static_cast<float>((1 << 20) | (1 << 12));
    }
  }
};

using Want = std::array<int, 3>;

bool Same(const dynamic_gesture_result& r, const Want& w) {
  return r.status == w[0] && r.kind == w[1] && r.direction == w[2];
}

// Runs the observations and compares every update's result.
void ExpectSequence(int window, int pending, const std::vector<Obs>& obs,
                    const std::vector<Want>& want) {
  cv_dynamic_gesture_t* g = nullptr;
  ASSERT_EQ(cv_common_dynamic_gesture_create(window, pending, &g), 0);
  for (size_t i = 0; i < obs.size(); ++i) {
    Records rec(obs[i]);
    dynamic_gesture_result* r = nullptr;
    ASSERT_EQ(cv_common_dynamic_gesture_update(g, &rec.hand, &rec.tips, &r), 0);
    const Want& w = want[i];
    EXPECT_TRUE(Same(*r, want[i])) << "frame " << i << ": got {" << r->status << ", " << r->kind
                                   << ", " << r->direction << "} want {" << w[0] << ", " << w[1]
                                   << ", " << w[2] << "}";
    cv_common_dynamic_gesture_release_result(r);
  }
  cv_common_dynamic_gesture_destroy(g);
}

TEST(DynamicGesture, SequencesOfPosesAndMovements) {
  const Want none = {0, -1, -1};
  struct Case {
    const char* name;
    int window, pending;
    std::vector<Obs> obs;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"still label 2, window 2", 2, 3, {{2}, {2}}, {none, {1, 6, 0}}},
      {"label 1 moving right", 3, 3, {{1, 0}, {1, 3}, {1, 6}}, {none, none, {1, 3, 3}}},
      {"label 1 still", 3, 3, {{1}, {1}, {1}}, {none, none, {1, 3, 0}}},
      // Pairs that disagree (moving, then still) make no gesture.
      {"label 1 moving then still", 3, 3, {{1, 0}, {1, 6}, {1, 6}}, {none, none, none}},
      {"label 5 disabled", 2, 2, {{5}, {5}, {5}}, {none, none, none}},
      {"label 11 still", 2, 2, {{11}, {11}}, {none, {1, 4, 0}}},
      // The window moves on with the gesture: once the hand stops, two still
      // frames end it and the still pose confirms afresh.
      {"moving, then stopping",
       2,
       2,
       {{1, 0}, {1, 6}, {1, 12}, {1, 12}, {1, 12}, {1, 12}},
       {none, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 0}}},
      {"label 4 enabled, no gesture", 2, 2, {{4}, {4}}, {none, none}},
      {"window 1 has no pair", 1, 1, {{2}, {2}}, {none, none}},
      // The forefinger stays within 2.5 % of the hand's size: no turn.
      {"label 10, still finger", 2, 2, {{10, 0, 0, 50, 50}, {10, 0, 0, 52, 51}}, {none, {1, 1, 0}}},
      {"label 10, finger turning",
       3,
       3,
       {{10, 0, 0, 50, 40}, {10, 0, 0, 60, 50}, {10, 0, 0, 50, 60}},
       {none, none, {1, 1, 6}}},
      {"label 10, finger turning back",
       3,
       3,
       {{10, 0, 0, 50, 60}, {10, 0, 0, 60, 50}, {10, 0, 0, 50, 40}},
       {none, none, {1, 1, 5}}},
      // Hand and finger move together: the hand moves.
      {"label 10, hand moving",
       3,
       3,
       {{10, 0, 0, 50, 50}, {10, 10, 0, 60, 50}, {10, 20, 0, 70, 50}},
       {none, none, {1, 15, 3}}},
      // Confirmed kind 8; two frames of label 3 switch it to kind 7 (event
      // 14) and the window continues with label 3.
      {"pose 7 to 3 while confirmed",
       2,
       2,
       {{7}, {7}, {3}, {3}, {3}},
       {none, {1, 8, 0}, {1, 8, 0}, {1, 14, 0}, {1, 7, 0}}},
      // After the switch the window holds label 3: two frames of label 7
      // switch back (event 13).
      {"pose 7 to 3 and back while confirmed",
       2,
       2,
       {{7}, {7}, {3}, {3}, {3}, {7}, {7}},
       {none, {1, 8, 0}, {1, 8, 0}, {1, 14, 0}, {1, 7, 0}, {1, 7, 0}, {1, 13, 0}}},
      {"pose 3 to 7 while idle", 4, 4, {{3}, {3}, {7}, {7}}, {none, none, none, {1, 13, 0}}},
      // While confirmed, the new pose needs more than half of the pending
      // length (4): two of three pending frames do not switch, three do.
      {"pose change needs more than half the pending frames",
       2,
       4,
       {{7}, {7}, {3}, {5}, {3}, {3}},
       {none, {1, 8, 0}, {1, 8, 0}, {1, 8, 0}, {1, 8, 0}, {1, 14, 0}}},
      // Pending longer than the window: the idle pose-change rule never
      // fires (the pending queue is trimmed to the window).
      {"idle change with a long pending queue", 2, 4, {{7}, {3}, {3}}, {none, none, {1, 7, 0}}},
      // Another pose without a reversal ends the gesture; the new pose
      // confirms afresh.
      {"gesture ends",
       2,
       2,
       {{1}, {1}, {2}, {2}, {2}},
       {none, {1, 3, 0}, {1, 3, 0}, {1, 3, 0}, {1, 6, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSequence(c.window, c.pending, c.obs, c.want);
  }
}

TEST(DynamicGesture, DirectionTiesGoToTheLaterAlternative) {
  DynamicGestureRecognizer g(2, 2);
  dynamic_gesture_frame a{};
  a.rect = {0, 0, 100, 100};  // size 100: threshold 2.5
  const struct {
    int dx, dy, want;
  } cases[] = {{0, 0, 0},   {2, 0, 0},  {4, 0, 3},   {-4, 0, 4},  {0, 4, 2},
               {0, -4, 1},  {4, 4, 2},  {-4, -4, 1}, {-4, 4, 2},  {4, -4, 1}, {6, 4, 3}};
  for (const auto& c : cases) {
    dynamic_gesture_frame b = a;
    b.rect = {c.dx, c.dy, 100 + c.dx, 100 + c.dy};
    EXPECT_EQ(g.Direction(a, b), c.want) << c.dx << ", " << c.dy;
  }
}

TEST(DynamicGesture, FramesFromRecords) {
  cv_target_t hand{};
  hand.detection.rect = {1, 2, 3, 4};
  hand.landmarks.label = 7;
  float pts[6] = {10, 11, 0, 20, 21, 0};
  cv_landmarks_t tips{};
  tips.points = pts;
  tips.point_count = 2;
  struct Case {
    float bits;
    int present[5];
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {float((1 << 20) | (1 << 12) | (1 << 4)), {0, 1, 0, 1, 0}},  // forefinger, ring
      {float(1 << 20), {0, 0, 0, 0, 0}},                           // bit 20 alone
      {float((1 << 20) | (1 << 16) | (1 << 8) | 1), {1, 0, 1, 0, 0}},  // two points only
      {nan, {0, 0, 0, 0, 0}},
      {-5.f, {0, 0, 0, 0, 0}},
      {1e20f, {1, 1, 0, 0, 0}},  // saturates: every bit, two points
  };
  for (const Case& c : cases) {
    tips.value1 = c.bits;
    const dynamic_gesture_frame f = MakeDynamicGestureFrame(hand, tips);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.label, 7);
    EXPECT_EQ(f.rect.bottom, 4);
    int next = 0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(f.fingers[k].present, c.present[k]) << c.bits << " finger " << k;
      if (c.present[k]) {
        EXPECT_EQ(f.fingers[k].x, pts[3 * next]);
        EXPECT_EQ(f.fingers[k].y, pts[3 * next + 1]);
        ++next;
      } else {
        EXPECT_EQ(f.fingers[k].x, -1.f);
        EXPECT_EQ(f.fingers[k].y, -1.f);
      }
    }
  }
}

TEST(DynamicGesture, Refusals) {
  cv_dynamic_gesture_t* g = nullptr;
  EXPECT_EQ(cv_common_dynamic_gesture_create(0, 2, &g), -1);
  EXPECT_EQ(cv_common_dynamic_gesture_create(2, -1, &g), -1);
  EXPECT_EQ(cv_common_dynamic_gesture_create(2, 2, nullptr), -1);
  EXPECT_EQ(g, nullptr);
  ASSERT_EQ(cv_common_dynamic_gesture_create(3, 2, &g), 0);
  Records rec(Obs{2});
  dynamic_gesture_result* r = nullptr;
  EXPECT_EQ(cv_common_dynamic_gesture_update(nullptr, &rec.hand, &rec.tips, &r), -2);
  EXPECT_EQ(cv_common_dynamic_gesture_update(g, nullptr, &rec.tips, &r), -1);
  EXPECT_EQ(cv_common_dynamic_gesture_update(g, &rec.hand, nullptr, &r), -1);
  EXPECT_EQ(cv_common_dynamic_gesture_update(g, &rec.hand, &rec.tips, nullptr), -1);
  dynamic_gesture_result plain{};
  EXPECT_EQ(g->Update(MakeDynamicGestureFrame(rec.hand, rec.tips), nullptr), -1);
  // A confirmed window of the wrong length: -4, queues left as they were.
  g->confirmed_frames.resize(1);
  g->pending_frames.resize(2);
  EXPECT_EQ(cv_common_dynamic_gesture_update(g, &rec.hand, &rec.tips, &r), -4);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(g->confirmed_frames.size(), 1u);
  EXPECT_EQ(g->pending_frames.size(), 2u);
  // A full window with no gesture in force is as broken.
  g->confirmed_frames.resize(3);
  EXPECT_EQ(g->Update(MakeDynamicGestureFrame(rec.hand, rec.tips), &plain), -4);
  cv_common_dynamic_gesture_destroy(g);
  cv_common_dynamic_gesture_destroy(nullptr);
  cv_common_dynamic_gesture_release_result(nullptr);
}

}  // namespace
