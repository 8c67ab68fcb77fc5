// The face tracker over a scripted face library, frame by frame: face
// records, smoothing, held pose, faces coming and going, the target limit,
// the 282-point extras, image mode, the adaptive interval, the ROI switch,
// frame skipping, hand-over, post alignment and the template back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "face_library_kit.h"
#include "filter/FacePointsFilter.h"
#include "log_capture.h"

namespace {

using dovoradad::GXTracker106;
using facekit::FaceLibraryKit;
using facekit::FaceSpec;
using facekit::MakeFace;

constexpr uint64_t kBit24 = 1ull << 24, kBit25 = 1ull << 25, kBit26 = 1ull << 26;

struct GreyFrame {
  std::vector<unsigned char> pixels = std::vector<unsigned char>(320 * 240, 90);
  cv_image_t image{};
  GreyFrame() {
    image.data = pixels.data();
    image.pixel_format = 0;
    image.width = 320;
    image.height = 240;
    image.stride = 320;
  }
};

const du_zadero_face_t* Faces(GXTracker106& t) {
  return static_cast<const du_zadero_face_t*>(t.results());
}

struct Loaded {
  FaceLibraryKit kit;
  GreyFrame frame;
  std::unique_ptr<GXTracker106> tracker;
  Loaded(uint32_t config, bool advanced, const std::string& align = "align",
         const std::string& templ = "", bool post = false) {
    tracker = std::make_unique<GXTracker106>(config, advanced);
    EXPECT_EQ(tracker->addModel(kit.MakePackage("det", align, "pose106", templ, post)), 0);
    kit.ClearCalls();
  }
  int Track(uint64_t config = 0) { return tracker->track(&frame.image, 0, config); }
};

TEST(Tracker106Track, MovingFaceIsSmoothedAndItsPoseHeld) {
  Loaded s(0, false);
  dovoradad::FacePointsFilter reference;
  const float moves[] = {0.0f, 0.1f, 0.2f, 3.0f};
  s.kit.angles = {{10, 5, 2}, {11, 6, 3}, {12, 7, 4}, {20, 8, 5}};
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    FaceSpec face = MakeFace(3, 160 + moves[f], 120);
    std::vector<float> xy(212);
    for (int i = 0; i < 106; ++i) {
      xy[2 * i] = face.points[3 * i];
      xy[2 * i + 1] = face.points[3 * i + 1];
    }
    reference.update(xy.data(), 106);
    s.kit.Push({face});
    ASSERT_EQ(s.Track(), 0);
    ASSERT_EQ(s.tracker->resultCount, 1);
    const du_zadero_face_t& r = Faces(*s.tracker)[0];
    for (int i = 0; i < 106; ++i) {
      ASSERT_EQ(r.face106.points_array[i].x, xy[2 * i]) << i;
      ASSERT_EQ(r.face106.points_array[i].y, xy[2 * i + 1]) << i;
    }
    EXPECT_EQ(r.face106.ID, 3);
    EXPECT_FLOAT_EQ(r.face106.score, 0.9f);
    EXPECT_EQ(r.face106.rect.left, face.rect.left);
    EXPECT_EQ(r.face106.visibility_array[0], 1.0f);
    EXPECT_EQ(r.face106.visibility_array[105], 1.0f);
    // The nose moves 0.1 px a frame at first: the first pose is held; the
    // 3 px jump releases the new one.
    EXPECT_EQ(r.face106.yaw, f < 3 ? 10.0f : 20.0f);
    EXPECT_EQ(r.face106.pitch, f < 3 ? 5.0f : 8.0f);
    EXPECT_EQ(r.face106.roll, f < 3 ? 2.0f : 5.0f);
    const float eye = std::hypot(r.face106.points_array[104].x - r.face106.points_array[105].x,
                                 r.face106.points_array[104].y - r.face106.points_array[105].y);
    if (f == 3) {
      EXPECT_FLOAT_EQ(r.face106.eye_dist, eye);
    }
    EXPECT_EQ(r.face_action & 1u, 1u);
    EXPECT_EQ(r.face_action_score_count, 7);
    ASSERT_NE(r.p_face_action_score, nullptr);
    EXPECT_EQ(r.p_extra_face_points, nullptr);
  }
  EXPECT_EQ(s.kit.live_arrays,
            1);  // the last frame's, released with the tracker
}

TEST(Tracker106Track, FacesComeGoAndReturnUnderNewIds) {
  Loaded s(0, false);
  s.kit.default_angles = {10, 0, 0};
  s.kit.Push({MakeFace(4, 80, 80), MakeFace(7, 220, 150)});
  s.kit.Push({MakeFace(7, 220, 150)});
  s.kit.Push({MakeFace(9, 80, 80), MakeFace(7, 220, 150)});
  s.kit.Push({});
  const std::vector<std::vector<int>> ids = {{4, 7}, {7}, {9, 7}, {}};
  for (size_t f = 0; f < ids.size(); ++f) {
    SCOPED_TRACE(f);
    s.kit.default_angles = {10.0f + f, 0, 0};
    ASSERT_EQ(s.Track(), 0);
    ASSERT_EQ(s.tracker->resultCount, static_cast<int>(ids[f].size()));
    for (size_t i = 0; i < ids[f].size(); ++i) {
      const du_zadero_106_t& face = Faces(*s.tracker)[i].face106;
      EXPECT_EQ(face.ID, ids[f][i]);
      // A face seen for the first time keeps its own pose; face 7 holds its
      // first one while it stays still.
      EXPECT_EQ(face.yaw, face.ID == 7 ? 10.0f : 10.0f + f);
    }
  }
  EXPECT_EQ(s.tracker->results(), nullptr);
}

// A held pose belongs to a face while it stays: one that left, or a reset,
// starts from its own pose again.
TEST(Tracker106Track, NoPoseHeldAcrossAnAbsenceOrAReset) {
  Loaded s(0, false);
  s.kit.Push({MakeFace(4, 80, 80)});
  s.kit.Push({MakeFace(7, 220, 150)});
  s.kit.Push({MakeFace(4, 80, 80)});
  s.kit.Push({MakeFace(4, 80, 80)});
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    if (f == 3) s.tracker->reset();
    s.kit.default_angles = {10.0f + f, 0, 0};
    ASSERT_EQ(s.Track(), 0);
    ASSERT_EQ(s.tracker->resultCount, 1);
    EXPECT_EQ(Faces(*s.tracker)[0].face106.yaw, 10.0f + f);
  }
}

TEST(Tracker106Track, TargetsOverTheLimitAreRemoved) {
  for (const char* templ : {"", "tmpl_TrackPose"}) {
    SCOPED_TRACE(templ);
    Loaded s(0, false, "align_occlusion", templ);
    ASSERT_EQ(s.tracker->setTargetLimit(2), 0);
    s.kit.Push({MakeFace(1, 60, 60), MakeFace(2, 160, 60), MakeFace(3, 260, 60)});
    const std::string log = dz_test::CapturedLog([&] { s.Track(); });
    EXPECT_EQ(s.tracker->resultCount, 2);
    ASSERT_EQ(s.kit.removed.size(), 1u);
    EXPECT_EQ(s.kit.removed[0], std::vector<int>{3});
    EXPECT_NE(log.find("remove id maxcnt 2 target cnt 3"), std::string::npos) << log;
  }
}

TEST(Tracker106Track, ExtraPointsEyeballsAndScoresOf282And240PointFaces) {
  struct Case {
    bool advanced;
    int points;
    uint64_t bits;
    int extra, centre, contour;
    bool scores;
  };
  const Case cases[] = {
      {true, 282, kBit24 | kBit25 | kBit26, 134, 2, 38, true},
      {true, 282, kBit24, 134, 0, 0, true},
      {true, 282, kBit25 | kBit26, 0, 0, 0, false},
      {false, 282, kBit24 | kBit25 | kBit26, 0, 0, 0, false},
      {false, 106, kBit24, 0, 0, 0, false},
      {false, 240, 0, 134, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " bits " + std::to_string(c.bits >> 24) +
                 (c.advanced ? " advanced" : ""));
    Loaded s(0x40000, c.advanced);  // image mode: no smoothing
    FaceSpec face = MakeFace(1, 160, 120, c.points);
    face.extra = true;
    face.extra_floats[0] = 0.25f;
    face.extra_floats[1] = 0.75f;
    face.transform[4] = 2.0f;
    face.extra_value = 112;
    face.extra_floats[2] = 0.5f;
    s.kit.Push({});
    s.kit.Push({});
    s.kit.Push({face});
    ASSERT_EQ(s.Track(c.bits), 0);
    ASSERT_EQ(s.tracker->resultCount, 1);
    // One face: its extra record, none past it.
    EXPECT_NE(s.tracker->extraRecord(0), nullptr);
    EXPECT_EQ(s.tracker->extraRecord(1), nullptr);
    EXPECT_EQ(s.tracker->extraRecord(-1), nullptr);
    EXPECT_EQ(s.tracker->extraRecord(0)->extra_floats[2], 0.5f);
    const du_zadero_face_t& r = Faces(*s.tracker)[0];
    auto point = [&](int i) { return gx_pointf_t{face.points[3 * i], face.points[3 * i + 1]}; };
    EXPECT_EQ(r.extra_face_points_count, c.extra);
    EXPECT_EQ(r.eyeball_center_points_count, c.centre);
    EXPECT_EQ(r.eyeball_contour_points_count, c.contour);
    EXPECT_EQ(r.left_eyeball_score, c.scores ? 0.25f : 0.0f);
    EXPECT_EQ(r.right_eyeball_score, c.scores ? 0.75f : 0.0f);
    EXPECT_EQ(r.landmark_transform[4], 2.0f);
    EXPECT_EQ(r.landmark_extra, 112);
    if (c.extra > 0) {
      const int first = c.points == 240 ? 170 : 171;
      const int at22 = c.points == 240 ? 205 : 195;
      EXPECT_EQ(r.p_extra_face_points[0].x, point(first).x);
      EXPECT_EQ(r.p_extra_face_points[22].x, point(at22).x);
      // The two brows' (or eye corners') runs of 13 start at 44 and 57.
      EXPECT_EQ(r.p_extra_face_points[44].x, point(c.points == 240 ? 192 : 256).x);
      EXPECT_EQ(r.p_extra_face_points[57].x, point(c.points == 240 ? 227 : 269).x);
      EXPECT_EQ(r.p_extra_face_points[70].x, point(106).x);
      EXPECT_EQ(r.p_extra_face_points[133].y, point(169).y);
    }
    if (c.contour > 0) {
      EXPECT_EQ(r.p_eyeball_contour[0].x, point(218).x);
      EXPECT_EQ(r.p_eyeball_contour[37].y, point(255).y);
    }
    if (c.centre > 0) {
      double x = 0;
      for (int i = 237; i <= 255; ++i) x += point(i).x;
      EXPECT_NEAR(r.p_eyeball_center[1].x, x / 19, 1e-4);
      double left = 0;
      for (int i = 218; i <= 236; ++i) left += point(i).x;
      EXPECT_NEAR(r.p_eyeball_center[0].x, left / 19, 1e-4);
    }
    // The next picture asks for none of the extras: none are left from this one.
    s.kit.Push({});
    s.kit.Push({});
    s.kit.Push({face});
    ASSERT_EQ(s.Track(0), 0);
    const du_zadero_face_t& next = Faces(*s.tracker)[0];
    EXPECT_EQ(next.eyeball_center_points_count, 0);
    EXPECT_EQ(next.p_eyeball_center, nullptr);
    EXPECT_EQ(next.eyeball_contour_points_count, 0);
    EXPECT_EQ(next.left_eyeball_score, 0.0f);
    EXPECT_EQ(next.extra_face_points_count, c.points == 240 ? 134 : 0);
  }
}

TEST(Tracker106Track, VisibilitiesAndFailingPose) {
  Loaded s(0x40000, false);
  FaceSpec few = MakeFace(1, 100, 100, 106);
  few.occlusion.assign(106, 0);
  few.occlusion[5] = 1;
  few.occlusion[105] = 1;
  FaceSpec short_face = MakeFace(2, 200, 100, 60);
  short_face.occlusion.assign(60, 1);
  s.kit.angles = {{}, {}};
  s.kit.Push({});
  s.kit.Push({});
  s.kit.Push({few, short_face});
  ASSERT_EQ(s.Track(), 0);
  ASSERT_EQ(s.tracker->resultCount, 2);
  const du_zadero_face_t* r = Faces(*s.tracker);
  EXPECT_EQ(r[0].face106.visibility_array[5], 1.0f);
  EXPECT_EQ(r[0].face106.visibility_array[6], 0.0f);
  EXPECT_EQ(r[0].face106.visibility_array[105], 1.0f);
  // Sixty points: no points copied, only sixty occlusion bytes read.
  EXPECT_EQ(r[1].face106.points_array[0].x, 0.0f);
  EXPECT_EQ(r[1].face106.visibility_array[59], 1.0f);
  EXPECT_EQ(r[1].face106.visibility_array[60], 0.0f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r[i].face106.yaw, 0.0f);
    EXPECT_EQ(r[i].face106.eye_dist, 0.0f);
  }
}

TEST(Tracker106Track, ImageModeTracksThreeTimesAndCountsIdsFromTheSecondPass) {
  for (const char* templ : {"", "tmpl_TrackPose"}) {
    SCOPED_TRACE(templ);
    Loaded s(0x40000, false, "align_occlusion", templ);
    s.kit.Push({MakeFace(5, 100, 100)});
    s.kit.Push({MakeFace(7, 100, 100)});
    s.kit.Push({MakeFace(7, 100, 100), MakeFace(8, 200, 100)});
    ASSERT_EQ(s.Track(), 0);
    const bool t = templ[0] != '\0';
    EXPECT_EQ(s.kit.Count(t ? "template track" : "compact track"), 3);
    EXPECT_EQ(s.kit.Params(t ? "template reset" : "compact reset"),
              (std::vector<std::pair<int, int>>{{0, 1}}));
    ASSERT_EQ(s.tracker->resultCount, 2);
    EXPECT_EQ(Faces(*s.tracker)[0].face106.ID, 0);
    EXPECT_EQ(Faces(*s.tracker)[1].face106.ID, 1);
    EXPECT_EQ(s.kit.live_arrays, 1);
    // The interval stays as it is in image mode.
    s.kit.Push({});
    s.Track();
    EXPECT_TRUE(s.kit.Params(t ? "template param" : "compact param").empty());
  }
}

TEST(Tracker106Track, IntervalDropsWithoutFacesAndReturns) {
  for (const char* templ : {"", "tmpl_TrackPose"}) {
    SCOPED_TRACE(templ);
    Loaded s(0, false, "align_occlusion", templ);
    const std::string param = templ[0] != '\0' ? "template param" : "compact param";
    s.kit.Push({MakeFace(1, 100, 100)});
    s.Track();
    EXPECT_TRUE(s.kit.Params(param).empty());
    s.kit.Push({});
    s.Track();
    s.kit.Push({});
    s.Track();
    s.kit.Push({MakeFace(1, 100, 100)});
    s.Track();
    EXPECT_EQ(s.kit.Params(param), (std::vector<std::pair<int, int>>{{2, 3}, {2, 9}}));
  }
}

TEST(Tracker106Track, RoiSwitchFollowsBit24UnderTheLock) {
  Loaded s(0, false, "align_ROI");
  const uint64_t configs[] = {kBit24, kBit24, 0, 0, kBit24};
  for (uint64_t c : configs) s.Track(c);
  EXPECT_EQ(s.kit.Params("occlusion param"),
            (std::vector<std::pair<int, int>>{{9, 0}, {9, 1}, {9, 0}}));
}

TEST(Tracker106Track, SkippedFramesKeepTheLastFaces) {
  Loaded s(0, false);
  s.tracker->frameSkipping = true;
  s.tracker->processInterval = 3;
  s.kit.Push({MakeFace(1, 100, 100)});
  s.kit.Push({});
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(s.Track(), 0);
    EXPECT_EQ(s.tracker->resultCount, f < 3 ? 1 : 0) << f;
  }
  EXPECT_EQ(s.kit.Count("compact track"), 2);
}

// The base's hand-over list: one target, id 4, pending.
void PendHandOver(GXTracker106& tracker, cv_target_t* target) {
  target->id = 4;
  tracker.handoverTargets = target;
  tracker.handoverCount = 1;
  tracker.handoverPending = true;
}

TEST(Tracker106Track, HandOverStartsFromTheGivenTargets) {
  {
    // Template back end: the handle's template targets, the filters restart.
    Loaded s(0, true, "align_occlusion", "tmpl_TrackPose");
    cv_template_target_t given[2] = {};
    given[0].id = 11;
    given[1].id = 12;
    s.tracker->setTemplateHandover(given, 2);
    s.kit.Push({MakeFace(11, 100, 100, 282)});
    s.kit.Push({MakeFace(11, 100, 100, 282)});
    s.Track();
    s.Track();
    EXPECT_EQ(s.kit.Count("template track with targets"), 1);
    EXPECT_EQ(s.kit.Count("template track"), 1);
    ASSERT_EQ(s.kit.handed_ids.size(), 1u);
    EXPECT_EQ(s.kit.handed_ids[0], (std::vector<int>{11, 12}));
  }
  // Compact back end: the base's hand-over list.
  Loaded c(0, false);
  cv_target_t target = {};
  PendHandOver(*c.tracker, &target);
  c.kit.Push({MakeFace(4, 100, 100)});
  c.Track();
  ASSERT_EQ(c.kit.handed_ids.size(), 1u);
  EXPECT_EQ(c.kit.handed_ids[0], std::vector<int>{4});
  EXPECT_EQ(Faces(*c.tracker)[0].face106.ID, 4);
}

TEST(Tracker106Track, NoHandOverFromAnEmptyListOrAfterAReset) {
  {
    Loaded s(0, true, "align_occlusion", "tmpl_TrackPose");
    cv_template_target_t given[1] = {};
    s.tracker->setTemplateHandover(given, 0);
    s.kit.Push({MakeFace(11, 100, 100, 282)});
    s.Track();
    EXPECT_EQ(s.kit.Count("template track with targets"), 0);
    EXPECT_EQ(s.kit.Count("template track"), 1);
  }
  Loaded c(0, false);
  cv_target_t target = {};
  PendHandOver(*c.tracker, &target);
  c.tracker->reset();
  c.kit.Push({MakeFace(4, 100, 100)});
  c.Track();
  EXPECT_TRUE(c.kit.handed_ids.empty());
}

// A frame without faces ends the template pass's smoothing: a face found
// again starts a fresh history and comes back as given.
TEST(Tracker106Track, TemplateSmoothingStartsAfreshAfterAnEmptyFrame) {
  Loaded s(0, false, "align_occlusion", "tmpl_TrackPose");
  s.kit.Push({MakeFace(4, 100, 100)});
  s.kit.Push({});
  const FaceSpec moved = MakeFace(4, 100.1f, 100);
  s.kit.Push({moved});
  for (int f = 0; f < 3; ++f) ASSERT_EQ(s.Track(), 0);
  ASSERT_EQ(s.tracker->resultCount, 1);
  EXPECT_EQ(Faces(*s.tracker)[0].face106.points_array[0].x, moved.points[0]);
}

TEST(Tracker106Track, MeshOptionReachesTheTemplateHandleOnlyWhenItChanges) {
  Loaded s(0, true, "align_occlusion", "tmpl_TrackPose");
  using Params = std::vector<std::pair<int, int>>;
  const int layers = CV_TRACKING_FACE_LAYER_LIST_RUN;
  for (bool on : {true, true, false}) EXPECT_EQ(s.tracker->setMeshOption(on), 0);
  EXPECT_EQ(s.kit.Params("template param"), (Params{{layers, 0}, {layers, 1}}));
  // A reload starts with the mesh off, whatever it was before.
  s.tracker->setMeshOption(true);
  ASSERT_EQ(s.tracker->addModel(s.kit.MakePackage("det", "align_occlusion", "pose106",
                                                   "tmpl_TrackPose")),
            0);
  s.kit.ClearCalls();
  EXPECT_EQ(s.tracker->setMeshOption(true), 0);
  EXPECT_EQ(s.kit.Params("template param"), (Params{{layers, 0}}));
}

TEST(Tracker106Track, TemplatePoseBoxCoversEveryPoint) {
  Loaded s(0x40000, true, "align_occlusion", "tmpl_TrackPose");
  FaceSpec face = MakeFace(1, 100, 100, 282);
  face.points[3 * 250] = 251.7f;  // beyond the first 106 points
  face.points[3 * 250 + 1] = -3.5f;
  face.points[3 * 1] = -7.0f;  // the second point, leftmost
  face.points[3 * 260 + 1] = 333.9f;  // the lowest
  s.kit.Push({});
  s.kit.Push({});
  s.kit.Push({face});
  s.Track();
  ASSERT_EQ(s.tracker->resultCount, 1);
  const gx_rect_t& r = Faces(*s.tracker)[0].face106.rect;
  EXPECT_EQ(r.right, 251);
  EXPECT_EQ(r.top, -3);
  EXPECT_EQ(r.left, -7);
  EXPECT_EQ(r.bottom, 333);
}

TEST(Tracker106Track, PostAlignmentRefinesAndReleasesEverything) {
  Loaded s(0x40000, false, "align", "", true);
  FaceSpec face = MakeFace(1, 100, 100);
  s.kit.Push({});
  s.kit.Push({});
  s.kit.Push({face});
  ASSERT_EQ(s.Track(), 0);
  ASSERT_EQ(s.tracker->resultCount, 1);
  const du_zadero_106_t& r = Faces(*s.tracker)[0].face106;
  // The aligner starts from the box centre and its second pass moves x by 1.
  const FaceSpec from_box = MakeFace(0, 100, 100);
  EXPECT_EQ(r.points_array[0].x, from_box.points[0] + 1.0f);
  // The box is the refined points' box (truncated), not the tracker's.
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (size_t i = 0; i < from_box.points.size(); i += 3) {
    x0 = std::min(x0, from_box.points[i] + 1), x1 = std::max(x1, from_box.points[i] + 1);
    y0 = std::min(y0, from_box.points[i + 1]), y1 = std::max(y1, from_box.points[i + 1]);
  }
  EXPECT_EQ(r.rect.left, static_cast<int>(x0));
  EXPECT_EQ(r.rect.right, static_cast<int>(x1));
  EXPECT_EQ(r.rect.top, static_cast<int>(y0));
  EXPECT_EQ(r.rect.bottom, static_cast<int>(y1));
  EXPECT_EQ(s.kit.live_arrays, 1);  // only the tracker's own results
  // A failing refinement leaves the frame without faces and leaks nothing.
  s.kit.fail["align by pose"] = -4;
  s.kit.Push({});
  s.kit.Push({});
  s.kit.Push({face});
  s.Track();
  EXPECT_EQ(s.tracker->resultCount, 0);
  EXPECT_EQ(s.kit.live_arrays, 1);
}

TEST(Tracker106Track, AugustFaceReFoundUnderANewIdKeepsItsId) {
  Loaded s(0, false, "align_August");
  FaceSpec a = MakeFace(1, 100, 100);
  FaceSpec b = MakeFace(9, 104, 100);
  s.kit.Push({a});
  s.kit.Push({b});
  s.kit.Push({b});
  for (int f = 0; f < 3; ++f) {
    s.Track();
    ASSERT_EQ(s.tracker->resultCount, 1);
    EXPECT_EQ(Faces(*s.tracker)[0].face106.ID, 1) << f;
  }
}

// A reset forgets the faces tracked before it: a face found next near
// where one was is a new face, under its own id and with its points as
// tracked, not smoothed toward the earlier face's.
TEST(Tracker106Track, AugustFaceAfterAResetIsANewFace) {
  Loaded s(0, false, "align_August");
  s.kit.Push({MakeFace(1, 100, 100)});
  ASSERT_EQ(s.Track(), 0);
  s.tracker->reset();
  const FaceSpec b = MakeFace(9, 104, 100);
  s.kit.Push({b});
  ASSERT_EQ(s.Track(), 0);
  ASSERT_EQ(s.tracker->resultCount, 1);
  const du_zadero_face_t& got = Faces(*s.tracker)[0];
  EXPECT_EQ(got.face106.ID, 9);
  int moved = 0;
  for (int i = 0; i < 106; ++i)
    moved += got.face106.points_array[i].x != b.points[3 * i] ||
             got.face106.points_array[i].y != b.points[3 * i + 1];
  EXPECT_EQ(moved, 0);
}

TEST(Tracker106Track, FaceActionsRunWithTheirBits) {
  Loaded s(0, false);
  s.kit.Push({MakeFace(1, 100, 100), MakeFace(2, 200, 100)});
  ASSERT_EQ(s.Track(0x2 | 0x4), 0);
  ASSERT_EQ(s.tracker->resultCount, 2);
  for (int i = 0; i < 2; ++i) {
    const du_zadero_face_t& r = Faces(*s.tracker)[i];
    EXPECT_EQ(r.face_action & 1u, 1u);
    ASSERT_EQ(r.face_action_score_count, 7);
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(std::isfinite(r.p_face_action_score[k]));
  }
}

}  // namespace
