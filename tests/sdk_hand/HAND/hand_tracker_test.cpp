#include <gtest/gtest.h>

#include <algorithm>

#include "align2d/HandMultiKeyPointsAligner.h"
#include "cv_common_exception.h"
#include "hand_test_kit.h"
#include "hand_tracker.h"

namespace hand_test {
namespace {

using handsdk::HandTracker;
using Target = HandTracker::target_type;

// Every box below is 100 pixels wide: its patch has side 100 and scale 1, so
// an output box (dx, dy, dx + 100, dy + 100) moves the hand by (dx, dy), and
// a point output (px, py) lands at the patch origin plus (px, py).
std::vector<dz_test::ScriptedBlob> Move(float dx, float dy, float score, int label,
                                        float px = 50, float py = 50) {
  return HandOutputs({dx, dy, dx + 100, dy + 100, px, py}, score, label);
}

class HandTrackerTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    Script("track_model");
    Script("track_detect_model");
    frame_bytes_.assign(640 * 480 * 3, 60);
    frame_ = ImageOver(frame_bytes_, 640, 480, CV_PIX_FMT_BGR888);
  }
  std::unique_ptr<handsdk::HandTrackerBase> MakeTracker(const json& config = json::object()) {
    Package package({{"parameters", config.dump()}}, {"track_model"});
    handsdk::HandTrackerBaseFactory factory(package.get());
    return factory.Create();
  }
  // The script's runs from now on, one per alignment.
  void Runs(std::vector<std::vector<dz_test::ScriptedBlob>> runs) {
    Script("track_model").runs = std::move(runs);
    Script("track_model").inputs.clear();
  }
  size_t RunCount() { return Script("track_model").inputs.size(); }
  int Add(handsdk::HandTrackerBase& t, std::vector<cv_rect_t> rects, int max = 8) {
    std::vector<cv_detection_result_t> dets;
    for (const cv_rect_t& r : rects) dets.push_back({r, 0.8f, 0, 0, {0, 0}});
    return t.AddTargets(&frame_, dets.data(), static_cast<int>(dets.size()), max, &frame_,
                        CV_ORIENTATION_0, 1.f, nullptr);
  }
  // A hand detected with label 1 (points at 110, its one-point skeleton
  // "s" at 120, the label's probability 0.5), then tracked over frames
  // reading `labels` (frame i's points at 120 + i, its skeleton at 130 + i,
  // the label's probability 0.6 + i / 100): the label each frame reports,
  // and the points, skeleton and probability of the last frame whose label
  // was taken.
  void TrackLabels(handsdk::HandTrackerBase& tracker, const std::vector<int>& labels,
                   const std::vector<int>& reported) {
    auto run = [](float px, float score, int label, float probability) {
      std::vector<dz_test::ScriptedBlob> outs = Move(0, 0, score, label, px, 10);
      outs[2].values[static_cast<size_t>(label)] = probability;
      dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 3, 1, 1});
      skeleton.values = {px + 10.f, 10.f, 0.f};
      outs.push_back(skeleton);
      return outs;
    };
    auto probability = [](size_t i) { return 0.6f + static_cast<float>(i) / 100.f; };
    std::vector<std::vector<dz_test::ScriptedBlob>> runs = {run(10, 0.99f, 1, 0.5f)};
    for (size_t i = 0; i < labels.size(); ++i)
      runs.push_back(run(20.f + static_cast<float>(i), 0.95f, labels[i], probability(i)));
    Runs(runs);
    ASSERT_EQ(Add(tracker, {{100, 100, 200, 200}}), 1);
    float last_point = 110.f, last_probability = 0.5f;
    for (size_t i = 0; i < labels.size(); ++i) {
      tracker.Track(&frame_);
      const Target& t = tracker.GetTargets()[0];
      EXPECT_EQ(t.result.aux1, reported[i]) << i;
      if (labels[i] == reported[i]) {
        last_point = 120.f + static_cast<float>(i);
        last_probability = probability(i);
      }
      // The probability is the reported label's (the hand record's score),
      // not that of a label still short of its votes.
      EXPECT_EQ(t.result.aux2, last_probability) << i;
      EXPECT_EQ(t.result.points[0].x, last_point) << i;
      // The skeleton places the next patch: it stays with the label's points.
      ASSERT_EQ(t.result.extra_points.size(), 1u) << i;
      EXPECT_EQ(t.result.extra_points[0].x, last_point + 10.f) << i;
      EXPECT_EQ(t.detect_result.label, 1);
    }
  }
  static std::vector<int> Rect(const Target& t) {
    const cv_rect_t& r = t.detect_result.rect;
    return {r.left, r.top, r.right, r.bottom};
  }
  std::vector<uint8_t> frame_bytes_;
  cv_image_t frame_{};
};

TEST_F(HandTrackerTest, AMovingHandKeepsItsIdAndFollowsTheBoxes) {
  auto tracker = MakeTracker();
  Runs({Move(0, 0, 0.99f, 1), Move(12, 0, 0.95f, 1), Move(12, 6, 0.95f, 1)});
  ASSERT_EQ(Add(*tracker, {{100, 100, 200, 200}}), 1);
  ASSERT_EQ(tracker->GetTargetCount(), 1);
  const Target& t = tracker->GetTargets()[0];
  EXPECT_EQ(t.id, 0);
  EXPECT_EQ(t.detect_result.label, 1);
  EXPECT_EQ(t.detect_result.score, 0.8f);
  EXPECT_EQ(Rect(t), (std::vector<int>{100, 100, 200, 200}));
  EXPECT_EQ(HandTracker::Info(t)->track_status, 1);
  tracker->Track(&frame_);
  EXPECT_EQ(Rect(tracker->GetTargets()[0]), (std::vector<int>{112, 100, 212, 200}));
  tracker->Track(&frame_);
  const Target& moved = tracker->GetTargets()[0];
  EXPECT_EQ(Rect(moved), (std::vector<int>{124, 106, 224, 206}));
  EXPECT_EQ(moved.id, 0);
  EXPECT_EQ(moved.result.points[0].x, 124.f + 50.f - 12.f);  // origin of the frame's patch + 50
  EXPECT_EQ(RunCount(), 3u);
}

TEST_F(HandTrackerTest, LabelChangesNeedThreeConsecutiveFrames) {
  struct Case {
    std::vector<int> labels;
    std::vector<int> reported;
  } cases[] = {
      {{4, 1, 4, 1, 4}, {1, 1, 1, 1, 1}},
      {{4, 4, 4, 1}, {1, 1, 4, 4}},
      {{4, 4, 3, 4, 4, 4}, {1, 1, 1, 1, 1, 4}},
  };
  for (const Case& c : cases) {
    auto tracker = MakeTracker({{"layer_name_skeleton", "s"}});
    TrackLabels(*tracker, c.labels, c.reported);
  }
}

// Where the label is the hand's side, the side the detection's patch read
// gives way to the first tracked frame's, with that frame's points; from
// then on a change needs three frames as before. A gesture label still
// needs them from the start, and a tracked frame that confirms the side
// leaves nothing for a later one to take over.
TEST_F(HandTrackerTest, ASideReadAtDetectionGivesWayToTheFirstTrackedFrame) {
  struct Case {
    const char* label_kind;
    std::vector<int> labels;
    std::vector<int> reported;
  } cases[] = {
      {"handedness", {0, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 1}},
      {"handedness", {1, 0, 0}, {1, 1, 1}},
      {"gesture", {0, 1, 0}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_kind);
    auto tracker = MakeTracker({{"label_kind", c.label_kind}, {"layer_name_skeleton", "s"}});
    TrackLabels(*tracker, c.labels, c.reported);
  }
}

TEST_F(HandTrackerTest, ATrackedHandSurvivesOneRejectedFrame) {
  struct Case {
    std::vector<float> scores;  // Track frames after the start
    std::vector<int> counts;
  } cases[] = {
      {{0.5f, 0.95f, 0.5f, 0.95f}, {1, 1, 1, 1}},
      {{0.5f, 0.5f}, {1, 0}},
      {{0.9f}, {1}},           // exactly the threshold: rejected once
      {{0.9f, 0.9f}, {1, 0}},
  };
  for (const Case& c : cases) {
    auto tracker = MakeTracker();
    // Each frame reads the label with a probability of its own.
    auto probability = [](size_t i) { return 0.6f + static_cast<float>(i) / 100.f; };
    std::vector<std::vector<dz_test::ScriptedBlob>> runs = {Move(0, 0, 0.99f, 1)};
    for (size_t i = 0; i < c.scores.size(); ++i) {
      runs.push_back(Move(20, 0, c.scores[i], 1));
      runs.back()[2].values[1] = probability(i);
    }
    Runs(runs);
    ASSERT_EQ(Add(*tracker, {{100, 100, 200, 200}}), 1);
    for (size_t i = 0; i < c.scores.size(); ++i) {
      tracker->Track(&frame_);
      ASSERT_EQ(tracker->GetTargetCount(), c.counts[i]) << i;
      if (c.counts[i] == 1) {
        // A rejected frame still moves the hand with that frame's box, and
        // reading the same label it reports that frame's probability of it,
        // as it does the frame's points.
        EXPECT_EQ(tracker->GetTargets()[0].detect_result.rect.left, 100 + 20 * static_cast<int>(i + 1));
        EXPECT_EQ(tracker->GetTargets()[0].id, 0);
        EXPECT_EQ(tracker->GetTargets()[0].result.aux2, probability(i)) << i;
      }
    }
  }
}

TEST_F(HandTrackerTest, NewHandsNeedTheNewTargetThresholdAndCountTowardTheMaximum) {
  auto tracker = MakeTracker();
  // 0.95 is not above the new-target threshold; label 7 is "no hand".
  Runs({Move(0, 0, 0.95f, 1), Move(0, 0, 0.99f, 7)});
  EXPECT_EQ(Add(*tracker, {{100, 100, 200, 200}, {300, 100, 400, 200}}), 0);
  EXPECT_EQ(tracker->GetTargetCount(), 0);
  EXPECT_EQ(RunCount(), 2u);
  // With a maximum of 1 the rejected first hand stops the loop.
  Runs({Move(0, 0, 0.5f, 1), Move(0, 0, 0.99f, 1)});
  EXPECT_EQ(Add(*tracker, {{100, 100, 200, 200}, {300, 100, 400, 200}}, 1), 0);
  EXPECT_EQ(RunCount(), 1u);
  EXPECT_EQ(tracker->GetTargetCount(), 0);
  // Two hands; a detection overlapping one added earlier in the call is
  // skipped without a run; ids count confirmed hands only.
  Runs({Move(0, 0, 0.99f, 1), Move(0, 0, 0.99f, 2)});
  EXPECT_EQ(Add(*tracker, {{100, 100, 200, 200}, {110, 100, 210, 200}, {300, 100, 400, 200}}), 2);
  EXPECT_EQ(RunCount(), 2u);
  ASSERT_EQ(tracker->GetTargetCount(), 2);
  EXPECT_EQ(tracker->GetTargets()[0].id, 0);
  EXPECT_EQ(tracker->GetTargets()[1].id, 1);
  EXPECT_EQ(tracker->GetTargets()[1].detect_result.label, 2);
  // Detections over held hands are not tried.
  Runs({Move(0, 0, 0.99f, 1)});
  EXPECT_EQ(Add(*tracker, {{105, 100, 205, 200}}), 0);
  EXPECT_EQ(RunCount(), 0u);
}

// A detection is the held hand when more than 60% of either box lies in the
// other; at 60% or less it is tried (and here taken) as a new hand.
TEST_F(HandTrackerTest, DetectionsOverlappingAHeldHandPastTheLimitAreNotTried) {
  const struct {
    int dx;  // the detection's shift from the held box (both 100 wide)
    int added;
    size_t runs;
  } cases[] = {{39, 0, 0}, {40, 1, 1}, {45, 1, 1}};
  for (const auto& c : cases) {
    auto tracker = MakeTracker();
    Runs({Move(0, 0, 0.99f, 1)});
    ASSERT_EQ(Add(*tracker, {{100, 100, 200, 200}}), 1);
    Runs({Move(0, 0, 0.99f, 2)});
    EXPECT_EQ(Add(*tracker, {{100 + c.dx, 100, 200 + c.dx, 200}}), c.added) << c.dx;
    EXPECT_EQ(RunCount(), c.runs) << c.dx;
  }
}

// A detection tried beside a held hand (45 pixels off: 55% of each box in
// the other) is one more hand only where its skeleton's box lands: read
// back onto the held hand (more than 60% of a box in the other) it is that
// hand, not reported and given no id; at 60% or less it is a second hand.
TEST_F(HandTrackerTest, ADetectionAlignedOntoAHeldHandIsThatHand) {
  const struct {
    float moved;  // the aligned box's shift from the detection
    std::vector<int64_t> ids;
  } cases[] = {{-45, {0}}, {-6, {0}}, {-5, {0, 1}}, {0, {0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "aligned " << c.moved << " from the detection");
    auto tracker = MakeTracker();
    Runs({Move(0, 0, 0.99f, 1)});
    ASSERT_EQ(Add(*tracker, {{100, 100, 200, 200}}), 1);
    Runs({Move(c.moved, 0, 0.99f, 1)});
    EXPECT_EQ(Add(*tracker, {{145, 100, 245, 200}}), static_cast<int>(c.ids.size()) - 1);
    EXPECT_EQ(RunCount(), 1u);
    std::vector<int64_t> ids;
    for (const Target& t : tracker->GetTargets()) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids);
    // The next hand found takes the next id: none was spent on the held one.
    Runs({Move(0, 0, 0.99f, 2)});
    ASSERT_EQ(Add(*tracker, {{400, 100, 500, 200}}), 1);
    EXPECT_EQ(tracker->GetTargets().back().id, static_cast<int64_t>(c.ids.size()));
  }
  // Two detections of one frame are judged the same way: the second, read
  // back onto the hand the first just became, is that hand too.
  auto tracker = MakeTracker();
  Runs({Move(0, 0, 0.99f, 1), Move(-45, 0, 0.99f, 1)});
  EXPECT_EQ(Add(*tracker, {{100, 100, 200, 200}, {145, 100, 245, 200}}), 1);
  EXPECT_EQ(RunCount(), 2u);
  ASSERT_EQ(tracker->GetTargets().size(), 1u);
  EXPECT_EQ(Rect(tracker->GetTargets()[0]), (std::vector<int>{100, 100, 200, 200}));
}

// A hand found on a detection image half the region's size, the region at
// (40, 30) in the frame: its box, skeleton and key point all reach the
// caller in frame coordinates, (v / 0.5) + origin.
TEST_F(HandTrackerTest, AHandAddedFromAShrunkRegionIsInFrameCoordinates) {
  auto tracker = MakeTracker({{"layer_name_skeleton", "s"}});
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 3, 1, 1});
  skeleton.values = {10, 20, 4};
  std::vector<dz_test::ScriptedBlob> run = Move(0, 0, 0.99f, 1, 50, 30);
  run.push_back(skeleton);
  Runs({run});
  cv_detection_result_t detection{{100, 100, 200, 200}, 0.8f, 0, 0, {0, 0}};
  const cv_rect_t roi{40, 30, 600, 400};
  ASSERT_EQ(tracker->AddTargets(&frame_, &detection, 1, 8, &frame_, CV_ORIENTATION_0, 0.5f, &roi), 1);
  const Target& t = tracker->GetTargets()[0];
  EXPECT_EQ(Rect(t), (std::vector<int>{240, 230, 440, 430}));
  ASSERT_EQ(t.result.extra_points.size(), 1u);
  EXPECT_EQ(t.result.extra_points[0].x, 110.f / 0.5f + 40.f);
  EXPECT_EQ(t.result.extra_points[0].y, 120.f / 0.5f + 30.f);
  EXPECT_EQ(t.result.extra_points[0].z, 4.f);
  ASSERT_EQ(t.result.points.size(), 1u);
  EXPECT_EQ(t.result.points[0].x, 150.f / 0.5f + 40.f);
  EXPECT_EQ(t.result.points[0].y, 130.f / 0.5f + 30.f);
}

// A turning tracker cuts a detected hand's patch by the detector's turn
// class (1 of 4: a quarter turn); a tracked frame whose skeleton shows no
// axis cuts it upright, whatever the detection said.
TEST_F(HandTrackerTest, TrackedFramesDoNotTakeTheDetectionsTurn) {
  auto tracker = MakeTracker({{"layer_name_skeleton", "s"}, {"rotation_points", {0, 1}}});
  dz_test::ScriptedBlob skeleton = dz_test::MakeBlob("s", {1, 6, 1, 1});
  skeleton.values = {50, 50, 0, 50, 50, 0};  // no axis
  std::vector<dz_test::ScriptedBlob> run = Move(0, 0, 0.99f, 1, 10, 20);
  run.push_back(skeleton);
  Runs({run, run});
  cv_detection_result_t detection{{100, 100, 200, 200}, 0.8f, 0, 1, {0, 0}};
  ASSERT_EQ(tracker->AddTargets(&frame_, &detection, 1, 8, &frame_, CV_ORIENTATION_0, 1.f, nullptr), 1);
  // The upright patch of the box the detection frame gave (within a pixel
  // of the detection: the turned box is read back through cos and sin).
  const cv_rect_t b = tracker->GetTargets()[0].detect_result.rect;
  const float side = static_cast<float>(std::max({b.right - b.left, b.bottom - b.top, 50}));
  const float left = static_cast<float>(b.left + b.right) / 2 - side / 2;
  const float top = static_cast<float>(b.top + b.bottom) / 2 - side / 2;
  tracker->Track(&frame_);
  ASSERT_EQ(tracker->GetTargetCount(), 1);
  const Target& t = tracker->GetTargets()[0];
  EXPECT_NEAR(t.result.points[0].x, left + 10 * side / 100, 1e-3);
  EXPECT_NEAR(t.result.points[0].y, top + 20 * side / 100, 1e-3);
  EXPECT_EQ(RunCount(), 2u);
}

TEST_F(HandTrackerTest, OverlapChainKeepsTheFirstHand) {
  auto tracker = MakeTracker();
  HandTracker::target_list set(3);
  const cv_rect_t rects[] = {{0, 0, 100, 100}, {30, 0, 130, 100}, {60, 0, 160, 100}};
  for (int i = 0; i < 3; ++i) {
    set[static_cast<size_t>(i)].detect_result.rect = rects[i];
    set[static_cast<size_t>(i)].id = 10 + i;
    set[static_cast<size_t>(i)].result.aux1 = 1;
  }
  tracker->SetTargets(set, nullptr);
  Runs({Move(0, 0, 0.95f, 1)});
  tracker->Track(&frame_);
  ASSERT_EQ(tracker->GetTargetCount(), 1);
  EXPECT_EQ(tracker->GetTargets()[0].id, 10);
}

TEST_F(HandTrackerTest, AHandLeavingTheFrameIsDropped) {
  auto tracker = MakeTracker();
  Runs({Move(0, 0, 0.99f, 1), Move(60, 0, 0.95f, 1), Move(60, 0, 0.2f, 7), Move(60, 0, 0.2f, 7)});
  ASSERT_EQ(Add(*tracker, {{520, 100, 620, 200}}), 1);
  tracker->Track(&frame_);
  EXPECT_EQ(tracker->GetTargets()[0].detect_result.rect.right, 640);  // clamped at the width
  tracker->Track(&frame_);
  EXPECT_EQ(tracker->GetTargetCount(), 1);
  tracker->Track(&frame_);
  EXPECT_EQ(tracker->GetTargetCount(), 0);
}

TEST_F(HandTrackerTest, TargetsFromOutsideGetTheirOwnStateAndIdsStayUnique) {
  auto tracker = MakeTracker();
  EXPECT_EQ(tracker->GetScoreThreshold(), 0.f);
  tracker->SetScoreThreshold(0.7f);
  EXPECT_EQ(tracker->GetScoreThreshold(), 0.f);
  tracker->SetDuplicateRemovalMode(1);
  EXPECT_EQ(tracker->GetDuplicateRemovalMode(), 1);
  EXPECT_EQ(tracker->GetPointsNum(), 1);

  HandTracker::target_list set(2);
  set[0].detect_result.rect = {0, 0, 100, 100};
  set[0].result.aux1 = 4;
  set[0].id = -1;  // unassigned: the counter must not wrap to 0
  set[1].detect_result.rect = {300, 0, 400, 100};
  set[1].id = 6;
  tracker->SetTargets(set, nullptr);
  auto* h = static_cast<HandTracker*>(tracker.get());
  EXPECT_EQ(h->next_id(), 7u);
  const HandTracker::hand_info_t* info = HandTracker::Info(tracker->GetTargets()[0]);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->track_status, 1);
  EXPECT_EQ(info->pending_label, 4);
  EXPECT_EQ(tracker->GetTarget(2), nullptr);
  EXPECT_EQ(tracker->GetTarget(-1), nullptr);

  // Merged targets: same id or contained ones are dropped; the others get a
  // state not shared with the list they came from.
  HandTracker::target_list incoming(3);
  incoming[0].id = 6;
  incoming[0].detect_result.rect = {500, 0, 600, 100};
  incoming[1].id = 20;
  incoming[1].detect_result.rect = {5, 0, 105, 100};
  incoming[2].id = 21;
  incoming[2].detect_result.rect = {500, 300, 600, 400};
  incoming[2].target_data = std::make_shared<HandTracker::hand_info_t>();
  tracker->MergeTargets(incoming, nullptr);
  ASSERT_EQ(tracker->GetTargetCount(), 3);
  EXPECT_EQ(tracker->GetTargets()[2].id, 21);
  EXPECT_NE(tracker->GetTargets()[2].target_data, incoming[2].target_data);
  EXPECT_EQ(h->next_id(), 22u);
  tracker->RemoveTargets({6, 21});
  EXPECT_EQ(tracker->GetTargetCount(), 1);
  tracker->Reset();
  EXPECT_EQ(tracker->GetTargetCount(), 0);
  EXPECT_EQ(h->next_id(), 22u);
}

TEST_F(HandTrackerTest, FactoryAndAlignerFailures) {
  EXPECT_THROW(handsdk::HandTrackerBaseFactory(nullptr), CV_Common_Exception);
  Package no_net({{"parameters", "{}"}}, {});
  handsdk::HandTrackerBaseFactory factory(no_net.get());
  try {
    factory.Create();
    ADD_FAILURE();
  } catch (const CV_Common_Exception& e) {
    EXPECT_EQ(e.code(), -8);
  }
}

// The multi-key-point aligner: finger blobs named by the configuration.
class MultiKeyPointTest : public HandTrackerTest {
 protected:
  json Config() {
    return {{"scale_ratio", 1.5},
            {"layer_name_thumb", "t"},
            {"layer_name_forefinger", "f"},
            {"layer_name_middlefinger", "m"},
            {"layer_name_ringfinger", "r"},
            {"layer_name_littlefinger", "l"}};
  }
  void Fingers(std::vector<bool> found) {
    const char* names[] = {"t", "f", "m", "r", "l"};
    Script("track_detect_model").named.clear();
    for (int k = 0; k < 5; ++k) {
      dz_test::ScriptedBlob b = dz_test::MakeBlob(names[k], {1, 2, 1, 1});
      b.values = found[static_cast<size_t>(k)] ? std::vector<float>{0.3f, 0.7f} : std::vector<float>{0.7f, 0.3f};
      Script("track_detect_model").named.push_back(b);
    }
  }
  std::vector<dz_test::ScriptedBlob> Outputs(std::vector<float> box) {
    std::vector<dz_test::ScriptedBlob> outs = HandOutputs(std::move(box), 0.99f, 2);
    dz_test::ScriptedBlob tips = dz_test::MakeBlob("tips", {1, 10, 1, 1});
    for (int i = 0; i < 10; ++i) tips.values[static_cast<size_t>(i)] = static_cast<float>(10 * i);
    outs.push_back(tips);
    return outs;
  }
};

TEST_F(MultiKeyPointTest, ConfigurationAndFingerDecoding) {
  json bad = Config();
  bad["layer_name_ringfinger"] = 3;
  for (const json& c : {bad, json::object()}) {
    Package package({{"parameters", c.dump()}}, {"track_detect_model"});
    handsdk::HandMultiKeyPointsAligner aligner;
    try {
      aligner.Init(package.get());
      ADD_FAILURE();
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), -8);
      EXPECT_STREQ(e.what(), "wrong finger parameters");
    }
  }
  Package package({{"parameters", Config().dump()}}, {"track_detect_model"});
  handsdk::HandMultiKeyPointsAligner aligner;
  aligner.Init(package.get());
  EXPECT_EQ(aligner.config().small_scale_ratio, 1.5f);
  EXPECT_EQ(aligner.config().detect_scale_ratio, 1.5f);

  // Box (100, 100, 200, 200), ratio 1.5: side 150 at (75, 75), scale 1.5.
  struct Case {
    std::vector<bool> found;
    std::vector<float> xs;
    int count, bits;
  } cases[] = {
      {{false, true, false, false, true}, {75.f + 20 * 1.5f, 75.f + 80 * 1.5f}, 2,
       (1 << 20) | (1 << 12) | 1},
      {{false, false, false, false, false}, {}, 0, 1 << 20},
      {{true, true, true, true, true}, {75, 105, 135, 165, 195}, 5, 0x111111},
  };
  for (const Case& c : cases) {
    Fingers(c.found);
    Script("track_detect_model").runs = {Outputs({50 / 1.5f, 50 / 1.5f, 150 / 1.5f, 150 / 1.5f})};
    cv_rect_t rect{100, 100, 200, 200};
    vizov::landmarks_result result;
    ASSERT_TRUE(aligner.AlignRect(&frame_, &rect, &result, true));
    std::vector<float> xs;
    for (const auto& p : result.points) xs.push_back(p.x);
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(result.aux3, static_cast<float>(c.count));
    EXPECT_EQ(static_cast<int>(result.aux4), c.bits);
    EXPECT_EQ(result.aux1, 2);
  }
  // A new box within IoU 0.9 leaves the rect exactly; a farther one replaces it.
  Script("track_detect_model").runs = {Outputs({27 / 1.5f, 25 / 1.5f, 127 / 1.5f, 125 / 1.5f})};
  cv_rect_t rect{100, 100, 200, 200};
  vizov::landmarks_result result;
  ASSERT_TRUE(aligner.AlignRect(&frame_, &rect, &result, false));
  EXPECT_EQ(rect.left, 100);
  Script("track_detect_model").runs = {Outputs({65 / 1.5f, 25 / 1.5f, 165 / 1.5f, 125 / 1.5f})};
  ASSERT_TRUE(aligner.AlignRect(&frame_, &rect, &result, false));
  EXPECT_EQ(rect.left, 140);
  // A short fingertip output or a missing finger blob: the target is kept.
  std::vector<dz_test::ScriptedBlob> outs = Outputs({0, 0, 100, 100});
  outs[3] = dz_test::MakeBlob("tips", {1, 8, 1, 1});
  Script("track_detect_model").runs = {outs};
  result.score = 0.25f;
  EXPECT_FALSE(aligner.AlignRect(&frame_, &rect, &result, false));
  EXPECT_EQ(result.score, 0.25f);
  Script("track_detect_model").named.pop_back();
  Script("track_detect_model").runs = {Outputs({0, 0, 100, 100})};
  EXPECT_THROW(aligner.AlignRect(&frame_, &rect, &result, false), CV_Common_Exception);
}

}  // namespace
}  // namespace hand_test
