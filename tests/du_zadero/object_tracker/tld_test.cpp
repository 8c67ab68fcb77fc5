// The whole tracker on the synthetic video, its first frame, its refusals and
// two trackers running side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "log_capture.h"
#include "object_tracker/box_overlap.h"
#include "object_tracker/tld.h"
#include "tracker_test_helpers.h"
#include "tracking_video.h"

namespace dovoradad {
namespace tld {
namespace {

using object_tracker_test::TrackingVideo;

// The look-alike is the target with only its left columns kept, the rest
// other noise (27 to 30 columns give two clusters; at 26 the search no
// longer accepts the look-alike, at 31 the two rate too alike to choose).
constexpr int kLookAlikeColumns = 28;
using object_tracker_test::VideoPhase;
using object_tracker_test::VideoTarget;

struct FrameResult {
  bool present = false;
  TrackBox box;
  float confidence = 0.0f;
  bool valid = false;
};

// The padded frames of the whole video, made once.
const std::vector<std::vector<uint8_t>>& videoFrames(const TrackingVideo& video, int* w, int* h) {
  static std::vector<std::vector<uint8_t>> frames;
  static int width = 0, height = 0;
  if (frames.empty())
    for (int i = 0; i < video.frameCount(); ++i) frames.push_back(video.paddedGrey(i, &width, &height));
  *w = width;
  *h = height;
  return frames;
}

// A frame of whole grey levels as the tracker gets it.
std::vector<uint8_t> bytesOf(const Matrix& m) {
  std::vector<uint8_t> b(m.count());
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(m.data()[i]);
  return b;
}

// A tracker set to w x h frames and marked at `box` on `bytes`.
testing::AssertionResult markTarget(TLD& tracker, const std::vector<uint8_t>& bytes, int w, int h,
                                    const TrackBox& box) {
  tracker.setFrameGeometry(w, h);
  if (tracker.initTarget(bytes.data(), box, w, h)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the target was refused";
}

TrackBox paddedTruth(const TrackingVideo& video, int frame) {
  TrackBox b;
  TrackingVideo::toPadded(video.target(frame), &b.x, &b.y, &b.width, &b.height);
  return b;
}

std::vector<FrameResult> runVideo(const TrackingVideo& video, bool print) {
  int w = 0, h = 0;
  const auto& frames = videoFrames(video, &w, &h);
  TLD tracker;
  tracker.setFrameGeometry(w, h);
  TrackBox start = paddedTruth(video, 0);
  start.tag = 1;
  std::vector<FrameResult> results;
  if (!tracker.initTarget(frames[0].data(), start, w, h)) return results;
  for (int i = 1; i < video.frameCount(); ++i) {
    EXPECT_TRUE(tracker.processFrame(frames[i].data(), w, h));
    FrameResult r;
    r.present = tracker.resultBox() != nullptr;
    if (r.present) r.box = *tracker.resultBox();
    r.confidence = tracker.resultConfidence();
    r.valid = tracker.targetValid();
    results.push_back(r);
    if (print) {
      const VideoTarget t = video.target(i);
      const TrackBox truth = paddedTruth(video, i);
      const float error = r.present ? std::hypot(r.box.x + r.box.width / 2 - truth.x - truth.width / 2,
                                                 r.box.y + r.box.height / 2 - truth.y - truth.height / 2)
                                    : -1.0f;
      std::printf("frame %3d phase %d visible %d: box %d conf %.3f valid %d centre error %6.2f overlap %.3f\n", i,
                  static_cast<int>(t.phase), t.visible, r.present, r.confidence, r.valid, error,
                  r.present ? boxOverlap(r.box, truth) : 0.0f);
    }
  }
  return results;
}

class TLDVideoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    video_ = new TrackingVideo;
    ASSERT_TRUE(video_->load());
  }
  static void TearDownTestSuite() {
    delete video_;
    delete firstRun_;
    firstRun_ = nullptr;
  }
  // The first run over the video, made once for the tests that read it.
  static const std::vector<FrameResult>& firstRun() {
    if (firstRun_ == nullptr) firstRun_ = new std::vector<FrameResult>(runVideo(*video_, true));
    return *firstRun_;
  }
  static TrackingVideo* video_;
  static std::vector<FrameResult>* firstRun_;
};
TrackingVideo* TLDVideoTest::video_ = nullptr;
std::vector<FrameResult>* TLDVideoTest::firstRun_ = nullptr;

TEST_F(TLDVideoTest, FollowsLosesAndRefindsTheTarget) {
  const TrackingVideo& video = *video_;
  const std::vector<FrameResult>& results = firstRun();
  ASSERT_EQ(results.size(), static_cast<size_t>(video.frameCount() - 1));
  auto at = [&](int frame) { return results[frame - 1]; };

  // Confirmation: above 0.65, or above 0.5 right after a confirmed frame.
  for (int i = 2; i < video.frameCount(); ++i) {
    const FrameResult r = at(i);
    if (r.valid) {
      EXPECT_TRUE(r.confidence > 0.65f || (at(i - 1).valid && r.confidence > 0.5f)) << i;
    }
  }
  // Moving and growing: followed closely and confirmed.
  for (int i = 1; i < video.phaseStart(VideoPhase::kCovered); ++i) {
    const FrameResult r = at(i);
    ASSERT_TRUE(r.present) << i;
    EXPECT_TRUE(r.valid) << i;
    EXPECT_GT(boxOverlap(r.box, paddedTruth(video, i)), 0.6f) << i;
  }
  // Nothing is confirmed under the card.
  for (int i = video.phaseStart(VideoPhase::kCovered); i < video.phaseStart(VideoPhase::kReappeared); ++i)
    EXPECT_FALSE(at(i).valid) << i;
  // Found again within 10 frames of reappearing, and followed from there
  // while it is in view. (Grown by 1.3 and found by the detector, it rates
  // just under the 0.65 that would confirm it again.)
  const int back = video.phaseStart(VideoPhase::kReappeared);
  int found = -1;
  for (int i = back; i < back + 10 && found < 0; ++i)
    if (at(i).present && boxOverlap(at(i).box, paddedTruth(video, i)) > 0.5f) found = i;
  ASSERT_GE(found, 0);
  for (int i = found; i < video.frameCount() && video.target(i).phase == VideoPhase::kReappeared; ++i) {
    ASSERT_TRUE(at(i).present) << i;
    EXPECT_GT(boxOverlap(at(i).box, paddedTruth(video, i)), 0.5f) << i;
  }
  // No box within 10 frames of leaving the frame.
  int gone = 0;
  while (video.target(gone).phase != VideoPhase::kGone) ++gone;
  ASSERT_LT(gone + 10, video.frameCount());
  for (int i = gone + 10; i < video.frameCount(); ++i) EXPECT_FALSE(at(i).present) << i;
}

// A confirmed box must keep confirming itself: its own likeness (against
// all the views learned) passes 0.65, or did so on a frame of the track it
// has been carried on since, passing 0.5 on every frame in between, however
// many. Under the card nothing passes, so nothing stays confirmed; a loss
// the caller reports clears the confirmation at once.
TEST_F(TLDVideoTest, AConfirmedBoxKeepsConfirmingItself) {
  const TrackingVideo& video = *video_;
  int w = 0, h = 0;
  const auto& frames = videoFrames(video, &w, &h);
  TLD tracker;
  tracker.setFrameGeometry(w, h);
  TrackBox start = paddedTruth(video, 0);
  start.tag = 1;
  ASSERT_TRUE(tracker.initTarget(frames[0].data(), start, w, h));
  std::vector<bool> confirmed{true};
  std::vector<float> score{1.0f};
  const int dropAt = 10;
  for (int i = 1; i < video.frameCount(); ++i) {
    ASSERT_TRUE(tracker.processFrame(frames[i].data(), w, h));
    confirmed.push_back(tracker.resultConfirmed());
    score.push_back(tracker.resultScore());
    if (i == dropAt) {
      ASSERT_TRUE(tracker.resultConfirmed());
      tracker.dropConfirmation();
      EXPECT_FALSE(tracker.resultConfirmed());
      confirmed.back() = false;
    }
  }
  for (int i = 1; i < video.frameCount(); ++i) {
    if (!confirmed[i]) continue;
    EXPECT_GT(score[i], 0.5f) << i;
    int since = i;
    while (since > 0 && confirmed[since] && !(score[since] > 0.65f)) --since;
    EXPECT_TRUE(confirmed[since] && score[since] > 0.65f) << i;
    // After the reported loss only the box's own likeness confirms it.
    if (i == dropAt + 1) {
      EXPECT_GT(score[i], 0.65f);
    }
  }
  for (int i = video.phaseStart(VideoPhase::kCovered) + 11; i < video.phaseStart(VideoPhase::kReappeared); ++i)
    EXPECT_FALSE(confirmed[i]) << i;

  // A target whose look fades into another one and back while flow follows
  // it on its track. Without learning the ratings follow the look alone: the
  // box stays confirmed for as long as every frame rates it above 0.5; once
  // a frame does not, only a frame that passes 0.65 confirms it again. With
  // learning the views it shows on the way are learned, and the box is
  // confirmed on every frame: the object has turned, and it is the same
  // object.
  constexpr int kW = 128, kH = 96, kSide = 32, kFade = 30;
  const Matrix background = randomFrame(kW, kH, 31), marked = randomFrame(kSide, kSide, 32),
               other = randomFrame(kSide, kSide, 33);
  auto frameAt = [&](int k) {
    const float a = static_cast<float>(k <= kFade ? k : 2 * kFade - k) / kFade;
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) f[static_cast<size_t>(y * kW + x)] = static_cast<uint8_t>(background.at(x, y));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        f[static_cast<size_t>((32 + y) * kW + 16 + k / 2 + x)] =
            static_cast<uint8_t>((1.0f - a) * marked.at(x, y) + a * other.at(x, y) + 0.5f);
    return f;
  };
  for (const bool learning : {false, true}) {
    TLD fading;
    fading.useLearning = learning;
    fading.setFrameGeometry(kW, kH);
    ASSERT_TRUE(fading.initTarget(frameAt(0).data(), makeBox(16, 32, kSide, kSide), kW, kH));
    bool was = true;
    int lastPass = 0, longestRun = 0, refused = 0;
    for (int k = 1; k <= 2 * kFade; ++k) {
      ASSERT_TRUE(fading.processFrame(frameAt(k).data(), kW, kH));
      ASSERT_NE(fading.resultBox(), nullptr) << k;
      ASSERT_NEAR(fading.resultBox()->x, 16 + k / 2, 2.0f) << k;
      ASSERT_TRUE(fading.resultOnTrack()) << k;
      const float rating = fading.resultConfidence();  // against all the views learned
      const bool sure = fading.resultConfirmed();
      if (learning) {
        EXPECT_TRUE(sure) << k;
      }
      EXPECT_EQ(sure, rating > 0.65f || (was && rating > 0.5f)) << learning << " " << k << " " << rating;
      if (sure) {
        EXPECT_EQ(fading.resultScore(), rating) << learning << " " << k;
      }
      if (rating > 0.65f) lastPass = k;
      if (sure) longestRun = std::max(longestRun, k - lastPass);
      refused += !sure && rating > 0.5f;
      was = sure;
    }
    if (!learning) {
      // The fade took the box through both cases.
      EXPECT_GT(longestRun, kCarriedFrames);
      EXPECT_GT(refused, kCarriedFrames);
    }
  }
}

// A new tracker over the same frames, in the same process after other
// trackers ran, gives the same boxes, scores and judgements as the first.
TEST_F(TLDVideoTest, RerunsAreIdentical) {
  const std::vector<FrameResult>& first = firstRun();
  const std::vector<FrameResult> second = runVideo(*video_, false);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].present, second[i].present) << i;
    EXPECT_EQ(first[i].box.x, second[i].box.x) << i;
    EXPECT_EQ(first[i].box.width, second[i].box.width) << i;
    EXPECT_EQ(first[i].confidence, second[i].confidence) << i;
    EXPECT_EQ(first[i].valid, second[i].valid) << i;
  }
}

TEST_F(TLDVideoTest, FirstFrameState) {
  int w = 0, h = 0;
  const std::vector<std::vector<uint8_t>> frames{video_->paddedGrey(0, &w, &h)};
  TLD tracker;
  tracker.setFrameGeometry(w, h);
  EXPECT_TRUE(tracker.processFrame(frames[0].data(), w, h));  // no target yet
  EXPECT_EQ(tracker.resultBox(), nullptr);
  const TrackBox start = makeBox(100.5f, 80.25f, 60, 60, 1);
  ASSERT_TRUE(tracker.initTarget(frames[0].data(), start, w, h));
  ASSERT_NE(tracker.resultBox(), nullptr);
  EXPECT_EQ(tracker.resultBox()->x, start.x);
  EXPECT_EQ(tracker.resultBox()->width, start.width);
  EXPECT_EQ(tracker.resultBox()->tag, 0);
  EXPECT_EQ(tracker.resultConfidence(), 1.0f);
  EXPECT_TRUE(tracker.targetValid());
  const NNClassifier& nn = tracker.detector().nn;
  EXPECT_EQ(nn.positiveExamples.size(), 1u);
  EXPECT_GE(nn.negativeExamples.size(), 1u);
  EXPECT_LE(nn.negativeExamples.size(), 15u);
  EXPECT_GT(tracker.detector().varianceFilter.minVariance, 0.0f);
  // The ferns learned positives only: no posterior is between 0 and 1/10
  // from a negative count.
  for (float p : tracker.detector().ensemble.posteriors()) ASSERT_TRUE(p == 0.0f || p == 0.1f) << p;
}

TEST(TLDTest, RefusesBadTargetsAndFramesOfAnotherSize) {
  const Matrix frame = randomFrame(100, 80, 3);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  {
    TLD unset;
    EXPECT_EQ(dz_test::CapturedLog([&] {
                EXPECT_FALSE(unset.initTarget(bytes.data(), makeBox(30, 30, 30, 30), 100, 80));
              }),
              dz_test::ErrorLine("Error: imgDims or ObjDims not set\n"));
    EXPECT_EQ(unset.resultBox(), nullptr);
    EXPECT_FALSE(unset.processFrame(bytes.data(), 100, 80));
  }
  TLD tracker;
  tracker.setFrameGeometry(100, 80);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tracker.initTarget(bytes.data(), makeBox(30, 30, 0.5f, 30), 100, 80));
  EXPECT_FALSE(tracker.initTarget(bytes.data(), makeBox(30, 30, std::nanf(""), 30), 100, 80));
  EXPECT_FALSE(tracker.initTarget(bytes.data(), makeBox(30, 30, 30, 30), 99, 80));
  EXPECT_FALSE(tracker.initTarget(nullptr, makeBox(30, 30, 30, 30), 100, 80));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(tracker.initTarget(bytes.data(), makeBox(30, 30, 30, 30), 100, 80));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tracker.processFrame(bytes.data(), 80, 100));
  EXPECT_FALSE(tracker.processMatrix(Matrix(101, 80, 0.0f)));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(tracker.resultBox(), nullptr);  // untouched by the refused frames
  EXPECT_EQ(tracker.resultBox()->x, 30.0f);
  EXPECT_TRUE(tracker.processFrame(bytes.data(), 100, 80));
}

// An object larger than its box (a walker taller than the square on his
// middle): windows on the rest of him are not background; learned as
// negatives, they would rate him as background when he is seen again.
TEST(TLDTest, WindowsOnAnObjectLargerThanTheBoxAreNotLearnedAsBackground) {
  const Matrix frame = randomFrame(200, 160, 5);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  const TrackBox box = makeBox(84, 64, 32, 32);
  const TrackBox object = makeBox(52, 32, 96, 96);  // three box sides about its centre
  auto negativesOnTheObject = [&](float span) {
    TLD tracker;
    tracker.setFrameGeometry(200, 160);
    tracker.setObjectExtent(ObjectExtent{span, span});
    EXPECT_TRUE(tracker.initTarget(bytes.data(), box, 200, 160));
    NNClassifier& nn = tracker.detector().nn;
    const auto& windows = tracker.detector().windows();
    // Negatives that are the patch of a window on the object.
    std::vector<bool> onObject(nn.negativeExamples.size(), false);
    for (const ScanWindow& w : windows) {
      const TrackBox wb = makeBox(static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.width),
                                  static_cast<float>(w.height));
      PatchExample patch;
      if (boxOverlap(wb, object) < 0.2f || !windowPatch(frame, w, patch, nn.extent)) continue;
      for (size_t k = 0; k < onObject.size(); ++k)
        if (nn.similarity(nn.negativeExamples[k], patch) > 0.999f) onObject[k] = true;
    }
    return std::count(onObject.begin(), onObject.end(), true);
  };
  EXPECT_GT(negativesOnTheObject(1.0f), 0);  // a square object: its surroundings are background
  EXPECT_EQ(negativesOnTheObject(3.0f), 0);
}

// The part of the box the object fills is a share in (0, 1) on each side;
// anything else (none, a side larger than the box, not a number) is the
// whole box to the ferns, the patches and the flow.
TEST(TLDTest, AnObjectExtentOutsideZeroToOneIsTheWholeBox) {
  const struct {
    ObjectExtent given, used;
  } cases[] = {
      {{0.3f, 0.7f}, {0.3f, 0.7f}}, {{0.5f, 0.0f}, {0.5f, 1.0f}},         {{0.0f, 0.5f}, {1.0f, 0.5f}},
      {{2.0f, -1.0f}, {1.0f, 1.0f}}, {{std::nanf(""), 0.4f}, {1.0f, 0.4f}}, {{0.6f, INFINITY}, {0.6f, 1.0f}},
  };
  for (const auto& c : cases) {
    TLD tracker;
    tracker.setObjectExtent(c.given);
    for (const ObjectExtent* used : {&tracker.detector().ensemble.extent, &tracker.detector().nn.extent,
                                     &tracker.flow().extent}) {
      EXPECT_EQ(used->width, c.used.width) << c.given.width << " x " << c.given.height;
      EXPECT_EQ(used->height, c.used.height) << c.given.width << " x " << c.given.height;
    }
  }
}

// The variance filter keeps windows varying at least half as much as the
// marked box's patch: at the patch's own variance it also dropped the
// target wherever it looked a little flatter.
TEST(TLDTest, TheVarianceFloorIsHalfTheMarkedPatchs) {
  const Matrix frame = randomFrame(100, 80, 3);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  TLD tracker;
  ASSERT_TRUE(markTarget(tracker, bytes, 100, 80, makeBox(30, 20, 40, 36)));
  PatchExample patch;
  ASSERT_TRUE(extractPatch(frame, 30, 20, 40, 36, patch));
  double sum = 0.0, squares = 0.0;
  for (float v : patch.values) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  const double variance = squares / kPatchValues - (sum / kPatchValues) * (sum / kPatchValues);
  EXPECT_NEAR(tracker.detector().varianceFilter.minVariance, 0.5 * variance, 1e-4 * variance);
}

// The ferns learn the target from windows overlapping the marked box by
// more than 0.6: a box off the grid (in the border no window starts in)
// whose best windows overlap it by half teaches them nothing.
TEST(TLDTest, OnlyWindowsOverlappingTheBoxByMoreThanSixTenthsTeachTheFerns) {
  const Matrix frame = randomFrame(100, 100, 4);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  const struct {
    TrackBox box;
    bool learned;
  } cases[] = {{makeBox(5, 15, 30, 30), false}, {makeBox(15, 15, 30, 30), true}};
  for (const auto& c : cases) {
    TLD tracker;
    ASSERT_TRUE(markTarget(tracker, bytes, 100, 100, c.box));
    float best = 0.0f;
    for (const ScanWindow& w : tracker.detector().windows())
      best = std::max(best, boxOverlap(c.box, makeBox(static_cast<float>(w.x), static_cast<float>(w.y),
                                                      static_cast<float>(w.width), static_cast<float>(w.height))));
    if (!c.learned) {
      ASSERT_GE(best, 0.5f);
      ASSERT_LE(best, 0.6f);
    }
    const std::vector<float>& posteriors = tracker.detector().ensemble.posteriors();
    EXPECT_EQ(std::any_of(posteriors.begin(), posteriors.end(), [](float p) { return p > 0.0f; }), c.learned)
        << c.box.x;
  }
}

// Flow's first steps from the marked box are confirmed however the views
// rate them, and teach: with thresholds no rating passes, each of the first
// kMarkedSteps steps is confirmed and stored as a view of the target.
// Past them only a confirmed box teaches the classifiers: the next box flow
// follows is neither valid nor carried, and neither the views nor the ferns
// learn from it.
TEST(TLDTest, OnlyTheFirstStepsFromTheMarkedBoxOrAConfirmedBoxTeach) {
  const Matrix frame = randomFrame(200, 160, 5);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  TLD tracker;
  ASSERT_TRUE(markTarget(tracker, bytes, 200, 160, makeBox(84, 64, 32, 32)));
  NNClassifier& nn = tracker.detector().nn;
  nn.thresholdPositive = nn.thresholdNegative = 1.01f;
  for (int step = 1; step <= kMarkedSteps; ++step) {
    const size_t before = nn.positiveExamples.size();
    ASSERT_TRUE(tracker.processFrame(bytes.data(), 200, 160));
    ASSERT_NE(tracker.resultBox(), nullptr);
    EXPECT_TRUE(tracker.targetValid()) << step;
    EXPECT_EQ(nn.positiveExamples.size(), before + 1) << step;
  }
  const size_t positives = nn.positiveExamples.size(), negatives = nn.negativeExamples.size();
  const std::vector<float> posteriors = tracker.detector().ensemble.posteriors();
  ASSERT_TRUE(tracker.processFrame(bytes.data(), 200, 160));
  ASSERT_NE(tracker.resultBox(), nullptr);
  EXPECT_FALSE(tracker.targetValid());
  EXPECT_EQ(nn.positiveExamples.size(), positives);
  EXPECT_EQ(nn.negativeExamples.size(), negatives);
  EXPECT_EQ(tracker.detector().ensemble.posteriors(), posteriors);
}

TEST(TLDTest, WithoutWindowsTheTargetIsFollowedByFlowAlone) {
  // In 40 x 40 no window size lies between 25 and 40 - 15.
  const Matrix frame = randomFrame(40, 40, 9);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  TLD tracker;
  tracker.setFrameGeometry(40, 40);
  ASSERT_TRUE(tracker.initTarget(bytes.data(), makeBox(10, 10, 20, 20), 40, 40));
  EXPECT_EQ(tracker.detector().windowCount(), 0);
  EXPECT_TRUE(tracker.processFrame(bytes.data(), 40, 40));
}

// The fusion rules, one frame each: which box wins, whether it is
// confirmed, and how many frames it has been carried without passing.
TEST(TLDFusionTest, RulesTable) {
  struct Case {
    const char* what;
    FusionInput in;
    FusedSource source;
    bool confirmed;
    int carried;
  };
  auto both = [](float tracker, float detector, float overlap, bool was, int carried) {
    FusionInput in;
    in.haveTracker = in.haveDetector = true;
    in.trackerLikeness = tracker;
    in.detectorLikeness = detector;
    in.overlap = overlap;
    in.wasConfirmed = was;
    in.carriedFrames = carried;
    return in;
  };
  // The detector's box some distance away, in the tracker box's longer
  // side, so many frames after the last confirmed box.
  auto away = [&](float tracker, float detector, bool was, float distance, int since) {
    FusionInput in = both(tracker, detector, 0.0f, was, 0);
    in.detectorDistance = distance;
    in.sinceConfirmed = since;
    return in;
  };
  // The detector's box at `ratio` times the tracker box's width, lying
  // inside it (or holding it) by `nesting`.
  auto sized = [](FusionInput in, float ratio, float nesting) {
    in.detectorWidthRatio = ratio;
    in.detectorNesting = nesting;
    return in;
  };
  FusionInput trackerOnly = both(0.7f, 0.0f, 0.0f, true, 4);
  trackerOnly.haveDetector = false;
  FusionInput detectorOnly = both(0.0f, 0.7f, 0.0f, true, 4);
  detectorOnly.haveTracker = false;
  const Case cases[] = {
      {"a confirmed detector box elsewhere replaces a confirmed tracker box", both(0.7f, 0.8f, 0.1f, true, 0),
       FusedSource::kDetector, false, 0},
      {"... but not one it overlaps by half", both(0.7f, 0.8f, 0.5f, true, 0), FusedSource::kTracker, true, 0},
      {"... nor one rated below the tracker's", both(0.8f, 0.7f, 0.1f, true, 0), FusedSource::kTracker, true, 0},
      {"... nor one rated as the tracker's", both(0.7f, 0.7f, 0.1f, true, 0), FusedSource::kTracker, true, 0},
      {"... nor one well under its width", sized(both(0.7f, 0.8f, 0.1f, true, 0), 0.38f, 0.0f),
       FusedSource::kTracker, true, 0},
      {"... or well over it", sized(both(0.7f, 0.8f, 0.1f, true, 0), 1.7f, 0.0f), FusedSource::kTracker, true, 0},
      {"... unless one lies inside the other", sized(both(0.7f, 0.8f, 0.1f, true, 0), 0.38f, kNestedOnTrack),
       FusedSource::kDetector, false, 0},
      {"... at 0.6 of its width it does", sized(both(0.7f, 0.8f, 0.1f, true, 0), 0.6f, 0.0f),
       FusedSource::kDetector, false, 0},
      {"an unconfirmed tracker box gives way to one of any size",
       sized(both(0.55f, 0.6f, 0.1f, false, 0), 0.38f, 0.0f), FusedSource::kDetector, false, 0},
      {"an unconfirmed detector box leaves a carried tracker box", both(0.55f, 0.6f, 0.1f, true, 3),
       FusedSource::kTracker, true, 4},
      {"... as does one rated at the positive threshold itself", both(0.6f, 0.65f, 0.1f, true, 3),
       FusedSource::kTracker, true, 4},
      {"... and replaces an unconfirmed one", both(0.55f, 0.6f, 0.1f, false, 0), FusedSource::kDetector, false, 0},
      {"... when it is more likely the target than not", both(0.4f, 0.45f, 0.1f, false, 0), FusedSource::kTracker,
       false, 1},
      {"... not at even odds", both(0.4f, 0.5f, 0.1f, false, 0), FusedSource::kTracker, false, 1},
      {"a valid tracker box resets the carried count", both(0.7f, 0.0f, 0.0f, true, 9), FusedSource::kTracker,
       true, 0},
      {"the tenth carried frame is still confirmed", both(0.6f, 0.0f, 0.0f, true, 9), FusedSource::kTracker, true,
       10},
      {"the eleventh is not", both(0.6f, 0.0f, 0.0f, true, 10), FusedSource::kTracker, false, 11},
      {"a carried box must look more like the target than the background", both(0.5f, 0.0f, 0.0f, true, 0),
       FusedSource::kTracker, false, 1},
      {"only a confirmed box is carried", both(0.6f, 0.0f, 0.0f, false, 0), FusedSource::kTracker, false, 1},
      {"a detector box out of the target's reach leaves the tracker's", away(0.49f, 0.67f, true, 4.2f, 1),
       FusedSource::kTracker, false, 1},
      {"... however well it rates", away(0.7f, 0.9f, true, 2.6f, 1), FusedSource::kTracker, true, 0},
      {"... within it, it replaces the tracker's", away(0.7f, 0.9f, true, 2.4f, 1), FusedSource::kDetector, false,
       0},
      {"... as it does at the reach", away(0.7f, 0.9f, true, 2.5f, 1), FusedSource::kDetector, false, 0},
      {"the reach grows with the frames since the last confirmed box", away(0.49f, 0.67f, false, 4.2f, 5),
       FusedSource::kDetector, false, 0},
      {"... not before", away(0.49f, 0.67f, false, 4.2f, 4), FusedSource::kTracker, false, 1},
      {"the tracker alone", trackerOnly, FusedSource::kTracker, true, 0},
      {"the detector alone never confirms", detectorOnly, FusedSource::kDetector, false, 0},
      {"nothing", FusionInput{}, FusedSource::kNone, false, 0},
  };
  for (const Case& c : cases) {
    const FusionChoice got = chooseResult(c.in, 0.65f, 0.5f);
    EXPECT_EQ(got.source, c.source) << c.what;
    EXPECT_EQ(got.confirmed, c.confirmed) << c.what;
    if (c.source == FusedSource::kTracker) {
      EXPECT_EQ(got.carriedFrames, c.carried) << c.what;
    }
  }
  // Ten carried frames in a row after a valid one, then the eleventh.
  FusionInput in = both(0.7f, 0.0f, 0.0f, true, 0);
  in.haveDetector = false;
  FusionChoice step = chooseResult(in, 0.65f, 0.5f);
  in.trackerLikeness = 0.6f;
  for (int k = 1; k <= 11; ++k) {
    in.wasConfirmed = step.confirmed;
    in.carriedFrames = step.carriedFrames;
    step = chooseResult(in, 0.65f, 0.5f);
    EXPECT_EQ(step.confirmed, k <= kCarriedFrames) << k;
  }
}

// Only a box on the target's track is reported as the target, and only
// while it looks like the target: rated against all the views learned, it
// passes the positive threshold, or it did on a frame of the track and has
// rated above 0.5 on every frame since. A box flow follows on from one the
// detector put in place still teaches the classifiers when it is confirmed,
// but is not sure; a box the detector found while nothing was followed
// joins the track when flow's first step from it passes on its own, and is
// sure from the next step on, once it passes again.
TEST(TLDFusionTest, TrackRules) {
  struct Case {
    const char* what;
    float tracker, relative;  // conservative and relative similarity
    bool onTrack, fromFound, centreInFrame, wasConfirmed, wasSure;
    bool confirmed, sure, stays;  // stays: the box is on the track next frame
  };
  const Case cases[] = {
      {"a valid box on the track", 0.7f, 0.7f, true, false, true, false, false, true, true, true},
      {"a carried box on the track", 0.6f, 0.6f, true, false, true, true, true, true, true, true},
      {"an unconfirmed box stays on the track", 0.55f, 0.55f, true, false, true, false, false, false, false, true},
      {"a box past the carried frames stays sure while it rates above 0.5", 0.47f, 0.55f, true, false, true, false,
       true, false, true, true},
      {"... but not at 0.5", 0.47f, 0.5f, true, false, true, false, true, false, false, true},
      {"... nor when the early views rate it as background", 0.45f, 0.6f, true, false, true, false, true, false,
       false, true},
      {"once it was not sure, above 0.5 is not enough", 0.6f, 0.6f, true, false, true, true, false, true, false,
       true},
      {"rated against all views it passes again", 0.5f, 0.7f, true, false, true, false, false, false, true, true},
      {"a valid box off the track learns, but is not sure", 0.8f, 0.8f, false, false, true, false, true, true, false,
       false},
      {"a carried box off the track", 0.6f, 0.6f, false, false, true, true, true, true, false, false},
      {"the first step from a found box, valid, starts the track but is not sure yet", 0.9f, 0.9f, false, true,
       true, false, false, true, false, true},
      {"... carried is not enough", 0.6f, 0.7f, false, true, true, true, false, true, false, false},
      {"a box centred in the border is not sure", 0.8f, 0.8f, true, false, false, false, true, true, false, true},
  };
  for (const Case& c : cases) {
    FusionInput in;
    in.haveTracker = true;
    in.trackerLikeness = c.tracker;
    in.trackerRelative = c.relative;
    in.onTrack = c.onTrack;
    in.fromFound = c.fromFound;
    in.centreInFrame = c.centreInFrame;
    in.wasConfirmed = c.wasConfirmed;
    in.wasSure = c.wasSure;
    in.carriedFrames = c.wasConfirmed ? 3 : kCarriedFrames;
    const FusionChoice got = chooseResult(in, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kTracker) << c.what;
    EXPECT_EQ(got.confirmed, c.confirmed) << c.what;
    EXPECT_EQ(got.sure, c.sure) << c.what;
    EXPECT_EQ(got.onTrack, c.stays) << c.what;
    EXPECT_FALSE(got.found) << c.what;
  }
  // The first step from a found box that the early views rate under the
  // threshold starts the track where the detector confirms a box on it (the
  // same object) and all the views rate the step above the threshold.
  const struct {
    const char* what;
    bool fromFound;
    float relative, detector, overlap;
    bool stays;
  } agreed[] = {
      {"the detector confirms a box on the step", true, 0.7f, 0.75f, 0.8f, true},
      {"... overlapping it by half", true, 0.7f, 0.75f, kSameObjectOverlap, true},
      {"... not confirming it", true, 0.7f, 0.65f, 0.8f, false},
      {"... but all the views rate the step at the threshold", true, 0.65f, 0.75f, 0.8f, false},
      {"a step off the track not from a find", false, 0.7f, 0.75f, 0.8f, false},
  };
  for (const auto& c : agreed) {
    FusionInput in;
    in.haveTracker = in.haveDetector = true;
    in.onTrack = false;
    in.fromFound = c.fromFound;
    in.trackerLikeness = 0.6f;
    in.trackerRelative = c.relative;
    in.detectorLikeness = c.detector;
    in.overlap = c.overlap;
    in.carriedFrames = kCarriedFrames;
    const FusionChoice got = chooseResult(in, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kTracker) << c.what;
    EXPECT_EQ(got.onTrack, c.stays) << c.what;
    EXPECT_EQ(got.confirmed, c.stays) << c.what;
    EXPECT_FALSE(got.sure) << c.what;
  }
  // A guess flow holds in place off the track is that object found where the
  // detector confirms a box on it (the same object) that the early views
  // rate clearly above the threshold; flow's next step may then start the
  // track as from any find.
  const struct {
    const char* what;
    bool held, onTrack, carried;
    float detector, overlap;
    FusedSource source;
  } heldGuess[] = {
      {"the detector confirms a box on a held guess", true, false, false, 0.75f, 0.8f, FusedSource::kDetector},
      {"... overlapping it by half", true, false, false, 0.75f, kSameObjectOverlap, FusedSource::kDetector},
      {"... rated no higher than a confirming find", true, false, false, kConfirmingFindLikeness, 0.8f,
       FusedSource::kTracker},
      {"... on a guess flow moves", false, false, false, 0.75f, 0.8f, FusedSource::kTracker},
      {"... on a held box on the track", true, true, false, 0.75f, 0.8f, FusedSource::kTracker},
      {"... on a held box still carried", true, false, true, 0.75f, 0.8f, FusedSource::kTracker},
  };
  for (const auto& c : heldGuess) {
    FusionInput in;
    in.haveTracker = in.haveDetector = true;
    in.heldOffTrack = c.held;
    in.onTrack = c.onTrack;
    in.wasConfirmed = c.carried;
    in.carriedFrames = c.carried ? 3 : kCarriedFrames;
    in.trackerLikeness = in.trackerRelative = c.carried ? 0.6f : 0.3f;
    in.detectorLikeness = c.detector;
    in.overlap = c.overlap;
    const FusionChoice got = chooseResult(in, 0.65f, 0.5f);
    EXPECT_EQ(got.source, c.source) << c.what;
    EXPECT_EQ(got.found, c.source == FusedSource::kDetector) << c.what;
    EXPECT_EQ(got.onTrack, c.onTrack) << c.what;
    EXPECT_FALSE(got.sure) << c.what;
  }
  // Under half its area the detector's box is another object, and takes the
  // held guess's place as a guess, not found.
  FusionInput beside;
  beside.haveTracker = beside.haveDetector = true;
  beside.heldOffTrack = true;
  beside.onTrack = false;
  beside.carriedFrames = kCarriedFrames;
  beside.trackerLikeness = beside.trackerRelative = 0.3f;
  beside.detectorLikeness = 0.75f;
  beside.overlap = 0.4f;
  const FusionChoice replaced = chooseResult(beside, 0.65f, 0.5f);
  EXPECT_EQ(replaced.source, FusedSource::kDetector);
  EXPECT_FALSE(replaced.found || replaced.onTrack || replaced.sure);
  // Flow's first steps from the marked box are confirmed (they teach)
  // however the views rate them, as long as each step before was confirmed
  // and the box stays on the track; they are not sure unless they pass.
  const struct {
    const char* what;
    bool fromMarked, onTrack, wasConfirmed;
    float relative;
    bool confirmed;
  } marked[] = {
      {"a first step from the marked box that rates as background", true, true, true, 0.3f, true},
      {"... past the first steps", false, true, true, 0.3f, false},
      {"... after a step that was not confirmed", true, true, false, 0.3f, false},
      {"... off the track", true, false, true, 0.3f, false},
      {"... on a patch the views cannot rate (flat)", true, true, true, 0.0f, false},
  };
  for (const auto& c : marked) {
    FusionInput in;
    in.haveTracker = true;
    in.fromMarked = c.fromMarked;
    in.onTrack = c.onTrack;
    in.wasConfirmed = c.wasConfirmed;
    in.wasSure = c.wasConfirmed;
    in.trackerLikeness = c.relative;
    in.trackerRelative = c.relative;
    const FusionChoice got = chooseResult(in, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kTracker) << c.what;
    EXPECT_EQ(got.confirmed, c.confirmed) << c.what;
    EXPECT_FALSE(got.sure) << c.what;
  }
  // The detector's box leaves the track, however well it rates; found while
  // nothing was followed, it may start it again. On the track's end it
  // continues the track, not yet sure.
  for (const bool onEnd : {false, true}) {
    FusionInput takeover;
    takeover.haveTracker = takeover.haveDetector = true;
    takeover.trackerLikeness = 0.55f;
    takeover.detectorLikeness = 0.8f;
    takeover.wasSure = true;
    takeover.detectorOnTrackEnd = onEnd;
    FusionChoice got = chooseResult(takeover, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kDetector);
    EXPECT_FALSE(got.sure || got.found);
    EXPECT_EQ(got.onTrack, onEnd);
    FusionInput alone;
    alone.haveDetector = true;
    alone.detectorLikeness = 0.8f;
    alone.detectorOnTrackEnd = onEnd;
    got = chooseResult(alone, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kDetector);
    EXPECT_FALSE(got.sure);
    EXPECT_EQ(got.onTrack, onEnd);
    EXPECT_EQ(got.found, !onEnd);
  }
  // A detector box that one of the two boxes holds is the followed object at
  // another scale: it keeps a track the tracker's box was on.
  const struct {
    float nesting;
    bool trackerOnTrack, stays;
  } nested[] = {{1.0f, true, true},
                {kNestedOnTrack, true, true},
                {kNestedOnTrack - 0.01f, true, false},
                {1.0f, false, false}};
  for (const auto& c : nested) {
    FusionInput takeover;
    takeover.haveTracker = takeover.haveDetector = true;
    takeover.trackerLikeness = 0.55f;
    takeover.detectorLikeness = 0.8f;
    takeover.overlap = 0.39f;
    takeover.detectorNesting = c.nesting;
    takeover.onTrack = c.trackerOnTrack;
    const FusionChoice got = chooseResult(takeover, 0.65f, 0.5f);
    EXPECT_EQ(got.source, FusedSource::kDetector) << c.nesting;
    EXPECT_FALSE(got.sure || got.found) << c.nesting;
    EXPECT_EQ(got.onTrack, c.stays) << c.nesting << " " << c.trackerOnTrack;
  }
}

// A detector box continues the track only on the last box of the track
// followed from the marked box or a restart, a few frames after it; the
// boxes of a continued track do not move that end.
TEST(TLDFusionTest, TrackEndRules) {
  FusionChoice followed, taken, continued, none;
  followed.source = FusedSource::kTracker;
  followed.onTrack = true;
  taken.source = FusedSource::kDetector;
  continued = taken;
  continued.onTrack = true;
  const TrackBox marked = makeBox(100, 100, 40, 40), near = makeBox(110, 105, 40, 40),
                 far = makeBox(200, 100, 40, 40);
  struct Step {
    FusionChoice choice;  // recorded after the step's check
    TrackBox tracker;     // the tracker's box recorded with it
  };
  const struct {
    const char* what;
    std::vector<Step> before;  // frames recorded after the start
    TrackBox detected;
    bool continues;
  } cases[] = {
      {"on the marked box", {}, near, true},
      {"overlapping it by 0.48", {}, makeBox(114, 100, 40, 40), true},
      {"... not by 0.43", {}, makeBox(116, 100, 40, 40), false},
      {"covering 0.45 of it, inside it", {}, makeBox(100, 110, 40, 18), true},
      {"elsewhere", {}, far, false},
      {"on the last box followed", {{followed, far}}, makeBox(205, 100, 40, 40), true},
      {"... not on an earlier one", {{followed, far}}, near, false},
      {"... however long the track", std::vector<Step>(kResumeFrames + 1, Step{followed, far}), far, true},
      {"kResumeFrames after it", std::vector<Step>(kResumeFrames - 1, Step{none, far}), near, true},
      {"... and no later", std::vector<Step>(kResumeFrames, Step{none, far}), near, false},
      {"a continued track does not move the end", {{continued, far}, {followed, far}}, far, false},
      {"... which stays where it was", {{continued, far}, {followed, far}}, near, true},
      {"a track broken by the detector, then restarted, moves it", {{taken, far}, {followed, far}}, far, true},
  };
  for (const auto& c : cases) {
    TrackEnd end;
    end.start(marked);
    for (const Step& step : c.before) {
      end.nextFrame(nullptr);
      end.record(step.choice, step.tracker);
    }
    EXPECT_EQ(end.nextFrame(&c.detected), c.continues) << c.what;
  }
}

// A near miss is taken once it has held about one place and size for three
// steps running; a gap, a jump or a change of two scale steps starts over. A
// run starts at kNearMissSimilarity and goes on in its place down to
// kNearMissHeldSimilarity.
TEST(TLDFusionTest, NearMissRules) {
  const TrackBox at = makeBox(100, 100, 40, 40), near = makeBox(118, 100, 40, 40),
                 far = makeBox(122, 100, 40, 40), wider = makeBox(100, 100, 48, 48),
                 twoSteps = makeBox(100, 100, 58, 58), narrower = makeBox(100, 100, 28, 28),
                 halfSide = makeBox(120, 100, 40, 40);
  // A window wider than tall, moving 10 pixels up and 10 left a step (14 in
  // all): within half its longer side (20), not its shorter one (12).
  const TrackBox wide = makeBox(100, 100, 40, 24), wideOn = makeBox(90, 90, 40, 24),
                 wideOnAgain = makeBox(80, 80, 40, 24);
  const TrackBox* none = nullptr;
  const float start = kNearMissSimilarity, held = kNearMissHeldSimilarity, under = held - 0.01f,
              between = 0.5f * (start + held);
  const struct {
    const char* what;
    std::vector<const TrackBox*> steps;
    std::vector<float> ratings;  // none: each step at the start rating
    std::vector<bool> holds;
  } cases[] = {
      {"three in one place", {&at, &at, &at}, {}, {false, false, true}},
      {"... and on", {&at, &at, &at, &at}, {}, {false, false, true, true}},
      {"moving half a side a step", {&at, &near, &at}, {}, {false, false, true}},
      {"... more starts over", {&at, &far, &far}, {}, {false, false, false}},
      {"... exactly half holds", {&at, &halfSide, &at}, {}, {false, false, true}},
      {"a wide window moving by half its longer side", {&wide, &wideOn, &wideOnAgain}, {},
       {false, false, true}},
      {"one scale step", {&at, &wider, &at}, {}, {false, false, true}},
      {"... two start over", {&at, &twoSteps, &twoSteps}, {}, {false, false, false}},
      {"... down too", {&at, &narrower, &narrower}, {}, {false, false, false}},
      {"a step without one starts over", {&at, &at, none, &at, &at, &at}, {},
       {false, false, false, false, false, true}},
      {"going on in its place at the held rating", {&at, &at, &at}, {start, held, held},
       {false, false, true}},
      {"... not under it", {&at, &at, &at, &at}, {start, held, under, held}, {false, false, false, false}},
      {"... nor starting there", {&at, &at, &at}, {between, start, start}, {false, false, false}},
      {"a jump at the held rating starts nothing", {&at, &far, &far, &far}, {start, between, start, start},
       {false, false, false, false}},
  };
  for (const auto& c : cases) {
    NearMissRun run;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const float rating = c.ratings.empty() ? start : c.ratings[k];
      EXPECT_EQ(run.holds(c.steps[k], rating), c.holds[k]) << c.what << ", step " << k;
    }
  }
  // The detector reports near misses from the floor the next step needs.
  NearMissRun run;
  EXPECT_EQ(run.floor(), start);
  run.holds(&at, start);
  EXPECT_EQ(run.floor(), held);
  run.holds(none, start);
  EXPECT_EQ(run.floor(), start);
}

// A box found while nothing is followed is the object found again at any
// size once ten frames have passed since the last confirmed box, and before
// that only within 0.6 to 1 / 0.6 of that box's width; with no confirmed
// box to judge by, at any size.
TEST(TLDFusionTest, FoundAgainRules) {
  const struct {
    int since;
    float found, confirmed;
    bool again;
  } cases[] = {{2, 40.0f, 41.0f, true},   {2, 18.0f, 41.0f, false}, {2, 24.8f, 41.0f, true},
               {2, 24.4f, 41.0f, false},  {2, 68.0f, 41.0f, true},  {2, 69.0f, 41.0f, false},
               {9, 18.0f, 41.0f, false},  {10, 18.0f, 41.0f, true}, {1, 90.0f, 41.0f, false},
               {2, 18.0f, 0.0f, true}};
  for (const auto& c : cases)
    EXPECT_EQ(foundAgainAsLost(c.since, c.found, c.confirmed), c.again)
        << c.since << " " << c.found << "/" << c.confirmed;
}

// A box followed off the track gives way to a near miss only once it has
// rated as background on every step of a long run; a step on the track, one
// rated higher, an unrated one or one with nothing followed starts it over.
TEST(TLDFusionTest, HeldBackgroundRules) {
  const float low = kHeldBackgroundRating, high = kHeldBackgroundRating + 0.01f;
  const struct {
    const char* what;
    bool offTrack;  // the step that ends a run of background steps
    float relative;
    bool breaks;    // whether it starts the run over
  } breaks[] = {{"at the rating", true, low, false},    {"zero", true, 0.0f, false},
                {"above it", true, high, true},         {"not rated", true, -1.0f, true},
                {"on the track or none", false, 0.1f, true}};
  for (const auto& b : breaks) {
    HeldBackgroundRun run;
    for (int k = 1; k < kHeldBackgroundFrames; ++k) EXPECT_FALSE(run.givesWay(true, 0.4f)) << b.what << ", step " << k;
    EXPECT_EQ(run.givesWay(b.offTrack, b.relative), !b.breaks) << b.what;
    EXPECT_EQ(run.givesWay(true, 0.4f), !b.breaks) << b.what << ", the step after";
    if (!b.breaks) continue;
    for (int k = 2; k < kHeldBackgroundFrames; ++k) EXPECT_FALSE(run.givesWay(true, 0.4f)) << b.what << ", again " << k;
    EXPECT_TRUE(run.givesWay(true, 0.4f)) << b.what << ", a whole run again";
  }
}

// With several clusters and no box from flow, the one that looks most like
// the target is taken only when it clearly does.
TEST(TLDFusionTest, ClusterChoice) {
  const struct {
    std::vector<float> likeness, marked;
    int chosen;
  } cases[] = {
      {{0.70f, 0.60f}, {0.80f, 0.60f}, 0},
      {{0.55f, 0.62f, 0.40f}, {0.6f, 0.7f, 0.9f}, -1},  // the nearest to the marked view is another
      {{0.55f, 0.62f, 0.40f}, {0.6f, 0.7f, 0.6f}, 1},
      {{0.70f, 0.70f}, {0.9f, 0.6f}, -1},  // two alike: neither
      {{0.64f, 0.60f}, {0.9f, 0.6f}, -1},  // within the margin
      {{0.60f, 0.64f}, {0.6f, 0.9f}, -1},  // ... the larger listed last
      {{0.70f, 0.60f}, {0.64f, 0.60f}, -1},
      {{0.50f, 0.55f + kClusterMargin + 0.001f, 0.55f}, {0.5f, 0.9f, 0.5f}, 1},
      {{0.60f + kClusterMargin, 0.60f}, {0.9f, 0.6f}, -1},  // by the margin exactly: not clearly
      {{}, {}, -1},
      // Near the marked view no margin can be cleared: a tenth as far from it
      // as the others (the table lamp on a damaged frame's shot) is clearly
      // nearer, half as far just so, and less than that is not.
      {{0.868f, 0.631f, 0.675f}, {0.996f, 0.950f, 0.973f}, 0},
      {{0.70f, 0.60f}, {0.96875f, 0.9375f}, 0},
      {{0.70f, 0.60f}, {0.96875f, 0.9453125f}, -1},
      {{0.523f, 0.462f, 0.456f}, {0.761f, 0.720f, 0.740f}, -1},  // a look-alike beside a walker
      {{0.70f, 0.60f}, {1.0f, 1.0f}, -1},  // both as marked: neither nearer
      {{0.70f, 0.60f}, {0.5f + kClusterMargin, 0.5f}, -1},  // nearer by the margin exactly: not clearly
      {{0.40f, 0.62f, 0.55f}, {0.9f, 0.7f, 0.6f}, -1},      // the nearest to the marked view listed first
  };
  for (const auto& c : cases) EXPECT_EQ(chooseCluster(c.likeness, c.marked), c.chosen) << c.likeness.size();
}

// With a box from flow during the wide search, of several clusters the one
// that passes the positive threshold is taken, and only when it alone does.
TEST(TLDFusionTest, OnlyConfirmedCluster) {
  const struct {
    std::vector<float> likeness;
    int chosen;
  } cases[] = {
      {{0.60f, 0.70f, 0.50f}, 1}, {{0.70f, 0.66f}, -1},  {{0.64f, 0.60f}, -1},
      {{0.65f, 0.60f}, -1},  // at the threshold: not past it
      {{0.90f}, 0},               {{}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(onlyConfirmedCluster(c.likeness, 0.65f), c.chosen) << c.likeness.size() << " " << c.chosen;
}

// A lost target found again beside something that looks a little like it:
// the search accepts both, and the box goes to the target.
TEST(TLDTest, ALostTargetIsFoundAgainBesideALookAlike) {
  const Matrix first = randomFrame(200, 160, 5);
  Matrix back = randomFrame(200, 160, 11);
  const Matrix other = randomFrame(32, 32, 13);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float v = first.at(84 + x, 63 + y);  // a window of the grid, as the copies are
      back.at(18 + x, 18 + y) = v;
      back.at(141 + x, 99 + y) = x < kLookAlikeColumns ? v : other.at(x, y);
    }
  const std::vector<uint8_t> start = bytesOf(first), again = bytesOf(back), flat(start.size(), 128);
  TLD tracker;
  tracker.setFrameGeometry(200, 160);
  ASSERT_TRUE(tracker.initTarget(start.data(), makeBox(84, 63, 32, 32), 200, 160));
  ASSERT_TRUE(tracker.processFrame(flat.data(), 200, 160));
  ASSERT_TRUE(tracker.processFrame(flat.data(), 200, 160));
  ASSERT_EQ(tracker.resultBox(), nullptr);
  ASSERT_TRUE(tracker.processFrame(again.data(), 200, 160));
  ASSERT_GT(tracker.detector().result.clusterCount, 1);
  ASSERT_NE(tracker.resultBox(), nullptr);
  EXPECT_GT(boxOverlap(*tracker.resultBox(), makeBox(18, 18, 32, 32)), 0.5f);
  EXPECT_FALSE(tracker.resultConfirmed());
}

// Flow loses the target on a frame where its place is blanked, and on that
// frame the detector finds a copy of it elsewhere: the copy is a guess, and on
// the next frame, with the target back, the lost box is tried again before
// the copy is followed. It goes on on the target, on the track; flow from the
// copy passed at once and put the track on the copy.
TEST(TLDTest, ALostBoxIsTriedAgainBeforeAGuessFoundMeanwhile) {
  const Matrix first = randomFrame(200, 160, 5);
  Matrix blanked = first, copied = first;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float v = first.at(84 + x, 63 + y);  // windows of the grid, as the copy is
      blanked.at(84 + x, 63 + y) = 128.0f;
      blanked.at(18 + x, 18 + y) = v;
      copied.at(18 + x, 18 + y) = v;
    }
  const std::vector<uint8_t> start = bytesOf(first), loss = bytesOf(blanked), back = bytesOf(copied);
  TLD tracker;
  ASSERT_TRUE(markTarget(tracker, start, 200, 160, makeBox(84, 63, 32, 32)));
  ASSERT_TRUE(tracker.processFrame(start.data(), 200, 160));
  ASSERT_TRUE(tracker.processFrame(loss.data(), 200, 160));
  ASSERT_NE(tracker.resultBox(), nullptr);
  ASSERT_GT(boxOverlap(*tracker.resultBox(), makeBox(18, 18, 32, 32)), 0.5f);
  EXPECT_FALSE(tracker.resultOnTrack());
  ASSERT_TRUE(tracker.processFrame(back.data(), 200, 160));
  ASSERT_NE(tracker.resultBox(), nullptr);
  EXPECT_GT(boxOverlap(*tracker.resultBox(), makeBox(84, 63, 32, 32)), 0.9f);
  EXPECT_TRUE(tracker.resultOnTrack());
  EXPECT_TRUE(tracker.resultConfirmed());
}

// While it follows a box the detector accepts what would confirm it; with no
// box since the last frame, or with one off the track that rates low, it
// searches more widely.
TEST(TLDTest, TheDetectorSearchesMoreWidelyOnlyWhileTheTargetIsLost) {
  const Matrix frame = randomFrame(200, 160, 5);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  const std::vector<uint8_t> flat(bytes.size(), 128);
  TLD tracker;
  tracker.setFrameGeometry(200, 160);
  ASSERT_TRUE(tracker.initTarget(bytes.data(), makeBox(84, 64, 32, 32), 200, 160));
  const CascadeDetector& detector = tracker.detector();
  struct Step {
    const std::vector<uint8_t>* frame;
    bool box;        // a result box after the frame
    float nn, fern;  // the acceptance the frame's detection used
  };
  const Step steps[] = {{&bytes, true, 0.65f, 0.5f},
                        {&flat, false, 0.65f, 0.5f},  // lost in this frame: the box it had was followed
                        {&flat, false, 0.6f, 0.35f},  // searched for
                        {&bytes, true, 0.6f, 0.35f},  // found by the wider search
                        {&bytes, true, 0.65f, 0.5f}};
  for (size_t k = 0; k < sizeof(steps) / sizeof(steps[0]); ++k) {
    ASSERT_TRUE(tracker.processFrame(steps[k].frame->data(), 200, 160));
    EXPECT_EQ(tracker.resultBox() != nullptr, steps[k].box) << k;
    EXPECT_FLOAT_EQ(detector.nn.acceptThreshold, steps[k].nn) << k;
    EXPECT_FLOAT_EQ(detector.ensemble.acceptThreshold, steps[k].fern) << k;
  }
  const AcceptThresholds searching = acceptThresholds(true, 0.65f), following = acceptThresholds(false, 0.65f);
  EXPECT_LT(searching.similarity, following.similarity);
  EXPECT_LT(searching.fernConfidence, following.fernConfidence);

  // A box off the track (flow following a provisional box, or one the
  // target left) that rates under the floor does not stop the search, nor
  // does one flow has held in place for kHeldSteps steps, however it rates.
  const struct {
    bool box, onTrack;
    float likeness;
    int held;
    bool wide;
  } rules[] = {{false, false, 0.0f, 0, true},
               {true, true, 0.1f, 0, false},
               {true, false, kWideSearchLikeness - 0.01f, 0, true},
               {true, false, kWideSearchLikeness, 0, false},
               {true, false, 0.9f, 0, false},
               {true, false, 0.9f, kHeldSteps - 1, false},
               {true, false, 0.9f, kHeldSteps, true},
               {true, true, 0.9f, kHeldSteps, false}};
  for (const auto& r : rules)
    EXPECT_EQ(searchesWidely(r.box, r.onTrack, r.likeness, r.held), r.wide)
        << r.box << r.onTrack << r.likeness << " held " << r.held;
}

// The target moves off its place, which now shows something with half of
// its columns, and the detector puts the box on it there: a box off the
// track. Flow then holds that box in place, and from the kHeldSteps-th step
// it holds it the detector searches widely, however well the box rates. A
// step that moves the box starts the count again.
TEST(TLDTest, ABoxFlowHoldsInPlaceOffTheTrackIsSearchedAroundWidely) {
  const Matrix first = randomFrame(200, 160, 5);
  const Matrix other = randomFrame(32, 32, 13);
  Matrix moved = first, shifted = first;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float v = first.at(84 + x, 63 + y);
      moved.at(84 + x, 63 + y) = shifted.at(84 + x, 63 + y) = x < 16 ? v : other.at(x, y);
      moved.at(132 + x, 63 + y) = v;
    }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) shifted.at(134 + x, 63 + y) = moved.at(132 + x, 63 + y);
  const std::vector<uint8_t> start = bytesOf(first), there = bytesOf(moved), on = bytesOf(shifted);
  TLD tracker;
  tracker.setFrameGeometry(200, 160);
  ASSERT_TRUE(tracker.initTarget(start.data(), makeBox(84, 63, 32, 32), 200, 160));
  const struct {
    const std::vector<uint8_t>* frame;
    float nn;  // the acceptance the frame's detection used
    float x;   // the result box's left side
  } steps[] = {{&there, 0.65f, 132.0f}, {&there, 0.65f, 132.0f}, {&there, 0.65f, 132.0f}, {&there, 0.65f, 132.0f},
               {&there, 0.65f, 132.0f}, {&there, 0.65f, 132.0f}, {&there, 0.6f, 132.0f},  {&on, 0.6f, 134.0f},
               {&on, 0.65f, 134.0f}};
  static_assert(kHeldSteps == 5, "the steps above hold the box five times before the wide search");
  for (size_t k = 0; k < sizeof(steps) / sizeof(steps[0]); ++k) {
    ASSERT_TRUE(tracker.processFrame(steps[k].frame->data(), 200, 160));
    ASSERT_NE(tracker.resultBox(), nullptr) << k;
    EXPECT_NEAR(tracker.resultBox()->x, steps[k].x, 0.5f) << k;
    EXPECT_FALSE(tracker.resultOnTrack()) << k;
    EXPECT_FLOAT_EQ(tracker.detector().nn.acceptThreshold, steps[k].nn) << k;
  }
}

// A box flow loses (here on a flat frame) is tried again on the next two
// frames, from the frame it was last followed in, and stays on the target's
// track if it was on it. One lost in the frame's border after a step of more
// than half a pixel towards it, on any side, is the target leaving; one that
// lies there without moving out (an object the edge cuts), moves along the
// border or away from it, moves out by less, or reaches out only as it grows
// about a still centre, is tried again. With no step to judge by (lost on the
// first frame after it was marked, even marked again where it was followed)
// a box in the border is taken to be leaving. A box found again so keeps
// the confirmation it had: where it looks less like the target than the
// positive threshold (the frame with a third of another texture over it), it
// is carried as flow would have carried it. The detector is off: only flow
// can give the box back.
TEST(TLDTest, FlowTriesALostBoxAgainOnTheNextTwoFrames) {
  const Matrix frame = randomFrame(200, 160, 5);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  const std::vector<uint8_t> flat(bytes.size(), 128);
  const Matrix other = randomFrame(200, 160, 9);
  std::vector<uint8_t> mixed(bytes.size());
  for (size_t i = 0; i < mixed.size(); ++i)
    mixed[i] = static_cast<uint8_t>(std::lround(0.7f * bytes[i] + 0.3f * other.data()[i]));
  const struct {
    float x, y;
    const char* frames;  // t: the textured frame, s: it moved by (sx, sy) and grown by `scale`, f: the flat one,
                         // m: the textured one mixed with another
    const char* boxes;   // after each frame: b a box on the track where it started, c one also confirmed, o off
                         // the track, - none
    float sx, sy;
    const char* call;    // before the second frame: "drop" the confirmation, "mark" the target again
    float scale = 1.0f;  // about the box's centre
  } cases[] = {{84, 64, "tft", "b-b", 0, 0, ""},    {84, 64, "tfft", "b--b", 0, 0, ""},
               {84, 64, "tffft", "b----", 0, 0, ""}, {4, 64, "tft", "b-b", 0, 0, ""},
               {84, 64, "ft", "-b", 0, 0, ""},      {4, 64, "ft", "--", 0, 0, ""},
               {4, 64, "tft", "b--", 0, 0, "mark"}, {84, 64, "tft", "b-o", 0, 0, "drop"},
               // Stepping out through each side, and by a single pixel.
               {16, 64, "tsft", "bb--", -4, 0, ""}, {152, 64, "tsft", "bb--", 4, 0, ""},
               {84, 16, "tsft", "bb--", 0, -4, ""}, {84, 112, "tsft", "bb--", 0, 4, ""},
               {15, 64, "tsft", "bb--", -1, 0, ""},
               // In the border: along it, away from it, out by a quarter pixel, grown.
               {4, 64, "tsft", "bb-b", 0, 4, ""},   {4, 64, "tsft", "bb-b", 0, -4, ""},
               {4, 64, "tsft", "bb-b", 4, 0, ""},   {164, 64, "tsft", "bb-b", -4, 0, ""},
               {84, 4, "tsft", "bb-b", 0, 4, ""},   {84, 124, "tsft", "bb-b", 0, -4, ""},
               {84, 124, "tsft", "bb-b", 4, 0, ""},  {4, 64, "tsft", "bb-b", -0.25f, 0, ""},
               {4, 64, "tsft", "bb-b", 0, 0, "", 1.1f},  {164, 64, "tsft", "bb-b", 0, 0, "", 1.1f},
               {84, 4, "tsft", "bb-b", 0, 0, "", 1.1f},
               // Found again looking less like the target, as when carried.
               {84, 64, "ttm", "bbc", 0, 0, ""},     {84, 64, "tfm", "b-c", 0, 0, ""},
               {84, 64, "tffm", "b--c", 0, 0, ""}};
  for (const auto& c : cases) {
    const TrackBox start = makeBox(c.x, c.y, 32, 32);
    const float cx = c.x + 16.0f, cy = c.y + 16.0f;
    std::vector<uint8_t> shifted(bytes.size());
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 200; ++x) {
        const float u = std::clamp((x - cx - c.sx) / c.scale + cx, 0.0f, 199.0f);
        const float v = std::clamp((y - cy - c.sy) / c.scale + cy, 0.0f, 159.0f);
        const int u0 = std::min(static_cast<int>(u), 198), v0 = std::min(static_cast<int>(v), 158);
        const float a = u - u0, b = v - v0;
        const auto at = [&](int i, int j) { return static_cast<float>(bytes[j * 200 + i]); };
        const float value = (1 - b) * ((1 - a) * at(u0, v0) + a * at(u0 + 1, v0)) +
                            b * ((1 - a) * at(u0, v0 + 1) + a * at(u0 + 1, v0 + 1));
        shifted[y * 200 + x] = static_cast<uint8_t>(std::lround(value));
      }
    TLD tracker;
    tracker.useDetector = false;
    tracker.setFrameGeometry(200, 160);
    ASSERT_TRUE(tracker.initTarget(bytes.data(), start, 200, 160));
    for (size_t k = 0; c.frames[k] != '\0'; ++k) {
      if (k == 1 && std::string(c.call) == "drop") tracker.dropConfirmation();
      if (k == 1 && std::string(c.call) == "mark") {
        ASSERT_TRUE(tracker.initTarget(bytes.data(), start, 200, 160));
      }
      const char f = c.frames[k];
      ASSERT_TRUE(
          tracker.processFrame((f == 't' ? bytes : f == 's' ? shifted : f == 'm' ? mixed : flat).data(), 200, 160));
      const bool box = c.boxes[k] != '-';
      ASSERT_EQ(tracker.resultBox() != nullptr, box)
          << c.x << "," << c.y << " " << c.frames << " by " << c.sx << "," << c.sy << " frame " << k;
      if (!box) continue;
      EXPECT_EQ(tracker.resultOnTrack(), c.boxes[k] != 'o') << c.frames << " frame " << k;
      if (c.boxes[k] == 'c') {
        EXPECT_TRUE(tracker.targetValid()) << c.frames << " frame " << k;
        EXPECT_TRUE(tracker.resultConfirmed()) << c.frames << " frame " << k;
        EXPECT_LT(tracker.resultScore(), tracker.detector().nn.thresholdPositive) << c.frames << " frame " << k;
      }
      // Flow measures a growth less closely than a move.
      const float grown = f == 's' ? 16.0f * (1.0f - c.scale) : 0.0f, near = c.scale == 1.0f ? 0.5f : 1.0f;
      EXPECT_NEAR(tracker.resultBox()->x, start.x + grown + (f == 's' ? c.sx : 0), near) << c.frames << " frame " << k;
      EXPECT_NEAR(tracker.resultBox()->y, start.y + grown + (f == 's' ? c.sy : 0), near) << c.frames << " frame " << k;
    }
  }
}

// A confirmed frame teaches the ferns warped views of the target besides the
// windows on it: on a frame that repeats the marked one those windows are
// already known, so only the warped views move the posteriors. So they do
// with the noise drawn afresh for the whole region and with the shared
// noise table on the compared pixels alone.
TEST_F(TLDVideoTest, EveryConfirmedFrameTeachesTheFernsWarpedViews) {
  int w = 0, h = 0;
  const std::vector<uint8_t> first = video_->paddedGrey(0, &w, &h);
  for (bool fresh : {true, false}) {
    TLD tracker;
    tracker.freshWarpNoise = fresh;
    tracker.setFrameGeometry(w, h);
    ASSERT_TRUE(tracker.initTarget(first.data(), paddedTruth(*video_, 0), w, h));
    const std::vector<float> before = tracker.detector().ensemble.posteriors();
    ASSERT_TRUE(tracker.processFrame(first.data(), w, h));
    ASSERT_TRUE(tracker.resultConfirmed());
    const std::vector<float>& after = tracker.detector().ensemble.posteriors();
    ASSERT_EQ(after.size(), before.size());
    size_t learned = 0;
    for (size_t i = 0; i < after.size(); ++i) learned += before[i] == 0.0f && after[i] > 0.0f;
    EXPECT_GT(learned, 0u) << fresh;
  }
}

// A box reaching into the frame's mirrored border (14 pixels) teaches
// nothing: what the classifiers would learn there is partly the mirror
// image. The same confirmed box clear of the border teaches the ferns warped
// views (as above), so the test tells learning from not learning; each box
// in the border has scan windows on it, which learning would use.
TEST(TLDTest, AConfirmedBoxReachingIntoTheMirroredBorderTeachesNothing) {
  const Matrix frame = randomFrame(200, 160, 9);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  // A box wider than tall reaches into the right border by its width alone,
  // one taller than wide into the bottom one by its height.
  const struct {
    float x, y, w, h;
    bool learns;
  } cases[] = {{84, 64, 32, 32, true},   {10, 64, 32, 32, false},  {84, 10, 32, 32, false},
               {160, 64, 32, 32, false}, {84, 124, 32, 32, false}, {84, 64, 50, 26, true},
               {140, 64, 50, 26, false}, {84, 64, 26, 50, true},   {84, 100, 26, 50, false}};
  for (const auto& c : cases) {
    TLD tracker;
    tracker.setFrameGeometry(200, 160);
    ASSERT_TRUE(tracker.initTarget(bytes.data(), makeBox(c.x, c.y, c.w, c.h), 200, 160));
    const std::vector<float> before = tracker.detector().ensemble.posteriors();
    const size_t negatives = tracker.detector().nn.negativeExamples.size();
    ASSERT_TRUE(tracker.processFrame(bytes.data(), 200, 160));
    ASSERT_TRUE(tracker.targetValid()) << c.x << "," << c.y;
    const std::vector<float>& after = tracker.detector().ensemble.posteriors();
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed > 0, c.learns) << c.x << "," << c.y << ": " << changed << " posteriors changed";
    if (!c.learns) {
      EXPECT_EQ(tracker.detector().nn.negativeExamples.size(), negatives) << c.x << "," << c.y;
    }
  }
}

// A box on the track with its centre in the mirrored border (14 pixels) is
// never reported as the target, however well it rates: what is rated there
// is mostly the mirror image. Here flow holds each box still on a repeated
// frame, and each rates as the marked view; centred on the first pixel of
// the frame's own it is reported, on the first of the border it is not.
TEST(TLDTest, ABoxCentredInTheMirroredBorderIsNeverSure) {
  const Matrix frame = randomFrame(200, 160, 9);
  const std::vector<uint8_t> bytes = bytesOf(frame);
  const struct {
    const char* what;
    float x, y;  // of a 24 x 24 box
    bool sure;
  } cases[] = {{"in the frame", 84, 64, true},         {"left", 0, 64, false},
               {"centred on the left edge", 2, 64, true}, {"top", 84, 0, false},
               {"centred on the top edge", 84, 2, true},  {"right", 176, 64, false},
               {"centred past the right edge", 174, 64, false}, {"... just inside it", 173, 64, true},
               {"bottom", 84, 136, false},             {"centred past the bottom edge", 84, 134, false}};
  for (const auto& c : cases) {
    TLD tracker;
    tracker.useDetector = false;
    tracker.setFrameGeometry(200, 160);
    ASSERT_TRUE(tracker.initTarget(bytes.data(), makeBox(c.x, c.y, 24, 24), 200, 160)) << c.what;
    ASSERT_TRUE(tracker.processFrame(bytes.data(), 200, 160)) << c.what;
    ASSERT_NE(tracker.resultBox(), nullptr) << c.what;
    EXPECT_TRUE(tracker.resultOnTrack() && tracker.targetValid()) << c.what;
    EXPECT_EQ(tracker.resultConfirmed(), c.sure) << c.what;
  }
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
