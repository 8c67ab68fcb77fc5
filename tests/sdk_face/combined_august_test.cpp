// The combined aligner over scripted aligners, and the cascade per-target
// tracker over the cascade model with a scripted regressor.
#include <gtest/gtest.h>

#include "August.h"
#include "TwoCombinedAlignment.h"
#include "compact_track/August/TrackerBasedAugust.h"
#include "detect_test_kit.h"
#include "imgproc/cv_common_exception.h"

namespace combined_august_test {
namespace {

using vizov::landmarks_result;
using vizov::TwoCombinedAlignment;

// Scores by rectangle (its left edge) and rotation; records every call.
class ScoreAligner : public vizov::AlignerBase {
 public:
  void AlignBatch(const cv_image_t*, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int degree) override {
    batch_calls.push_back({degree, rects});
    for (size_t j = 0; j < rects.size(); ++j) {
      *results[j] = landmarks_result();
      results[j]->score = score ? score(rects[j].left, degree) : 0.5f;
      results[j]->aux1 = degree;
      results[j]->points = {{static_cast<float>(rects[j].left), static_cast<float>(degree), 0}};
    }
  }
  void Align(const cv_image_t*, landmarks_result** results, int count) override {
    aligned.clear();
    for (int i = 0; i < count; ++i) aligned.push_back(results[i]->aux1);
  }
  int GetAlignmentPointCount() override { return points; }
  float GetAlignThreshold() override { return align_threshold; }
  std::vector<int> GetSupportedFormats() override { return formats; }
  std::vector<imgbase::Point2f> GetMeanPose() override { return mean_pose; }
  void RectsFromPoints(const std::vector<vizov::landmark_point>* const*, cv_rect_t* const*, int count, int,
                       int) override {
    rect_requests += count;
  }

  struct Call {
    int degree;
    std::vector<cv_rect_t> rects;
  };
  std::function<float(int left, int degree)> score;
  std::vector<int> formats{0, 5, 4, 7, 6};
  int points = 106;
  float align_threshold = 0.25f;
  std::vector<imgbase::Point2f> mean_pose;
  int rect_requests = 0;
  std::vector<Call> batch_calls;
  std::vector<int> aligned;  // aux1 (the winning rotation) of each result refined
};

struct Combined {
  ScoreAligner* first;
  ScoreAligner* second;
  std::shared_ptr<vizov::AlignerBase> combined;
  TwoCombinedAlignment& get() { return static_cast<TwoCombinedAlignment&>(*combined); }
};

Combined MakeCombined(std::function<void(ScoreAligner&, ScoreAligner&)> configure = nullptr) {
  auto a = std::make_unique<ScoreAligner>();
  auto b = std::make_unique<ScoreAligner>();
  b->formats = {0, 4, 6};
  if (configure) configure(*a, *b);
  Combined c{a.get(), b.get(), nullptr};
  c.combined = vizov::make_combined_alignment(std::move(a), std::move(b));
  return c;
}

TEST(TwoCombinedAlignmentTest, RotationSearchKeepsTheBestAndTheLaterOfATie) {
  Combined c = MakeCombined([](ScoreAligner& a, ScoreAligner&) {
    a.score = [](int, int degree) {
      switch (degree) {
        case 0: return 0.2f;
        case 270: return 0.9f;  // rotation 90 asks for 720 - 0 - 90 = 270
        case 90: return 0.9f;   // rotation 270
        default: return 0.4f;
      }
    };
  });
  landmarks_result r;
  landmarks_result* results[] = {&r};
  c.combined->AlignBatch(nullptr, {{10, 10, 50, 50}}, results, 0);
  ASSERT_EQ(c.first->batch_calls.size(), 4u);
  const int asked[] = {0, 270, 90, 180};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.first->batch_calls[static_cast<size_t>(i)].degree, asked[i]);
  EXPECT_EQ(r.aux1, 90);  // rotation 270 tied with 90 and came later
  EXPECT_EQ(c.combined->GetOrientations(), std::vector<int>{3});
  EXPECT_EQ(c.second->aligned, std::vector<int>{90});

  // With the frame turned by 90 the rotations asked for and the orientations
  // recorded shift by a quarter.
  for (int winner = 0; winner < 4; ++winner) {
    const int degrees[] = {270, 180, 0, 90};
    Combined d = MakeCombined([&](ScoreAligner& a, ScoreAligner&) {
      a.score = [&](int, int degree) { return degree == degrees[winner] ? 0.9f : 0.1f; };
    });
    d.combined->AlignBatch(nullptr, {{10, 10, 50, 50}}, results, 90);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.first->batch_calls[static_cast<size_t>(i)].degree, degrees[i]);
    const int orientation[] = {1, 2, 0, 3};
    EXPECT_EQ(d.combined->GetOrientations(), std::vector<int>{orientation[winner]}) << winner;
  }
}

TEST(TwoCombinedAlignmentTest, AConfidentRectangleLeavesTheSearch) {
  Combined c = MakeCombined([](ScoreAligner& a, ScoreAligner&) {
    a.score = [](int left, int) { return left == 10 ? 0.8f : 0.3f; };
  });
  c.get().SetScoreThreshold(0.5f);
  landmarks_result r0, r1;
  landmarks_result* results[] = {&r0, &r1};
  c.combined->AlignBatch(nullptr, {{10, 10, 50, 50}, {60, 10, 100, 50}}, results, 0);
  ASSERT_EQ(c.first->batch_calls.size(), 4u);
  EXPECT_EQ(c.first->batch_calls[0].rects.size(), 2u);
  for (size_t i = 1; i < 4; ++i) {
    ASSERT_EQ(c.first->batch_calls[i].rects.size(), 1u);
    EXPECT_EQ(c.first->batch_calls[i].rects[0].left, 60);
  }
  EXPECT_EQ(r0.aux1, 0);
  EXPECT_EQ(r1.aux1, 180);  // all tied at 0.3: the last rotation tried
  EXPECT_EQ(c.second->aligned.size(), 2u);
  // No rectangles: the second aligner still runs, with none.
  c.combined->AlignBatch(nullptr, {}, results, 0);
  EXPECT_TRUE(c.second->aligned.empty());

  // A score equal to the threshold is not above it: the rectangle is tried
  // at every rotation.
  Combined at = MakeCombined([](ScoreAligner& a, ScoreAligner&) { a.score = [](int, int) { return 0.5f; }; });
  at.get().SetScoreThreshold(0.5f);
  at.combined->AlignBatch(nullptr, {{10, 10, 50, 50}}, results, 0);
  ASSERT_EQ(at.first->batch_calls.size(), 4u);
  for (const auto& call : at.first->batch_calls) EXPECT_EQ(call.rects.size(), 1u);
}

TEST(TwoCombinedAlignmentTest, ConstantsFormatsAndRefusals) {
  Combined c = MakeCombined();
  EXPECT_EQ(c.combined->GetQualityThreshold(), 9.5f);
  EXPECT_EQ(c.combined->GetRollSmoothThreshold(), 0.5f);
  EXPECT_EQ(c.combined->GetAlignThreshold(), 0.25f);
  EXPECT_EQ(c.combined->GetSupportedFormats(), (std::vector<int>{0, 4, 6}));
  EXPECT_EQ(c.combined->GetOutputPointCount(), 106);
  EXPECT_EQ(c.get().GetScoreThreshold(), 1.0f);
  // The threshold, the mean shape and boxes from points are the second
  // aligner's.
  Combined d = MakeCombined([](ScoreAligner& a, ScoreAligner& b) {
    a.align_threshold = 0.1f;
    a.mean_pose = {{1, 1}};
    b.align_threshold = 0.4f;
    b.mean_pose = {{2, 3}, {4, 5}};
  });
  EXPECT_EQ(d.combined->GetAlignThreshold(), 0.4f);
  EXPECT_EQ(d.combined->GetMeanPose().size(), 2u);
  d.combined->RectsFromPoints(nullptr, nullptr, 3, 0, 0);
  EXPECT_EQ(d.first->rect_requests, 0);
  EXPECT_EQ(d.second->rect_requests, 3);
  testing::internal::CaptureStderr();
  EXPECT_THROW(c.combined->AlignRects(nullptr, {}, {}, nullptr), vizov::unimplement);
  struct Case {
    const char* what;
    std::function<void(ScoreAligner&, ScoreAligner&)> configure;
  };
  const Case refusals[] = {
      {"no common format", [](ScoreAligner& a, ScoreAligner& b) { a.formats = {5}; b.formats = {0}; }},
      {"point counts differ", [](ScoreAligner& a, ScoreAligner&) { a.points = 21; }},
  };
  for (const Case& r : refusals) {
    try {
      MakeCombined(r.configure);
      ADD_FAILURE() << r.what;
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), -8) << r.what;
    }
  }
  testing::internal::GetCapturedStderr();
}

// ---- cascade per-target tracker ----

using vizov::TrackerBasedAugust;
using TargetList = TrackerBasedAugust::target_list;

// One regressor row moving box b by (dx, dy) with a score: q in tenths of
// the box doubled about its centre.
std::vector<float> Row(const cv_rect_t& b, float dx, float dy, float score) {
  const float w = static_cast<float>(b.right - b.left), h = static_cast<float>(b.bottom - b.top);
  return {2.5f + dx * 5.f / w, 2.5f + dy * 5.f / h, 7.5f + dx * 5.f / w, 7.5f + dy * 5.f / h, 0.f,
          score};
}

class AugustTrackerTest : public detect_test::ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    Script("regressor").named = {dz_test::MakeBlob("data_a", {1, 1, 8, 8})};
    // The scripted network keeps a pointer into the runs: no reallocation.
    Script("regressor").runs.reserve(64);
    package_ = std::make_unique<detect_test::Package>("M_August", std::vector<std::pair<std::string, std::string>>{},
                                                      std::vector<std::string>{"regressor"});
    auto august = std::make_shared<vizov::august::August>();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(august->Init(package_->get()));
    testing::internal::GetCapturedStderr();
    tracker_ = std::make_unique<TrackerBasedAugust>(august);
  }
  // The next run's rows.
  void Next(std::vector<std::vector<float>> rows) {
    dz_test::ScriptedBlob b = dz_test::MakeBlob("out", {static_cast<int>(rows.size()), 6, 1, 1});
    b.values.clear();
    for (const auto& r : rows) b.values.insert(b.values.end(), r.begin(), r.end());
    auto& runs = Script("regressor").runs;
    runs.resize(Script("regressor").inputs.size());
    runs.push_back({b});
  }
  int Add(std::vector<cv_rect_t> boxes, int limit = 32, cv_image_t* frame = nullptr) {
    std::vector<cv_detection_result_t> d;
    for (const cv_rect_t& b : boxes) {
      cv_detection_result_t r{};
      r.rect = b;
      r.score = 0.7f;
      r.label = 3;
      d.push_back(r);
    }
    cv_image_t* f = frame != nullptr ? frame : &grey_;
    return tracker_->AddTargets(f, d.data(), static_cast<int>(d.size()), limit, f, CV_ORIENTATION_0,
                                1.f, nullptr);
  }
  int Runs() { return static_cast<int>(Script("regressor").inputs.size()); }

  std::unique_ptr<detect_test::Package> package_;
  std::unique_ptr<TrackerBasedAugust> tracker_;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 100);
  cv_image_t grey_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
};

TEST_F(AugustTrackerTest, NewTargetsArePredictedOnTheirFrameAndKeptInStepWithTheCache) {
  tracker_->Track(&grey_);
  EXPECT_EQ(Runs(), 0);  // no targets: the model is not touched
  const cv_rect_t a = {20, 20, 60, 60};
  Next({Row(a, 4, 0, 0.9f)});
  ASSERT_EQ(Add({a}), 1);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  auto& t = tracker_->GetTargets()[0];
  EXPECT_EQ(t.id, 0);
  EXPECT_EQ(t.result.aux1, 1);  // updated by a prediction
  EXPECT_EQ(t.detect_result.rect.left, 24);
  EXPECT_FLOAT_EQ(t.result.score, 0.9f);
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 1u);
  EXPECT_EQ(tracker_->GetPointsNum(), 0);

  // A prediction within IoU 0.95 of the current box keeps box and score.
  Next({Row({24, 20, 64, 60}, 0.5f, 0, 0.8f)});
  tracker_->Track(&grey_);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 24);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].result.score, 0.9f);

  // Scores: 0.05 under 0.1 drops; a percentage of 30 passes 0.1 (30 > 10).
  Next({Row({24, 20, 64, 60}, 8, 0, 30.f)});
  tracker_->Track(&grey_);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].result.score, 30.f);
  tracker_->SetScoreThreshold(0.5f);
  Next({Row({32, 20, 72, 60}, 0, 0, 30.f)});
  tracker_->Track(&grey_);
  EXPECT_EQ(tracker_->GetTargetCount(), 0);  // 30 < 50
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 0u);
}

TEST_F(AugustTrackerTest, OverlapsConfirmOrReplaceTargetsAndSuppressTheWeaker) {
  const cv_rect_t a = {20, 20, 60, 60};
  Next({Row(a, 0, 0, 0.9f)});
  ASSERT_EQ(Add({a}), 1);
  // IoU 0.71 (inclusive pixels) confirms the target with the detection's
  // score and label.
  Next({Row(a, 0, 0, 0.9f)});
  EXPECT_EQ(Add({{27, 20, 67, 60}}), 0);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].id, 0);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.label, 3);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 20);
  // IoU 0.49 replaces it with a new target.
  Next({Row({34, 20, 74, 60}, 0, 0, 0.9f)});
  EXPECT_EQ(Add({{34, 20, 74, 60}}), 0);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].id, 1);
  // The limit reached by confirmed targets adds nothing.
  Next({Row({34, 20, 74, 60}, 0, 0, 0.9f)});
  EXPECT_EQ(Add({{34, 20, 74, 60}, {100, 60, 140, 100}}, 1), 0);

  // Two targets whose predictions overlap by IoU 0.4: the weaker goes, the
  // other keeps its place.
  Next({Row({34, 20, 74, 60}, 0, 0, 0.9f), Row({100, 60, 140, 100}, 0, 0, 0.9f)});
  ASSERT_EQ(Add({{34, 20, 74, 60}, {100, 60, 140, 100}}), 1);
  ASSERT_EQ(tracker_->GetTargetCount(), 2);
  Next({Row({34, 20, 74, 60}, 0, 0, 0.6f), Row({100, 60, 140, 100}, -50, -40, 0.8f)});
  tracker_->Track(&grey_);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].id, 2);
}

// Boxes of 41 x 41 pixels (inclusive) moved by dx overlap by
// (41 - dx) / (41 + dx): each rule is tried one pixel either side of its
// threshold.
TEST_F(AugustTrackerTest, OverlapThresholdsOfConfirmKeepAndSuppress) {
  EXPECT_FLOAT_EQ(vizov::august_box_iou(0, 0, 9, 9, 5, 0, 14, 9), 50.f / 150.f);  // inclusive pixels
  const cv_rect_t a = {20, 20, 60, 60};
  // Confirm above 0.6: 31 / 51 keeps the target, 30 / 52 replaces it.
  for (const auto& [dx, same] : {std::pair{10, true}, std::pair{11, false}}) {
    tracker_->Reset();
    Next({Row(a, 0, 0, 0.9f)});
    ASSERT_EQ(Add({a}), 1);
    const int64_t id = tracker_->GetTargets()[0].id;
    Next({Row(a, 0, 0, 0.9f)});
    Add({{20 + dx, 20, 60 + dx, 60}});
    ASSERT_EQ(tracker_->GetTargetCount(), 1);
    EXPECT_EQ(tracker_->GetTargets()[0].id == id, same) << dx;
  }
  // A new target takes its first prediction even when it has not moved.
  tracker_->Reset();
  Next({Row(a, 0, 0, 0.9f)});
  ASSERT_EQ(Add({a}), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].result.aux1, 1);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].result.score, 0.9f);
  // Keep at 0.95 or more: a move of 2 (39 / 43) updates, then one of 1
  // (40 / 42) keeps the box and its score.
  Next({Row(a, 2, 0, 0.8f)});
  tracker_->Track(&grey_);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 22);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].result.score, 0.8f);
  Next({Row({22, 20, 62, 60}, 1, 0, 0.7f)});
  tracker_->Track(&grey_);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 22);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].result.score, 0.8f);
  // Suppression above 0.3: the weaker prediction 22 pixels off (19 / 63)
  // goes, 23 pixels off (18 / 64) stays.
  const cv_rect_t b = {100, 60, 140, 100};
  for (const auto& [dx, kept] : {std::pair{22, 1}, std::pair{23, 2}}) {
    tracker_->Reset();
    Next({Row(a, 0, 0, 0.9f), Row(b, 0, 0, 0.9f)});
    ASSERT_EQ(Add({a, b}), 2);
    Next({Row(a, 0, 0, 0.9f), Row(b, 20.f + dx - 100.f, -40, 0.8f)});
    tracker_->Track(&grey_);
    EXPECT_EQ(tracker_->GetTargetCount(), kept) << dx;
  }
}

TEST_F(AugustTrackerTest, ScoresAtTheThresholdDropAndBoxesStopInsideTheFrame) {
  // A score equal to the threshold (0.1, or 10 as a percentage) is not above
  // it; a score of 1 is a probability, not 1%.
  const float scores[][2] = {{0.1f, 0}, {10.f, 0}, {1.f, 1}, {10.5f, 1}};
  for (const auto& s : scores) {
    tracker_->Reset();
    Next({Row({20, 20, 60, 60}, 0, 0, s[0])});
    Add({{20, 20, 60, 60}});
    EXPECT_EQ(tracker_->GetTargetCount(), static_cast<int>(s[1])) << s[0];
  }
  // A prediction past the right and bottom edges of the 160 x 120 frame
  // ends on the last column and row.
  tracker_->Reset();
  Next({Row({120, 80, 150, 110}, 20, 20, 0.9f)});
  ASSERT_EQ(Add({{120, 80, 150, 110}}), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.right, 159);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.bottom, 119);
}

// A cascade row: the coarse box equal to the cached one, score `score`, the
// refined box moved right by `shift` of the box's width, one landmark.
std::vector<float> CascadeRow(float score, float shift = 0.f) {
  return {2.5f, 2.5f, 7.5f, 7.5f, 0.f, score, shift, 0.f, 1.f + shift, 1.f, 0.25f, 0.75f};
}

TEST_F(AugustTrackerTest, ACascadeTargetDroppedLeavesTheOthersTracking) {
  auto block = [](std::vector<std::vector<float>> rows) {
    dz_test::ScriptedBlob b =
        dz_test::MakeBlob("output", {static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), 1, 1});
    b.values.clear();
    for (const auto& r : rows) b.values.insert(b.values.end(), r.begin(), r.end());
    return b;
  };
  Script("part1").named = {dz_test::MakeBlob("target", {1, 1, 8, 8}), dz_test::MakeBlob("output", {1, 2, 1, 1})};
  Script("part1").runs = {{dz_test::MakeBlob("output", {2, 2, 1, 1})}, {dz_test::MakeBlob("output", {1, 2, 1, 1})}};
  Script("part2").runs = {{block({CascadeRow(0.9f), CascadeRow(0.9f)})},
                          {block({CascadeRow(0.9f), CascadeRow(0.05f)})},
                          {block({CascadeRow(0.9f, 0.1f)})}};
  detect_test::Package package("M_August", {{"parameters", R"({"landmarks_num": 1, "cascade_roi_scale": 1.0})"}},
                               {"part1", "part2"});
  auto august = std::make_shared<vizov::august::August>();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(august->Init(package.get()));
  testing::internal::GetCapturedStderr();
  TrackerBasedAugust tracker(august);
  cv_detection_result_t d[2] = {};
  d[0].rect = {20, 20, 60, 60};
  d[1].rect = {100, 60, 140, 100};
  ASSERT_EQ(tracker.AddTargets(&grey_, d, 2, 32, &grey_, CV_ORIENTATION_0, 1.f, nullptr), 2);
  // The landmark at (0.25, 0.75) of the first box.
  ASSERT_EQ(tracker.GetTargets()[0].result.points.size(), 1u);
  EXPECT_FLOAT_EQ(tracker.GetTargets()[0].result.points[0].x, 30.f);
  EXPECT_FLOAT_EQ(tracker.GetTargets()[0].result.points[0].y, 50.f);
  // The second target's score drops under the threshold: it goes, and the
  // cascade now holds the first one only.
  tracker.Track(&grey_);
  ASSERT_EQ(tracker.GetTargetCount(), 1);
  EXPECT_EQ(august->get_box_cache_size(), 1u);
  // So the next prediction, 4 pixels right, reaches the first target.
  tracker.Track(&grey_);
  ASSERT_EQ(tracker.GetTargetCount(), 1);
  EXPECT_EQ(tracker.GetTargets()[0].detect_result.rect.left, 24);
}

TEST_F(AugustTrackerTest, DetectionsInsideTheImageOnlyAndConfirmationsTakeTheirScore) {
  // A box up to the right edge is taken (ending on the last column); one
  // starting above the image is not, nor one of no width or no height.
  Next({Row({120, 20, 159, 60}, 0, 0, 0.9f)});
  ASSERT_EQ(Add({{120, 20, 160, 60}, {20, -1, 60, 40}, {30, 30, 30, 50}, {30, 30, 50, 30}}), 1);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.rect.left, 120);
  // A confirming detection hands over its score.
  cv_detection_result_t again{};
  again.rect = {120, 20, 160, 60};
  again.score = 0.4f;
  again.label = 5;
  Next({Row({120, 20, 159, 60}, 0, 0, 0.9f)});
  EXPECT_EQ(tracker_->AddTargets(&grey_, &again, 1, 32, &grey_, CV_ORIENTATION_0, 1.f, nullptr), 0);
  ASSERT_EQ(tracker_->GetTargetCount(), 1);
  EXPECT_FLOAT_EQ(tracker_->GetTargets()[0].detect_result.score, 0.4f);
  EXPECT_EQ(tracker_->GetTargets()[0].detect_result.label, 5);
  // A merged target overlapping a held one by 23 / 57 (above 0.3) is left out.
  TargetList incoming(1);
  incoming[0].id = 30;
  incoming[0].detect_result.rect = {137, 20, 176, 60};
  tracker_->MergeTargets(incoming, &grey_);
  EXPECT_EQ(tracker_->GetTargetCount(), 1);
  // One overlapping by exactly 0.3 (5 x 6 of 10 x 10 pixels) is not above it:
  // taken.
  Next({Row({20, 20, 29, 29}, 0, 0, 0.9f)});
  tracker_->Reset();
  ASSERT_EQ(Add({{20, 20, 29, 29}}), 1);
  incoming[0].detect_result.rect = {20, 20, 24, 25};
  tracker_->MergeTargets(incoming, &grey_);
  EXPECT_EQ(tracker_->GetTargetCount(), 2);
}

// Detections on a region's crop come back in frame coordinates, moved by
// the region's corner.
TEST_F(AugustTrackerTest, DetectionsOnARegionMoveByItsCorner) {
  std::vector<uint8_t> crop_pixels(100 * 80, 100);
  cv_image_t crop = detect_test::ImageOver(crop_pixels, 100, 80, CV_PIX_FMT_GRAY8);
  const cv_rect_t region{10, 30, 110, 110};
  cv_detection_result_t d{};
  d.rect = {20, 20, 60, 60};
  d.score = 0.7f;
  Next({Row({30, 50, 70, 90}, 0, 0, 0.9f)});
  ASSERT_EQ(tracker_->AddTargets(&crop, &d, 1, 32, &grey_, CV_ORIENTATION_0, 1.f, &region), 1);
  const cv_rect_t& r = tracker_->GetTargets()[0].detect_result.rect;
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 90);
}

TEST_F(AugustTrackerTest, IdsFromOutsideNeverWrapAndFrameChangesReset) {
  Next({Row({20, 20, 60, 60}, 0, 0, 0.9f)});
  ASSERT_EQ(Add({{20, 20, 60, 60}}), 1);
  TargetList incoming(2);
  incoming[0].id = 0;  // same id: skipped although it does not overlap
  incoming[0].detect_result.rect = {100, 60, 140, 100};
  incoming[1].id = -1;
  incoming[1].detect_result.rect = {100, 10, 140, 50};
  tracker_->MergeTargets(incoming, &grey_);
  ASSERT_EQ(tracker_->GetTargetCount(), 2);
  EXPECT_EQ(tracker_->GetTargets()[1].id, -1);
  EXPECT_EQ(tracker_->next_id(), 1u);  // -1 does not wrap the counter
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 2u);
  incoming.resize(1);
  incoming[0].id = 9;
  tracker_->SetTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->next_id(), 10u);
  // An id equal to the next one moves the counter past it: no id is handed
  // out twice.
  incoming.resize(1);
  incoming[0].id = 10;
  tracker_->SetTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->next_id(), 11u);
  incoming.resize(1);
  incoming[0].id = 9;
  tracker_->SetTargets(incoming, nullptr);
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 1u);
  tracker_->RemoveTargets({9});
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 0u);

  // A frame of another size drops the targets instead of predicting on it.
  Next({Row({20, 20, 60, 60}, 0, 0, 0.9f)});
  ASSERT_EQ(Add({{20, 20, 60, 60}}), 1);
  std::vector<uint8_t> other(200 * 100, 100);
  cv_image_t wide = detect_test::ImageOver(other, 200, 100, CV_PIX_FMT_GRAY8);
  const int runs = Runs();
  testing::internal::CaptureStderr();
  tracker_->Track(&wide);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tracker_->GetTargetCount(), 0);
  EXPECT_EQ(Runs(), runs);
  // New targets on the new size work.
  Next({Row({20, 20, 60, 60}, 0, 0, 0.9f)});
  EXPECT_EQ(Add({{20, 20, 60, 60}}, 32, &wide), 1);
  // So does a frame of the same size in another format: the targets go.
  std::vector<uint8_t> colour(200 * 100 * 3, 100);
  cv_image_t bgr = detect_test::ImageOver(colour, 200, 100, CV_PIX_FMT_BGR888);
  testing::internal::CaptureStderr();
  tracker_->Track(&bgr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tracker_->GetTargetCount(), 0);
  // and new targets on it are predicted on it.
  Next({Row({20, 20, 60, 60}, 0, 0, 0.9f)});
  EXPECT_EQ(Add({{20, 20, 60, 60}}, 32, &bgr), 1);
  tracker_->Reset();
  EXPECT_EQ(tracker_->GetAugust()->get_box_cache_size(), 0u);
}

}  // namespace
}  // namespace combined_august_test
