// The wrist target through the handle over a scripted tracking library and
// scripted pose fitters: the field of view from the turned frame, fitters
// made once per id and anew on a change, failed fitters, the pose matrix,
// the region of interest and the parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../tracker_kit.h"
#include "handle_kit.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerWrist.h"
#include "log_capture.h"
#include "trs_math.h"

namespace {

using dovoradad::GXWristPoseConfig;

struct WristScript {
  std::vector<GXWristPoseConfig> made;  // configurations of the fitters made
  int destroyed = 0;
  int live = 0;
  int fail_create = 0;
  std::vector<std::vector<float>> fitted;  // points given to the estimate
  std::vector<cv_rect_t> rois;
  int disabled = 0;
};
WristScript* g_wrist = nullptr;

int WSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  *out = package;
  return 0;
}
void WName(cv_common_model_t, char* name) { name[0] = '\0'; }
int WDetector(cv_common_model_t, cv_detector_base_t** out) {
  *out = reinterpret_cast<cv_detector_base_t*>(static_cast<intptr_t>(0x6000));
  return 0;
}
int WTracker(cv_common_model_t, cv_detector_base_t*, unsigned, cv_compact_tracker_t** out) {
  *out = reinterpret_cast<cv_compact_tracker_t*>(static_cast<intptr_t>(0x7000));
  return 0;
}
int WFitterCreate(vizov::WristPoseFittingIPPE** out, cv_compact_tracker_t*,
                  const GXWristPoseConfig* config) {
  if (g_wrist->fail_create != 0) return g_wrist->fail_create;
  g_wrist->made.push_back(*config);
  ++g_wrist->live;
  *out = reinterpret_cast<vizov::WristPoseFittingIPPE*>(
      static_cast<intptr_t>(0x8000 + g_wrist->made.size()));
  return 0;
}
void WFitterDestroy(vizov::WristPoseFittingIPPE*) {
  ++g_wrist->destroyed;
  --g_wrist->live;
}
int WEstimate(vizov::WristPoseFittingIPPE*, const float* points, int, float* rotation,
              float* translation, float) {
  g_wrist->fitted.emplace_back(points, points + 6);
  rotation[0] = 0.1f;
  rotation[1] = 0.2f;
  rotation[2] = 0.3f;
  translation[0] = 1;
  translation[1] = 2;
  translation[2] = 30;
  return 0;
}
int WSetRoi(cv_compact_tracker_t*, cv_rect_t roi) {
  g_wrist->rois.push_back(roi);
  return 0;
}
int WDisable(cv_compact_tracker_t*) {
  ++g_wrist->disabled;
  return 0;
}
const dovoradad::GXTrackerCreators kWCreators = {WSub, WName, WDetector, WTracker, nullptr};
const dovoradad::GXWristCalls kWCalls = {WFitterCreate, WFitterDestroy, WEstimate, WSetRoi,
                                         WDisable};

trackertest::ScriptTarget Wrist(int id, int label) {
  trackertest::ScriptTarget t{cv_rect_t{10, 20, 40, 60}, {10, 20, 0, 30, 40, 0}, id};
  t.label = label;
  t.score = 0.9f;
  return t;
}

struct WristHandle {
  trackertest::ScriptedLibrary lib;
  ha_test::ScriptedPackages packages;
  WristScript script;
  const dovoradad::GXTrackerCreators* prev_creators;
  const dovoradad::GXWristCalls* prev_calls;
  du_zadero_handle_t handle = nullptr;
  int tag = 0;
  std::vector<unsigned char> bgr = std::vector<unsigned char>(72 * 128 * 3, 60);

  explicit WristHandle(uint32_t config = 1u << 16) {
    g_wrist = &script;
    prev_creators = dovoradad::gx_set_wrist_creators(&kWCreators);
    prev_calls = dovoradad::gx_set_wrist_calls(&kWCalls);
    packages.Add("wrist", &tag, "M_Wrist_1.0");
    EXPECT_EQ(du_zadero_human_action_create("wrist", config, &handle), 0);
  }
  ~WristHandle() {
    du_zadero_human_action_destroy(handle);
    EXPECT_EQ(script.live, 0);
    dovoradad::gx_set_wrist_creators(prev_creators);
    dovoradad::gx_set_wrist_calls(prev_calls);
    g_wrist = nullptr;
  }
  du_zadero_human_action_t Detect(int rotate, std::vector<trackertest::ScriptTarget> wrists,
                                  int expect = 0) {
    lib.Push(std::move(wrists));
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(handle, bgr.data(), 5, 72, 128, 216, rotate,
                                            DU_ZADERO_WRIST_DETECT, &r),
              expect);
    return r;
  }
};

TEST(HumanActionWrist, PoseRegionAndFieldOfView) {
  WristHandle s;
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_WRIST_DETECT, &served), 0);
  du_zadero_human_action_t r = s.Detect(0, {Wrist(1, 0)});
  ASSERT_EQ(r.wrist_count, 1);
  EXPECT_EQ(r.p_wrist[0].left_right, 2);
  EXPECT_FLOAT_EQ(r.p_wrist[0].score, 0.9f);
  ASSERT_EQ(r.p_wrist[0].key_points_count, 2);
  ASSERT_NE(r.p_wrist[0].p_pose, nullptr);
  const float t[3] = {1, 2, 30}, rv[3] = {0.1f, 0.2f, 0.3f};
  const std::array<float, 16> m = dovoradad::rotation_vector_to_gl_matrix(t, rv);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.p_wrist[0].p_pose->matrix[i], m[i]) << i;
  EXPECT_EQ(r.p_wrist[0].p_pose->flags, 0);
  ASSERT_EQ(s.script.made.size(), 1u);
  EXPECT_EQ(s.script.made[0].fov_y, 60.0f);  // portrait
  EXPECT_EQ(s.script.made[0].image_width, 72);
  // The same wrist keeps its fitter.
  r = s.Detect(0, {Wrist(1, 1)});
  EXPECT_EQ(r.p_wrist[0].left_right, 1);
  EXPECT_EQ(s.script.made.size(), 1u);
  // Turned a quarter: landscape, 40 degrees, the fitter made anew once.
  s.Detect(1, {Wrist(1, 1)});
  ASSERT_EQ(s.script.made.size(), 2u);
  EXPECT_EQ(s.script.made[1].fov_y, 40.0f);
  EXPECT_EQ(s.script.made[1].image_width, 128);
  EXPECT_EQ(s.script.destroyed, 1);
  // The fitted points are turned upright: (x, y) -> (H - y, x) for a quarter.
  EXPECT_EQ(s.script.fitted.back()[0], 128.0f - 20.0f);
  EXPECT_EQ(s.script.fitted.back()[1], 10.0f);
  s.Detect(1, {Wrist(1, 1)});
  EXPECT_EQ(s.script.made.size(), 2u);
  // A new id: the old fitter goes with its wrist.
  s.Detect(1, {Wrist(2, 1)});
  EXPECT_EQ(s.script.made.size(), 3u);
  EXPECT_EQ(s.script.live, 1);
  // Failed re-creation keeps the fitter; failed creation leaves a zero pose.
  s.script.fail_create = -8;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 911, 2.5f), 0);
  r = s.Detect(1, {Wrist(2, 1)});
  EXPECT_EQ(s.script.live, 1);
  EXPECT_EQ(r.p_wrist[0].p_pose->matrix[15], m[15]);
  r = s.Detect(1, {Wrist(3, 1)});
  ASSERT_EQ(r.wrist_count, 1);
  for (float v : r.p_wrist[0].p_pose->matrix) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(s.script.live, 0);
}

// A fitter smooths its wrist's pose over the frames it has fitted: in image
// mode each picture (tracked three times over) is fitted by a fitter of its
// own, the one of the picture before gone, while a video's wrist keeps its
// fitter.
TEST(HumanActionWrist, ImageModeFitsEachPictureAfresh) {
  WristHandle s((1u << 16) | (1u << 18));
  for (int n = 1; n <= 3; ++n) {
    for (int pass = 0; pass < 2; ++pass) s.lib.Push({Wrist(4, 0)});
    const du_zadero_human_action_t r = s.Detect(0, {Wrist(4, 0)});
    ASSERT_EQ(r.wrist_count, 1);
    EXPECT_EQ(r.p_wrist[0].id, 0);
    EXPECT_EQ(s.script.made.size(), static_cast<size_t>(n));
    EXPECT_EQ(s.script.live, 1);
  }
}

// Every turn of the 72 x 128 frame: the fitter sees the upright frame's size
// and the points turned clockwise into it, (x, y) -> (128 - y, x),
// (72 - x, 128 - y) or (y, 72 - x); the record keeps them in the frame.
TEST(HumanActionWrist, FittedPointsTurnUprightAtEveryTurn) {
  const float want[4][4] = {{10, 20, 30, 40}, {108, 10, 88, 30}, {62, 108, 42, 88}, {20, 62, 40, 42}};
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    WristHandle s;
    const du_zadero_human_action_t r = s.Detect(rotate, {Wrist(1, 1)});
    ASSERT_EQ(s.script.made.size(), 1u);
    EXPECT_EQ(s.script.made[0].image_width, rotate % 2 ? 128 : 72);
    EXPECT_EQ(s.script.made[0].image_height, rotate % 2 ? 72 : 128);
    ASSERT_EQ(s.script.fitted.size(), 1u);
    const std::vector<float>& p = s.script.fitted[0];
    EXPECT_EQ(p[0], want[rotate][0]);
    EXPECT_EQ(p[1], want[rotate][1]);
    EXPECT_EQ(p[3], want[rotate][2]);
    EXPECT_EQ(p[4], want[rotate][3]);
    ASSERT_EQ(r.wrist_count, 1);
    EXPECT_EQ(r.p_wrist[0].p_key_points[1].x, 30.0f);
    EXPECT_EQ(r.p_wrist[0].p_key_points[1].y, 40.0f);
  }
}

// The limit and interval set on a loaded wrist are what the reloaded
// package's tracking handle runs with.
TEST(HumanActionWrist, SettingsHoldThroughAReload) {
  WristHandle s;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 900, 3), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 901, 5), 0);
  s.lib.params.clear();
  ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, "wrist"), 0);
  EXPECT_EQ(s.lib.LastParams(2), (std::vector<std::pair<int, int>>{{1, 3}, {2, 5}}));
}

// A package reloaded while nothing is tracked: its new tracking handle holds
// the configured interval, so the next empty frame sends the idle third again.
TEST(HumanActionWrist, AReloadWhileIdleSendsTheIdleIntervalAgain) {
  using Params = std::vector<std::pair<int, int>>;
  WristHandle s;
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 901, 9), 0);
  s.Detect(0, {});
  EXPECT_EQ(s.lib.LastParams(1), (Params{{2, 3}}));
  s.lib.params.clear();
  ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, "wrist"), 0);
  EXPECT_EQ(s.lib.LastParams(1), (Params{{2, 9}}));
  s.lib.params.clear();
  s.Detect(0, {});
  EXPECT_EQ(s.lib.params, (Params{{2, 3}}));
}

TEST(HumanActionWrist, RegionOfInterestAndParameters) {
  WristHandle s;
  const gx_rect_t rect{1, 2, 30, 40};
  EXPECT_EQ(du_zadero_human_action_set_roi(s.handle, 906, rect), -4);
  EXPECT_TRUE(s.script.rois.empty());
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 1.0f), 0);
  EXPECT_EQ(du_zadero_human_action_set_roi(s.handle, 906, rect), 0);
  ASSERT_EQ(s.script.rois.size(), 2u);
  EXPECT_EQ(s.script.rois[1].right, 30);
  // Off, then a reload: the old rectangle is not applied again.
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 0.0f), 0);
  EXPECT_EQ(s.script.disabled, 1);
  // On takes more than one half.
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 0.5f), 0);
  EXPECT_EQ(s.script.disabled, 2);
  EXPECT_EQ(du_zadero_human_action_set_roi(s.handle, 906, rect), -4);
  EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "wrist"), 0);
  EXPECT_EQ(s.script.rois.size(), 2u);
  struct ParamCase {
    int type;
    float value;
    int rc;
  };
  const ParamCase cases[] = {{909, 0.0f, -1}, {909, 1.5f, -1}, {909, 1.0f, 0},
                             {909, std::nanf(""), -1}, {900, 3, 0}, {901, 5, 0}, {211, 45, 0}};
  for (const ParamCase& c : cases) {
    EXPECT_EQ(du_zadero_human_action_setparam(s.handle, c.type, c.value), c.rc) << c.type;
  }
  float v = 0;
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 901, &v), 0);
  EXPECT_EQ(v, 5.0f);
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 211, &v), 0);
  EXPECT_EQ(v, 45.0f);
  // Scale 1.0 -> 1.5 changes nothing; the fitter stays.
  s.Detect(0, {Wrist(1, 0)});
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 911, 1.5f), 0);
  s.Detect(0, {Wrist(1, 0)});
  EXPECT_EQ(s.script.made.size(), 1u);
  EXPECT_EQ(s.script.made[0].axis_offset, 1.0f);
  // Removal unloads the wrist models; reset drops the fitters.
  EXPECT_EQ(du_zadero_human_action_reset(s.handle), 0);
  EXPECT_EQ(s.script.live, 0);
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 609), 0);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_WRIST_DETECT, &served), -31);
  // Without a wrist model the switch is kept either way, and answers 0 both
  // ways; a region then needs it on again.
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 1.0f), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 0.0f), 0);
  EXPECT_EQ(du_zadero_human_action_set_roi(s.handle, 906, rect), -4);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 907, 1.0f), 0);
  EXPECT_EQ(du_zadero_human_action_set_roi(s.handle, 906, rect), 0);
}

}  // namespace
