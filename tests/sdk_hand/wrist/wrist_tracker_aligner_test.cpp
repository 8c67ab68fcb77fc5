// The per-target wrist tracker over a world of wrists: the scripted network
// reports each wrist's true key points in the coordinates of the patch the
// tracker cut, so tracking must bring back the truth. A wrist moving and
// changing size, leaving the central region, classification and distance
// limits, frame-size changes, ids, the mapping back from a detection image,
// the region of interest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "wrist/WristTrackerAligner.h"
#include "wrist_test_kit.h"

using namespace vizov;
using namespace wrist_test;

namespace {

constexpr int kFrameW = 640, kFrameH = 480;

class World {
 public:
  explicit World(const std::string& param = R"({"cls_threshold": 0.5, "enable_smooth": false})")
      : script_(ScriptModel()), package_(param, PoseParam().dump()) {
    aligner_ = std::make_shared<AlignerWrist>(package_.get(), nullptr);
    tracker_ = std::make_unique<WristTrackerAligner>(aligner_);
  }

  WristTrackerAligner& tracker() { return *tracker_; }
  dz_test::NetworkScript& script() { return script_; }

  // The next runs report the wrists as the detection crop of their detector
  // rectangles sees them, in batches of the given sizes (all at once when
  // none are given).
  void ScriptDetections(const std::vector<Wrist>& truth, const std::vector<int>& labels,
                        const std::vector<float>& cls, std::vector<size_t> batches = {}) {
    if (batches.empty()) batches = {truth.size()};
    std::vector<std::vector<dz_test::ScriptedBlob>> runs;
    size_t first = 0;
    for (const size_t n : batches) {
      std::vector<Wrist> patch;
      for (size_t i = first; i < first + n; ++i) {
        const cv_rect_t r = DetectionRect(truth[i]);
        const float p[4][2] = {{float(r.left), float(r.top)}, {float(r.right), float(r.bottom)}};
        patch.push_back(InPatch(WristCropKind::kDetection, p, labels[i], truth[i]));
      }
      runs.push_back(Outputs(patch, std::vector<float>(cls.begin() + first, cls.begin() + first + n)));
      first += n;
    }
    SetNextRuns(runs);
  }

  // The next run reports the wrists as the tracking crops of the targets
  // (from their current key points) see them.
  void ScriptTrack(const std::vector<Wrist>& truth, const std::vector<float>& cls) {
    std::vector<Wrist> patch;
    for (size_t i = 0; i < truth.size(); ++i) {
      const auto& t = tracker_->GetTargets()[i];
      float p[4][2];
      for (int j = 0; j < 4; ++j) p[j][0] = t.result.points[j].x, p[j][1] = t.result.points[j].y;
      patch.push_back(InPatch(WristCropKind::kTracking, p, t.detect_result.label, truth[i]));
    }
    SetNextRuns({Outputs(patch, cls)});
  }

  int Add(const Frame& image, const std::vector<Wrist>& truth, const std::vector<int>& labels,
          const std::vector<float>& cls, int max_targets = 8, std::vector<size_t> batches = {}) {
    ScriptDetections(truth, labels, cls, batches);
    std::vector<cv_detection_result_t> d;
    for (size_t i = 0; i < truth.size(); ++i)
      d.push_back({DetectionRect(truth[i]), 0.9f, labels[i], 0, {0, 0}});
    return tracker_->AddTargets(image.get(), d.data(), static_cast<int>(d.size()), max_targets,
                                image.get(), CV_ORIENTATION_0, 1.0f, nullptr);
  }

 private:
  static Wrist InPatch(WristCropKind kind, const float p[4][2], int label, const Wrist& truth) {
    float m[9];
    EXPECT_TRUE(WristPatchMatrix(kind, p, label, kSide, 0.5f, 0.5f, 1.0f, m));
    return Map(m, truth);
  }

  // The scripted network answers run k with runs[k]: the next runs come
  // after the ones made so far.
  void SetNextRuns(const std::vector<std::vector<dz_test::ScriptedBlob>>& next) {
    script_.runs.assign(script_.inputs.size(), next.front());
    script_.runs.insert(script_.runs.end(), next.begin(), next.end());
  }

  dz_test::NetworkScript& script_;
  WristPackage package_;
  std::shared_ptr<AlignerWrist> aligner_;
  std::unique_ptr<WristTrackerAligner> tracker_;
};

void ExpectNear(const std::vector<landmark_point>& got, const Wrist& want, float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t j = 0; j < got.size(); ++j) {
    EXPECT_NEAR(got[j].x, want[j].x, tolerance) << "point " << j;
    EXPECT_NEAR(got[j].y, want[j].y, tolerance) << "point " << j;
  }
}

}  // namespace

TEST(WristTrackerAligner, FollowsMovingWrists) {
  World world;
  Frame frame(kFrameW, kFrameH);
  Wrist a = MakeWrist(200, 150, 60, 0.2f), b = MakeWrist(420, 260, 50, -0.5f);
  ASSERT_EQ(world.Add(frame, {a, b}, {0, 1}, {0.1f, 0.2f}), 2);
  ASSERT_EQ(world.tracker().GetTargetCount(), 2);
  for (int frame_index = 0; frame_index < 6; ++frame_index) {
    SCOPED_TRACE(frame_index);
    // a moves right and grows, b moves up-left and turns.
    a = MakeWrist(200 + 7.0f * (frame_index + 1), 150 + 3.0f * (frame_index + 1),
                  60 + 4.0f * (frame_index + 1), 0.2f);
    b = MakeWrist(420 - 5.0f * (frame_index + 1), 260 - 6.0f * (frame_index + 1), 50,
                  -0.5f + 0.1f * (frame_index + 1));
    world.ScriptTrack({a, b}, {0.1f, 0.3f});
    world.tracker().Track(frame.get());
    ASSERT_EQ(world.tracker().GetTargetCount(), 2);
    const auto& targets = world.tracker().GetTargets();
    ExpectNear(targets[0].result.points, a, 5e-3f);
    ExpectNear(targets[1].result.points, b, 5e-3f);
    EXPECT_EQ(targets[0].id, 0);
    EXPECT_EQ(targets[1].id, 1);
    const cv_rect_t r = targets[0].detect_result.rect;
    EXPECT_EQ(r.left, static_cast<int>(targets[0].result.points[0].x));
    EXPECT_EQ(r.bottom, static_cast<int>(targets[0].result.points[1].y));
    EXPECT_EQ(targets[1].detect_result.reserved[1], 1);
    EXPECT_EQ(targets[1].detect_result.label, 1);
  }
  // One network run per frame for both wrists.
  EXPECT_EQ(world.script().inputs.size(), 7u);
  EXPECT_EQ(world.script().inputs.back()[0].shape[0], 2);
}

TEST(WristTrackerAligner, SmoothingPullsSmallMovementsBack) {
  World world(R"({"cls_threshold": 0.5, "post_smooth_beta": 0.2})");
  Frame frame(kFrameW, kFrameH);
  const Wrist a = MakeWrist(200, 150, 80);
  ASSERT_EQ(world.Add(frame, {a}, {0}, {0.1f}), 1);
  // Threshold 80 * 0.25 * 0.2 = 4 px: a 1 px step is pulled back to
  // 1 / (4 - 1) of it; a 10 px step is kept.
  const Wrist small = MakeWrist(201, 150, 80);
  world.ScriptTrack({small}, {0.1f});
  world.tracker().Track(frame.get());
  EXPECT_NEAR(world.tracker().GetTargets()[0].result.points[0].x, a[0].x + 1.0f / 3.0f, 1e-2);
  const Wrist large = MakeWrist(211, 150, 80);
  world.ScriptTrack({large}, {0.1f});
  world.tracker().Track(frame.get());
  ExpectNear(world.tracker().GetTargets()[0].result.points, large, 1e-2f);
  // With smoothing off the same small step is taken as it is.
  World plain(R"({"cls_threshold": 0.5, "post_smooth_beta": 0.2, "enable_smooth": false})");
  ASSERT_EQ(plain.Add(frame, {a}, {0}, {0.1f}), 1);
  plain.ScriptTrack({small}, {0.1f});
  plain.tracker().Track(frame.get());
  ExpectNear(plain.tracker().GetTargets()[0].result.points, small, 1e-2f);
}

TEST(WristTrackerAligner, DropsWristsThatLeaveTheCentralRegionOrFailTheClassifier) {
  // Central region of 640 x 480 with edge ratio 0.9: x in (32, 608), y in
  // (24, 456).
  World world;
  Frame frame(kFrameW, kFrameH);
  const Wrist a = MakeWrist(300, 150, 60), b = MakeWrist(300, 300, 60), c = MakeWrist(150, 200, 60);
  ASSERT_EQ(world.Add(frame, {a, b, c}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}), 3);
  // a crosses the right bound, b's classification value reaches the
  // threshold, c stays.
  world.ScriptTrack({MakeWrist(590, 150, 60), b, c}, {0.1f, 0.5f, 0.49f});
  world.tracker().Track(frame.get());
  ASSERT_EQ(world.tracker().GetTargetCount(), 1);
  EXPECT_EQ(world.tracker().GetTargets()[0].id, 2);

  // A network that loses the wrist (non-finite points) drops it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Wrist lost = c;
  for (Vec2& p : lost) p = {nan, nan};
  world.ScriptTrack({lost}, {0.1f});
  world.tracker().Track(frame.get());
  EXPECT_EQ(world.tracker().GetTargetCount(), 0);
}

// The central region holds the wrist's line P0 to P1 and the midpoints of
// its sides P0-P2 and P1-P3. A wrist of width 60 turned by -30 degrees at
// x = cx reaches cx + 26 with P1 and cx + 38 with the P1-P3 midpoint: at
// cx = 575 that midpoint alone crosses 608; turned by +30 degrees it
// reaches cx - 26 with P0 and cx - 38 with the P0-P2 midpoint, which alone
// crosses 32 at cx = 65. Upright, the midpoints lie 24 below the line: at
// cy = 440 they alone cross 456.
TEST(WristTrackerAligner, TheSidesMidpointsMustStayInTheCentralRegion) {
  const float turn = 3.14159265f / 6;
  const struct {
    float cx, cy, angle;
    int kept;
  } cases[] = {{565, 240, -turn, 1}, {575, 240, -turn, 0}, {75, 240, turn, 1},
               {65, 240, turn, 0},   {300, 430, 0, 1},     {300, 440, 0, 0}};
  for (const auto& c : cases) {
    World world;
    Frame frame(kFrameW, kFrameH);
    ASSERT_EQ(world.Add(frame, {MakeWrist(300, 240, 60)}, {0}, {0.1f}), 1);
    world.ScriptTrack({MakeWrist(c.cx, c.cy, 60, c.angle)}, {0.1f});
    world.tracker().Track(frame.get());
    EXPECT_EQ(world.tracker().GetTargetCount(), c.kept) << c.cx << ", " << c.cy;
  }
}

TEST(WristTrackerAligner, AddsOnlyConfirmedWristsOfUsableSize) {
  // min side 480: relative widths below 0.05 or above 1 are refused.
  struct Case {
    const char* what;
    Wrist w;
    float cls;
    int added;
    int64_t next_id;
  };
  const Case cases[] = {
      {"confirmed", MakeWrist(300, 200, 60), 0.1f, 1, 1},
      {"classification at the threshold", MakeWrist(300, 200, 60), 0.5f, 0, 0},
      {"NaN classification", MakeWrist(300, 200, 60), std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {"too narrow", MakeWrist(300, 200, 0.049f * 480), 0.1f, 0, 0},
      {"just wide enough", MakeWrist(300, 200, 0.052f * 480), 0.1f, 1, 1},
      {"nearly as wide as the frame's smaller side", MakeWrist(320, 100, 0.98f * 480), 0.1f, 1, 1},
      {"wider than the frame's smaller side", MakeWrist(320, 100, 1.02f * 480), 0.1f, 0, 0},
      // Passes classification and distance, fails the central region: its
      // id is used all the same.
      {"P0 left of the left bound", MakeWrist(61.5f, 200, 60), 0.1f, 0, 1},
      {"outside on top", MakeWrist(300, 10, 60), 0.1f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    Frame frame(kFrameW, kFrameH);
    EXPECT_EQ(world.Add(frame, {c.w}, {0}, {c.cls}), c.added);
    EXPECT_EQ(world.tracker().GetTargetCount(), c.added);
    EXPECT_EQ(world.tracker().next_target_id(), c.next_id);
  }
  // The target limit counts the targets already held.
  World world;
  Frame frame(kFrameW, kFrameH);
  ASSERT_EQ(world.Add(frame, {MakeWrist(300, 200, 60)}, {0}, {0.1f}), 1);
  const std::vector<Wrist> three = {MakeWrist(150, 150, 60), MakeWrist(300, 300, 60),
                                    MakeWrist(450, 150, 60)};
  EXPECT_EQ(world.Add(frame, three, {0, 0, 0}, {0.1f, 0.1f, 0.1f}, 2, {1}), 1);
  EXPECT_EQ(world.tracker().GetTargetCount(), 2);
  EXPECT_EQ(world.Add(frame, three, {0, 0, 0}, {0.1f, 0.1f, 0.1f}, 2), 0);

  // Batches as large as the room left: with room for three, a refused
  // detection in the first batch of three lets a fourth one in by a second
  // run of one.
  World batched;
  const std::vector<Wrist> four = {MakeWrist(150, 150, 60), MakeWrist(300, 300, 60),
                                   MakeWrist(450, 150, 60), MakeWrist(300, 120, 60)};
  const size_t runs = batched.script().inputs.size();
  EXPECT_EQ(batched.Add(frame, four, {0, 0, 0, 0}, {0.1f, 0.9f, 0.1f, 0.1f}, 3, {3, 1}), 3);
  ASSERT_EQ(batched.script().inputs.size(), runs + 2);
  EXPECT_EQ(batched.script().inputs[runs][0].shape[0], 3);
  EXPECT_EQ(batched.script().inputs[runs + 1][0].shape[0], 1);
  EXPECT_EQ(batched.tracker().GetTargets()[2].id, 2);
  EXPECT_NEAR(batched.tracker().GetTargets()[2].result.points[0].y, four[3][0].y, 1e-2);
}

// With room for more wrists every detection pass finds the held ones again:
// a detection aligned onto a held wrist, or onto one the same pass added, is
// that wrist, and spends no id.
TEST(WristTrackerAligner, AHeldWristFoundAgainIsNotASecondWrist) {
  World world;
  Frame frame(kFrameW, kFrameH);
  ASSERT_EQ(world.Add(frame, {MakeWrist(300, 200, 60)}, {0}, {0.1f}), 1);
  const std::vector<Wrist> again = {MakeWrist(304, 203, 60), MakeWrist(150, 150, 60),
                                    MakeWrist(152, 148, 60)};
  EXPECT_EQ(world.Add(frame, again, {0, 0, 0}, {0.1f, 0.1f, 0.1f}), 1);
  ASSERT_EQ(world.tracker().GetTargetCount(), 2);
  EXPECT_EQ(world.tracker().GetTargets()[1].id, 1);
  EXPECT_EQ(world.tracker().next_target_id(), 2);
  EXPECT_NEAR(world.tracker().GetTargets()[1].result.points[0].x, again[1][0].x, 1e-2);
  // Both tracked onto the second wrist: the one held first stays.
  world.ScriptTrack({again[1], again[2]}, {0.1f, 0.1f});
  world.tracker().Track(frame.get());
  ASSERT_EQ(world.tracker().GetTargetCount(), 1);
  EXPECT_EQ(world.tracker().GetTargets()[0].id, 0);
}

// A detection is a held wrist when the squares on their segments (the
// segment's length for side, centred on its middle) overlap by more than
// 0.6 of one: 60 px wrists 12 px apart share 0.8 of their squares; 27 or
// 36 px beside or 45 px above one another 0.55, 0.4 and 0.25, and are two
// wrists.
TEST(WristTrackerAligner, AWristIsHeldOnlyWhereTheSquaresOnTheSegmentsOverlap) {
  const struct {
    float dx, dy;
    int added;
  } cases[] = {{12, 0, 0}, {27, 0, 1}, {36, 0, 1}, {0, -45, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    World world;
    Frame frame(kFrameW, kFrameH);
    ASSERT_EQ(world.Add(frame, {MakeWrist(300, 200, 60)}, {0}, {0.1f}), 1);
    EXPECT_EQ(world.Add(frame, {MakeWrist(300 + c.dx, 200 + c.dy, 60)}, {0}, {0.1f}), c.added);
    EXPECT_EQ(world.tracker().GetTargetCount(), 1 + c.added);
  }
}

TEST(WristTrackerAligner, FrameSizeChangesDropEveryTarget) {
  World world;
  Frame frame(kFrameW, kFrameH), small(320, 240);
  // A first Track without targets records nothing.
  world.tracker().Track(frame.get());
  ASSERT_EQ(world.Add(small, {MakeWrist(150, 100, 40)}, {0}, {0.1f}), 1);
  ASSERT_EQ(world.Add(small, {MakeWrist(100, 120, 40)}, {0}, {0.1f}), 1);
  // A detection image of another size: minus the targets held, none added.
  EXPECT_EQ(world.Add(frame, {MakeWrist(300, 200, 60)}, {0}, {0.1f}), -2);
  EXPECT_EQ(world.tracker().GetTargetCount(), 0);
  ASSERT_EQ(world.Add(frame, {MakeWrist(300, 200, 60)}, {0}, {0.1f}), 1);
  // A tracked frame of another size drops the targets without aligning.
  const size_t runs = world.script().inputs.size();
  world.tracker().Track(small.get());
  EXPECT_EQ(world.tracker().GetTargetCount(), 0);
  EXPECT_EQ(world.script().inputs.size(), runs);
  // Another height alone is another size.
  Frame shorter(320, 200);
  ASSERT_EQ(world.Add(small, {MakeWrist(150, 100, 40)}, {0}, {0.1f}), 1);
  world.tracker().Track(shorter.get());
  EXPECT_EQ(world.tracker().GetTargetCount(), 0);
}

TEST(WristTrackerAligner, MapsDetectionsBackToTheFrame) {
  // The detector ran on the region (100, 50, ...) of the frame scaled by 0.5.
  World world;
  Frame detect_image(320, 240), frame(kFrameW, kFrameH);
  const Wrist w = MakeWrist(150, 110, 40);
  world.ScriptDetections({w}, {0}, {0.1f});
  cv_detection_result_t d{DetectionRect(w), 0.9f, 0, 0, {0, 0}};
  const cv_rect_t roi{100, 50, 740, 530};
  ASSERT_EQ(world.tracker().AddTargets(detect_image.get(), &d, 1, 4, frame.get(), CV_ORIENTATION_0,
                                       0.5f, &roi),
            1);
  const auto& t = world.tracker().GetTargets()[0];
  Wrist in_frame;
  for (const Vec2& p : w) in_frame.push_back({p.x / 0.5f + 100, p.y / 0.5f + 50});
  ExpectNear(t.result.points, in_frame, 1e-2f);
  // The rectangle was truncated on the detection image (up to 1 / scale
  // frame pixels), then mapped.
  EXPECT_LE(std::fabs(t.detect_result.rect.left - in_frame[0].x), 2.0f);
  EXPECT_LE(std::fabs(t.detect_result.rect.bottom - in_frame[1].y), 2.0f);
  // The stored matrix now takes frame coordinates to the patch.
  const Wrist patch = PointsOf(t.result.extra_points);
  const Wrist mapped = Map(t.result.matrix.data(), in_frame);
  for (size_t j = 0; j < patch.size(); ++j) {
    EXPECT_NEAR(mapped[j].x, patch[j].x, 1e-3) << j;
    EXPECT_NEAR(mapped[j].y, patch[j].y, 1e-3) << j;
  }
  // The frame is the size kept: tracking it, and the next detection pass on
  // the smaller image, keep the target.
  world.ScriptTrack({in_frame}, {0.1f});
  world.tracker().Track(frame.get());
  ASSERT_EQ(world.tracker().GetTargetCount(), 1);
  ExpectNear(world.tracker().GetTargets()[0].result.points, in_frame, 1e-2f);
  const Wrist second = MakeWrist(60, 60, 40);
  world.ScriptDetections({second}, {0}, {0.1f});
  cv_detection_result_t d2{DetectionRect(second), 0.9f, 0, 0, {0, 0}};
  EXPECT_EQ(world.tracker().AddTargets(detect_image.get(), &d2, 1, 4, frame.get(),
                                       CV_ORIENTATION_0, 0.5f, &roi),
            1);
  EXPECT_EQ(world.tracker().GetTargetCount(), 2);
}

TEST(WristTrackerAligner, TargetListOperationsAndIds) {
  World world;
  Frame frame(kFrameW, kFrameH);
  ASSERT_EQ(world.Add(frame, {MakeWrist(150, 150, 60), MakeWrist(300, 300, 60),
                              MakeWrist(450, 150, 60)},
                      {0, 0, 0}, {0.1f, 0.1f, 0.1f}),
            3);
  world.tracker().RemoveTargets({1});
  ASSERT_EQ(world.tracker().GetTargetCount(), 2);
  EXPECT_EQ(world.tracker().GetTargets()[0].id, 0);
  EXPECT_EQ(world.tracker().GetTargets()[1].id, 2);
  EXPECT_EQ(world.tracker().GetTarget(2), nullptr);
  EXPECT_EQ(world.tracker().GetTarget(-1), nullptr);
  EXPECT_EQ(world.tracker().GetTarget(1)->id, 2);

  // Merged targets are appended unless they are a held wrist (by id, or
  // lying on one); the id counter passes every merged id (not an unassigned
  // -1).
  WristTrackerAligner::target_list incoming(4, world.tracker().GetTargets()[0]);
  const auto move = [](WristTrackerAligner::target_type& t, float dx, float dy) {
    for (landmark_point& p : t.result.points) p.x += dx, p.y += dy;
  };
  incoming[0].id = 41;
  move(incoming[0], 0, 250);
  incoming[1].id = -1;
  move(incoming[1], 150, 250);
  incoming[2].id = 7;  // on the held wrist 0
  move(incoming[2], 4, -3);
  incoming[3].id = 2;  // held, met elsewhere
  move(incoming[3], 0, 120);
  world.tracker().MergeTargets(incoming, frame.get());
  EXPECT_EQ(world.tracker().GetTargetCount(), 4);
  EXPECT_EQ(world.tracker().next_target_id(), 42);
  ASSERT_EQ(world.Add(frame, {MakeWrist(300, 300, 60)}, {0}, {0.1f}), 1);
  EXPECT_EQ(world.tracker().GetTargets().back().id, 42);

  WristTrackerAligner::target_list replacement(1, world.tracker().GetTargets()[0]);
  replacement[0].id = 99;
  world.tracker().SetTargets(replacement, nullptr);
  EXPECT_EQ(replacement.size(), 5u);
  EXPECT_EQ(world.tracker().GetTargetCount(), 1);
  EXPECT_EQ(world.tracker().next_target_id(), 100);

  // Reset drops targets and the frame size, keeps ids and the region.
  world.tracker().SetRoi({1, 2, 3, 4});
  world.tracker().Reset();
  EXPECT_EQ(world.tracker().GetTargetCount(), 0);
  EXPECT_EQ(world.tracker().next_target_id(), 100);
  EXPECT_TRUE(world.tracker().roi_enabled());
  Frame small(320, 240);
  EXPECT_EQ(world.Add(small, {MakeWrist(150, 100, 40)}, {0}, {0.1f}), 1);
}

TEST(WristTrackerAligner, RegionOfInterestIsRecordedOnly) {
  // Two worlds track the same wrist; one switches its region on and off.
  World plain, switching;
  const cv_rect_t initial{5, 6, 7, 8};
  EXPECT_FALSE(switching.tracker().roi_enabled());
  Frame frame(kFrameW, kFrameH);
  Wrist w = MakeWrist(250, 200, 60);
  ASSERT_EQ(plain.Add(frame, {w}, {0}, {0.1f}), 1);
  ASSERT_EQ(switching.Add(frame, {w}, {0}, {0.1f}), 1);
  switching.tracker().SetRoi(initial);
  for (int i = 0; i < 3; ++i) {
    w = MakeWrist(250 + 10.0f * i, 200, 60);
    plain.ScriptTrack({w}, {0.1f});
    switching.ScriptTrack({w}, {0.1f});
    if (i == 1) switching.tracker().DisableRoi();
    if (i == 2) switching.tracker().SetRoi({10, 20, 30, 40});
    plain.tracker().Track(frame.get());
    switching.tracker().Track(frame.get());
    const auto& a = plain.tracker().GetTargets()[0].result.points;
    const auto& b = switching.tracker().GetTargets()[0].result.points;
    for (size_t j = 0; j < a.size(); ++j) EXPECT_EQ(a[j].x, b[j].x);
  }
  EXPECT_TRUE(switching.tracker().roi_enabled());
  EXPECT_EQ(switching.tracker().roi().right, 30);
  switching.tracker().DisableRoi();
  EXPECT_FALSE(switching.tracker().roi_enabled());
  EXPECT_EQ(switching.tracker().roi().right, 30);
}
