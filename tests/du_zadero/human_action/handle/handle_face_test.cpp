// The human-action handle over a scripted face library: face packages
// chosen by name, faces tracked frame by frame through the exports, the
// 106/282 switch handing faces over with their identifiers, the reset rule,
// the missing-model throttle, face parameters and thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/GXHumanActionHandle.h"
#include "log_capture.h"
#include "track106/GXTracker106.h"

namespace {

using facekit::FaceLibraryKit;
using facekit::MakeFace;

constexpr uint32_t kFaceCalling = 1u << 16;  // video mode, tracking on the calling thread
constexpr uint64_t kFace = DU_ZADERO_FACE_DETECT;
constexpr uint64_t kBit24 = DU_ZADERO_DETECT_EXTRA_FACE_POINTS;

// The face kit's packages under names the handle dispatches on.
struct FaceHandle {
  FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  du_zadero_handle_t handle = nullptr;
  std::vector<unsigned char> grey = std::vector<unsigned char>(320 * 240, 90);

  explicit FaceHandle(bool with282 = false, uint32_t config = kFaceCalling) {
    facekit::Package* p106 = kit.MakePackage("det", "align", "pose106");
    p106->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", p106, p106->name);
    std::vector<const char*> paths = {"face106"};
    if (with282) {
      facekit::Package* p282 = kit.MakePackage("det", "align", "pose106");
      p282->name = "M_Tavemio_Face_Extra_Advanced_2.0";
      packages.Add("face282", p282, p282->name);
      paths.push_back("face282");
    }
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(
                  paths.data(), static_cast<int>(paths.size()), config, &handle),
              0);
    kit.ClearCalls();
  }
  ~FaceHandle() { du_zadero_human_action_destroy(handle); }
  int Detect(uint64_t config, du_zadero_human_action_t* r, int rotate = 0) {
    return du_zadero_human_action_detect(handle, grey.data(), 0, 320, 240, 320, rotate, config,
                                         r);
  }
  dovoradad::GXHumanActionHandle* H() {
    return static_cast<dovoradad::GXHumanActionHandle*>(handle);
  }
};

float CentreX(const du_zadero_face_t& f) { return 0.5f * (f.face106.rect.left + f.face106.rect.right); }

TEST(HumanActionFace, MovingFaceKeepsItsIdAndLandsOnTheFrame) {
  FaceHandle s;
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace, &served), 0);
  EXPECT_EQ(served, kFace);
  for (int f = 0; f < 30; ++f) {
    SCOPED_TRACE(f);
    s.kit.Push({MakeFace(7, 100.0f + 4.0f * f, 120.0f)});
    du_zadero_human_action_t r;
    std::memset(&r, 0x5a, sizeof(r));
    ASSERT_EQ(s.Detect(kFace, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    ASSERT_NE(r.p_face, nullptr);
    EXPECT_EQ(r.p_face[0].face106.ID, 7);
    EXPECT_NEAR(CentreX(r.p_face[0]), 100.0f + 4.0f * f, 2.0f);
    EXPECT_NE(r.p_segments, nullptr);
    EXPECT_EQ(r.hand_count, 0);
    EXPECT_EQ(r.p_extra, nullptr);
  }
  // One face arrives, then the first leaves.
  s.kit.Push({MakeFace(7, 200, 120), MakeFace(8, 60, 60)});
  du_zadero_human_action_t r{};
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  ASSERT_EQ(r.face_count, 2);
  s.kit.Push({MakeFace(8, 60, 60)});
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  ASSERT_EQ(r.face_count, 1);
  EXPECT_EQ(r.p_face[0].face106.ID, 8);
}

TEST(HumanActionFace, SwitchingTo282AndBackHandsFacesOverWithTheirIds) {
  FaceHandle s(true);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace | kBit24, &served), 0);
  du_zadero_human_action_t r{};
  s.kit.Push({MakeFace(5, 150, 120, 106)});
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  ASSERT_EQ(r.face_count, 1);
  // Bit 24 on: the 282-point tracker starts from the 106 tracker's faces.
  s.kit.Push({MakeFace(5, 151, 120, 282)});
  ASSERT_EQ(s.Detect(kFace | kBit24, &r), 0);
  ASSERT_EQ(r.face_count, 1);
  EXPECT_EQ(r.p_face[0].face106.ID, 5);
  ASSERT_EQ(s.kit.handed_ids.size(), 1u);
  EXPECT_EQ(s.kit.handed_ids[0], std::vector<int>{5});
  EXPECT_EQ(s.kit.Count("compact track with targets"), 1);
  // Bit 24 still on: the 282-point tracker keeps the faces, with their
  // extra points.
  s.kit.Push({MakeFace(5, 151, 120, 282)});
  ASSERT_EQ(s.Detect(kFace | kBit24, &r), 0);
  ASSERT_EQ(r.face_count, 1);
  EXPECT_EQ(r.p_face[0].extra_face_points_count, 134);
  EXPECT_EQ(s.kit.handed_ids.size(), 1u);
  // And back.
  s.kit.Push({MakeFace(5, 152, 120, 106)});
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  EXPECT_EQ(r.p_face[0].face106.ID, 5);
  ASSERT_EQ(s.kit.handed_ids.size(), 2u);
  EXPECT_EQ(s.kit.handed_ids[1], std::vector<int>{5});
  // No switch: no hand-over left pending on either tracker.
  s.kit.Push({MakeFace(5, 152, 120, 106)});
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  EXPECT_FALSE(s.H()->tracker106()->handoverPending);
  EXPECT_FALSE(s.H()->tracker282()->handoverPending);
  EXPECT_EQ(s.H()->tracker282()->handoverTargets, nullptr);
}

TEST(HumanActionFace, TurningFaceBitsOffResetsBothTrackersOnce) {
  FaceHandle s(true);
  du_zadero_human_action_t r{};
  s.kit.Push({MakeFace(5, 150, 120)});
  ASSERT_EQ(s.Detect(kFace, &r), 0);
  s.kit.ClearCalls();
  ASSERT_EQ(s.Detect(0, &r), 0);
  EXPECT_EQ(r.face_count, 0);
  EXPECT_NE(r.p_segments, nullptr);
  EXPECT_EQ(s.kit.Count("compact reset"), 2);
  ASSERT_EQ(s.Detect(0, &r), 0);
  EXPECT_EQ(s.kit.Count("compact reset"), 2);
}

// A refused frame does nothing: its bits neither reset the trackers (faces
// off after faces on) nor arm a reset for the next good frame (faces on
// after faces off), on the single-plane and the multi-plane route.
TEST(HumanActionFace, ARefusedFrameNeitherResetsNorArmsAReset) {
  struct Case {
    const char* name;
    uint64_t good, refused;
    bool multi_plane;
  };
  const Case cases[] = {{"faces off, one plane", kFace, 0, false},
                        {"faces on, one plane", 0, kFace, false},
                        {"faces off, planes", kFace, 0, true},
                        {"faces on, planes", 0, kFace, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceHandle s(true);
    du_zadero_human_action_t r{};
    s.kit.Push({MakeFace(5, 150, 120)});
    ASSERT_EQ(s.Detect(c.good, &r), 0);
    s.kit.ClearCalls();
    if (c.multi_plane) {
      gx_multiplane_image_t planes{};
      planes.planes[0] = s.grey.data();
      planes.width = 0;  // refused
      planes.height = 240;
      EXPECT_EQ(du_zadero_human_action_detect_from_multi_plane_image(s.handle, &planes, 0,
                                                                     c.refused, &r),
                -1);
    } else {
      EXPECT_EQ(du_zadero_human_action_detect(s.handle, s.grey.data(), 0, 320, 240, 100, 0,
                                              c.refused, &r),
                -1);  // a stride short of a row
    }
    EXPECT_EQ(s.kit.Count("compact reset"), 0);
    s.kit.Push({MakeFace(5, 152, 120)});
    ASSERT_EQ(s.Detect(c.good, &r), 0);
    EXPECT_EQ(s.kit.Count("compact reset"), 0);
  }
}

TEST(HumanActionFace, MissingModelMessagesAreThrottledInVideoMode) {
  ha_test::ScriptedPackages packages;
  struct ModeCase {
    uint32_t config;
    std::vector<int> logged_calls;  // 1-based calls that log, of the first 260
  };
  const ModeCase cases[] = {{kFaceCalling, {11, 251}}, {kFaceCalling | (1u << 18), {}}};
  for (const ModeCase& c : cases) {
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, c.config, &h), 0);
    std::vector<unsigned char> grey(64 * 48, 10);
    std::vector<int> logged;
    for (int call = 1; call <= 260; ++call) {
      du_zadero_human_action_t r{};
      const std::string log = dz_test::CapturedLog([&] {
        EXPECT_EQ(du_zadero_human_action_detect(h, grey.data(), 0, 64, 48, 64, 0, kFace, &r), 0);
      });
      if (log.find("Cannot detect face_track_106") != std::string::npos) logged.push_back(call);
    }
    if ((c.config & (1u << 18)) != 0) {
      EXPECT_EQ(logged.size(), 260u);
    } else {
      EXPECT_EQ(logged, c.logged_calls);
    }
    du_zadero_human_action_destroy(h);
  }
}

TEST(HumanActionFace, FaceParametersReachBothTrackers) {
  FaceHandle s(true);
  struct ParamCase {
    int type;
    float value;
    int rc;
    float got;  // NaN: not delivered
  };
  const float kNone = std::nanf("");
  const ParamCase cases[] = {
      {0, 40.0f, 0, 32.0f}, {0, 0.0f, 0, 1.0f},    {0, 5.0f, 0, 5.0f},
      {1, 0.0f, -1, kNone}, {1, 4.0f, 0, 4.0f},    {5, 2.4f, 0, 2.0f},
      {5, 0.2f, 0, 1.0f},   {5, 1e9f, 0, 10.0f},   {500, 100.0f, 0, 320.0f},
      {0, kNone, -1, kNone}, {0, INFINITY, -1, kNone},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(du_zadero_human_action_setparam(s.handle, c.type, c.value), c.rc);
    if (std::isnan(c.got)) continue;
    float out = -1;
    EXPECT_EQ(du_zadero_human_action_getparam(s.handle, c.type, &out), 0);
    EXPECT_EQ(out, c.got);
    if (c.type == 5) {
      EXPECT_EQ(s.H()->tracker106()->frameSkipping, c.got > 1.0f);
    }
    if (c.type == 0) {
      float out106 = -1;
      s.H()->tracker106()->getTargetLimit(&out106);
      EXPECT_EQ(out106, c.got);
    }
  }
  // The types that are only set read back nothing.
  for (int type : {2, 3, 6}) {
    float out = -1;
    EXPECT_EQ(du_zadero_human_action_getparam(s.handle, type, &out), DU_ZADERO_E_SEGMENT_TYPE)
        << type;
    EXPECT_EQ(out, -1.0f) << type;
  }
}

// The limit, interval and threshold (type 6) the caller set are what both
// face trackers' reloaded tracking handles run with.
TEST(HumanActionFace, SettingsHoldThroughAReload) {
  FaceHandle s(true);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 0, 5), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 1, 4), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 6, 0.7f), 0);
  const std::vector<std::pair<int, int>> expected = {{1, 5}, {2, 4}, {7, 700}};
  for (const char* path : {"face106", "face282"}) {
    SCOPED_TRACE(path);
    s.kit.ClearCalls();
    ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, path), 0);
    const std::vector<std::pair<int, int>> sent = s.kit.Params("compact param");
    ASSERT_GE(sent.size(), expected.size());
    const std::vector<std::pair<int, int>> last(sent.end() - 3, sent.end());
    EXPECT_EQ(last, expected);
  }
}

TEST(HumanActionFace, ThresholdsTakeTheFirstActionBit) {
  FaceHandle s;
  EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, 0x6, 0.25f), 0);
  float v = 0;
  EXPECT_EQ(du_zadero_get_human_action_threshold(s.handle, 0x2, &v), 0);
  EXPECT_EQ(v, 0.25f);
  EXPECT_EQ(du_zadero_get_human_action_threshold(s.handle, 0x4, &v), 0);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, 0x80, 1.5f), -1);
  EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, 0x80, std::nanf("")), -1);
  EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, 0x80, 0.75f), 0);
  EXPECT_EQ(s.H()->tracker106()->actionThreshold(6), 0.75f);
  EXPECT_EQ(du_zadero_get_human_action_threshold(s.handle, 0x80, nullptr), -1);
  // Both ends of 0-1 are values of the range.
  for (float edge : {0.0f, 1.0f}) {
    EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, 0x20, edge), 0) << edge;
    EXPECT_EQ(du_zadero_get_human_action_threshold(s.handle, 0x20, &v), 0) << edge;
    EXPECT_EQ(v, edge);
  }
  // An action with none of the bits 1-7 has no threshold: refused, and
  // nothing is written or changed.
  for (uint64_t action : {uint64_t{0}, uint64_t{1}, uint64_t{0x100}, uint64_t{1} << 40}) {
    EXPECT_EQ(du_zadero_set_human_action_threshold(s.handle, action, 0.125f), -1) << action;
    v = -3.0f;
    EXPECT_EQ(du_zadero_get_human_action_threshold(s.handle, action, &v), -1) << action;
    EXPECT_EQ(v, -3.0f) << action;
  }
  for (int slot = 0; slot < 7; ++slot) EXPECT_NE(s.H()->tracker106()->actionThreshold(slot), 0.125f);
}

TEST(HumanActionFace, RemovingTheFaceModelsUpdatesTheServedBits) {
  FaceHandle s(true);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 1), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace | kBit24, &served), -31);
  EXPECT_EQ(served, kFace);
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 0), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace, &served), -31);
  EXPECT_EQ(served, 0u);
  // The trackers stay, without models: detection logs, never fails.
  du_zadero_human_action_t r{};
  EXPECT_EQ(s.Detect(kFace, &r), 0);
  EXPECT_EQ(r.face_count, 0);
  // A face package again.
  EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face106"), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace, &served), 0);
}

// Detection on one thread while others load and remove models, set
// parameters and thresholds, the wrist region and ask for the served bits.
// Run under ThreadSanitizer to see the handle's shared state.
TEST(HumanActionFace, DetectionAgainstLoadingParametersAndQueries) {
  FaceHandle s(true);
  std::atomic<bool> stop{false};
  std::thread detector([&] {
    for (int f = 0; f < 200; ++f) {
      s.kit.Push({MakeFace(5, 150.0f + f % 7, 120)});
      du_zadero_human_action_t r{};
      const uint64_t bits = f % 3 == 0 ? kFace | kBit24 : kFace;
      EXPECT_EQ(s.Detect(bits, &r), 0);
      EXPECT_LE(r.face_count, 1);
    }
    stop = true;
  });
  std::vector<std::thread> others;
  others.emplace_back([&] {
    while (!stop) {
      EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face106"), 0);
      du_zadero_human_action_remove_model_by_config(s.handle, 1);
      EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face282"), 0);
    }
  });
  others.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      du_zadero_human_action_setparam(s.handle, 0, static_cast<float>(1 + i % 8));
      du_zadero_human_action_setparam(s.handle, 5, static_cast<float>(i % 3));
      du_zadero_set_human_action_threshold(s.handle, 0x40, 0.25f * (i % 4));
      float v = 0;
      du_zadero_get_human_action_threshold(s.handle, 0x40, &v);
    }
  });
  others.emplace_back([&] {
    while (!stop) {
      uint64_t served = 0;
      du_zadero_human_action_can_detect(s.handle, kFace, &served);
      du_zadero_human_action_set_roi(s.handle, 906, gx_rect_t{0, 0, 10, 10});
      du_zadero_human_action_setparam(s.handle, 907, 1.0f);
    }
  });
  detector.join();
  for (std::thread& t : others) t.join();
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kFace | kBit24, &served), 0);
}

// A tracker that is not an upright-image model hands the rotation to the
// face library, which answers in frame coordinates: the faces come back on
// the input frame as tracked, for every rotation, never turned twice.
// The handle's reset reaches both face trackers.
TEST(HumanActionFace, ResetReachesBothFaceTrackers) {
  FaceHandle s(true);
  EXPECT_EQ(du_zadero_human_action_reset(s.handle), 0);
  EXPECT_EQ(s.kit.Count("compact reset"), 2);
}

// A frame skipped under a process interval gives the faces as they were
// tracked, not as the caller changed them since, and only the kinds this
// frame asks for: the extra points of a 282-point model go with bit 24, a
// 240-point model's come with its face points, asked or not.
TEST(HumanActionFace, ASkippedFrameGivesTheTrackedFacesWithTheAskedKindsOnly) {
  const struct {
    const char* name;
    int points;
    uint64_t processed, skipped;
    int extra;  // extra points on the skipped frame
  } cases[] = {
      {"M_Tavemio_Face_Extra_Advanced_2.0", 282, kFace | kBit24, kFace, 0},
      {"M_Tavemio_Face_Extra_Advanced_2.0", 282, kFace | kBit24, kFace | kBit24, 134},
      {"M_Tavemio_Face_Video_5.0", 240, kFace, kFace, 134},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " " + std::to_string(c.skipped));
    FaceLibraryKit kit;
    ha_test::ScriptedPackages packages;
    facekit::Package* p = kit.MakePackage("det", "align", "pose106");
    p->name = c.name;
    packages.Add("face", p, p->name);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create("face", kFaceCalling, &h), 0);
    ASSERT_EQ(du_zadero_human_action_setparam(h, 5, 2.0f), 0);
    std::vector<unsigned char> grey(320 * 240, 90);
    kit.Push({MakeFace(6, 150, 120, c.points)});
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(h, grey.data(), 0, 320, 240, 320, 0, c.processed, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    EXPECT_EQ(r.p_face[0].extra_face_points_count, 134);
    const gx_rect_t tracked = r.p_face[0].face106.rect;
    r.p_face[0].face106.rect.left = -999;
    kit.Push({MakeFace(6, 150, 120, c.points)});
    ASSERT_EQ(du_zadero_human_action_detect(h, grey.data(), 0, 320, 240, 320, 0, c.skipped, &r), 0);
    EXPECT_EQ(kit.frames.size(), 1u);  // skipped: the library was not asked
    ASSERT_EQ(r.face_count, 1);
    EXPECT_EQ(r.p_face[0].face106.rect.left, tracked.left);
    EXPECT_EQ(r.p_face[0].extra_face_points_count, c.extra);
    EXPECT_EQ(r.p_face[0].p_extra_face_points != nullptr, c.extra > 0);
    du_zadero_human_action_destroy(h);
  }
}

// The association reset marks every face of the frame -1; without it a
// face keeps its association 0.
TEST(HumanActionFace, AssociationResetMarksEveryFace) {
  FaceHandle s;
  const struct {
    uint64_t config;
    int association;
  } cases[] = {{kFace, 0}, {kFace | DU_ZADERO_FACE_RESET_ASSOCIATION, -1}, {kFace, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    s.kit.Push({MakeFace(3, 100.0f, 90.0f), MakeFace(4, 220.0f, 90.0f)});
    du_zadero_human_action_t r{};
    ASSERT_EQ(s.Detect(c.config, &r), 0);
    ASSERT_EQ(r.face_count, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r.p_face[i].association_id, c.association) << i;
  }
}

TEST(HumanActionFace, FacesLandOnTheInputFrameForEveryRotation) {
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    FaceHandle s;
    s.kit.Push({MakeFace(3, 100.0f, 90.0f)});
    du_zadero_human_action_t r{};
    ASSERT_EQ(s.Detect(kFace, &r, rotate), 0);
    ASSERT_EQ(r.face_count, 1);
    const du_zadero_106_t& f = r.p_face[0].face106;
    EXPECT_NEAR(0.5f * (f.rect.left + f.rect.right), 100.0f, 1.0f);
    EXPECT_NEAR(0.5f * (f.rect.top + f.rect.bottom), 90.0f, 1.0f);
  }
}

// The served bits through loads and removals: a face package that fails,
// or the removal of one face model, takes away no bit the other face model
// still serves, and leaves none that no model serves.
TEST(HumanActionFace, ServedBitsFollowEachLoadAndRemoval) {
  constexpr uint64_t kEyeballs = DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  auto add = [&](const char* path, const char* name, facekit::Package* p) {
    p->name = name;
    packages.Add(path, p, name);
  };
  add("face106", "M_Tavemio_Face_Video_5.0", kit.MakePackage("det", "align", "pose106"));
  add("face282", "M_Tavemio_Face_Extra_Advanced_2.0", kit.MakePackage("det", "align", "pose106"));
  // Without its pose entry a face package fails to load.
  add("broken106", "M_Tavemio_Face_Video_5.0", kit.MakePackage("det", "align", ""));
  struct Step {
    const char* what;
    const char* load;  // a package to add, else remove_type below
    int remove_type;
    bool loads;
    uint64_t asked;
    int answer;
  };
  struct Case {
    std::vector<const char*> created_with;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {{"face282"},
       {{"282 alone", nullptr, -1, true, kFace | kBit24 | kEyeballs, 0},
        {"a failed 106 package", "broken106", -1, false, kFace, 0},
        {"282 removed: no eyeballs", nullptr, 1, true, DU_ZADERO_DETECT_EYEBALL_CONTOUR, -31},
        {"282 removed: no faces", nullptr, -1, true, kFace, -31}}},
      {{"face106", "face282"},
       {{"106 removed: 282 finds faces", nullptr, 0, true, kFace, 0},
        {"and the extra points", nullptr, -1, true, kBit24, 0}}},
  };
  for (const Case& c : cases) {
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create_with_sub_models(
                  const_cast<const char**>(c.created_with.data()),
                  static_cast<int>(c.created_with.size()), kFaceCalling, &h),
              0);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      if (s.load != nullptr) {
        EXPECT_EQ(du_zadero_human_action_add_sub_model(h, s.load) == 0, s.loads);
      } else if (s.remove_type >= 0) {
        EXPECT_EQ(du_zadero_human_action_remove_model_by_config(h, s.remove_type), 0);
      }
      uint64_t served = 0;
      EXPECT_EQ(du_zadero_human_action_can_detect(h, s.asked, &served), s.answer);
    }
    du_zadero_human_action_destroy(h);
  }
}

// The face types belong to whichever face tracker the packages made: a
// handle with the 106-point tracker alone answers them.
TEST(HumanActionFace, FaceParametersReadOnA106OnlyHandle) {
  FaceHandle s;
  float v = 0;
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 0, &v), 0);
  EXPECT_EQ(v, 32.0f);
}

}  // namespace
