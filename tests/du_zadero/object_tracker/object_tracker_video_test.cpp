// The exported tracker on pedestrians of a real video (opencv-doc's
// vtest.avi, boxes labelled per frame), beside OpenCV's TLD and MedianFlow
// trackers on the same frames: how many frames each follows, whether ours
// says the target is lost while it is out of view, finds it again, and
// scores boxes on the target above boxes off it. Two slices run here (the
// pedestrian passing behind the sign and leaving, the one leaving on the
// right); the benchmark bench_dz_object_tracker_video compares all four
// labelled targets over their whole length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <opencv2/core/utility.hpp>

#include "vtest_targets.h"

namespace {

using object_tracker_test::Comparison;
using object_tracker_test::VtestTarget;

// How many frames ours may follow fewer than the better peer.
constexpr int kFewFrames = 3;

class VtestVideo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cv::setNumThreads(1);
    // red_jacket up to frame 620 (191 frames), leaves_right whole.
    const std::pair<const char*, int> slices[] = {{"red_jacket", 191}, {"leaves_right", 0}};
    targets_ = new std::vector<VtestTarget>;
    for (const VtestTarget& t : object_tracker_test::loadVtestTargets())
      for (const auto& slice : slices)
        if (t.name == slice.first) {
          targets_->push_back(t);
          if (slice.second > 0) targets_->back().frames.resize(static_cast<size_t>(slice.second));
        }
    comparisons_ = new std::vector<Comparison>(targets_->size());
    for (size_t i = 0; i < targets_->size(); ++i) {
      ok_ = ok_ && object_tracker_test::compareOnTarget((*targets_)[i], true, &(*comparisons_)[i]);
      const Comparison& c = (*comparisons_)[i];
      std::printf("%-13s visible %3d followed: ours %3d, TLD %3d, MedianFlow %3d; hidden %2d, ours lost in %2d\n",
                  (*targets_)[i].name.c_str(), c.ours.visible, c.ours.followed, c.tld.followed,
                  c.medianFlow.followed, c.ours.hidden, c.ours.hiddenDeclaredLost);
    }
  }
  static void TearDownTestSuite() {
    delete targets_;
    delete comparisons_;
  }
  void SetUp() override {
    ASSERT_EQ(targets_->size(), 2u) << "tests/data/vtest_targets.csv";
    ASSERT_TRUE(ok_) << object_tracker_test::kVtestPath << " (opencv-doc) must be installed and readable";
  }
  static const Comparison& of(const char* name) {
    for (size_t i = 0; i < targets_->size(); ++i)
      if ((*targets_)[i].name == name) return (*comparisons_)[i];
    static const Comparison none;
    ADD_FAILURE() << "no target " << name;
    return none;
  }
  static std::vector<VtestTarget>* targets_;
  static std::vector<Comparison>* comparisons_;
  static bool ok_;
};
std::vector<VtestTarget>* VtestVideo::targets_ = nullptr;
std::vector<Comparison>* VtestVideo::comparisons_ = nullptr;
bool VtestVideo::ok_ = true;

TEST_F(VtestVideo, FollowsEachPedestrianAsLongAsOpenCVsTrackers) {
  for (size_t i = 0; i < targets_->size(); ++i) {
    const Comparison& c = (*comparisons_)[i];
    EXPECT_GE(c.ours.followed, std::max(c.tld.followed, c.medianFlow.followed) - kFewFrames)
        << (*targets_)[i].name;
  }
}

TEST_F(VtestVideo, SaysTheTargetIsLostWhileOutOfViewAndFindsItAgain) {
  int hidden = 0, lost = 0;
  for (const Comparison& c : *comparisons_) {
    hidden += c.ours.hidden;
    lost += c.ours.hiddenDeclaredLost;
  }
  // No box, or a score of at most 0.5, in nearly every frame without the
  // target in view (behind the sign, out of the frame).
  ASSERT_GT(hidden, 40);
  EXPECT_GE(lost, hidden * 9 / 10);
  // The pedestrian in the red jacket passes behind the sign (475-479) and
  // leaves the frame on the left (580): she is followed before the sign,
  // found again after it, and nothing is reported on her while she is gone.
  const Comparison& red = of("red_jacket");
  auto followedIn = [&](int first, int last) {
    return std::count_if(red.oursFollowedFrames.begin(), red.oursFollowedFrames.end(),
                         [&](int f) { return f >= first && f <= last; });
  };
  EXPECT_GE(followedIn(431, 474), 40);
  EXPECT_GE(followedIn(480, 530), 20);
  // The man leaving on the right (522) gets no box once he has gone.
  const Comparison& gone = of("leaves_right");
  EXPECT_EQ(gone.ours.hiddenDeclaredLost, gone.ours.hidden);
}

TEST_F(VtestVideo, ScoresBoxesOnTheTargetAboveBoxesOffIt) {
  std::vector<float> on, off;
  for (const Comparison& c : *comparisons_) {
    on.insert(on.end(), c.ours.onScores.begin(), c.ours.onScores.end());
    off.insert(off.end(), c.ours.offScores.begin(), c.ours.offScores.end());
  }
  ASSERT_GT(on.size(), 60u);
  ASSERT_GT(off.size(), 60u);
  for (const std::vector<float>* scores : {&on, &off})
    for (float s : *scores) ASSERT_TRUE(s >= 0.0f && s <= 1.0f) << s;
  auto median = [](std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const float onMedian = median(on), offMedian = median(off);
  std::printf("score median on the target %.3f (%zu boxes), off it %.3f (%zu boxes)\n", onMedian, on.size(),
              offMedian, off.size());
  EXPECT_GT(onMedian, offMedian);
}

}  // namespace
