// The facial and universal template trackers over the simulated template
// network, a world aligner and scripted refinement networks.
#include <gtest/gtest.h>

#include "TrackerTemplateFacial.h"
#include "TrackerTemplateUniversal.h"
#include "detect_test_kit.h"
#include "template_kit.h"

namespace template_tracker_test {
namespace {

using template_test::FaceWorld;
using template_test::Sim;
using template_test::TemplatePackage;
using template_test::WorldAligner;
using vizov::TemplateCore;
using vizov::TrackerTemplateFacial;

cv_detection_result_t Detection(cv_rect_t r) {
  cv_detection_result_t d{};
  d.rect = r;
  d.score = 0.9f;
  return d;
}

class FacialTrackerTest : public template_test::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    world_ = std::make_shared<FaceWorld>();
    world_->faces = [this](int64_t frame) { return faces_(frame); };
    world_->score = [this](size_t k, int64_t frame) { return score_(k, frame); };
    package_ = std::make_unique<TemplatePackage>(template_test::BaseSettings());
    aligner_ = std::make_shared<WorldAligner>(world_);
    tracker_ = std::make_unique<TrackerTemplateFacial>(
        aligner_, std::make_shared<TemplateCore>(package_->get()));
  }
  cv_image_t* Frame(int64_t index) {
    frame_.timestamp_sec = index;
    return &frame_;
  }
  int Add(std::vector<cv_rect_t> boxes, int max_targets = 32, int64_t frame = 0,
          cv_orientation orientation = CV_ORIENTATION_0) {
    std::vector<cv_detection_result_t> d;
    for (const cv_rect_t& b : boxes) d.push_back(Detection(b));
    return tracker_->AddTargets(Frame(frame), d.data(), static_cast<int>(d.size()), max_targets,
                                Frame(frame), orientation, 1.f, nullptr);
  }
  void ExpectListsParallel() {
    EXPECT_EQ(tracker_->previous_rects().size(), tracker_->GetTargets().size());
    EXPECT_EQ(tracker_->previous_bboxes().size(), tracker_->GetTargets().size());
  }

  std::function<std::vector<cv_rect_t>(int64_t)> faces_ = [](int64_t) {
    return std::vector<cv_rect_t>{{20, 20, 60, 60}, {100, 20, 140, 60}};
  };
  std::function<float(size_t, int64_t)> score_ = [](size_t, int64_t) { return 0.8f; };
  std::shared_ptr<FaceWorld> world_;
  std::unique_ptr<TemplatePackage> package_;
  std::shared_ptr<WorldAligner> aligner_;
  std::unique_ptr<TrackerTemplateFacial> tracker_;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 90);
  cv_image_t frame_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
};

TEST_F(FacialTrackerTest, AddTargetsAlignsNewFacesAndCapsWithTheListsInStep) {
  ASSERT_EQ(Add({{22, 22, 58, 58}}), 1);
  const auto& t = tracker_->GetTargets()[0];
  EXPECT_EQ(t.id, 0);
  // The box becomes the landmarks' box; the template comes from it.
  EXPECT_EQ(t.detect_result.rect.left, 20);
  EXPECT_EQ(t.result.state.rect.right, 60);
  EXPECT_EQ(t.result.state.template_feature.size(), 2u);
  EXPECT_EQ(t.result.landmarks.points.size(), 4u);
  // A detection overlapping the face by more than 0.2 is ignored; one at
  // exactly 0.2 is aligned as new (no face under it: not kept).
  aligner_->calls.clear();
  EXPECT_EQ(Add({{20, 20, 60, 60}}), 0);
  EXPECT_EQ(Add({{44, 20, 84, 60}}), 0);  // 16 / 64 = 0.25
  EXPECT_TRUE(aligner_->calls.empty());
  EXPECT_EQ(Add({{40, 20, 120, 60}}), 0);
  ASSERT_EQ(aligner_->calls.size(), 1u);
  EXPECT_EQ(aligner_->calls[0].rects[0].right, 120);
  // Two new faces and room for one: one added, the lists grow by one.
  faces_ = [](int64_t) {
    return std::vector<cv_rect_t>{{20, 20, 60, 60}, {100, 20, 140, 60}, {100, 70, 140, 110}};
  };
  EXPECT_EQ(Add({{100, 20, 140, 60}, {100, 70, 140, 110}}, 2), 1);
  EXPECT_EQ(tracker_->GetTargetCount(), 2);
  EXPECT_EQ(tracker_->GetTargets()[1].id, 1);
  ExpectListsParallel();
  // A landmark score equal to the threshold is kept, below it is not.
  score_ = [](size_t k, int64_t) { return k == 2 ? 0.5f : 0.49f; };
  EXPECT_EQ(Add({{100, 70, 140, 110}}), 1);
  ExpectListsParallel();
}

TEST_F(FacialTrackerTest, NewFacesStartAtTheOrientationOrTheEstimatedAngle) {
  // Rotation classes put the face upside down: bin 0 confident.
  Sim().rotation = [](size_t, const float*) { return std::vector<float>{10, 0, 0, 0}; };
  tracker_->EnableRotationEstimate(false);
  // On the detection image turned by 270 degrees the face (20, 20, 60, 60)
  // is at (20, 60, 60, 100).
  ASSERT_EQ(Add({{20, 60, 60, 100}}, 32, 0, CV_ORIENTATION_270), 1);
  EXPECT_EQ(aligner_->calls.back().rects[0].left, 20);
  EXPECT_EQ(aligner_->calls.back().rects[0].bottom, 60);
  EXPECT_EQ(aligner_->calls.back().degrees[0], 90.f);  // 360 - 3 * 90
  tracker_->Reset();
  tracker_->EnableRotationEstimate(true);
  ASSERT_EQ(Add({{20, 60, 60, 100}}, 32, 0, CV_ORIENTATION_270), 1);
  EXPECT_EQ(aligner_->calls.back().degrees[0], -90.f);  // 90 - 180
  // The landmarks are upright: the face's angle is their roll.
  EXPECT_NEAR(tracker_->GetTargets()[0].result.state.angle, 0.f, 1e-3);
}

TEST_F(FacialTrackerTest, TrackFollowsMovingFacesAndDropsLostAndDuplicateOnes) {
  faces_ = [](int64_t f) {
    const int dx = static_cast<int>(3 * f);
    return std::vector<cv_rect_t>{{20 + dx, 20, 60 + dx, 60}, {100, 20, 140, 60}};
  };
  ASSERT_EQ(Add({{20, 20, 60, 60}, {100, 20, 140, 60}}), 2);
  const int init_runs = Sim().init_runs;
  for (int64_t f = 1; f <= 4; ++f) {
    tracker_->Track(Frame(f));
    ASSERT_EQ(tracker_->GetTargetCount(), 2) << f;
    const auto& moving = tracker_->GetTargets()[0];
    EXPECT_EQ(moving.detect_result.rect.left, 20 + 3 * f);
    EXPECT_EQ(moving.result.state.rect.left, 20 + 3 * f);
    EXPECT_EQ(moving.result.landmarks.points[0].x, 20.f + 3 * f);
  }
  EXPECT_EQ(Sim().init_runs, init_runs);  // 0.8 is not above the quality threshold
  ExpectListsParallel();
  // Landmark scores at the alignment threshold (0.5) keep the faces; at the
  // quality threshold (0.9) they take no new template.
  for (float at : {0.5f, 0.9f}) {
    score_ = [at](size_t, int64_t) { return at; };
    tracker_->Track(Frame(4));
    EXPECT_EQ(tracker_->GetTargetCount(), 2) << at;
    EXPECT_EQ(Sim().init_runs, init_runs) << at;
  }

  // Above the quality threshold the face gets a new template.
  score_ = [](size_t, int64_t) { return 0.95f; };
  tracker_->Track(Frame(5));
  EXPECT_EQ(Sim().init_runs, init_runs + 1);
  EXPECT_EQ(Sim().init_batches.back(), 2);

  // The second face leaves: lost.
  faces_ = [](int64_t) { return std::vector<cv_rect_t>{{35, 20, 75, 60}}; };
  tracker_->Track(Frame(6));
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].id, 0);
  ExpectListsParallel();

  // Two targets on one face: the later one is a duplicate.
  std::vector<vizov::tracked_target<cv_detection_result_t, vizov::template_facial_result>> two(
      2, tracker_->GetTargets()[0]);
  two[1].id = 7;
  tracker_->SetTargets(two, nullptr);
  ExpectListsParallel();
  EXPECT_EQ(tracker_->GetNextId(), 8);
  tracker_->Track(Frame(7));
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  ExpectListsParallel();
}

TEST_F(FacialTrackerTest, SmallMovesAreAlignedInThePreviousBox) {
  faces_ = [](int64_t f) {
    const int dx = f == 0 ? 0 : (f == 1 ? 1 : 4);
    return std::vector<cv_rect_t>{{20 + dx, 20, 60 + dx, 60}};
  };
  ASSERT_EQ(Add({{20, 20, 60, 60}}), 1);
  tracker_->Track(Frame(1));
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 21);
  // The template's box (now 21) overlaps the last box aligned in (20) by
  // 39 / 41, above 0.9: the landmarks are looked for in that box again.
  tracker_->Track(Frame(2));
  EXPECT_EQ(aligner_->calls.back().rects[0].left, 20);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 24);
  // At 24 the overlap is 36 / 44: the template's box is taken.
  tracker_->Track(Frame(3));
  EXPECT_EQ(aligner_->calls.back().rects[0].left, 24);
}

TEST_F(FacialTrackerTest, AFailedReinitialisationLeavesTheCallWithoutEffect) {
  faces_ = [](int64_t f) {
    return std::vector<cv_rect_t>{{20 + static_cast<int>(5 * f), 20, 60 + static_cast<int>(5 * f), 60}};
  };
  ASSERT_EQ(Add({{20, 20, 60, 60}}), 1);
  tracker_->Track(Frame(1));
  const auto before = tracker_->GetTargets();
  const auto rects = tracker_->previous_rects();
  const auto bboxes = tracker_->previous_bboxes();
  score_ = [](size_t, int64_t) { return 0.95f; };
  Sim().fail_init_after = Sim().init_runs;  // the next template run comes back short
  testing::internal::CaptureStderr();
  tracker_->Track(Frame(2));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  const auto& t = tracker_->GetTargets()[0];
  EXPECT_EQ(t.detect_result.rect.left, before[0].detect_result.rect.left);
  EXPECT_EQ(t.result.state.rect.left, before[0].result.state.rect.left);
  EXPECT_EQ(t.result.landmarks.points[0].x, before[0].result.landmarks.points[0].x);
  EXPECT_EQ(t.result.landmarks.score, before[0].result.landmarks.score);
  EXPECT_EQ(t.result.state.template_feature, before[0].result.state.template_feature);
  EXPECT_EQ(tracker_->previous_rects()[0].left, rects[0].left);
  EXPECT_EQ(tracker_->previous_bboxes()[0].left, bboxes[0].left);
  // With templates again, the same frame applies.
  Sim().fail_init_after = -1;
  tracker_->Track(Frame(2));
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 30);
}

TEST_F(FacialTrackerTest, RollAndListsFollowTheTargetsThroughEveryChange) {
  ASSERT_EQ(Add({{20, 20, 60, 60}, {100, 20, 140, 60}}), 2);
  // Roll 0 from the landmarks (threshold 5): a tracked angle less than 5
  // away stays, one more than 5 away either way takes the roll.
  const float angles[][2][2] = {{{4.9f, 4.9f}, {5.5f, 0.f}}, {{-4.9f, -4.9f}, {-5.5f, 0.f}}};
  for (const auto& pair : angles) {
    auto targets = tracker_->GetTargets();
    for (size_t k = 0; k < 2; ++k) targets[k].result.state.angle = pair[k][0];
    tracker_->SetTargets(targets, nullptr);
    tracker_->Track(Frame(1));
    ASSERT_EQ(tracker_->GetTargetCount(), 2);
    for (size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(tracker_->GetTargets()[k].result.state.angle, pair[k][1], 1e-3) << pair[k][0];
  }

  tracker_->RemoveTargets({0});
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  ExpectListsParallel();
  EXPECT_EQ(tracker_->previous_rects()[0].left, 100);
  auto incoming = tracker_->GetTargets();
  incoming[0].id = 40;
  incoming[0].detect_result.rect = {20, 70, 60, 110};
  tracker_->MergeTargets(incoming, nullptr);
  ASSERT_EQ(tracker_->GetTargetCount(), 2);
  ExpectListsParallel();
  EXPECT_EQ(tracker_->GetNextId(), 41);
  // A target overlapping a held one by 20 / 60, above 0.2, is a duplicate.
  incoming[0].id = 50;
  incoming[0].detect_result.rect = {120, 20, 160, 60};
  tracker_->MergeTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->GetTargetCount(), 2);
  EXPECT_EQ(tracker_->GetNextId(), 41);
  incoming[0].id = -1;  // unassigned ids leave the counter alone
  incoming[0].detect_result.rect = {20, 0, 40, 10};
  tracker_->MergeTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->GetNextId(), 41);
  incoming[0].id = 41;  // equal to the next id: moved past it, never handed out twice
  incoming[0].detect_result.rect = {120, 100, 140, 110};
  tracker_->MergeTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->GetNextId(), 42);
  ExpectListsParallel();
  tracker_->Reset();
  EXPECT_TRUE(tracker_->previous_rects().empty());
  EXPECT_EQ(tracker_->GetPointsNum(), 4);
}

TEST_F(FacialTrackerTest, LandmarksTooFewForAFaceLoseTheTargetInsteadOfFailing) {
  aligner_->align_threshold = 0.f;  // every alignment passes the score test
  tracker_ = std::make_unique<TrackerTemplateFacial>(
      aligner_, std::make_shared<TemplateCore>(package_->get()));
  EXPECT_EQ(Add({{70, 70, 90, 90}}), 0);  // no face under it: no landmarks
  ASSERT_EQ(Add({{20, 20, 60, 60}}), 1);
  faces_ = [](int64_t) { return std::vector<cv_rect_t>{}; };
  testing::internal::CaptureStderr();
  tracker_->Track(Frame(1));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tracker_->GetTargetCount(), 0);
  ExpectListsParallel();
}

// A face turned by 30 degrees: the target's box is the bounds of its
// points, its template box and the box aligned in next are the face
// upright, its angle the roll; tracked on, the previous box is the template
// box turned upright.
TEST_F(FacialTrackerTest, ATiltedFaceKeepsItsBoundsUprightBoxAndRoll) {
  // 40 x 64 about (40, 52): corners turned by 30 degrees reach x 40 +- 33.32
  // and y 52 +- 37.71.
  faces_ = [](int64_t) { return std::vector<cv_rect_t>{{20, 20, 60, 84}}; };
  world_->roll = [](size_t, int64_t) { return 30.f; };
  const cv_rect_t bounds{7, 14, 73, 90}, upright{20, 20, 60, 84};
  auto expect_rect = [](const cv_rect_t& got, const cv_rect_t& want, const char* what) {
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
  };
  ASSERT_EQ(Add({{20, 20, 60, 84}}), 1);
  expect_rect(tracker_->GetTargets()[0].detect_result.rect, bounds, "detection box");
  expect_rect(tracker_->GetTargets()[0].result.state.rect, upright, "template box");
  expect_rect(tracker_->previous_bboxes()[0], bounds, "previous box");
  EXPECT_NEAR(tracker_->GetTargets()[0].result.state.angle, 30.f, 1e-3);
  // The template box at 30 degrees, upright: half sides
  // (52 -+ cos 60 * 24 / 2) / 2 = 23 and 29 about (40, 52).
  const cv_rect_t turned{17, 23, 63, 81};
  for (float score : {0.8f, 0.95f}) {  // below and above the quality threshold
    score_ = [score](size_t, int64_t) { return score; };
    tracker_->Track(Frame(1));
    ASSERT_EQ(tracker_->GetTargetCount(), 1) << score;
    expect_rect(tracker_->GetTargets()[0].detect_result.rect, bounds, "tracked detection box");
    expect_rect(tracker_->GetTargets()[0].result.state.rect, upright, "tracked template box");
    expect_rect(tracker_->previous_bboxes()[0], turned, "tracked previous box");
    EXPECT_NEAR(tracker_->GetTargets()[0].result.state.angle, 30.f, 1e-3) << score;
  }
}

// ---- universal tracker ----

class UniversalTrackerTest : public FacialTrackerTest {
 protected:
  void SetUp() override {
    FacialTrackerTest::SetUp();
    dz_test::NetworkScript& pose = Script("pose");
    pose.input_shape = {1, 1, 24, 24};
    pose.runs = {{dz_test::MakeBlob("out", {1, 4, 1, 1})}};
    pose_package_ = std::make_unique<detect_test::Package>(
        "pose", std::vector<std::pair<std::string, std::string>>{
                    {"param", R"({"rotate_cls_threshold": 0.5, "expand_ratio": 0})"}},
        std::vector<std::string>{"pose"});
    dz_test::NetworkScript& refine = Script("refine");
    refine.input_shape = {1, 1, 24, 24};
    refine.runs = {Refined({0.9f})};
    refine_package_ = std::make_unique<detect_test::Package>(
        "refine",
        std::vector<std::pair<std::string, std::string>>{
            {"param",
             R"({"has_rotate": true, "rotate_type": "cls", "rotate_cls_threshold": 0.5,
                 "angle_range": 180, "roll_smooth_threshold": 10, "expand_ratio": 0,
                 "low_threshold": 0.5, "high_threshold": 0.9})"}},
        std::vector<std::string>{"refine"});
    universal_ = std::make_unique<vizov::TrackerTemplateUniversal>(
        std::make_shared<vizov::Pose>(pose_package_->get()),
        std::make_shared<vizov::Refine>(refine_package_->get()),
        std::make_shared<TemplateCore>(package_->get()));
  }
  // One refinement run: each square box back as it was (the whole patch),
  // the given scores, rotation class 2 of 4 (no turn).
  static std::vector<dz_test::ScriptedBlob> Refined(std::vector<float> scores) {
    const int n = static_cast<int>(scores.size());
    dz_test::ScriptedBlob box = dz_test::MakeBlob("box", {n, 4, 1, 1});
    dz_test::ScriptedBlob score = dz_test::MakeBlob("score", {n, 1, 1, 1});
    dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {n, 4, 1, 1});
    for (int i = 0; i < n; ++i) {
      std::copy_n(std::begin({0.f, 0.f, 24.f, 24.f}), 4, box.values.begin() + 4 * i);
      score.values[static_cast<size_t>(i)] = scores[static_cast<size_t>(i)];
      cls.values[static_cast<size_t>(4 * i + 2)] = 10.f;
    }
    return {box, score, cls};
  }
  int AddObjects(std::vector<cv_rect_t> boxes, cv_orientation orientation = CV_ORIENTATION_0) {
    std::vector<cv_detection_result_t> d;
    for (const cv_rect_t& b : boxes) d.push_back(Detection(b));
    return universal_->AddTargets(Frame(0), d.data(), static_cast<int>(d.size()), 32, Frame(0),
                                  orientation, 1.f, nullptr);
  }
  std::unique_ptr<detect_test::Package> pose_package_, refine_package_;
  std::unique_ptr<vizov::TrackerTemplateUniversal> universal_;
};

TEST_F(UniversalTrackerTest, DebounceAngleHoldsOneStepChanges) {
  ASSERT_EQ(universal_->GetAngleStep(), 90.f);
  struct Case {
    std::vector<float> history;
    float angle, expected;
    std::vector<float> after;
  };
  const Case cases[] = {
      {{0, 0, 0}, 90, 90, {0, 0, 0, 90}},                   // filling: unchanged
      {{0, 0, 0, 0, 0}, 90, 0, {0, 0, 0, 0, 0}},            // one step: held
      {{0, 0, 0, 0, 0}, 180, 180, {0, 0, 0, 0, 180}},       // two steps: taken
      {{0, 90, 180, 0, 90}, 270, 270, {90, 180, 0, 90, 270}},  // many values: taken
      {{0, 0, 0, 90, 90}, 90, 90, {0, 0, 90, 90, 90}},      // repeats the previous: taken
      {{0, 0, 0, 0, 0}, 350, 0, {0, 0, 0, 0, 0}},           // 350 >= 360 - 90: held
      {{0, 0, 0, 0, 0}, 270, 0, {0, 0, 0, 0, 0}},           // 270, equal to 360 - 90: held
      {{0, 0, 0, 0, 90}, 0, 0, {0, 0, 0, 90, 0}},           // back to the one before: taken
      {{0, 0, 0, 0, 45}, 90, 90, {0, 0, 0, 45, 90}},        // three values within a step: taken
  };
  for (const Case& c : cases) {
    vizov::angle_history h;
    h.angles = c.history;
    EXPECT_EQ(universal_->DebounceAngle(h, c.angle), c.expected) << c.angle;
    EXPECT_EQ(h.angles, c.after);
  }
  vizov::angle_history h;
  h.angles = {0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(universal_->DebounceAngle(h, 90), 0.f);
}

TEST_F(UniversalTrackerTest, ObjectsStartAtTheOrientationAndFollowRefinement) {
  Script("refine").runs = {Refined({0.5f, 0.4f})};
  ASSERT_EQ(AddObjects({{20, 20, 60, 60}, {100, 20, 140, 60}}), 1);  // 0.4 is below 0.5
  const auto& t = universal_->GetTargets()[0];
  EXPECT_EQ(t.result.rect.left, 20);
  EXPECT_EQ(t.result.rect.right, 60);
  EXPECT_EQ(t.result.angle, 0.f);  // orientation 0 gives 0
  EXPECT_EQ(universal_->GetPointsNum(), 0);
  // A detection overlapping the object adds nothing and leaves it alone.
  EXPECT_EQ(AddObjects({{22, 20, 62, 60}}), 0);
  EXPECT_EQ(universal_->GetTargetCount(), 1);

  // Refinement score at the high threshold keeps the template; above it a new
  // one is taken; below the low threshold the object is dropped.
  const int runs = Sim().init_runs;
  Script("refine").runs = {Refined({0.9f})};
  universal_->Track(Frame(1));
  ASSERT_EQ(universal_->GetTargetCount(), 1);
  EXPECT_EQ(Sim().init_runs, runs);
  EXPECT_FLOAT_EQ(universal_->GetTargets()[0].result.score, 0.9f);
  EXPECT_EQ(universal_->angle_histories().size(), 1u);
  Script("refine").runs = {Refined({0.95f})};
  universal_->Track(Frame(2));
  EXPECT_EQ(Sim().init_runs, runs + 1);
  EXPECT_FLOAT_EQ(universal_->GetTargets()[0].result.score, 0.95f);  // the new template's score
  // Removed targets keep their history until a Track with targets completes.
  universal_->RemoveTargets({0});
  EXPECT_EQ(universal_->angle_histories().size(), 1u);
  Script("refine").runs = {Refined({0.6f})};
  ASSERT_EQ(AddObjects({{100, 70, 140, 110}}), 1);
  universal_->Track(Frame(3));
  ASSERT_EQ(universal_->angle_histories().size(), 1u);
  EXPECT_EQ(universal_->angle_histories().begin()->first, 1);
  Script("refine").runs = {Refined({0.3f})};
  universal_->Track(Frame(4));
  EXPECT_EQ(universal_->GetTargetCount(), 0);
}

TEST_F(UniversalTrackerTest, FramesBetweenTheThresholdsSmoothTheBoxAndTakeTheAngle) {
  Script("refine").runs = {Refined({0.6f})};
  ASSERT_EQ(AddObjects({{20, 20, 60, 60}}), 1);
  // The refined box one patch pixel right (24 patch pixels on 40): the box
  // {22, 20, 62, 60}, which overlaps the object's by 38 / 42, above 0.9: the
  // object keeps both its boxes. A score at the low threshold keeps it.
  std::vector<dz_test::ScriptedBlob> moved = Refined({0.5f});
  moved[0].values = {1.f, 0.f, 25.f, 24.f};
  Script("refine").runs = {moved};
  universal_->Track(Frame(1));
  ASSERT_EQ(universal_->GetTargetCount(), 1);
  EXPECT_EQ(universal_->GetTargets()[0].result.rect.left, 20);
  EXPECT_EQ(universal_->GetTargets()[0].detect_result.rect.left, 20);
  // Rotation class 3 of 4 turns by 90: the roll differs from the angle by
  // more than 10, and without a new template the object takes it.
  std::vector<dz_test::ScriptedBlob> turned = Refined({0.6f});
  turned[2].values = {0.f, 0.f, 0.f, 10.f};
  Script("refine").runs = {turned};
  const int runs = Sim().init_runs;
  universal_->Track(Frame(2));
  ASSERT_EQ(universal_->GetTargetCount(), 1);
  EXPECT_EQ(Sim().init_runs, runs);
  EXPECT_EQ(universal_->GetTargets()[0].result.angle, 90.f);
}

// New objects start at 0 on an upright frame, else at 360 - 90 x the
// orientation (the refinement reports 270 as -90); a confident pose class
// (0 of 4: -180) turns them only with rotation estimation on.
TEST_F(UniversalTrackerTest, StartAnglesFromTheOrientationAndThePoseOnlyWhenAsked) {
  dz_test::ScriptedBlob confident = dz_test::MakeBlob("out", {1, 4, 1, 1});
  confident.values = {10.f, 0.f, 0.f, 0.f};
  Script("pose").runs = {{confident}};
  const struct {
    cv_orientation orientation;
    bool estimate;
    float angle;
  } cases[] = {{CV_ORIENTATION_0, false, 0.f},
               {CV_ORIENTATION_90, false, -90.f},
               {CV_ORIENTATION_270, false, 90.f},
               {CV_ORIENTATION_0, true, -180.f}};
  for (const auto& c : cases) {
    universal_->Reset();
    universal_->EnableRotationEstimate(c.estimate);
    Script("refine").runs = {Refined({0.6f})};
    ASSERT_EQ(AddObjects({{40, 40, 80, 80}}, c.orientation), 1) << c.orientation;
    EXPECT_EQ(universal_->GetTargets()[0].result.angle, c.angle) << c.orientation << " " << c.estimate;
  }
}

// Tracked on, two objects on one box keep the first; after five frames at 0
// a one-step turn to 90 is held and the object stays at 0.
TEST_F(UniversalTrackerTest, DuplicatesGoAndAFullHistoryHoldsOneStep) {
  Script("refine").runs = {Refined({0.6f})};
  ASSERT_EQ(AddObjects({{20, 20, 60, 60}}), 1);
  auto two = universal_->GetTargets();
  two.push_back(two[0]);
  two[1].id = 4;
  universal_->SetTargets(two, nullptr);
  Script("refine").runs = {Refined({0.6f, 0.6f})};
  universal_->Track(Frame(1));
  ASSERT_EQ(universal_->GetTargetCount(), 1);
  EXPECT_EQ(universal_->GetTargets()[0].id, 0);
  Script("refine").runs = {Refined({0.6f})};
  for (int64_t f = 2; f <= 5; ++f) universal_->Track(Frame(f));
  std::vector<dz_test::ScriptedBlob> turned = Refined({0.6f});
  turned[2].values = {0.f, 0.f, 0.f, 10.f};
  Script("refine").runs = {turned};
  universal_->Track(Frame(6));
  ASSERT_EQ(universal_->GetTargetCount(), 1);
  EXPECT_EQ(universal_->GetTargets()[0].result.angle, 0.f);
}

}  // namespace
}  // namespace template_tracker_test
