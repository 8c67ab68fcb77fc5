// The detect-then-align per-target tracker on a scripted aligner.
#include <gtest/gtest.h>

#include <memory>

#include "../compact_track/tracking_test_kit.h"
#include "log_capture.h"
#include "User_Process_Exception.h"
#include "aligner_test_kit.h"
#include "cv_common_exception.h"
#include "compact_track/TrackerAlignment.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {
namespace {

using testkit::Box;
using testkit::MakeImage;
using testkit::ScriptedAligner;

class AlignerTracker : public ::testing::Test {
 protected:
  AlignerTracker() : aligner_(std::make_shared<ScriptedAligner>()), tracker_(aligner_) {}

  // Detections made on the frame itself (no region, scale 1, upright).
  int Add(std::vector<cv_detection_result_t> boxes, int max_targets = 32) {
    return tracker_.AddTargets(frame_.get(), boxes.data(), static_cast<int>(boxes.size()),
                               max_targets, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr);
  }
  std::vector<int64_t> Ids() {
    std::vector<int64_t> ids;
    for (const auto& t : tracker_.GetTargets()) ids.push_back(t.id);
    return ids;
  }
  std::vector<int> Flags() {
    std::vector<int> flags;
    for (const auto& t : tracker_.GetTargets()) flags.push_back(t.detect_result.reserved[1]);
    return flags;
  }

  testkit::Image frame_ = MakeImage(320, 240);
  std::shared_ptr<ScriptedAligner> aligner_;
  TrackerBasedAligner tracker_;
};

TEST(RectOverlap, MeasuresInSixtyFourBits) {
  struct Case {
    cv_rect_t a, b;
    float containment, iou;
  } cases[] = {
      {{0, 0, 100, 100}, {40, 0, 140, 100}, 0.6f, 6000.f / 14000.f},
      {{0, 0, 100, 100}, {20, 20, 80, 80}, 1.f, 0.36f},
      {{0, 0, 100, 100}, {100, 0, 200, 100}, 0.f, 0.f},  // touching edges
      {{0, 0, 10, 10}, {5, 5, 3, 3}, 0.f, 0.f},         // inverted rect
      // Areas past 2^31: 32-bit products would wrap.
      {{-1000000, -1000000, 1000000, 1000000}, {0, 0, 1000000, 1000000}, 1.f, 0.25f},
      // Sides of 2^32 - 1 (a box spanning the int range): products past 2^63.
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, INT32_MAX, INT32_MAX}, 1.f, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(rect_containment_ratio(c.a, c.b), c.containment);
    EXPECT_FLOAT_EQ(rect_intersection_over_union(c.a, c.b), c.iou);
  }
}

TEST_F(AlignerTracker, AddTargetsSuppressesOnlyDetectionsContainedInEarlierTargets) {
  ASSERT_EQ(Add({Box(0, 0, 100, 100)}), 1);
  // Exactly 0.6 is new; 0.61 is the same target (re-seated, as it overlaps
  // it by 0.44 only: see the next test). Detections of one call are not
  // compared with each other.
  EXPECT_EQ(Add({Box(40, 0, 140, 100), Box(39, 0, 139, 100), Box(40, 0, 140, 100)}), 2);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0, 1, 2}));
  // The aligner saw each detection alone, on the frame itself.
  ASSERT_EQ(aligner_->batch_calls.size(), 4u);
  EXPECT_EQ(aligner_->batch_calls[1].rects.size(), 1u);
  EXPECT_EQ(aligner_->batch_calls[1].image, frame_.get());
}

// A detection covering a held target (containment above 0.6) that frames
// it at another size or place (overlap 0.5 or less) is fitted, and a fit
// that passes and still covers the target takes its place under its id:
// after a zoom step the held fit can sit on part of the face for good. One
// framing it as held (overlap above 0.5) costs no fit, even at the limit. A
// fit that frames the target as held shows the held fit on the whole face,
// the detector having framed it its own way, and leaves it.
TEST_F(AlignerTracker, ADetectionFramingAHeldTargetAnewReseatsIt) {
  struct Case {
    cv_rect_t detection;
    float score;
    int max_targets;
    size_t fits;
    cv_rect_t held;  // the target's rect after the call
    cv_rect_t fit;   // where the detection's fit lands; all zero: on its box
  } cases[] = {
      {{30, 30, 180, 180}, 0.9f, 1, 1, {30, 30, 180, 180}, {}},    // zoomed in: overlap 0.44
      {{70, 70, 130, 130}, 0.9f, 1, 1, {70, 70, 130, 130}, {}},    // zoomed out: 0.36
      {{89, 50, 189, 150}, 0.9f, 32, 1, {89, 50, 189, 150}, {}},   // moved: 0.44
      {{60, 50, 160, 150}, 0.9f, 1, 0, {50, 50, 150, 150}, {}},    // as held: 0.82
      {{30, 30, 180, 180}, -7.f, 1, 2, {50, 50, 150, 150}, {}},    // both fits fail
      // Fits overlapping the held rect by 0.82 and 0.54: as held.
      {{30, 30, 180, 180}, 0.9f, 1, 2, {50, 50, 150, 150}, {55, 45, 155, 145}},
      {{70, 70, 130, 130}, 0.9f, 32, 2, {50, 50, 150, 150}, {50, 80, 150, 180}},
      // A fit covering 0.6 of the held rect (the limit itself) leaves it.
      {{30, 30, 180, 180}, 0.9f, 1, 2, {50, 50, 150, 150}, {50, 90, 150, 240}},
      // 0.49 and 0.5 (the limit itself): framed anew, re-seated.
      {{30, 30, 180, 180}, 0.9f, 1, 1, {50, 84, 150, 184}, {50, 84, 150, 184}},
      {{30, 30, 180, 180}, 0.9f, 1, 1, {50, 50, 150, 100}, {50, 50, 150, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.detection.left << ", " << c.detection.top);
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    std::vector<cv_detection_result_t> first = {Box(50, 50, 150, 150)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), first.data(), 1, 32, frame_.get(),
                                 CV_ORIENTATION_0, 1.f, nullptr),
              1);
    // Twice in one call: the target, once re-seated, is not fitted again.
    aligner->batch_scores = {c.score, c.score};
    if (c.fit.right > c.fit.left)
      aligner->on_batch = [&c](landmarks_result& r) { testkit::PlaceOn(r, c.fit, r.score); };
    std::vector<cv_detection_result_t> boxes(
        2, Box(c.detection.left, c.detection.top, c.detection.right, c.detection.bottom));
    EXPECT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 2, c.max_targets, frame_.get(),
                                 CV_ORIENTATION_0, 1.f, nullptr),
              0);
    EXPECT_EQ(aligner->batch_calls.size(), 1 + c.fits);
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    EXPECT_EQ(tracker.GetTargets()[0].id, 0);
    EXPECT_EQ(tracker.next_id(), 1u);
    const cv_rect_t& r = tracker.GetTargets()[0].detect_result.rect;
    EXPECT_EQ(r.left, c.held.left);
    EXPECT_EQ(r.top, c.held.top);
    EXPECT_EQ(r.right, c.held.right);
    EXPECT_EQ(r.bottom, c.held.bottom);
  }
}

// A held target that one of the call's detections frames as held is fitted
// right: a smaller detection inside it (another face within its box, or a
// part of this one) does not take its place, whichever comes first. Taken,
// the large face's id went to the small face once a two-thread worker's
// re-seats reached the main tracker. Framed as held is what keeps a
// detection from re-seating the target: also a framing box inside the held
// one that overlaps it by 0.56 only.
TEST_F(AlignerTracker, ADetectionFramingAHeldTargetAsHeldKeepsItFromOneInsideIt) {
  for (const cv_rect_t framing : {cv_rect_t{52, 50, 150, 152}, cv_rect_t{50, 50, 130, 120}})
  for (const bool framingFirst : {true, false}) {
    SCOPED_TRACE(::testing::Message() << (framingFirst ? "framing detection first" : "framing detection second")
                                      << ", framing " << framing.right << " x " << framing.bottom);
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    std::vector<cv_detection_result_t> first = {Box(50, 50, 150, 150)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), first.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f,
                                 nullptr),
              1);
    aligner->batch_scores = {0.9f, 0.9f};
    std::vector<cv_detection_result_t> boxes = {Box(framing.left, framing.top, framing.right, framing.bottom),
                                                Box(70, 70, 130, 130)};
    if (!framingFirst) std::swap(boxes[0], boxes[1]);
    EXPECT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 2, 2, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
              0);
    EXPECT_EQ(aligner->batch_calls.size(), 1u);  // nothing fitted
    EXPECT_TRUE(tracker.TakeRefitted().empty());
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    EXPECT_EQ(tracker.GetTargets()[0].id, 0);
    const cv_rect_t& r = tracker.GetTargets()[0].detect_result.rect;
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 150);
  }
}

// The two-thread worker hands back the held targets its AddTargets re-seated
// by their ids: those of the latest call only, each taken once. The target
// here is held at index 0 under id 1, so an index handed back for an id
// would name no target.
TEST_F(AlignerTracker, TheReseatedTargetsOfTheLatestCallAreTakenByIdOnce) {
  ASSERT_EQ(Add({Box(0, 0, 40, 40), Box(150, 50, 250, 150)}), 2);
  tracker_.RemoveTargets({0});
  ASSERT_EQ(Ids(), (std::vector<int64_t>{1}));
  EXPECT_EQ(Add({Box(130, 30, 280, 180)}), 0);  // zoomed in: re-seated
  EXPECT_EQ(tracker_.TakeRefitted(), (std::set<int64_t>{1}));
  EXPECT_TRUE(tracker_.TakeRefitted().empty());
  // Re-seated, then framed as held by the next call: that call re-seated
  // nothing.
  EXPECT_EQ(Add({Box(150, 50, 250, 150)}), 0);
  EXPECT_EQ(Add({Box(152, 50, 250, 152)}), 0);
  EXPECT_TRUE(tracker_.TakeRefitted().empty());
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1}));
}

TEST_F(AlignerTracker, AddTargetsKeepsScoresAtTheThresholdAndStopsAtTheLimit) {
  aligner_->batch_scores = {0.5f, 0.49f, 0.7f};
  EXPECT_EQ(Add({Box(0, 0, 10, 10), Box(50, 0, 60, 10), Box(100, 0, 110, 10)}), 2);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0, 1}));  // the rejected one took no id
  EXPECT_EQ(Flags(), (std::vector<int>{1, 1}));
  // Two held, maximum 2: nothing is aligned or added.
  const size_t calls = aligner_->batch_calls.size();
  EXPECT_EQ(Add({Box(200, 0, 210, 10), Box(200, 50, 210, 60), Box(200, 100, 210, 110)}, 2), 0);
  EXPECT_EQ(aligner_->batch_calls.size(), calls);
}

// A first fit under the threshold, by less than 6, is fitted once more from
// its own points; the better fit stays, and a refused geometry leaves the
// first.
TEST_F(AlignerTracker, AFirstFitUnderTheThresholdIsFittedAgainFromItsOwnPoints) {
  struct Case {
    float first, second;
    bool refused;
    size_t kept, second_fits;
    float score;
  } cases[] = {
      {0.4f, 0.8f, false, 1, 1, 0.8f},  // the second fit holds it
      {0.4f, 0.3f, false, 0, 1, 0.f},   // neither does
      {0.6f, 0.9f, false, 1, 0, 0.6f},  // the first holds it: no second run
      {-5.4f, 0.9f, false, 1, 1, 0.9f},  // 5.9 under the threshold
      {-5.6f, 0.9f, false, 0, 0, 0.f},   // 6.1 under: no second run
      {0.4f, 0.8f, true, 0, 1, 0.f},    // the second fit's geometry refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.first << ", second " << c.second
                                      << (c.refused ? ", refused" : ""));
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    aligner->batch_scores = {c.first};
    aligner->on_align = [&c](landmarks_result& r) {
      if (c.refused) throw User_Process_Exception(3, "all source points coincide");
      for (landmark_point& p : r.points) p.x += 4.f;
      r.score = c.second;
    };
    std::vector<cv_detection_result_t> boxes = {Box(10, 10, 50, 50)};
    const std::string said = dz_test::CapturedLog([&] {
      EXPECT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
                static_cast<int>(c.kept));
    });
    ASSERT_EQ(aligner->align_inputs.size(), c.second_fits);
    ASSERT_EQ(aligner->batch_calls.size(), 1u);
    if (c.second_fits > 0) {
      // From the first fit's own points.
      ASSERT_EQ(aligner->align_inputs[0].points.size(), 3u);
      EXPECT_EQ(aligner->align_inputs[0].points[0].x, 10.f);
      EXPECT_FLOAT_EQ(aligner->align_inputs[0].score, c.first);
    }
    ASSERT_EQ(tracker.GetTargets().size(), c.kept);
    if (c.kept > 0) {
      const landmarks_result& r = tracker.GetTargets()[0].result;
      EXPECT_FLOAT_EQ(r.score, c.score);
      EXPECT_EQ(r.points[0].x, c.second_fits > 0 ? 14.f : 10.f);
      EXPECT_EQ(tracker.GetTargets()[0].detect_result.rect.left, c.second_fits > 0 ? 14 : 10);
    }
    EXPECT_EQ(said.find("second fit failed") != std::string::npos, c.refused);
  }
}

TEST_F(AlignerTracker, AddTargetsTurnsQuarterTurnsIntoDegreesAndTakesTheAlignersRotation) {
  std::vector<cv_detection_result_t> boxes = {Box(0, 0, 10, 10), Box(50, 0, 60, 10),
                                              Box(100, 0, 110, 10)};
  boxes[0].rotation = 3;
  boxes[1].rotation = -1;  // not estimated: upright
  boxes[2].rotation = 2;
  aligner_->orientations = {1};
  tracker_.AddTargets(frame_.get(), boxes.data(), 3, 32, frame_.get(), CV_ORIENTATION_0, 1.f,
                      nullptr);
  ASSERT_EQ(aligner_->batch_calls.size(), 3u);
  EXPECT_EQ(aligner_->batch_calls[0].degree, 270);
  EXPECT_EQ(aligner_->batch_calls[1].degree, 0);
  EXPECT_EQ(aligner_->batch_calls[2].degree, 180);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i].rotation, 1);  // the caller's array too
    EXPECT_EQ(tracker_.GetTarget(i)->detect_result.rotation, 1);
  }
}

TEST_F(AlignerTracker, AlignerImageIsTheFrameWhenItsFormatIsAcceptedElseOneConversion) {
  testkit::Image bgr = MakeImage(64, 48, CV_PIX_FMT_BGR888);
  auto accepting = std::make_shared<ScriptedAligner>();
  accepting->formats = {CV_PIX_FMT_BGR888, CV_PIX_FMT_GRAY8};
  TrackerBasedAligner direct(accepting);
  cv_detection_result_t box = Box(0, 0, 10, 10);
  direct.AddTargets(bgr.get(), &box, 1, 32, bgr.get(), CV_ORIENTATION_0, 1.f, nullptr);
  EXPECT_EQ(accepting->batch_calls.back().image, bgr.get());

  auto gray_only = std::make_shared<ScriptedAligner>();  // GRAY8
  TrackerBasedAligner converting(gray_only);
  gray_only->formats = {CV_PIX_FMT_BGR888};  // read once, at construction
  std::vector<cv_detection_result_t> boxes = {Box(0, 0, 10, 10), Box(30, 0, 40, 10)};
  converting.AddTargets(bgr.get(), boxes.data(), 2, 32, bgr.get(), CV_ORIENTATION_0, 1.f,
                        nullptr);
  ASSERT_EQ(gray_only->batch_calls.size(), 2u);
  EXPECT_NE(gray_only->batch_calls[0].image, bgr.get());
  EXPECT_EQ(gray_only->batch_calls[0].format, CV_PIX_FMT_GRAY8);
  EXPECT_EQ(gray_only->batch_calls[1].image, gray_only->batch_calls[0].image);  // one conversion
  converting.Track(bgr.get());
  EXPECT_EQ(gray_only->align_calls.back().format, CV_PIX_FMT_GRAY8);
}

// A 200 x 100 detection image: the frame's region at (40, 30), scaled by
// 0.5 and turned a quarter (orientation 1).
TEST_F(AlignerTracker, QuarterTurnRegionAndScaleMapBackIntoTheFrame) {
  testkit::Image detect = MakeImage(200, 100);
  const cv_rect_t roi = {40, 30, 240, 430};
  // image -> patch of the aligner on the detection image: a shift.
  aligner_->batch_matrix = {2, 0, -10, 0, 2, -20, 0, 0, 1};
  cv_detection_result_t box = Box(20, 10, 60, 50);
  ASSERT_EQ(tracker_.AddTargets(detect.get(), &box, 1, 32, frame_.get(), CV_ORIENTATION_90, 0.5f,
                                &roi),
            1);
  const auto& t = tracker_.GetTargets()[0];
  // Detection-image point (u, v) comes from frame point (x, y) with
  // u = W1 - s (y - oy), v = s (x - ox), W1 = 199, s = 0.5.
  auto frame_point = [](float u, float v) {
    return std::make_pair(v / 0.5f + 40.f, (199.f - u) / 0.5f + 30.f);
  };
  const float expected[3][2] = {{20, 10}, {60, 50}, {40, 30}};
  for (int i = 0; i < 3; ++i) {
    const auto p = frame_point(expected[i][0], expected[i][1]);
    EXPECT_FLOAT_EQ(t.result.points[i].x, p.first);
    EXPECT_FLOAT_EQ(t.result.points[i].y, p.second);
  }
  EXPECT_EQ(t.detect_result.rect.left, 60);
  EXPECT_EQ(t.detect_result.rect.top, 310);
  EXPECT_EQ(t.detect_result.rect.right, 140);
  EXPECT_EQ(t.detect_result.rect.bottom, 390);
  // M' = M T with T = [0 -s W1+s*oy; s 0 -s*ox; 0 0 1].
  const float T[9] = {0, -0.5f, 199.f + 0.5f * 30, 0.5f, 0, -0.5f * 40, 0, 0, 1};
  const float M[9] = {2, 0, -10, 0, 2, -20, 0, 0, 1};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float v = 0;
      for (int k = 0; k < 3; ++k) v += M[3 * r + k] * T[3 * k + c];
      EXPECT_FLOAT_EQ(t.result.matrix[3 * r + c], v) << r << "," << c;
    }
  // The rewritten matrix takes a frame point onto the patch point the
  // detection-image matrix gave.
  const float x = t.result.points[0].x, y = t.result.points[0].y;
  const float* m = t.result.matrix.data();
  EXPECT_NEAR(m[0] * x + m[1] * y + m[2], 2 * 20 - 10, 1e-3);
  EXPECT_NEAR(m[3] * x + m[4] * y + m[5], 2 * 10 - 20, 1e-3);
  // The same detection again is that target, held in frame coordinates:
  // nothing new, nothing fitted.
  const size_t fits = aligner_->batch_calls.size();
  cv_detection_result_t again = Box(20, 10, 60, 50);
  EXPECT_EQ(tracker_.AddTargets(detect.get(), &again, 1, 32, frame_.get(), CV_ORIENTATION_90, 0.5f, &roi), 0);
  EXPECT_EQ(tracker_.GetTargets().size(), 1u);
  EXPECT_EQ(aligner_->batch_calls.size(), fits);
}

TEST(RestoreAffine, EveryOrientationInvertsThePointMapping) {
  const int origin[2] = {7, -3};
  for (int o = 0; o < 4; ++o) {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    restore_affine_coordinates(m, 90, 60, o, origin, 0.25f);
    float p[3] = {13.f, 21.f, 0.f};
    const float u = p[0], v = p[1];
    restore_target_coordinates(nullptr, p, 1, 90, 60, static_cast<cv_orientation>(o), origin,
                               0.25f);
    EXPECT_NEAR(m[0] * p[0] + m[1] * p[1] + m[2], u, 1e-3) << o;
    EXPECT_NEAR(m[3] * p[0] + m[4] * p[1] + m[5], v, 1e-3) << o;
  }
  float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  restore_affine_coordinates(m, 90, 60, 4, nullptr, 1.f);
  EXPECT_EQ(m[8], 9.f);  // orientations outside 0-3 leave the matrix
}

TEST_F(AlignerTracker, TrackKeepsScoresAtTheThresholdAndDropsLaterDuplicatesByMode) {
  struct Case {
    int mode;
    cv_rect_t second;
    size_t kept;
  } cases[] = {
      {0, {20, 20, 80, 80}, 1},    // contained: ratio 1
      {1, {20, 20, 80, 80}, 2},    // overlap 0.36
      {0, {30, 0, 130, 100}, 1},   // ratio 0.7
      {1, {30, 0, 130, 100}, 1},   // overlap 0.54
      {1, {10, 0, 110, 100}, 1},   // overlap 0.82
      {0, {40, 0, 140, 100}, 2},   // ratio 0.6 exactly
  };
  for (const Case& c : cases) {
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    tracker.SetDuplicateRemovalMode(c.mode);
    std::vector<cv_detection_result_t> boxes = {Box(0, 0, 100, 100), Box(c.second.left,
        c.second.top, c.second.right, c.second.bottom)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 2, 32, frame_.get(),
                                 CV_ORIENTATION_0, 1.f, nullptr),
              2);  // both: detections are not compared with each other
    aligner->on_align = [](landmarks_result& r) { r.score = 0.5f; };  // at the threshold
    tracker.Track(frame_.get());
    ASSERT_EQ(tracker.GetTargets().size(), c.kept) << c.mode;
    EXPECT_EQ(tracker.GetTargets()[0].id, 0);  // the earlier target wins
  }
  aligner_->on_align = [](landmarks_result& r) { r.score = 0.49f; };
  Add({Box(0, 0, 10, 10)});
  tracker_.Track(frame_.get());
  EXPECT_TRUE(tracker_.GetTargets().empty());
}

// A target whose re-fit from its own points falls under the threshold is
// fitted once more in the crop of the fit it started from, and the better
// fit stays; a target the re-fit holds costs no second fit, and an aligner
// that cannot fit in held crops loses its targets as before, saying so once.
TEST_F(AlignerTracker, ATargetTheRefitLosesIsFittedAgainInItsLastCrop) {
  struct Case {
    float refit, crop;
    bool crops;
    size_t kept, second_fits;
    float score;
  } cases[] = {
      {0.4f, 0.8f, true, 2, 2, 0.8f},   // the last crop holds them
      {0.4f, 0.3f, true, 0, 2, 0.f},    // neither does
      {0.7f, 0.9f, true, 2, 0, 0.7f},   // the re-fit holds them
      {0.4f, 0.8f, false, 0, 0, 0.f},   // no fits in held crops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "re-fit " << c.refit << ", crop " << c.crop << (c.crops ? "" : ", no crops"));
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    std::vector<cv_detection_result_t> boxes = {Box(10, 10, 50, 50), Box(200, 100, 260, 160)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 2, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
              2);
    const landmarks_result fitted = tracker.GetTargets()[0].result;
    aligner->on_align = [&c](landmarks_result& r) {
      for (landmark_point& p : r.points) p.x += 4.f;
      r.score = c.refit;
    };
    if (c.crops) aligner->on_crops = [&c](landmarks_result& r) { r.score = c.crop; };
    testing::internal::CaptureStderr();
    tracker.Track(frame_.get());
    tracker.Track(frame_.get());  // a second frame
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tracker.GetTargets().size(), c.kept);
    ASSERT_GE(aligner->crop_inputs.size(), c.second_fits);
    if (c.second_fits > 0) {
      const landmarks_result& given = aligner->crop_inputs[0];
      EXPECT_EQ(given.matrix, fitted.matrix);
      ASSERT_EQ(given.points.size(), fitted.points.size());
      EXPECT_EQ(given.points[0].x, fitted.points[0].x);
    } else {
      EXPECT_TRUE(aligner->crop_inputs.empty());
    }
    if (c.kept > 0) {
      EXPECT_FLOAT_EQ(tracker.GetTargets()[0].result.score, c.score);
    }
    size_t refusals = 0;
    for (size_t at = said.find("NotImplemented"); at != std::string::npos; at = said.find("NotImplemented", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, c.crops ? 0u : 1u);
  }
}

// A last crop the aligner cannot fit in (its matrix has no inverse) leaves
// that target to its re-fit; the targets after it are still fitted in their
// own last crops.
TEST_F(AlignerTracker, ALastCropWithoutInverseLeavesTheOtherTargetsTheirCrops) {
  ASSERT_EQ(Add({Box(10, 10, 50, 50), Box(200, 100, 260, 160)}), 2);
  aligner_->on_align = [](landmarks_result& r) { r.score = 0.4f; };
  aligner_->on_crops = [](landmarks_result& r) {
    if (r.points[0].x < 100.f) throw CV_Common_Exception("the crop has no inverse", -4);
    r.score = 0.8f;
  };
  tracker_.Track(frame_.get());
  EXPECT_EQ(aligner_->crop_inputs.size(), 2u);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1}));
  ASSERT_EQ(tracker_.GetTargets().size(), 1u);
  EXPECT_FLOAT_EQ(tracker_.GetTargets()[0].result.score, 0.8f);
}

// A points crop that held a target once becomes its last crop; when the
// fits there fall under the threshold, the crop its detection's fit was made
// in is read too, while the target's rect still lies in that fit's rect
// (containment above 0.6), and the better fit stays under the same id. A
// last crop that holds the target costs no read there; a detection that
// re-seats the target renews the crop and the rect it is read by, one whose
// fit leaves the target renews neither, and removing another target leaves
// this one's.
TEST_F(AlignerTracker, ATargetBothCropsLoseIsReadInItsDetectionsCropWhereItWasFound) {
  const std::vector<float> detected = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the batch's matrix
  const std::vector<float> reseated = {2, 0, 0, 0, 2, 0, 0, 0, 1};  // the re-seating batch's
  const std::vector<float> points_crop = {1.25f, 0, 0, 0, 1.25f, 0, 0, 0, 1};
  enum Before { kNothing, kReseated, kReseatRefused, kOtherRemoved };  // before tracking
  struct Case {
    const char* name;
    float shift;         // of the points by the first tracking fit
    float inset;         // of the detection's fit's points from the detector's box
    float in_last;       // the score in the last (points) crop
    float in_detection;  // the score in the detection's crop
    Before before;
    size_t kept, detection_reads;
    float score;  // of the kept fit
  } cases[] = {
      {"still, held by the detection's crop", 4.f, 0.f, 0.3f, 0.8f, kNothing, 1, 1, 0.8f},
      {"still, lost in every crop", 4.f, 0.f, 0.3f, 0.3f, kNothing, 0, 1, 0.f},
      {"moved out of the detection's rect", 30.f, 0.f, 0.3f, 0.8f, kNothing, 0, 0, 0.f},
      // Rect (26, 10, 66, 50) in (10, 10, 50, 50): 960 / 1600.
      {"moved to containment 0.6 exactly", 16.f, 0.f, 0.3f, 0.8f, kNothing, 0, 0, 0.f},
      // Rect (32, 20, 52, 40) in the fit's (20, 20, 40, 40): 0.4; in the box, 0.9.
      {"moved out of the fit's rect, within the box", 12.f, 10.f, 0.3f, 0.8f, kNothing, 0, 0, 0.f},
      {"still, held by its last crop", 4.f, 0.f, 0.6f, 0.8f, kNothing, 1, 0, 0.6f},
      {"re-seated, held by the new detection's crop", 4.f, 0.f, 0.3f, 0.8f, kReseated, 1, 1, 0.8f},
      {"a re-seat refused, held by the first crop", 4.f, 0.f, 0.3f, 0.8f, kReseatRefused, 1, 1, 0.8f},
      {"another target removed, held by its crop", 4.f, 0.f, 0.3f, 0.8f, kOtherRemoved, 1, 1, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    aligner->on_batch = [&c](landmarks_result& r) {  // points (l, t), (r, b), centre
      r.points[0].x += c.inset;
      r.points[0].y += c.inset;
      r.points[1].x -= c.inset;
      r.points[1].y -= c.inset;
    };
    std::vector<cv_detection_result_t> boxes = {Box(10, 10, 50, 50)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), boxes.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
              1);
    ASSERT_EQ(tracker.GetTargets()[0].result.matrix, detected);
    if (c.before == kReseated || c.before == kReseatRefused) {
      // (0, 0, 70, 70) holds the target whole and overlaps it by 0.33; the
      // refused fit lands on (200, 100, 240, 140), off the target.
      if (c.before == kReseatRefused) aligner->on_batch = [](landmarks_result& r) { testkit::PlaceOn(r, {200, 100, 240, 140}); };
      std::vector<cv_detection_result_t> anew = {Box(0, 0, 70, 70)};
      aligner->batch_matrix = reseated;
      ASSERT_EQ(tracker.AddTargets(frame_.get(), anew.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
                0);
      ASSERT_EQ(aligner->batch_calls.size(), 2u);
    }
    if (c.before == kOtherRemoved) {
      std::vector<cv_detection_result_t> other = {Box(200, 100, 260, 160)};
      ASSERT_EQ(tracker.AddTargets(frame_.get(), other.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr),
                1);
      tracker.RemoveTargets({1});
    }
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    const std::vector<float>& own = c.before == kReseated ? reseated : detected;
    ASSERT_EQ(tracker.GetTargets()[0].result.matrix, own);
    int fits = 0;
    aligner->on_align = [&](landmarks_result& r) {
      if (fits++ == 0)
        for (landmark_point& p : r.points) p.x += c.shift;
      r.matrix = points_crop;
      r.score = fits == 1 ? 0.7f : 0.4f;  // holds once, then falls under 0.5
    };
    aligner->on_crops = [&](landmarks_result& r) {
      r.score = r.matrix == own ? c.in_detection : r.matrix == points_crop ? c.in_last : 0.f;
    };
    tracker.Track(frame_.get());
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    EXPECT_TRUE(aligner->crop_inputs.empty());  // its fit held
    tracker.Track(frame_.get());
    size_t reads = 0;
    for (const landmarks_result& given : aligner->crop_inputs) reads += given.matrix == own;
    EXPECT_EQ(reads, c.detection_reads);
    EXPECT_EQ(aligner->crop_inputs.front().matrix, points_crop);  // the last crop first
    ASSERT_EQ(tracker.GetTargets().size(), c.kept);
    if (c.kept == 1) {
      EXPECT_EQ(tracker.GetTargets()[0].id, 0);
      EXPECT_FLOAT_EQ(tracker.GetTargets()[0].result.score, c.score);
      EXPECT_EQ(tracker.GetTargets()[0].result.matrix, c.detection_reads == 1 ? own : points_crop);
    }
  }
}

// A target the two-thread loop's worker found arrives by merging, with the
// crop the worker fitted it in: both of its own crops losing it, it is read
// there as a target found on the tracker's own detection frames is, and
// stays under its id.
TEST_F(AlignerTracker, AMergedTargetIsReadInTheCropItCameWith) {
  const std::vector<float> detected = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the worker's batch matrix
  const std::vector<float> points_crop = {1.25f, 0, 0, 0, 1.25f, 0, 0, 0, 1};
  for (const float in_detection : {0.8f, 0.3f}) {
    SCOPED_TRACE(::testing::Message() << "in the worker's crop " << in_detection);
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner worker(aligner), tracker(aligner);
    std::vector<cv_detection_result_t> boxes = {Box(10, 10, 50, 50)};
    ASSERT_EQ(worker.AddTargets(frame_.get(), boxes.data(), 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f, nullptr), 1);
    tracker.MergeTargets(worker.GetTargets(), frame_.get());
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    const int64_t id = tracker.GetTargets()[0].id;
    int fits = 0;
    aligner->on_align = [&](landmarks_result& r) {
      for (landmark_point& p : r.points) p.x += fits == 0 ? 4.f : 0.f;
      r.matrix = points_crop;
      r.score = fits++ == 0 ? 0.7f : 0.4f;  // holds once, then falls under 0.5
    };
    aligner->on_crops = [&](landmarks_result& r) {
      r.score = r.matrix == detected ? in_detection : r.matrix == points_crop ? 0.3f : 0.f;
    };
    tracker.Track(frame_.get());
    tracker.Track(frame_.get());
    size_t reads = 0;
    for (const landmarks_result& given : aligner->crop_inputs) reads += given.matrix == detected;
    EXPECT_EQ(reads, 1u);
    if (in_detection > 0.5f) {
      ASSERT_EQ(tracker.GetTargets().size(), 1u);
      EXPECT_EQ(tracker.GetTargets()[0].id, id);
      EXPECT_FLOAT_EQ(tracker.GetTargets()[0].result.score, 0.8f);
      EXPECT_EQ(tracker.GetTargets()[0].result.matrix, detected);
    } else {
      EXPECT_TRUE(tracker.GetTargets().empty());
    }
  }
}

// An aligner that cannot fit in held crops, refusing the last crop of a
// target both crops would lose, is not asked for its detection's crop too:
// the refusal is said once.
TEST_F(AlignerTracker, AnAlignerWithoutCropFitsIsNotAskedForTheDetectionsCrop) {
  ASSERT_EQ(Add({Box(10, 10, 50, 50)}), 1);
  int fits = 0;
  aligner_->on_align = [&fits](landmarks_result& r) {
    r.matrix = {1.25f, 0, 0, 0, 1.25f, 0, 0, 0, 1};  // a points crop, not the detection's
    r.score = fits++ == 0 ? 0.7f : 0.4f;            // holds once, then falls under 0.5
  };
  testing::internal::CaptureStderr();
  tracker_.Track(frame_.get());
  tracker_.Track(frame_.get());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(tracker_.GetTargets().empty());
  size_t refusals = 0;
  for (size_t at = said.find("NotImplemented"); at != std::string::npos; at = said.find("NotImplemented", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u) << said;
}

// A target the tracker has fitted twice in a row from its own points (its
// crop settled) whose points reach beyond the frame is fitted once more in
// its last crop each frame; a target still settling, one the frame holds
// whole (points on the edge lie inside) and one a detection has just
// re-seated in a crop of its own cost no second fit.
TEST_F(AlignerTracker, OnlySettledTargetsCutByTheFrameEdgeAreFittedAgainInTheirLastCrops) {
  struct Case {
    cv_rect_t box;
    bool cut;
    // A detection overlapping the box by under 0.45, as cut as the box, that
    // re-seats the target in a crop of another matrix.
    cv_rect_t reseat;
  } cases[] = {
      {{-20, 50, 40, 110}, true, {-35, 35, 55, 125}},       // beyond the left edge
      {{280, 50, 321, 110}, true, {270, 35, 331, 125}},     // the right
      {{100, -1, 160, 60}, true, {85, -16, 175, 75}},       // the top
      {{100, 180, 160, 241}, true, {85, 165, 175, 256}},    // the bottom
      {{0, 0, 320, 240}, false, {60, 45, 260, 195}},        // on all four edges
      {{100, 50, 160, 110}, false, {85, 35, 175, 125}},     // in the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.left << ", " << c.box.top << ", " << c.box.right
                                      << ", " << c.box.bottom);
    auto aligner = std::make_shared<ScriptedAligner>();
    TrackerBasedAligner tracker(aligner);
    std::vector<cv_detection_result_t> first = {
        Box(c.box.left, c.box.top, c.box.right, c.box.bottom)};
    ASSERT_EQ(tracker.AddTargets(frame_.get(), first.data(), 1, 32, frame_.get(),
                                 CV_ORIENTATION_0, 1.f, nullptr),
              1);
    aligner->on_align = [](landmarks_result& r) { r.score = 0.9f; };  // holds, points still
    aligner->on_crops = [](landmarks_result& r) { r.score = 0.95f; };
    std::vector<size_t> second_fits;  // in last crops, so far, after each frame
    const auto track = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        tracker.Track(frame_.get());
        second_fits.push_back(aligner->crop_inputs.size());
      }
    };
    track(4);
    // Re-seated, the target's crop settles again from the detection's.
    std::vector<cv_detection_result_t> again = {
        Box(c.reseat.left, c.reseat.top, c.reseat.right, c.reseat.bottom)};
    aligner->batch_matrix = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(tracker.AddTargets(frame_.get(), again.data(), 1, 32, frame_.get(),
                                 CV_ORIENTATION_0, 1.f, nullptr),
              0);
    ASSERT_EQ(aligner->batch_calls.size(), 2u);  // re-seated
    track(3);
    ASSERT_EQ(tracker.GetTargets().size(), 1u);
    EXPECT_EQ(tracker.GetTargets()[0].id, 0);
    const std::vector<size_t> expected =
        c.cut ? std::vector<size_t>{0, 0, 1, 2, 2, 2, 3} : std::vector<size_t>(7, 0);
    EXPECT_EQ(second_fits, expected);
  }
}

// What reaches beyond the frame is the last fit, whose points framed this
// frame's crop: a settled target refitted beyond the left edge is fitted in
// its last crop from the next frame on, not in the frame its crop still lay
// within.
TEST_F(AlignerTracker, TheLastFitFramingTheCropTellsWhetherItIsCut) {
  Add({Box(100, 50, 160, 110)});
  aligner_->on_align = [](landmarks_result& r) { r.score = 0.9f; };
  aligner_->on_crops = [](landmarks_result& r) { r.score = 0.6f; };  // the re-fit stays
  std::vector<size_t> second_fits;
  for (int frame = 0; frame < 5; ++frame) {
    if (frame == 3) {
      aligner_->on_align = [](landmarks_result& r) { testkit::PlaceOn(r, {-30, 50, 30, 110}); };
    }
    tracker_.Track(frame_.get());
    second_fits.push_back(aligner_->crop_inputs.size());
  }
  EXPECT_EQ(second_fits, (std::vector<size_t>{0, 0, 0, 0, 1}));
  ASSERT_EQ(tracker_.GetTargets().size(), 1u);
  EXPECT_FLOAT_EQ(tracker_.GetTargets()[0].result.score, 0.9f);  // the better fit, not the last
}

// A target the schedule aligns every other frame (here the cut one on frames
// 2, 4, 6 and 8) settles over its own fits, the frames it is held between
// them included: the one cut by the left edge is fitted in its last crop
// from its third fit on, the one within the frame never.
TEST_F(AlignerTracker, AScheduledTargetSettlesOverTheFramesItIsHeld) {
  Add({Box(-20, 50, 40, 110), Box(100, 50, 160, 110)});
  tracker_.SetAlignInterval(2);
  aligner_->on_align = [](landmarks_result& r) { r.score = 0.9f; };
  aligner_->on_crops = [](landmarks_result& r) { r.score = 0.95f; };
  std::vector<float> refitted_x;  // the first point's x of each fit in a last crop
  std::vector<int> aligned;       // the frames the cut target was aligned on
  for (int frame = 0; frame < 9; ++frame) {
    const size_t before = aligner_->align_inputs.size();
    tracker_.Track(frame_.get());
    for (size_t i = before; i < aligner_->align_inputs.size(); ++i) {
      if (aligner_->align_inputs[i].points[0].x < 0.f) aligned.push_back(frame);
    }
  }
  for (const landmarks_result& r : aligner_->crop_inputs) refitted_x.push_back(r.points[0].x);
  EXPECT_EQ(aligned, (std::vector<int>{2, 4, 6, 8}));
  EXPECT_EQ(refitted_x, (std::vector<float>{-20.f, -20.f}));  // its third and fourth fits
}

TEST_F(AlignerTracker, TrackRebuildsRectsFromTheAlignedPoints) {
  Add({Box(10, 10, 50, 50)});
  aligner_->on_align = [](landmarks_result& r) { testkit::PlaceOn(r, {15, 12, 61, 40}); };
  tracker_.Track(frame_.get());
  const cv_rect_t rect = tracker_.GetTargets()[0].detect_result.rect;
  EXPECT_EQ(rect.left, 15);
  EXPECT_EQ(rect.top, 12);
  EXPECT_EQ(rect.right, 61);
  EXPECT_EQ(rect.bottom, 40);
}

// An aligner that, like the point-pair estimator, refuses key points that
// all coincide; other targets move to `to`.
void RefuseCollapsedPoints(ScriptedAligner& aligner, cv_rect_t to) {
  aligner.on_align = [to](landmarks_result& r) {
    bool differ = false;
    for (const landmark_point& p : r.points)
      differ = differ || p.x != r.points[0].x || p.y != r.points[0].y;
    if (!differ) throw User_Process_Exception(3, "all source points coincide");
    testkit::PlaceOn(r, to);
  };
}

TEST_F(AlignerTracker, TargetWithCollapsedPointsIsDroppedAndLaterFramesTrack) {
  Add({Box(10, 10, 50, 50), Box(150, 100, 200, 150), Box(250, 10, 300, 60)});
  tracker_.GetTarget(1)->result.points.assign(3, landmark_point{170.f, 120.f, 0.f});
  RefuseCollapsedPoints(*aligner_, {12, 10, 52, 50});
  ASSERT_NO_THROW(tracker_.Track(frame_.get()));
  // The batch fails; alone, the first and last targets align (the last then
  // duplicates the first and goes), the collapsed one is dropped.
  ASSERT_EQ(Ids(), (std::vector<int64_t>{0}));
  EXPECT_EQ(tracker_.GetTargets()[0].detect_result.rect.left, 12);
  const size_t calls = aligner_->align_calls.size();
  ASSERT_NO_THROW(tracker_.Track(frame_.get()));
  EXPECT_EQ(aligner_->align_calls.size(), calls + 1);  // one batch again
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0}));

  // Other aligner failures still fail the frame and keep the targets.
  aligner_->on_align = [](landmarks_result&) { throw CV_Common_Exception("network failed", -7); };
  EXPECT_THROW(tracker_.Track(frame_.get()), CV_Common_Exception);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0}));
}

TEST_F(AlignerTracker, ScheduleAlignsEachTargetOnceEveryKFramesSpreadByIds) {
  // Targets with ids 4 and 5, interval 3: K = min(2, 3) = 2.
  tracked_target_list<cv_detection_result_t, landmarks_result> list;
  for (int id : {4, 5}) {
    tracked_target<cv_detection_result_t, landmarks_result> t;
    t.id = id;
    testkit::PlaceOn(t.result, {id * 40, 0, id * 40 + 30, 30});
    t.detect_result.rect = {id * 40, 0, id * 40 + 30, 30};
    list.push_back(t);
  }
  tracker_.SetTargets(list, nullptr);
  tracker_.SetAlignInterval(3);
  const std::vector<std::vector<int>> expected = {{0, 0}, {0, 1}, {1, 0}, {0, 1}};
  for (const auto& flags : expected) {
    tracker_.Track(frame_.get());
    EXPECT_EQ(Flags(), flags);
    // One batched call per frame, also when it aligns nothing.
    EXPECT_EQ(aligner_->align_calls.back().first_x.size(),
              static_cast<size_t>(flags[0] + flags[1]));
  }
  EXPECT_EQ(aligner_->align_calls.size(), expected.size());
}

TEST_F(AlignerTracker, OneShotSetsActOnTheNextTrackWithTargetsOnly) {
  tracker_.AddAlignOnlyId(99);
  tracker_.Track(frame_.get());  // no targets: the sets stay
  EXPECT_EQ(tracker_.align_only_ids().size(), 1u);
  EXPECT_TRUE(aligner_->align_calls.empty());

  Add({Box(0, 0, 10, 10), Box(50, 0, 60, 10), Box(100, 0, 110, 10)});
  tracker_.Track(frame_.get());
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(aligner_->align_calls.back().first_x.empty());
  EXPECT_TRUE(tracker_.align_only_ids().empty());

  // Low 32 bits of the ids; the schedule yields to an align-only set.
  tracker_.SetAlignInterval(50);
  tracker_.AddAlignOnlyId(1);
  tracker_.AddAlignOnlyId(2);
  tracker_.AddSkipId(2);
  tracker_.Track(frame_.get());
  EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(aligner_->align_calls.back().first_x, (std::vector<float>{50.f}));
  tracker_.Track(frame_.get());
  EXPECT_TRUE(tracker_.skip_ids().empty());
}

TEST_F(AlignerTracker, IdsOnlyGrowAndUnassignedIdsLeaveTheCounter) {
  Add({Box(0, 0, 10, 10), Box(50, 0, 60, 10)});
  tracker_.Reset();
  Add({Box(0, 0, 10, 10)});
  EXPECT_EQ(Ids(), (std::vector<int64_t>{2}));

  // Unassigned ids (-1) would wrap the counter to 0 and let ids repeat.
  TrackerBasedAligner fresh(aligner_);
  tracked_target_list<cv_detection_result_t, landmarks_result> list(2);
  list[0].id = 7;
  list[1].id = 9;
  fresh.SetTargets(list, nullptr);
  EXPECT_TRUE(list.empty());  // the caller gets the old (no) targets
  EXPECT_EQ(fresh.next_id(), 10u);
  tracked_target_list<cv_detection_result_t, landmarks_result> more(1);
  more[0].detect_result.rect = {200, 200, 220, 220};  // id -1
  fresh.MergeTargets(more, nullptr);
  EXPECT_EQ(fresh.GetTargetCount(), 3);
  EXPECT_EQ(fresh.next_id(), 10u);
  fresh.SetTargets(more, nullptr);
  EXPECT_EQ(fresh.next_id(), 10u);
}

TEST_F(AlignerTracker, MergeSkipsKnownIdsAndContainedRectsAgainstEarlierTargetsOnly) {
  Add({Box(0, 0, 100, 100)});
  tracked_target_list<cv_detection_result_t, landmarks_result> incoming(4);
  incoming[0].id = 0;  // same id, elsewhere
  incoming[0].detect_result.rect = {200, 0, 220, 20};
  incoming[1].id = 5;  // inside the held target
  incoming[1].detect_result.rect = {10, 10, 90, 90};
  incoming[2].id = 6;
  incoming[2].detect_result.rect = {150, 150, 200, 200};
  incoming[3].id = 7;  // duplicates id 6, merged in this call: kept
  incoming[3].detect_result.rect = {150, 150, 200, 200};
  tracker_.MergeTargets(incoming, nullptr);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0, 6, 7}));
  EXPECT_EQ(tracker_.next_id(), 8u);
  tracker_.RemoveTargets({6});
  EXPECT_EQ(Ids(), (std::vector<int64_t>{0, 7}));
  EXPECT_EQ(tracker_.GetTarget(2), nullptr);
  EXPECT_EQ(tracker_.GetTarget(-1), nullptr);
  EXPECT_NE(tracker_.GetTarget(1), nullptr);
}

TEST_F(AlignerTracker, FramesWithoutPixelsChangeNothing) {
  Add({Box(0, 0, 10, 10)});
  tracker_.AddSkipId(0);
  cv_image_t empty = *frame_;
  empty.data = nullptr;
  tracker_.Track(&empty);
  EXPECT_EQ(Flags(), (std::vector<int>{1}));
  EXPECT_EQ(tracker_.skip_ids().size(), 1u);
  cv_detection_result_t box = Box(50, 50, 60, 60);
  EXPECT_EQ(tracker_.AddTargets(&empty, &box, 1, 32, frame_.get(), CV_ORIENTATION_0, 1.f,
                                nullptr),
            0);
}

TEST_F(AlignerTracker, UnknownDuplicateModeStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Add({Box(0, 0, 10, 10), Box(50, 0, 60, 10)});
  tracker_.SetDuplicateRemovalMode(2);
  EXPECT_DEATH(tracker_.Track(frame_.get()), "Unknown Duplicate Removal Mode");
}

}  // namespace
}  // namespace vizov
