// The foot target through the handle over a scripted tracking library and
// scripted creators: the limit of two feet, records only for feet with key
// points, the side from the label, parameters, failed loads and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handle_kit.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerCreators.h"
#include "human_action/GXTrackerFoot.h"
#include "log_capture.h"
#include "../tracker_kit.h"

namespace {

int g_foot_fail = 0;       // code of the tracker creator
bool g_foot_member = true;  // the package has its two members

int FootSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  if (!g_foot_member) return -1;
  *out = package;
  return 0;
}
int FootDetector(cv_common_model_t, cv_detector_base_t** out) {
  *out = reinterpret_cast<cv_detector_base_t*>(static_cast<intptr_t>(0x2000));
  return 0;
}
int FootTracker(cv_common_model_t, cv_detector_base_t*, unsigned, cv_compact_tracker_t** out) {
  if (g_foot_fail != 0) return g_foot_fail;
  *out = reinterpret_cast<cv_compact_tracker_t*>(static_cast<intptr_t>(0x3000));
  return 0;
}
void FootName(cv_common_model_t, char* name) { name[0] = '\0'; }
const dovoradad::GXTrackerCreators kFootCreators = {FootSub, FootName, FootDetector, FootTracker, nullptr};

trackertest::ScriptTarget Foot(int id, int label, bool points) {
  trackertest::ScriptTarget t{cv_rect_t{10 * id, 20, 10 * id + 30, 60}, {}, id};
  if (points) t.points = {1.0f * id, 2, 0, 3.0f * id, 4, 0};
  t.label = label;
  t.score = 0.25f * id;
  return t;
}

struct FootHandle {
  trackertest::ScriptedLibrary lib;
  ha_test::ScriptedPackages packages;
  const dovoradad::GXTrackerCreators* previous;
  du_zadero_handle_t handle = nullptr;
  int tag = 0;
  std::vector<unsigned char> bgr = std::vector<unsigned char>(160 * 120 * 3, 50);

  FootHandle() {
    previous = dovoradad::gx_set_foot_creators(&kFootCreators);
    g_foot_fail = 0;
    g_foot_member = true;
    EXPECT_EQ(du_zadero_human_action_create(nullptr, 1u << 16, &handle), 0);
  }
  ~FootHandle() {
    du_zadero_human_action_destroy(handle);
    dovoradad::gx_set_foot_creators(previous);
  }
  int Add() {
    packages.Add("foot", &tag, "M_Foot_1.0");
    return du_zadero_human_action_add_sub_model(handle, "foot");
  }
  int Detect(du_zadero_human_action_t* r) {
    return du_zadero_human_action_detect(handle, bgr.data(), 5, 160, 120, 480, 0,
                                         DU_ZADERO_FOOT_DETECT, r);
  }
};

TEST(HumanActionFoot, TwoOfThreeFeetWithSidesAndKeyPoints) {
  FootHandle s;
  ASSERT_EQ(s.Add(), 0);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_FOOT_DETECT, &served), 0);
  s.lib.Push({Foot(1, 1, true), Foot(2, 2, true), Foot(3, 0, true)});
  du_zadero_human_action_t r{};
  ASSERT_EQ(s.Detect(&r), 0);
  ASSERT_EQ(r.feet_count, 2);
  ASSERT_EQ(s.lib.removed.size(), 1u);
  EXPECT_EQ(s.lib.removed[0], std::vector<int>{3});
  EXPECT_EQ(r.p_feet[0].left_right, 1);
  EXPECT_EQ(r.p_feet[1].left_right, 2);
  EXPECT_EQ(r.p_feet[1].id, 2);
  EXPECT_FLOAT_EQ(r.p_feet[1].score, 0.5f);
  EXPECT_EQ(r.p_feet[1].rect.left, 20);
  ASSERT_EQ(r.p_feet[1].key_points_count, 2);
  EXPECT_EQ(r.p_feet[1].p_key_points[1].x, 6.0f);
  EXPECT_EQ(r.p_feet[1].p_pose, nullptr);
  // A foot without key points gives no record; the next one takes its place.
  s.lib.Push({Foot(1, 0, false), Foot(2, 0, true)});
  ASSERT_EQ(s.Detect(&r), 0);
  ASSERT_EQ(r.feet_count, 1);
  EXPECT_EQ(r.p_feet[0].id, 2);
  EXPECT_EQ(r.p_feet[0].left_right, 0);
  // One key point is enough.
  trackertest::ScriptTarget single = Foot(4, 1, false);
  single.points = {7, 8, 0};
  s.lib.Push({single});
  ASSERT_EQ(s.Detect(&r), 0);
  ASSERT_EQ(r.feet_count, 1);
  ASSERT_EQ(r.p_feet[0].key_points_count, 1);
  EXPECT_EQ(r.p_feet[0].p_key_points[0].x, 7.0f);
  EXPECT_EQ(r.p_feet[0].p_key_points[0].y, 8.0f);
}

TEST(HumanActionFoot, ParametersBeforeTheModelSurviveTheLoad) {
  FootHandle s;
  float v = 0;
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 700, &v), -4);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 700, 3), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 701, 0), -1);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 701, 7), 0);
  ASSERT_EQ(s.Add(), 0);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 700, &v), 0);
  EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 701, &v), 0);
  EXPECT_EQ(v, 7.0f);
  ASSERT_FALSE(s.lib.params.empty());
  EXPECT_EQ(s.lib.params[0], std::make_pair(1, 3));  // the limit given at load
  EXPECT_EQ(du_zadero_human_action_reset(s.handle), 0);
  EXPECT_EQ(s.lib.resets.size(), 1u);
}

// The limit, interval and threshold the caller set, before the first load
// or between loads, are what each newly loaded tracking handle runs with.
TEST(HumanActionFoot, SettingsHoldThroughLoadAndReload) {
  FootHandle s;
  const std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 7}, {7, 400}};
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 700, 3), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 701, 7), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 702, 0.4f), 0);
  ASSERT_EQ(s.Add(), 0);
  EXPECT_EQ(s.lib.LastParams(3), expected);
  s.lib.params.clear();
  ASSERT_EQ(s.Add(), 0);
  EXPECT_EQ(s.lib.LastParams(3), expected);
}

// A package reloaded while nothing is tracked: its new tracking handle holds
// the configured interval, so the next empty frame sends the idle third again.
TEST(HumanActionFoot, AReloadWhileIdleSendsTheIdleIntervalAgain) {
  using Params = std::vector<std::pair<int, int>>;
  FootHandle s;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 701, 9), 0);
  ASSERT_EQ(s.Add(), 0);
  du_zadero_human_action_t r{};
  s.lib.Push({});
  ASSERT_EQ(s.Detect(&r), 0);
  EXPECT_EQ(s.lib.LastParams(1), (Params{{2, 3}}));
  ASSERT_EQ(s.Add(), 0);
  EXPECT_EQ(s.lib.LastParams(1), (Params{{2, 9}}));
  s.lib.params.clear();
  s.lib.Push({});
  ASSERT_EQ(s.Detect(&r), 0);
  EXPECT_EQ(s.lib.params, (Params{{2, 3}}));
}

TEST(HumanActionFoot, FailedLoadsServeNothingAndLeaveNoHandles) {
  struct LoadCase {
    bool member;
    int fail;
    int param;  // the tracking handle's answer to its options
    int rc;
    const char* message;
  };
  const LoadCase cases[] = {{false, 0, 0, -8, "failed to find foot_detect.model"},
                            {true, -5, 0, -5, "failed to create foot tracking: -5"},
                            {true, 0, -6, -6, "failed to config foot tracking: -6"}};
  for (const LoadCase& c : cases) {
    FootHandle s;
    g_foot_member = c.member;
    g_foot_fail = c.fail;
    s.lib.param_code = c.param;
    std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(s.Add(), c.rc); });
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    uint64_t served = 0;
    EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_FOOT_DETECT, &served), -31);
    EXPECT_EQ(s.lib.detectors_destroyed, c.member ? 1 : 0);
    du_zadero_human_action_t r{};
    s.lib.Push({Foot(1, 1, true)});
    EXPECT_EQ(s.Detect(&r), 0);
    EXPECT_EQ(r.feet_count, 0);
  }
}

}  // namespace
