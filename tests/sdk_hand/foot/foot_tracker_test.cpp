// The foot tracker over a scripted foot network: feet arriving, moving,
// leaving; settling per label, the pair reduction, merging, ids; and the C
// entries over a test detector.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "cv_common_hand.h"
#include "cv_common_tracking_compact_common.h"
#include "foot/cv_common_foot.h"
#include "foot/track/FootTrackerAlignment.h"
#include "foot_test_kit.h"
#include "imgproc/cv_common_exception.h"
#include "vizov/compact_track/detect_size.h"

namespace foot_test {
namespace {

using vizov::FootTrackerAligner;
using Target = FootTrackerAligner::target_type;

constexpr int kW = 320, kH = 240;

cv_detection_result_t Detection(const cv_rect_t& r, int label) {
  cv_detection_result_t d{};
  d.rect = r;
  d.label = label;
  d.score = 0.9f;
  return d;
}

struct Tracker {
  std::unique_ptr<FootPackage> package;
  std::unique_ptr<FootTrackerAligner> tracker;
  dz_test::NetworkScript* script = nullptr;
  FootFrame frame{kW, kH};
  explicit Tracker(const std::string& param = R"({"cls_threshold": 0.5})") {
    script = &ScriptFootNetwork();
    package = std::make_unique<FootPackage>(param);
    tracker = std::make_unique<FootTrackerAligner>(
        std::make_shared<vizov::AlignerFoot>(package->get(), -1));
    script->runs.clear();
  }
  int Add(std::vector<cv_detection_result_t> dets, int max = 2) {
    return tracker->AddTargets(&frame.image, dets.data(), static_cast<int>(dets.size()), max,
                               &frame.image, CV_ORIENTATION_0, 1.f, nullptr);
  }
  const Target& At(int i) { return *tracker->GetTarget(i); }
};

void ExpectFootAt(const Target& t, const Foot& f) {
  ASSERT_EQ(t.result.points.size(), f.size());
  for (size_t j = 0; j < f.size(); ++j) {
    EXPECT_NEAR(t.result.points[j].x, f[j].x, 0.05f);
    EXPECT_NEAR(t.result.points[j].y, f[j].y, 0.05f);
  }
}

TEST(FootTracker, AFootMovesLeavesAndTheSecondArrives) {
  Tracker t;
  const Foot a0 = MakeFoot(100, 120, 60);
  AddNewFootRuns(t.script, {80, 90, 120, 150}, 1, a0, 0.1f, 0.2f);
  EXPECT_EQ(t.Add({Detection({80, 90, 120, 150}, 1)}), 1);
  ASSERT_EQ(t.tracker->GetTargetCount(), 1);
  ExpectFootAt(t.At(0), a0);
  EXPECT_EQ(t.At(0).id, 0);
  EXPECT_EQ(t.At(0).detect_result.reserved[1], 1);
  // The rect spans the points.
  EXPECT_EQ(t.At(0).detect_result.rect.left, static_cast<int>(82));
  // Moving right by 5 per frame (beyond the smoothing radius).
  Foot prev = t.At(0).result.points;
  for (int k = 1; k <= 3; ++k) {
    const Foot ak = MakeFoot(100.f + 5 * k, 120, 60);
    AddTrackRun(t.script, {prev}, {1}, {ak}, {0.2f});
    t.tracker->Track(&t.frame.image);
    ASSERT_EQ(t.tracker->GetTargetCount(), 1);
    ExpectFootAt(t.At(0), ak);
    prev = t.At(0).result.points;
  }
  // Leaving: its score reaches cls_threshold.
  AddTrackRun(t.script, {prev}, {1}, {prev}, {0.5f});
  t.tracker->Track(&t.frame.image);
  EXPECT_EQ(t.tracker->GetTargetCount(), 0);
  // The second foot arrives with the next id.
  const Foot b = MakeFoot(220, 120, 60);
  AddNewFootRuns(t.script, {200, 90, 240, 150}, 2, b, 0.1f, 0.1f);
  EXPECT_EQ(t.Add({Detection({200, 90, 240, 150}, 2)}), 1);
  ExpectFootAt(t.At(0), b);
  EXPECT_EQ(t.At(0).id, 1);
  EXPECT_EQ(t.At(0).detect_result.label, 2);
  // Reset keeps the ids going.
  t.tracker->Reset();
  AddNewFootRuns(t.script, {200, 90, 240, 150}, 2, b, 0.1f, 0.1f);
  t.Add({Detection({200, 90, 240, 150}, 2)});
  EXPECT_EQ(t.At(0).id, 2);
}

TEST(FootTracker, AcceptanceSettlingAndPairReduction) {
  const Foot left = MakeFoot(100, 120, 60), right = MakeFoot(200, 120, 60);
  const cv_rect_t lr{80, 90, 120, 150}, rr{180, 90, 220, 150};
  {
    // Both labels in one call on an empty tracker: only the second stays.
    Tracker t;
    AddNewFootRuns(t.script, lr, 1, left, 0.1f, 0.1f);
    AddNewFootRuns(t.script, rr, 2, right, 0.1f, 0.2f);
    EXPECT_EQ(t.Add({Detection(lr, 1), Detection(rr, 2)}), 1);
    ASSERT_EQ(t.tracker->GetTargetCount(), 1);
    EXPECT_EQ(t.At(0).detect_result.label, 2);
  }
  struct Case {
    const char* name;
    float new_score;
    const Foot* new_foot;
    int new_label;
    int want_count;
    float want_first_score;  // score of the foot at position 0 afterwards
  };
  const Foot near = MakeFoot(103, 121, 60);  // IoU with `left` well above 0.5
  const Foot apart = MakeFoot(140, 120, 60); // IoU with `left` below 0.5
  const Case cases[] = {
      {"better, overlapping: the held foot stays", 0.1f, &near, 1, 1, 0.2f},
      {"better, apart: the newcomer replaces it", 0.1f, &apart, 1, 1, 0.1f},
      {"worse: dropped", 0.3f, &apart, 1, 1, 0.2f},
      {"other label, apart: both", 0.3f, &right, 2, 2, 0.2f},
      {"other label overlapping: the lower score", 0.1f, &near, 2, 1, 0.1f},
      {"score at cls_threshold: rejected", 0.5f, &right, 2, 1, 0.2f},
      {"other label in the detections is ignored", 0.1f, &right, 3, 1, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker t;
    AddNewFootRuns(t.script, lr, 1, left, 0.1f, 0.2f);
    ASSERT_EQ(t.Add({Detection(lr, 1)}), 1);
    const cv_rect_t r = vizov::AlignerFoot::BoxOfPoints(*c.new_foot);
    if (c.new_label == 1 || c.new_label == 2)
      AddNewFootRuns(t.script, r, c.new_label, *c.new_foot, 0.1f, c.new_score);
    t.Add({Detection(r, c.new_label)});
    ASSERT_EQ(t.tracker->GetTargetCount(), c.want_count);
    EXPECT_FLOAT_EQ(t.At(0).result.score, c.want_first_score);
  }
  {
    // "rotate_threshold": a first-pass score of 0.6 rejects the foot.
    Tracker t(R"({"cls_threshold": 0.5, "rotate_threshold": 0.5})");
    AddNewFootRuns(t.script, lr, 1, left, 0.6f, 0.1f);
    EXPECT_EQ(t.Add({Detection(lr, 1)}), 0);
    AddNewFootRuns(t.script, lr, 1, left, 0.4f, 0.1f);
    EXPECT_EQ(t.Add({Detection(lr, 1)}), 1);
  }
  {
    // Default cls_threshold 0: no foot is ever accepted.
    Tracker t("{}");
    AddNewFootRuns(t.script, lr, 1, left, 0.1f, 0.1f);
    EXPECT_EQ(t.Add({Detection(lr, 1)}), 0);
  }
}

TEST(FootTracker, MergeSetTargetsAndCountZero) {
  Tracker t;
  const Foot left = MakeFoot(100, 120, 60);
  AddNewFootRuns(t.script, {80, 90, 120, 150}, 2, left, 0.1f, 0.2f);
  ASSERT_EQ(t.Add({Detection({80, 90, 120, 150}, 2)}), 1);
  const Target held = t.At(0);
  Target same_label = held;
  same_label.id = 7;
  same_label.detect_result.rect = {250, 10, 300, 60};
  Target other = held;
  other.id = 9;
  other.detect_result.label = 1;
  // IoU exactly 0.3 with the held foot's rect is merged (the limit is
  // strictly above 0.3): build a rect of that overlap.
  const cv_rect_t h = held.detect_result.rect;
  other.detect_result.rect = h;
  t.tracker->MergeTargets({same_label}, &t.frame.image);
  EXPECT_EQ(t.tracker->GetTargetCount(), 1);
  Target far = other;
  far.detect_result.rect = {250, 10, 300, 60};
  t.tracker->MergeTargets({other, far}, &t.frame.image);  // overlapping one skipped
  ASSERT_EQ(t.tracker->GetTargetCount(), 2);
  EXPECT_EQ(t.At(1).id, 9);
  EXPECT_EQ(t.tracker->next_target_id(), 10u);
  // Count 0 with two overlapping feet: the pair reduction, -1.
  FootTrackerAligner::target_list two = {held, held};
  two[1].result.score = 0.05f;
  two[1].detect_result.label = 1;
  t.tracker->SetTargets(two, &t.frame.image);
  EXPECT_EQ(t.Add({}), -1);
  ASSERT_EQ(t.tracker->GetTargetCount(), 1);
  EXPECT_FLOAT_EQ(t.At(0).result.score, 0.05f);
  EXPECT_EQ(t.tracker->GetTarget(1), nullptr);
  EXPECT_EQ(t.tracker->GetTarget(-1), nullptr);
  // An id of -1 from the caller leaves the counter alone.
  FootTrackerAligner::target_list unassigned = {held};
  unassigned[0].id = -1;
  t.tracker->SetTargets(unassigned, &t.frame.image);
  EXPECT_EQ(t.tracker->next_target_id(), 10u);
}

// Feet of the other label are merged unless their IoU with a held foot is
// above 0.3; two feet are reduced to one only above IoU 0.5. Rects of 100 x
// 100 at (100, 100): a 30-wide strip inside has IoU exactly 0.3, a box
// shifted by 40 has 60 / 140.
TEST(FootTracker, MergeAndPairLimits) {
  Tracker t;
  Target held;
  held.detect_result = Detection({100, 100, 200, 200}, 2);
  held.result.score = 0.2f;
  held.id = 1;
  Target other = held;
  other.detect_result.label = 1;
  other.id = 2;
  // Merging: IoU 0.3 is no clash, 0.43 is.
  const struct {
    cv_rect_t rect;
    int count;
  } merges[] = {{{100, 100, 130, 200}, 2}, {{140, 100, 240, 200}, 1}};
  for (const auto& m : merges) {
    FootTrackerAligner::target_list one = {held};
    t.tracker->SetTargets(one, &t.frame.image);
    other.detect_result.rect = m.rect;
    t.tracker->MergeTargets({other}, &t.frame.image);
    EXPECT_EQ(t.tracker->GetTargetCount(), m.count) << m.rect.left;
  }
  // The pair reduction of a call without detections: IoU 0.43 keeps both,
  // 75 / 125 = 0.6 keeps one; of three feet apart the first two stay.
  const struct {
    std::vector<cv_rect_t> rects;
    int gained, count;
  } pairs[] = {{{{140, 100, 240, 200}}, 0, 2},
               {{{125, 100, 225, 200}}, -1, 1},
               {{{300, 100, 400, 200}, {500, 100, 600, 200}}, -1, 2}};
  for (const auto& c : pairs) {
    FootTrackerAligner::target_list feet = {held};
    for (const cv_rect_t& r : c.rects) {
      feet.push_back(other);
      feet.back().detect_result.rect = r;
      feet.back().id = static_cast<int64_t>(feet.size());
    }
    t.tracker->SetTargets(feet, &t.frame.image);
    EXPECT_EQ(t.Add({}), c.gained) << c.rects[0].left;
    ASSERT_EQ(t.tracker->GetTargetCount(), c.count) << c.rects[0].left;
    EXPECT_EQ(t.At(0).id, 1);
  }
}

TEST(FootTracker, GreyFramesAreAlignedInColour) {
  Tracker t;
  FootFrame gray(kW, kH, CV_PIX_FMT_GRAY8);
  const Foot f = MakeFoot(100, 120, 60);
  AddNewFootRuns(t.script, {80, 90, 120, 150}, 1, f, 0.1f, 0.2f);
  cv_detection_result_t d = Detection({80, 90, 120, 150}, 1);
  EXPECT_EQ(t.tracker->AddTargets(&gray.image, &d, 1, 2, &gray.image, CV_ORIENTATION_0, 1.f,
                                  nullptr),
            1);
  AddTrackRun(t.script, {t.At(0).result.points}, {1}, {f}, {0.2f});
  t.tracker->Track(&gray.image);
  EXPECT_EQ(t.tracker->GetTargetCount(), 1);
  ASSERT_FALSE(t.script->inputs.empty());
  EXPECT_EQ(t.script->inputs.back()[0].shape[1], 3);
}

// A detector that reports one fixed detection.
class OneFootDetector : public vizov::DetectorBase<cv_detection_result_t> {
 public:
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t*, cv_detection_result_t** out, int* count) override {
    *out = new cv_detection_result_t[1];
    (*out)[0] = Detection({80, 90, 120, 150}, 2);
    *count = 1;
    return 0;
  }
};

TEST(FootTracker, CEntries) {
  auto& script = ScriptFootNetwork();
  FootPackage package(R"({"cls_threshold": 0.5})");
  FootPackage bad("{oops");
  OneFootDetector detector;
  cv_compact_tracker_t* h = nullptr;
  EXPECT_EQ(cv_common_foot_tracker_create(nullptr, &detector, 0, &h), -1);
  EXPECT_EQ(cv_common_foot_tracker_create(package.handle(), nullptr, 0, &h), -1);
  EXPECT_EQ(cv_common_foot_tracker_create(package.handle(), &detector, 0, nullptr), -1);
  EXPECT_EQ(cv_common_foot_tracker_create(bad.handle(), &detector, 0, &h), -8);
  EXPECT_EQ(h, nullptr);
  EXPECT_LT(cv_common_foot_tracker_create_from_file("/nonexistent/foot.model", &detector, 0, &h), 0);
  ASSERT_EQ(cv_common_foot_tracker_create_alt(package.handle(), &detector, 0, &h), 0);
  script.runs.clear();
  const Foot f = MakeFoot(100, 120, 60);
  AddNewFootRuns(&script, {80, 90, 120, 150}, 2, f, 0.1f, 0.2f);
  FootFrame frame(kW, kH);
  cv_target_t* out = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_tracking_compact_track(h, &frame.image, CV_ORIENTATION_0, &out, &count),
            0);
  EXPECT_EQ(count, 1);
  if (count == 1) {
    EXPECT_EQ(out[0].detection.label, 2);
    EXPECT_EQ(out[0].landmarks.point_count, kPoints);
  }
  cv_common_tracking_compact_release_result(out, count);
  cv_common_hand_tracker_destroy(h);
}

TEST(FootTracker, TwoThreadHandle) {
  // The worker aligns detections while the calling thread tracks; run once
  // under ThreadSanitizer. One repeated network answer: a foot standing in
  // the patch with score 0.1.
  auto& script = ScriptFootNetwork();
  const Foot standing = MakeFoot(kSide / 2.f, kSide / 2.f, kSide * 0.6f);
  script.runs = {FootOutputs({standing}, {0.1f})};
  FootPackage package(R"({"cls_threshold": 0.5})");
  OneFootDetector detector;
  cv_compact_tracker_t* h = nullptr;
  ASSERT_EQ(cv_common_foot_tracker_create(package.handle(), &detector,
                                          vizov::kTrackerFlagTwoThread, &h),
            0);
  FootFrame frame(kW, kH);
  int found = 0;
  for (int i = 0; i < 400 && found < 5; ++i) {
    cv_target_t* out = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_tracking_compact_track(h, &frame.image, CV_ORIENTATION_0, &out, &count),
              0);
    if (count > 0) {
      ++found;
      EXPECT_EQ(count, 1);
      EXPECT_EQ(out[0].detection.label, 2);
    }
    cv_common_tracking_compact_release_result(out, count);
    if (found == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(found, 5);
  cv_common_hand_tracker_destroy(h);
}

}  // namespace
}  // namespace foot_test
