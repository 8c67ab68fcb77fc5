/*
 * Checks the hand detector and tracker entry points against scripted network outputs, so that
 * labels, scores, ids and return codes can be compared exactly. The fixture scripts a proposal
 * network and a hand network by name and builds one detector; a test may replace those scripts
 * before it creates a tracker on that detector. Frames then pass through the tracking calls, and
 * the returned records go back through the matching release call. Trackers are destroyed inside
 * each test, before TearDown destroys the detector they were given.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cv_common_hand.h"
#include "hand_detector.h"
#include "hand_test_kit.h"
#include "vizov/compact_track/detect_size.h"
#include "vizov/compact_track/tracker_base.h"

namespace hand_test {
namespace {

// Labels 1, 2 and 0 become 0, 1 and -1. The entry that falls to -1 also loses its score, 0.7 to 0,
// but stays in the array with its box and rotation unchanged.
TEST(HandDetectorLabels, ShiftedDownByOne) {
  cv_detection_result_t r[3] = {{{1, 2, 3, 4}, 0.9f, 1, 0, {0, 0}},
                                {{5, 6, 7, 8}, 0.8f, 2, 1, {0, 0}},
                                {{9, 9, 20, 20}, 0.7f, 0, 2, {0, 0}}};
  handsdk::ShiftHandLabels(r, 3);
  EXPECT_EQ(r[0].label, 0);
  EXPECT_EQ(r[1].label, 1);
  EXPECT_EQ(r[2].label, -1);
  EXPECT_EQ(r[0].score, 0.9f);
  EXPECT_EQ(r[2].score, 0.f);
  EXPECT_EQ(r[2].rect.right, 20);
  EXPECT_EQ(r[2].rotation, 2);
  // With a count of 0 nothing may be touched: a second shift would have turned label 0 into -1.
  handsdk::ShiftHandLabels(r, 0);
  EXPECT_EQ(r[0].label, 0);
}

// A hand detector whose proposal network finds one hand, and hand trackers
// over a hand package with the scripted aligner.
class HandEntriesTest : public ScriptedTest {
 protected:
  // The base SetUp has to be called by hand because this one overrides it, and it comes first so
  // that the scripts below are laid on a prepared fixture.
  void SetUp() override {
    ScriptedTest::SetUp();
    // The score 0.9 is above the detector's threshold of 0.5, so one hand is found;
    // NoHandAndRefusedFrames swaps in 0.1 to get none.
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 3, 4, 0.9f)};
    // Four box values and one point, then score 0.99 and class 1. This single run answers however
    // many frames a test tracks.
    Script("track_model").runs = {HandOutputs({0, 0, 100, 100, 40, 60}, 0.99f, 1)};
    // No runs are set here; MultiKeyPointRecords fills them in for each label it tries.
    Script("track_detect_model");
    detector_package_ = std::make_unique<detect_test::Package>(
        "Hand_detect", std::vector<std::pair<std::string, std::string>>{{"parameters", detect_test::BaseConfig().dump()}},
        std::vector<std::string>{"rpn"});
    ASSERT_EQ(cv_common_hand_detector_create(detector_package_->get(), &detector_), 0);
    bytes_ = PhotoBgr(320, 240);
    frame_ = ImageOver(bytes_, 320, 240, CV_PIX_FMT_BGR888);
  }
  void TearDown() override {
    cv_common_hand_detector_destroy(detector_);
    ScriptedTest::TearDown();
  }
  // The package is a local and is gone when this returns, so a tracker must be able to work
  // without it after creation. EXPECT is used because a fatal assertion cannot be used in a
  // function that returns a value; on failure the caller gets the null handle.
  cv_hand_tracker_t* Tracker(int flags = 0, const json& config = json::object()) {
    Package package({{"parameters", config.dump()}}, {"track_model"});
    cv_hand_tracker_t* t = nullptr;
    EXPECT_EQ(cv_common_hand_tracker_create(package.get(), detector_, flags, &t), 0);
    return t;
  }
  std::unique_ptr<detect_test::Package> detector_package_;
  cv_hand_detector_t* detector_ = nullptr;
  std::vector<uint8_t> bytes_;
  // Built over bytes_, which is a member too so that the pixels last as long as the image.
  cv_image_t frame_{};
};

TEST_F(HandEntriesTest, DetectedHandIsTrackedAndReported) {
  cv_detection_result_t* found = nullptr;
  int count = 0;
  ASSERT_EQ(detector_->Detect(&frame_, &found, &count), 0);
  // The shift clears label and score but does not drop the entry, so the hand still counts and can
  // start a track.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(found[0].label, -1);  // the proposal's label 0, shifted
  EXPECT_EQ(found[0].score, 0.f);
  // The array from Detect belongs to the caller and is freed with delete[], unlike tracker
  // records, which have their own release calls.
  delete[] found;
  float threshold = 0.f;
  ASSERT_EQ(cv_common_detection_get_threshold(detector_, &threshold), 0);
  EXPECT_EQ(threshold, 0.5f);  // the inner detector's, not the adapter's 0

  cv_hand_tracker_t* tracker = Tracker();
  cv_target_t* one = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_track(tracker, &frame_, &one), 0);
  EXPECT_EQ(one->id, 0);
  // This label comes from the hand network's class 1, since the detector itself reported -1.
  EXPECT_EQ(one->detection.label, 1);
  EXPECT_EQ(one->landmarks.label, 1);
  EXPECT_EQ(one->landmarks.score, 0.99f);
  EXPECT_EQ(one->landmarks.label_score, 0.9f);
  EXPECT_EQ(one->landmarks.point_count, 1);
  EXPECT_EQ(one->detection.score, 0.f);  // only the named fields are filled
  EXPECT_EQ(one->landmarks.extra, nullptr);
  EXPECT_GT(one->detection.rect.right, one->detection.rect.left);
  cv_common_hand_tracker_release_result(one);

  cv_target_t* all = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_track_all(tracker, &frame_, &all, &count), 0);
  ASSERT_EQ(count, 1);
  // The same tracker sees the frame again, and the hand keeps id 0 instead of being counted as a
  // new one.
  EXPECT_EQ(all[0].id, 0);
  EXPECT_EQ(all[0].landmarks.point_count, 1);
  EXPECT_EQ(all[0].landmarks.points[2], 0.f);
  cv_common_hand_tracker_release_results(all, count);

  // A region of interest away from the hand: the hand is still tracked.
  cv_rect_t roi{0, 0, 40, 40};
  // The tracker already holds the hand from the two calls before, so the region does not remove
  // it.
  ASSERT_EQ(cv_common_hand_tracker_track_all_roi(tracker, &frame_, &roi, &all, &count), 0);
  EXPECT_EQ(count, 1);
  cv_common_hand_tracker_release_results(all, count);
  cv_common_hand_tracker_destroy(tracker);
}

// The record's detection label is the one the hand was found with; the
// landmark label follows the tracked frames (a change takes three).
TEST_F(HandEntriesTest, DetectionLabelStaysWhileTheLandmarkLabelChanges) {
  Script("track_model").runs = {HandOutputs({0, 0, 100, 100, 40, 60}, 0.99f, 1)};
  for (int i = 0; i < 3; ++i) Script("track_model").runs.push_back(HandOutputs({0, 0, 100, 100, 40, 60}, 0.95f, 4));
  cv_hand_tracker_t* tracker = Tracker();
  // Frame 1 gives class 1. Frames 2 and 3 give class 4 but still report 1, and frame 4, the third
  // in a row with class 4, switches the report to 4.
  const int landmark_labels[] = {1, 1, 1, 4};
  for (int want : landmark_labels) {
    cv_target_t* one = nullptr;
    ASSERT_EQ(cv_common_hand_tracker_track(tracker, &frame_, &one), 0);
    EXPECT_EQ(one->landmarks.label, want);
    EXPECT_EQ(one->detection.label, 1);
    cv_common_hand_tracker_release_result(one);
  }
  cv_common_hand_tracker_destroy(tracker);
}

// Finding no hand is a success with code 0, not an error; the single and the list call report it
// differently.
TEST_F(HandEntriesTest, NoHandAndRefusedFrames) {
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 3, 4, 0.1f)};
  cv_hand_tracker_t* tracker = Tracker();
  cv_target_t* one = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_track(tracker, &frame_, &one), 0);
  // The single call hands out a record even without a hand: labels and id are -1, points is
  // allocated and zeroed, and the record still has to be released.
  EXPECT_EQ(one->detection.label, -1);
  EXPECT_EQ(one->landmarks.label, -1);
  EXPECT_EQ(one->id, -1);
  ASSERT_NE(one->landmarks.points, nullptr);
  EXPECT_EQ(one->landmarks.points[0], 0.f);
  EXPECT_EQ(one->landmarks.point_count, 0);
  cv_common_hand_tracker_release_result(one);

  // The list call sets the count to 0 and leaves the caller's pointer alone, so there is nothing
  // to release. The sentinel address and the starting count of 7 make both visible.
  cv_target_t sentinel{};
  cv_target_t* all = &sentinel;
  int count = 7;
  ASSERT_EQ(cv_common_hand_tracker_track_all(tracker, &frame_, &all, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(all, &sentinel);

  // One byte per pixel, 76800 in all, is enough for the gray format. NV12 and YUV420P would need
  // 115200, so their refusal with -6 has to come before the pixels are read.
  std::vector<uint8_t> gray(320 * 240, 80);
  const struct {
    int format;
    int code;
  } formats[] = {{CV_PIX_FMT_NV12, -6}, {CV_PIX_FMT_YUV420P, -6}, {CV_PIX_FMT_GRAY8, 0}};
  for (const auto& f : formats) {
    cv_image_t image = ImageOver(gray, 320, 240, f.format);
    // Reset on each pass so that the check below shows whether this call wrote a record; a refused
    // format must leave it null, and releasing null is allowed.
    one = nullptr;
    EXPECT_EQ(cv_common_hand_tracker_track(tracker, &image, &one), f.code) << f.format;
    EXPECT_EQ(one == nullptr, f.code != 0);
    cv_common_hand_tracker_release_result(one);
  }
  // A null tracker has its own code, -2, while a null frame or count gives -1.
  EXPECT_EQ(cv_common_hand_tracker_track(nullptr, &frame_, &one), -2);
  EXPECT_EQ(cv_common_hand_tracker_track(tracker, nullptr, &one), -1);
  EXPECT_EQ(cv_common_hand_tracker_track_all(tracker, &frame_, &all, nullptr), -1);
  EXPECT_EQ(cv_common_hand_multi_key_points_tracker_track(tracker, &frame_, &all, nullptr), -1);
  cv_common_hand_tracker_destroy(tracker);
  // Destroy and release accept null and do nothing, even when the count passed along is 3.
  cv_common_hand_tracker_destroy(nullptr);
  cv_common_hand_tracker_release_result(nullptr);
  cv_common_hand_tracker_release_results(nullptr, 3);
}

// Null arguments give -1 and packages that cannot be used give -8. For a path that cannot be
// opened only a negative code is required.
TEST_F(HandEntriesTest, CreationCodes) {
  cv_hand_tracker_t* t = nullptr;
  cv_hand_detector_t* d = nullptr;
  Package hand({{"parameters", "{}"}}, {"track_model"});
  Package refused({{"parameters", R"({"inputimage_format": "rgb"})"}}, {"track_model"});
  Package no_detector({{"parameters", "{}"}}, {});
  EXPECT_EQ(cv_common_hand_tracker_create(nullptr, detector_, 0, &t), -1);
  EXPECT_EQ(cv_common_hand_tracker_create(hand.get(), nullptr, 0, &t), -1);
  EXPECT_EQ(cv_common_hand_tracker_create(hand.get(), detector_, 0, nullptr), -1);
  EXPECT_EQ(cv_common_hand_tracker_create(refused.get(), detector_, 0, &t), -8);
  // This package holds "track_model" alone, while the multi-key-point tracker works from
  // "track_detect_model".
  EXPECT_EQ(cv_common_hand_multi_key_points_tracker_create(hand.get(), detector_, 0, &t), -8);
  EXPECT_EQ(cv_common_hand_detector_create(no_detector.get(), &d), -8);
  EXPECT_EQ(cv_common_hand_detector_create(nullptr, &d), -1);
  EXPECT_LT(cv_common_hand_detector_create_from_file("/nonexistent.model", &d), 0);
  EXPECT_LT(cv_common_hand_tracker_create_from_file("/nonexistent.model", detector_, 0, &t), 0);
  // No failed creation may have written a handle, so both are still null after all the calls
  // above.
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(d, nullptr);
}

// What a tracking package's targets carry, read from its parameters: the
// label is the side only under "handedness", a skeleton only when named.
TEST_F(HandEntriesTest, PackageInfoReadsTheLabelKindAndTheSkeleton) {
  // The outputs start at 7, a value the function never reports in these cases, so the unparsable
  // row shows that on -8 neither output is written. A label_kind that is a number instead of a
  // string is read as 0 and is not an error.
  const struct {
    const char* parameters;
    int code, label_kind, skeleton;
  } cases[] = {
      {"{}", 0, 0, 0},
      {R"({"label_kind": "handedness"})", 0, 1, 0},
      {R"({"label_kind": "gesture", "layer_name_skeleton": "s"})", 0, 0, 1},
      {R"({"label_kind": "handedness", "layer_name_skeleton": "s"})", 0, 1, 1},
      {R"({"label_kind": 1, "layer_name_skeleton": ""})", 0, 0, 0},
      {"{not json", -8, 7, 7},
  };
  for (const auto& c : cases) {
    Package package({{"parameters", c.parameters}}, {"track_model"});
    int label_kind = 7, skeleton = 7;
    EXPECT_EQ(cv_common_hand_tracker_package_info(package.get(), &label_kind, &skeleton), c.code)
        << c.parameters;
    EXPECT_EQ(label_kind, c.label_kind) << c.parameters;
    EXPECT_EQ(skeleton, c.skeleton) << c.parameters;
  }
  Package package({{"parameters", "{}"}}, {"track_model"});
  int value = 0;
  // Each of the three pointers is required; leaving out one gives -1.
  EXPECT_EQ(cv_common_hand_tracker_package_info(nullptr, &value, &value), -1);
  EXPECT_EQ(cv_common_hand_tracker_package_info(package.get(), nullptr, &value), -1);
  EXPECT_EQ(cv_common_hand_tracker_package_info(package.get(), &value, nullptr), -1);
}

// Label 0 is a hand like any other: its record is filled.
TEST_F(HandEntriesTest, MultiKeyPointRecords) {
  for (const int label : {3, 0}) {
    SCOPED_TRACE(label);
    // The loop below appends five blobs per label, so without this the second pass would start
    // with the first pass's five still in place.
    Script("track_detect_model").named.clear();
    // The lambda is called on the spot to build a single run: box, score and class outputs, with
    // ten tip values of 20 appended as a further blob.
    Script("track_detect_model").runs = {[label] {
      std::vector<dz_test::ScriptedBlob> outs = HandOutputs({0, 0, 100, 100}, 0.99f, label);
      dz_test::ScriptedBlob tips = dz_test::MakeBlob("tips", {1, 10, 1, 1}, 20.f);
      outs.push_back(tips);
      return outs;
    }()};
    const char* names[] = {"t", "f", "m", "r", "l"};
    for (int k = 0; k < 5; ++k) {
      dz_test::ScriptedBlob b = dz_test::MakeBlob(names[k], {1, 2, 1, 1});
      // A finger counts as shown when its second value is the larger: 0.1 against 0.5 for k = 1
      // and 3, while 0.9 against 0.5 leaves the other three out.
      b.values = {k % 2 ? 0.1f : 0.9f, 0.5f};  // forefinger and ring finger
      Script("track_detect_model").named.push_back(b);
    }
    Package package({{"parameters", json({{"layer_name_thumb", "t"},
                                          {"layer_name_forefinger", "f"},
                                          {"layer_name_middlefinger", "m"},
                                          {"layer_name_ringfinger", "r"},
                                          {"layer_name_littlefinger", "l"}}).dump()}},
                    {"track_detect_model"});
    cv_hand_tracker_t* t = nullptr;
    ASSERT_EQ(cv_common_hand_multi_key_points_tracker_create(package.get(), detector_, 0, &t), 0);
    cv_target_t* all = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_hand_multi_key_points_tracker_track(t, &frame_, &all, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(all[0].landmarks.point_count, 2);
    EXPECT_EQ(all[0].landmarks.value0, 2.f);
    // The forefinger sets bit 12 and the ring finger bit 4, beside bit 20: 1048576 + 4096 + 16 =
    // 1052688. That is below 2^24, so even a float holds it exactly.
    EXPECT_EQ(static_cast<int>(all[0].landmarks.value1), (1 << 20) | (1 << 12) | (1 << 4));
    EXPECT_EQ(all[0].landmarks.label, label);
    EXPECT_EQ(all[0].detection.label, label);
    cv_common_hand_tracker_release_results(all, count);
    // The single-point call gives each record only the first point.
    ASSERT_EQ(cv_common_hand_tracker_track_all(t, &frame_, &all, &count), 0);
    EXPECT_EQ(all[0].landmarks.point_count, 1);
    cv_common_hand_tracker_release_results(all, count);
    cv_common_hand_tracker_destroy(t);
  }
}

// Detection runs on a worker thread here, so the frame on which a hand appears is not fixed. The
// test therefore checks ids, labels and bounds on the count, not an exact sequence.
TEST_F(HandEntriesTest, TwoThreadHandleOverManyFrames) {
  // The detector's first run builds its networks: done here.
  cv_detection_result_t* found = nullptr;
  int n = 0;
  ASSERT_EQ(detector_->Detect(&frame_, &found, &n), 0);
  delete[] found;
  cv_hand_tracker_t* t = Tracker(static_cast<int>(vizov::kTrackerFlagTwoThread));
  // Frames here come far faster than a camera's: without catch-up requests
  // the worker's detection is merged as soon as it is done. A limit of two
  // keeps the worker detecting while the calling thread tracks the hand.
  ASSERT_EQ(cv_common_tracking_compact_set_param(t, CV_TRACKING_COMPACT_SAMPLE_RATE, 1 << 30, nullptr), 0);
  ASSERT_EQ(cv_common_tracking_compact_set_param(t, CV_TRACKING_COMPACT_TARGET_LIMIT, 2, nullptr), 0);
  // The scripted hand drifts by a pixel a frame (odd box side); once it has
  // left its detection the worker adds the detection as a second hand.
  auto track = [&](int* count) {
    cv_target_t* all = nullptr;
    EXPECT_EQ(cv_common_hand_tracker_track_all(t, &frame_, &all, count), 0);
    if (*count > 0) {
      EXPECT_EQ(all[0].id, 0);
      for (int i = 0; i < *count; ++i) {
        EXPECT_EQ(all[i].landmarks.label, 1);
        if (i > 0) {
          EXPECT_GT(all[i].id, all[i - 1].id);  // unique, in arrival order
        }
      }
      cv_common_hand_tracker_release_results(all, *count);
    }
  };
  int count = 0;
  // Wait (bounded) for the worker's first detection.
  for (int waited = 0; waited < 60000 && count == 0; ++waited) {
    track(&count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(count, 1);
  // The count may move between 1 and 2 as the worker adds a second hand, but it must not reach 0
  // or pass the limit of two.
  for (int frame = 0; frame < 300; ++frame) {
    track(&count);
    ASSERT_GE(count, 1) << frame;
    ASSERT_LE(count, 2) << frame;
  }
  // The direct Detect call accounts for one input and the worker's first detection for another, so
  // more than two means that the worker went on detecting after the first hand was found.
  EXPECT_GT(Script("rpn").inputs.size(), 2u);
  // Has to come before TearDown, which destroys the detector the worker uses.
  cv_common_hand_tracker_destroy(t);
}

}  // namespace
}  // namespace hand_test
