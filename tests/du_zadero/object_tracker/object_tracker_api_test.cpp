// The exported object-tracker family: start box, interval schedules and
// interpolation, refusals, and the synthetic video through the interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>

#include "after_static_destruction.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_object_tracker.h"
#include "largest_allocation.h"
#include "log_capture.h"
#include "object_tracker/object_tracker_handle.h"
#include "tracking_video.h"
#include "vtest_targets.h"

namespace {

using dovoradad::ObjectTrackerHandle;
using object_tracker_test::TrackingVideo;
using object_tracker_test::VideoPhase;

// A textured grey frame (blurred noise).
std::vector<uint8_t> Texture(int w, int h, unsigned seed) {
  cv::Mat noise(h, w, CV_8UC1);
  std::mt19937 rng(seed);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) noise.at<uint8_t>(r, c) = static_cast<uint8_t>(rng());
  }
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  return std::vector<uint8_t>(noise.data, noise.data + noise.total());
}

// Frame f (1 = the marked one) of a 1280 x 720 window on a texture that
// many frames of step pixels wider than it: the texture shows step * (f - 1)
// pixels further right.
std::vector<uint8_t> MovingFrame(const std::vector<uint8_t>& wide, int step, int frames, int f) {
  std::vector<uint8_t> out(1280 * 720);
  const int from = step * (frames - (f - 1));
  for (int y = 0; y < 720; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * 1280], &wide[static_cast<size_t>(y) * (1280 + step * frames) + from],
                1280);
  return out;
}

struct Tracker {
  Tracker() { EXPECT_EQ(du_zadero_object_tracker_create(&h), 0); }
  ~Tracker() { du_zadero_object_tracker_destroy(h); }
  ObjectTrackerHandle& get() { return *static_cast<ObjectTrackerHandle*>(h); }
  du_zadero_object_tracker_handle_t h = nullptr;
};

class ObjectTrackerApi : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = Texture(1280, 720, 5);
    gx_rect_t target{100, 100, 200, 150};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 1280, 720, 1280, &target),
              0);
    start = target;
  }
  int Track(gx_rect_t* r, float* score) {
    return du_zadero_object_tracker_track(t.h, frame.data(), 0, 1280, 720, 1280, r, score);
  }
  Tracker t;
  std::vector<uint8_t> frame;
  gx_rect_t start{};
};

TEST_F(ObjectTrackerApi, StartBox) {
  EXPECT_EQ(start.left, 86);
  EXPECT_EQ(start.top, 61);
  EXPECT_EQ(start.right, 214);
  EXPECT_EQ(start.bottom, 189);
  ObjectTrackerHandle& h = t.get();
  EXPECT_EQ(h.scale, 0.25f);
  EXPECT_EQ(h.lastBox.x, 35.5f);
  EXPECT_EQ(h.lastBox.y, 29.25f);
  EXPECT_EQ(h.lastBox.width, 32.0f);
  EXPECT_EQ(h.lastBox.tag, 1);
  EXPECT_EQ(h.targetWidth, 100);
  EXPECT_EQ(h.targetHeight, 50);
  EXPECT_EQ(h.frameCount, 2);
  ASSERT_EQ(h.pendingBoxes.size(), 1u);
  EXPECT_FALSE(h.lost);
  // The marked box fills 100 x 50 of the 128-pixel square: the tracker
  // learns that share, not the whole square, as the object.
  EXPECT_EQ(h.tld->detector().ensemble.extent.width, 100.0f / 128.0f);
  EXPECT_EQ(h.tld->detector().ensemble.extent.height, 50.0f / 128.0f);
}

TEST_F(ObjectTrackerApi, IntervalThreeReportsTheTargetTwiceThenInterpolates) {
  ASSERT_EQ(du_zadero_object_tracker_set_track_interval(t.h, 3), 0);
  for (int call = 0; call < 2; ++call) {
    gx_rect_t r;
    float score = -1;
    ASSERT_EQ(Track(&r, &score), 0);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 150);
    EXPECT_EQ(score, 1.0f);
  }
  // The third call runs a step on the unchanged frame: the first of three
  // boxes between the start box and the result is reported.
  gx_rect_t r;
  float score = 0;
  ASSERT_EQ(Track(&r, &score), 0);
  EXPECT_EQ(t.get().pendingBoxes.size(), 2u);
  EXPECT_NEAR(r.left, 100, 4);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(t.get().frameCount, 5);
}

TEST_F(ObjectTrackerApi, IntervalTwoReportsStartThenMidpointThenResult) {
  du_zadero_object_tracker_set_track_interval(t.h, 2);
  gx_rect_t r;
  float score;
  ASSERT_EQ(Track(&r, &score), 0);  // k = 2: the start box
  EXPECT_EQ(r.left, 100);
  EXPECT_TRUE(t.get().pendingBoxes.empty());
  ASSERT_EQ(Track(&r, &score), 0);  // k = 3: a step, the midpoint
  ASSERT_EQ(t.get().pendingBoxes.size(), 1u);
  const dovoradad::tld::TrackBox result = t.get().pendingBoxes.front().box;
  ASSERT_EQ(Track(&r, &score), 0);  // k = 4: the result
  const float cx = ((result.x - 14) / 0.25f + (result.x + result.width - 14) / 0.25f) / 2;
  EXPECT_NEAR((r.left + r.right) / 2.0f, cx, 1.0f);
}

// The frame moves 48 pixels right before the first step: the calls between
// steps report boxes evenly spaced from the start box to the step's result
// (halfway at interval 2; a third and two thirds at interval 3), then the
// result itself.
TEST(ObjectTrackerApiSteps, InBetweenReportsAreSpacedEvenlyToTheStepsResult) {
  constexpr int kShift = 48;
  const std::vector<uint8_t> wide = Texture(1280 + kShift, 720, 5);
  std::vector<uint8_t> before(1280 * 720), after(1280 * 720);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      before[static_cast<size_t>(y) * 1280 + x] = wide[static_cast<size_t>(y) * (1280 + kShift) + x + kShift];
      after[static_cast<size_t>(y) * 1280 + x] = wide[static_cast<size_t>(y) * (1280 + kShift) + x];
    }
  const struct {
    int interval;
    std::vector<double> moved;  // of kShift, at each call after the start box's
  } cases[] = {{2, {0.5, 1.0, 1.0}}, {3, {1.0 / 3, 2.0 / 3, 1.0, 1.0}}};
  for (const auto& c : cases) {
    Tracker t;
    du_zadero_object_tracker_set_track_interval(t.h, c.interval);
    gx_rect_t target{600, 300, 700, 350};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, before.data(), 0, 1280, 720, 1280, &target), 0);
    gx_rect_t r;
    float score;
    // The calls before the first step report the start box.
    while (t.get().frameCount < (c.interval == 2 ? 3 : 4)) {
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, before.data(), 0, 1280, 720, 1280, &r, &score), 0);
      EXPECT_EQ(r.left, 600) << "interval " << c.interval;
    }
    for (size_t k = 0; k < c.moved.size(); ++k) {
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, after.data(), 0, 1280, 720, 1280, &r, &score), 0);
      EXPECT_NEAR(r.left, 600 + c.moved[k] * kShift, 3.0) << "interval " << c.interval << ", call " << k;
      EXPECT_NEAR(r.top, 300, 3.0) << "interval " << c.interval << ", call " << k;
      EXPECT_EQ(r.right - r.left, 100);
    }
  }
}

// The interval changed while the object moves 8 pixels a frame: every call
// reports a box, none older than the interval the call runs at allows
// (interval - 1 frames behind the frame given, once its first step has
// run), however many frames the earlier interval ran and at whichever point
// of its steps it changed.
// A step whose box has another size than the last one (the object seen
// nearer or farther) spaces the in-between boxes' sizes as their places:
// their centres lie between the two boxes' centres. Here the last box is
// made 32 pixels wider about its centre before the step on the unchanged
// frame, so every report keeps the marked centre; a width taken from one
// box alone moved the in-between centre 8 pixels (interval 2) or 5
// (interval 3).
TEST(ObjectTrackerApiSteps, InBetweenBoxesOfAnotherSizeKeepTheirCentres) {
  const std::vector<uint8_t> frame = Texture(1280, 720, 5);
  for (const int interval : {2, 3}) {
    SCOPED_TRACE("interval " + std::to_string(interval));
    Tracker t;
    gx_rect_t target{100, 100, 200, 150};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 1280, 720, 1280, &target), 0);
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(t.h, interval), 0);
    for (int call = 1; call <= interval + 1; ++call) {
      if (call == interval) {
        // Before the step: 8 pixels of the quarter-size frame wider.
        t.get().lastBox.x -= 4.0f;
        t.get().lastBox.width += 8.0f;
      }
      gx_rect_t r{};
      float score = 0.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 1280, 720, 1280, &r, &score), 0);
      EXPECT_NEAR((r.left + r.right) / 2.0, 150.0, 1.5) << "call " << call;
      EXPECT_NEAR((r.top + r.bottom) / 2.0, 125.0, 1.5) << "call " << call;
    }
  }
}

TEST(ObjectTrackerApiSteps, AnIntervalChangedMidwayLeavesNoStaleOrMissingBoxes) {
  constexpr int kStep = 8, kFrames = 40;
  const std::vector<uint8_t> wide = Texture(1280 + kStep * kFrames, 720, 7);
  const auto frameAt = [&wide](int f) { return MovingFrame(wide, kStep, kFrames, f); };
  const struct {
    int before, after, changeAt;  // intervals, and the first frame at the second
  } cases[] = {{3, 1, 11}, {3, 2, 11}, {3, 2, 12}, {3, 2, 13}, {2, 3, 11}, {2, 3, 12}, {1, 3, 11}, {1, 2, 12}};
  for (const auto& c : cases) {
    Tracker t;
    du_zadero_object_tracker_set_track_interval(t.h, c.before);
    gx_rect_t target{600, 300, 700, 350};
    const std::vector<uint8_t> first = frameAt(1);
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, first.data(), 0, 1280, 720, 1280, &target), 0);
    // The third interval goes back to the first one.
    for (int f = 2; f <= 34; ++f) {
      const int iv = f < c.changeAt ? c.before : (f < c.changeAt + 12 ? c.after : c.before);
      const int changed = f < c.changeAt ? 2 : (f < c.changeAt + 12 ? c.changeAt : c.changeAt + 12);
      du_zadero_object_tracker_set_track_interval(t.h, iv);
      const std::vector<uint8_t> image = frameAt(f);
      gx_rect_t r;
      float score;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, image.data(), 0, 1280, 720, 1280, &r, &score), 0);
      const std::string where = "intervals " + std::to_string(c.before) + ", " + std::to_string(c.after) +
                                " from frame " + std::to_string(c.changeAt) + ", frame " + std::to_string(f);
      ASSERT_GT(r.right - r.left, 0) << where;
      // The frame the box shows the object at.
      const double shown = 1.0 + (r.left - 600) / static_cast<double>(kStep);
      EXPECT_LE(shown, f + 0.4) << where;
      // Until the new interval's first step has run, the box may be as old
      // as the longer of the two intervals allows.
      const int slack = f - changed < iv ? std::max(iv, f < c.changeAt + 12 ? c.before : c.after) : iv;
      EXPECT_GE(shown, f - (slack - 1) - 0.4) << where;
    }
  }
}

// A changed interval steps at once, from the latest result: on the still
// frame that is the start box again.
TEST_F(ObjectTrackerApi, ChangingTheIntervalStepsFromTheLatestBox) {
  gx_rect_t r;
  float score;
  ASSERT_EQ(Track(&r, &score), 0);  // interval 1, k = 2
  ASSERT_EQ(Track(&r, &score), 0);  // k = 3
  ASSERT_EQ(t.get().pendingBoxes.size(), 1u);
  du_zadero_object_tracker_set_track_interval(t.h, 2);
  ASSERT_EQ(Track(&r, &score), 0);  // k = 4: a step, halfway from the latest box
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 150);
}

TEST_F(ObjectTrackerApi, IntervalOneReportsALostTargetOnceMore) {
  gx_rect_t r;
  float score;
  ASSERT_EQ(Track(&r, &score), 0);
  EXPECT_NEAR(r.left, 100, 3);
  const gx_rect_t found = r;
  // A flat frame: nothing to track or detect.
  std::fill(frame.begin(), frame.end(), 128);
  ASSERT_EQ(Track(&r, &score), 0);
  EXPECT_EQ(r.left, found.left);
  EXPECT_EQ(r.top, found.top);
  EXPECT_EQ(score, 0.0f);
  ASSERT_EQ(Track(&r, &score), 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(score, 0.0f);
}

// The marked object is gone for a few frames (a flat frame) and comes back
// where it was. Each call reports the marked box ('B') or no box ('0': the
// rectangle (0, 0, 0, 0) and score 0, whatever the caller's rectangle held),
// its steps' results interval - 1 frames late (at interval 1 the box before
// the loss is shown once more): no box from the first step
// that lost the target until the step that finds it again, whose frames
// before it report no box either (nothing is interpolated from the box
// before the loss); from there on every frame has its box. A target lost
// or found at interval 1 counts as such at the interval it changes to.
TEST(ObjectTrackerApiSteps, ALostTargetReportsNoBoxUntilAStepFindsItAgain) {
  const std::vector<uint8_t> still = Texture(1280, 720, 5);
  const std::vector<uint8_t> flat(1280 * 720, 128);
  const struct {
    int before, after, switchAt;  // the interval before call switchAt and from it on
    int goneFor;                  // flat frames from call 4 on
    const char* reports;
  } rows[] = {{2, 2, 0, 3, "BBBBB000BBBBBBBB"},
              {3, 3, 0, 3, "BBBBB00000BBBBBB"},
              {3, 3, 0, 2, "BBBBB00000BBBBB"},
              {1, 2, 6, 2, "BBBBB00BBBBBBBB"},   // lost at 1, found at 2
              {1, 3, 6, 2, "BBBBB000BBBBBBB"},   // lost at 1, found at 3
              {1, 2, 8, 2, "BBBBB0BBBBBBBBB"}};  // lost and found at 1, then 2
  for (const auto& row : rows) {
    const std::string what = "intervals " + std::to_string(row.before) + ", " + std::to_string(row.after) +
                             " from call " + std::to_string(row.switchAt) + ", gone for " +
                             std::to_string(row.goneFor);
    Tracker t;
    gx_rect_t target{100, 100, 200, 150};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, still.data(), 0, 1280, 720, 1280, &target), 0);
    std::string reports;
    for (int call = 0; call < static_cast<int>(std::strlen(row.reports)); ++call) {
      du_zadero_object_tracker_set_track_interval(t.h, call < row.switchAt ? row.before : row.after);
      const bool gone = call >= 4 && call < 4 + row.goneFor;
      gx_rect_t r{1, 2, 3, 4};
      float score = 7.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, (gone ? flat : still).data(), 0, 1280, 720, 1280, &r, &score), 0);
      if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0 && score == 0.0f) {
        reports += '0';
      } else {
        reports += r.left == 100 && r.top == 100 && r.right == 200 && r.bottom == 150 ? 'B' : '?';
      }
    }
    EXPECT_EQ(reports, row.reports) << what;
  }
}

// The lens covered for a while (flat frames, black, white or dark with a
// sensor's noise), then the very scene of before: the marked object,
// unmoved, is confirmed again by the first step back. Once the covered
// frames had used up the tries to follow it on from where it was last
// seen, the detector's windows never rated a fine texture like the views
// learned from the marked box, and at interval 1 it was never found again
// after three covered frames.
TEST(ObjectTrackerApiSteps, AnObjectUnmovedBehindACoveredLensIsFoundByTheFirstStepBack) {
  const std::vector<uint8_t> still = Texture(1280, 720, 5);
  std::vector<uint8_t> noisyDark(1280 * 720);
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(12.0f, 2.0f);
  for (uint8_t& v : noisyDark) v = static_cast<uint8_t>(std::lround(std::clamp(noise(rng), 0.0f, 255.0f)));
  const std::vector<uint8_t> black(1280 * 720, 0), white(1280 * 720, 255);
  const struct {
    int interval, covered;
    const std::vector<uint8_t>* cover;
    const char* kind;
  } rows[] = {{1, 3, &black, "black"},       {1, 12, &noisyDark, "dark"}, {1, 40, &white, "white"},
              {2, 7, &noisyDark, "dark"},    {3, 12, &black, "black"}};
  for (const auto& row : rows) {
    const std::string what = std::string("interval ") + std::to_string(row.interval) + ", " +
                             std::to_string(row.covered) + " " + row.kind + " frames";
    Tracker t;
    gx_rect_t target{100, 100, 200, 150};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, still.data(), 0, 1280, 720, 1280, &target), 0);
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(t.h, row.interval), 0);
    int call = 0, foundAt = -1;
    const int back = 3 + row.covered;  // the first call with the scene again
    for (; call < back + 2 * row.interval && foundAt < 0; ++call) {
      const bool covered = call >= 3 && call < back;
      gx_rect_t r{};
      float score = 0.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, (covered ? *row.cover : still).data(), 0, 1280, 720, 1280, &r,
                                               &score),
                0)
          << what;
      if (call >= back && r.left == 100 && r.top == 100 && r.right == 200 && r.bottom == 150 && score > 0.5f)
        foundAt = call;
    }
    // A step's result is reported interval - 1 frames late.
    EXPECT_GE(foundAt, back) << what;
    EXPECT_LE(foundAt, back + 2 * row.interval - 1) << what;
  }
}

// The rectangle a lost target reports once more at interval 1 is the last
// one reported, also when the frames before ran at another interval: after
// interval 2 or 3 it was the box of the last frame run at interval 1, frames
// and pixels behind (none at all for a handle that never ran at 1).
TEST(ObjectTrackerApiSteps, ALostTargetAfterAnotherIntervalReportsTheLastBoxShown) {
  constexpr int kStep = 8, kFrames = 20;
  const std::vector<uint8_t> wide = Texture(1280 + kStep * kFrames, 720, 7);
  const auto frameAt = [&wide](int f) { return MovingFrame(wide, kStep, kFrames, f); };
  const std::vector<uint8_t> flat(1280 * 720, 128);
  const struct {
    int first, second;  // intervals up to frame 5 and from frame 6 to 14
  } cases[] = {{1, 2}, {1, 3}, {2, 2}, {3, 3}, {3, 1}};
  for (const auto& c : cases) {
    const std::string where = "intervals " + std::to_string(c.first) + ", " + std::to_string(c.second);
    Tracker t;
    du_zadero_object_tracker_set_track_interval(t.h, c.first);
    gx_rect_t target{600, 300, 700, 350};
    const std::vector<uint8_t> first = frameAt(1);
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, first.data(), 0, 1280, 720, 1280, &target), 0);
    gx_rect_t shown{0, 0, 0, 0};
    float score = 0.0f;
    for (int f = 2; f <= 14; ++f) {
      du_zadero_object_tracker_set_track_interval(t.h, f < 6 ? c.first : c.second);
      const std::vector<uint8_t> image = frameAt(f);
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, image.data(), 0, 1280, 720, 1280, &shown, &score), 0);
    }
    ASSERT_GT(shown.left, 600 + kStep * 8) << where;  // the moving object, followed
    du_zadero_object_tracker_set_track_interval(t.h, 1);
    gx_rect_t r;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, flat.data(), 0, 1280, 720, 1280, &r, &score), 0);
    EXPECT_EQ(r.left, shown.left) << where;
    EXPECT_EQ(r.top, shown.top) << where;
    EXPECT_EQ(r.right, shown.right) << where;
    EXPECT_EQ(r.bottom, shown.bottom) << where;
    EXPECT_LT(score, 0.5f) << where;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, flat.data(), 0, 1280, 720, 1280, &r, &score), 0);
    EXPECT_EQ(r.right, 0) << where;
  }
}

// A target marked anew, or after a reset, starts as on a fresh handle: lost
// at once, it has no last rectangle to report once more, least of all the
// earlier target's.
TEST_F(ObjectTrackerApi, ATargetMarkedAnewNeverReportsTheEarlierTargetsBox) {
  for (const bool reset : {false, true}) {
    Tracker fresh;
    gx_rect_t r;
    float score;
    const std::vector<uint8_t> textured = frame;
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, textured.data(), 0, 1280, 720, 1280, &start), 0);
    ASSERT_EQ(Track(&r, &score), 0);
    ASSERT_GT(r.right, 0);  // the earlier target, followed
    if (reset) {
      ASSERT_EQ(du_zadero_object_tracker_reset(t.h), 0);
    }
    gx_rect_t other{900, 500, 1000, 550}, otherFresh = other;
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, textured.data(), 0, 1280, 720, 1280, &other), 0);
    ASSERT_EQ(du_zadero_object_tracker_set_target(fresh.h, textured.data(), 0, 1280, 720, 1280, &otherFresh), 0);
    // A flat frame: nothing to track or detect.
    const std::vector<uint8_t> flat(frame.size(), 128);
    gx_rect_t f;
    float fscore;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, flat.data(), 0, 1280, 720, 1280, &r, &score), 0);
    ASSERT_EQ(du_zadero_object_tracker_track(fresh.h, flat.data(), 0, 1280, 720, 1280, &f, &fscore), 0);
    EXPECT_EQ(r.left, f.left) << (reset ? "after a reset" : "marked anew");
    EXPECT_EQ(r.top, f.top) << (reset ? "after a reset" : "marked anew");
    EXPECT_EQ(r.right, f.right) << (reset ? "after a reset" : "marked anew");
    EXPECT_EQ(score, fscore) << (reset ? "after a reset" : "marked anew");
  }
  // Marked anew between the steps of another interval, or of the same one,
  // or after a target in colours: every call on the moving frames after it
  // reports as on a handle that only ever knew the new target (no box left
  // waiting from the earlier target, its steps laid out from the new mark,
  // no colours kept for a grey picture sent as BGR).
  constexpr int kStep = 8, kFrames = 8;
  const std::vector<uint8_t> wide = Texture(1280 + kStep * kFrames, 720, 5);
  const auto bgrAt = [&wide](int f, bool coloured) {
    const std::vector<uint8_t> grey = MovingFrame(wide, kStep, kFrames, f);
    std::vector<uint8_t> bgr(grey.size() * 3);
    for (size_t p = 0; p < grey.size(); ++p) {
      bgr[3 * p] = grey[p];
      bgr[3 * p + 1] = coloured ? static_cast<uint8_t>(255 - grey[p]) : grey[p];
      bgr[3 * p + 2] = coloured ? static_cast<uint8_t>(grey[p] / 2) : grey[p];
    }
    return bgr;
  };
  const struct {
    int before, after;
    bool colouredBefore;
  } remarks[] = {{2, 2, false}, {3, 3, false}, {3, 2, false}, {2, 3, false}, {1, 3, false}, {1, 1, true}};
  for (const auto& m : remarks) {
    const std::string what = "interval " + std::to_string(m.before) + " then " + std::to_string(m.after) +
                             (m.colouredBefore ? ", in colours before" : "");
    Tracker earlier, fresh;
    gx_rect_t first = start;
    const std::vector<uint8_t> marked = bgrAt(1, m.colouredBefore);
    ASSERT_EQ(du_zadero_object_tracker_set_target(earlier.h, marked.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840,
                                                  &first),
              0);
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(earlier.h, m.before), 0);
    gx_rect_t r;
    float score;
    for (int call = 0; call < 2; ++call) {
      ASSERT_EQ(du_zadero_object_tracker_track(earlier.h, marked.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840, &r,
                                               &score),
                0);
    }
    const std::vector<uint8_t> still = bgrAt(1, false);
    gx_rect_t other{900, 500, 1000, 550}, otherFresh = other;
    ASSERT_EQ(du_zadero_object_tracker_set_target(earlier.h, still.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840, &other),
              0);
    ASSERT_EQ(du_zadero_object_tracker_set_target(fresh.h, still.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840,
                                                  &otherFresh),
              0);
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(earlier.h, m.after), 0);
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(fresh.h, m.after), 0);
    for (int f = 2; f <= 6; ++f) {
      const std::vector<uint8_t> moved = bgrAt(f, false);
      gx_rect_t g;
      float gscore;
      ASSERT_EQ(du_zadero_object_tracker_track(earlier.h, moved.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840, &r, &score),
                0);
      ASSERT_EQ(du_zadero_object_tracker_track(fresh.h, moved.data(), GX_PIX_FMT_BGR888, 1280, 720, 3840, &g, &gscore),
                0);
      EXPECT_EQ(std::memcmp(&r, &g, sizeof r), 0)
          << what << ", frame " << f << ": " << r.left << " " << r.top << " against " << g.left << " " << g.top;
      EXPECT_EQ(score, gscore) << what << ", frame " << f;
    }
  }
}

TEST_F(ObjectTrackerApi, FrameOfAnotherSizeIsRefused) {
  gx_rect_t r;
  float score;
  std::vector<uint8_t> other = Texture(1280, 700, 6);
  EXPECT_EQ(du_zadero_object_tracker_track(t.h, other.data(), 0, 1280, 700, 1280, &r, &score), -1);
  EXPECT_EQ(t.get().frameCount, 2);
}

// What the caller is told of a frame's result box: on the target's track
// the box is reported whatever it rates, unless the tracker does not
// confirm it and its colours are plainly another object's (flow slid off
// the target); off it, a box with nothing of the marked view in it loses
// the target, and one rated as background is not shown while the tracker
// follows on, unless its colours are much the marked box's; one whose
// colours are plainly another object's is not shown either, unless it is
// much narrower than the marked box (no colours: -1).
// The frame of the check below, made before exit: a plain pointer, never
// destroyed.
const std::vector<uint8_t>* g_exit_frame = nullptr;

// A camera thread may still be tracking when the application exits: tracking
// and learning go on as before.
TEST(ObjectTrackerApiAtExit, TracksAfterStaticDestruction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_exit_frame = new std::vector<uint8_t>(Texture(320, 240, 5));
        dz_test::RunAfterStaticDestruction([] {
          du_zadero_object_tracker_handle_t h = nullptr;
          if (du_zadero_object_tracker_create(&h) != 0) return 1;
          const uint8_t* f = g_exit_frame->data();
          gx_rect_t target{100, 80, 180, 140};
          int failures = du_zadero_object_tracker_set_target(h, f, 0, 320, 240, 320, &target);
          for (int frame = 0; frame < 2; ++frame) {
            gx_rect_t r{};
            float score = 0;
            failures += du_zadero_object_tracker_track(h, f, 0, 320, 240, 320, &r, &score) != 0;
          }
          du_zadero_object_tracker_destroy(h);
          return failures == 0 ? 0 : 2;
        });
      },
      ::testing::ExitedWithCode(0), "");
}

// A create that runs out of memory for the handle says so and gives no
// handle; refused any later request, it gives a handle or none, never a
// success without one.
TEST(ObjectTrackerApiCodes, ACreateThatRunsOutOfMemoryGivesNoHandle) {
  long requests = 0;
  {
    du_zadero_object_tracker_handle_t h = nullptr;
    dz_test::RefusedAllocation count(0);
    ASSERT_EQ(du_zadero_object_tracker_create(&h), 0);
    requests = count.requests();
    du_zadero_object_tracker_destroy(h);
  }
  ASSERT_GT(requests, 0);
  for (long refused = 1; refused <= requests; ++refused) {
    du_zadero_object_tracker_handle_t h = nullptr;
    int rc = 0;
    {
      dz_test::RefusedAllocation watch(refused);
      rc = du_zadero_object_tracker_create(&h);
    }
    if (refused == 1) {
      EXPECT_EQ(rc, -3);  // the handle itself
    }
    EXPECT_EQ(rc == 0, h != nullptr) << refused;
    du_zadero_object_tracker_destroy(h);
  }
}

TEST(ObjectTrackerApiCodes, ResultRules) {
  using Report = ObjectTrackerHandle::Report;
  const float bg = ObjectTrackerHandle::kBackgroundRating;
  const float shown = ObjectTrackerHandle::kShownColourLikeness;
  const float other = ObjectTrackerHandle::kOtherColourLikeness;
  const float narrow = ObjectTrackerHandle::kColourMinWidth;
  const float nan = std::nanf("");
  const struct {
    bool onTrack, confirmed;
    float marked, relative, colours, width;
    Report expected;
  } cases[] = {
      {true, false, 0.30f, 0.20f, -1.0f, 1.0f, Report::kBox},  // the object followed from the mark, turned away
      {true, false, 0.30f, 0.20f, other, 1.0f, Report::kBox},
      {true, false, 0.80f, 0.40f, other - 0.01f, 1.0f, Report::kLost},  // slid off onto something else
      {true, false, 0.80f, 0.70f, 0.0f, narrow, Report::kLost},
      {true, true, 0.80f, 0.70f, 0.0f, 1.0f, Report::kBox},  // ... unless it is confirmed
      {true, false, 0.80f, 0.40f, 0.0f, narrow - 0.01f, Report::kBox},  // a part of a grown object
      {true, false, 0.80f, 0.40f, nan, 1.0f, Report::kBox},
      {true, false, 0.80f, 0.40f, 0.0f, nan, Report::kBox},
      {false, false, 0.80f, 0.70f, -1.0f, 1.0f, Report::kBox},  // re-found, rated as the target
      {false, false, 0.80f, 0.70f, other, 1.0f, Report::kBox},
      {false, false, 0.80f, bg + 0.01f, -1.0f, 1.0f, Report::kBox},
      {false, false, 0.80f, bg, -1.0f, 1.0f, Report::kHidden},  // rated as background: not shown
      {false, false, 0.80f, 0.20f, -1.0f, 1.0f, Report::kHidden},
      {false, false, 0.80f, 0.20f, shown - 0.01f, 1.0f, Report::kHidden},
      {false, false, 0.80f, 0.20f, shown, 1.0f, Report::kBox},  // ... unless it has the marked colours
      {false, false, 0.80f, bg, 1.0f, 0.3f, Report::kBox},
      {false, false, 0.80f, 0.70f, other - 0.01f, 1.0f, Report::kHidden},  // another object's colours
      {false, false, 0.80f, 0.70f, 0.0f, narrow, Report::kHidden},
      {false, false, 0.80f, 0.70f, 0.0f, narrow - 0.01f, Report::kBox},  // ... on a part of a grown object
      {false, false, 0.80f, 0.70f, 0.0f, nan, Report::kBox},
      {false, false, 0.50f, 0.70f, 1.0f, 1.0f, Report::kLost},  // nothing of the marked view
      {false, false, 0.40f, 0.20f, 1.0f, 1.0f, Report::kLost},
      {false, false, 0.80f, nan, -1.0f, 1.0f, Report::kHidden},
      {false, false, 0.80f, 0.20f, nan, 1.0f, Report::kHidden},
      {false, false, 0.80f, 0.70f, nan, 1.0f, Report::kBox},
      {false, false, nan, 0.70f, 1.0f, 1.0f, Report::kLost},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ObjectTrackerHandle::judgeResult(c.onTrack, c.confirmed, c.marked, c.relative, c.colours, c.width),
              c.expected)
        << c.onTrack << c.confirmed << " " << c.marked << " " << c.relative << " " << c.colours << " " << c.width;
}

// Every frame is checked, also those between tracking steps: a frame the
// target's frame does not describe is refused at each step of each interval,
// writes nothing and does not advance the schedule; the next good frame is
// taken.
TEST(ObjectTrackerApiCodes, EveryFrameOfEveryIntervalIsChecked) {
  const std::vector<uint8_t> grey = Texture(320, 240, 13);
  std::vector<uint8_t> bgr(grey.size() * 3 * 2);  // room for every bad description
  for (size_t i = 0; i < grey.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = grey[i];
  struct Bad {
    const char* what;
    const unsigned char* image;
    int format, width, height, stride;
  };
  const Bad bad[] = {{"another height", bgr.data(), GX_PIX_FMT_BGR888, 320, 200, 960},
                     {"another width", bgr.data(), GX_PIX_FMT_BGR888, 300, 240, 960},
                     {"grey rows wider than the frame", bgr.data(), GX_PIX_FMT_GRAY8, 320, 240, 400},
                     {"a narrower grey frame at the frame's stride", bgr.data(), GX_PIX_FMT_GRAY8, 300, 240, 320},
                     {"format 99", bgr.data(), 99, 320, 240, 960},
                     {"format -1", bgr.data(), -1, 320, 240, 960},
                     {"width -5", bgr.data(), GX_PIX_FMT_BGR888, -5, 240, 960},
                     {"stride 3", bgr.data(), GX_PIX_FMT_BGR888, 320, 240, 3},
                     {"0 x 0", bgr.data(), GX_PIX_FMT_BGR888, 0, 0, 0},
                     {"no pixels", nullptr, GX_PIX_FMT_BGR888, 320, 240, 960}};
  for (int interval : {1, 2, 3}) {
    Tracker t;
    gx_rect_t target{120, 80, 200, 160};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, bgr.data(), GX_PIX_FMT_BGR888, 320, 240, 960, &target), 0);
    du_zadero_object_tracker_set_track_interval(t.h, interval);
    // Six good frames: each bad frame comes at a step and between steps.
    for (int call = 0; call < 6; ++call) {
      const int count = t.get().frameCount;
      for (const Bad& b : bad) {
        gx_rect_t r{1, 2, 3, 4};
        float score = 7.0f;
        EXPECT_EQ(du_zadero_object_tracker_track(t.h, b.image, b.format, b.width, b.height, b.stride, &r, &score),
                  -1)
            << b.what << ", interval " << interval << ", call " << call;
        EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10) << b.what << ", interval " << interval;
        EXPECT_EQ(score, 7.0f) << b.what << ", interval " << interval;
        EXPECT_EQ(t.get().frameCount, count) << b.what;
      }
      gx_rect_t r{1, 2, 3, 4};
      float score = 7.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, bgr.data(), GX_PIX_FMT_BGR888, 320, 240, 960, &r, &score), 0);
      EXPECT_EQ(r.right - r.left, 80) << "interval " << interval << ", call " << call;
      EXPECT_GT(score, 0.5f);
      // The same frame in grey, rows as wide as the frame, is the same frame.
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, grey.data(), GX_PIX_FMT_GRAY8, 320, 240, 320, &r, &score), 0);
    }
  }
}

// Frames past the frame limit (a side over 100000, or all planes at their
// stride over 2^31 - 1 bytes) are refused with -1 before a pixel is read:
// each claims far more than the small buffer handed in, so a row read at
// the stride would land gigabytes past it. Colour rows are packed from the
// stride first, in set_target and at every tracking step.
TEST(ObjectTrackerApiCodes, FramesPastTheFrameLimitAreRefusedUnread) {
  const std::vector<uint8_t> grey = Texture(64, 64, 21);
  std::vector<uint8_t> bgr(grey.size() * 3);
  for (size_t i = 0; i < grey.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = grey[i];
  struct Claim {
    const char* what;
    int format, width, height, stride;
  };
  const Claim claims[] = {
      {"BGR rows 2^30 apart", GX_PIX_FMT_BGR888, 64, 64, 1 << 30},
      {"RGBA rows 10^9 apart", GX_PIX_FMT_RGBA8888, 16, 3, 1000000000},
      {"BGRA, 2.4 x 10^9 bytes", GX_PIX_FMT_BGRA8888, 64, 3, 815827882},
      {"NV12 rows 2^30 apart", GX_PIX_FMT_NV12, 64, 4, 1 << 30},
      {"grey 100001 wide", GX_PIX_FMT_GRAY8, 100001, 2, 100001},
      {"grey 100001 high", GX_PIX_FMT_GRAY8, 2, 100001, 2},
  };
  for (const Claim& c : claims) {
    Tracker t;
    gx_rect_t target{0, 0, 2, 2};
    EXPECT_EQ(du_zadero_object_tracker_set_target(t.h, bgr.data(), c.format, c.width, c.height,
                                                  c.stride, &target),
              -1)
        << c.what;
    EXPECT_EQ(target.left + target.top + target.right + target.bottom, 4) << c.what;
  }
  // Tracking frames of the target's size whose stride puts them past the
  // limit.
  Tracker t;
  gx_rect_t target{8, 8, 56, 56};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, bgr.data(), GX_PIX_FMT_BGR888, 64, 64, 192,
                                                &target),
            0);
  for (int stride : {1 << 30, 40000000, 33554432}) {
    gx_rect_t r{1, 2, 3, 4};
    float score = 7.0f;
    EXPECT_EQ(du_zadero_object_tracker_track(t.h, bgr.data(), GX_PIX_FMT_BGR888, 64, 64, stride,
                                             &r, &score),
              -1)
        << "stride " << stride;
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10) << "stride " << stride;
    EXPECT_EQ(score, 7.0f);
  }
  gx_rect_t r{};
  float score = 0.0f;
  EXPECT_EQ(du_zadero_object_tracker_track(t.h, bgr.data(), GX_PIX_FMT_BGR888, 64, 64, 192, &r,
                                           &score),
            0);
}

// Row padding is no part of the picture: a grey or 4:2:0 frame whose rows
// are padded with stale picture (the first frame, the target in it) is
// tracked exactly as the same frame packed, also once the target has gone
// from the frame itself, and no box reaches into the padding.
TEST(ObjectTrackerApiCodes, RowPaddingIsNoPartOfThePicture) {
  const int w = 160, h = 120, stride = 2 * w;
  const std::vector<uint8_t> scene = Texture(w + 8, h, 31);
  // Frame f: the scene from column f (the target moving left a pixel a
  // frame) beside blank padding; once the target has gone, a blank wall
  // beside padding that holds the first frame.
  auto frameAt = [&](int f, int rowBytes, bool gone) {
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * h, 90);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < rowBytes; ++x) {
        if ((x < w) == gone) continue;
        out[static_cast<size_t>(y) * rowBytes + x] = scene[static_cast<size_t>(y) * (w + 8) + (x < w ? f + x : x - w)];
      }
    }
    out.resize(out.size() + static_cast<size_t>(rowBytes) * h / 2, 128);  // NV12 chroma
    return out;
  };
  for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_NV12}) {
    Tracker packed, padded;
    gx_rect_t a{60, 40, 100, 80}, b = a;
    ASSERT_EQ(du_zadero_object_tracker_set_target(packed.h, frameAt(0, w, false).data(), format, w, h, w, &a), 0);
    ASSERT_EQ(
        du_zadero_object_tracker_set_target(padded.h, frameAt(0, stride, false).data(), format, w, h, stride, &b),
        0);
    for (int f = 1; f <= 10; ++f) {
      const bool gone = f > 6;
      gx_rect_t ra{}, rb{};
      float sa = 0.0f, sb = 0.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(packed.h, frameAt(f, w, gone).data(), format, w, h, w, &ra, &sa), 0);
      ASSERT_EQ(du_zadero_object_tracker_track(padded.h, frameAt(f, stride, gone).data(), format, w, h, stride,
                                               &rb, &sb),
                0);
      const std::string at = "format " + std::to_string(format) + ", frame " + std::to_string(f);
      EXPECT_EQ(ra.left, rb.left) << at;
      EXPECT_EQ(ra.top, rb.top) << at;
      EXPECT_EQ(ra.right, rb.right) << at;
      EXPECT_EQ(ra.bottom, rb.bottom) << at;
      EXPECT_EQ(sa, sb) << at;
      EXPECT_LE(rb.right, w) << at;
    }
  }
}

// In a 320 x 240 frame the start square is 32 wide: a 32 x 50 target covers
// it, just, and is tracked whole, as marked; on the unchanged frame the
// report is the marked box.
// As wide as the 32-pixel square, or as tall: tracked whole. The rectangle
// comes back as the square about the marked box's integer centre (an odd
// height's centre rounds down).
TEST(ObjectTrackerApiCodes, ATargetAsWideAsTheSquareIsTrackedWhole) {
  const std::vector<uint8_t> frame = Texture(320, 240, 5);
  const struct {
    const char* what;
    gx_rect_t marked, square;
  } cases[] = {{"as wide", {100, 80, 132, 130}, {100, 89, 132, 121}},
               {"as tall", {100, 80, 150, 112}, {109, 80, 141, 112}},
               {"taller by an odd pixel", {100, 80, 150, 113}, {109, 80, 141, 112}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tracker t;
    gx_rect_t target = c.marked;
    const int width = c.marked.right - c.marked.left, height = c.marked.bottom - c.marked.top;
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 320, 240, 320, &target), 0);
    EXPECT_EQ(target.left, c.square.left);
    EXPECT_EQ(target.top, c.square.top);
    EXPECT_EQ(target.right, c.square.right);
    EXPECT_EQ(target.bottom, c.square.bottom);
    EXPECT_EQ(t.get().lastBox.width, static_cast<float>(width));
    EXPECT_EQ(t.get().lastBox.height, static_cast<float>(height));
    gx_rect_t r{};
    float score = 0.0f;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, &score), 0);
    EXPECT_NEAR(r.left, c.marked.left, 1);
    EXPECT_NEAR(r.top, c.marked.top, 1);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
  }
  // As wide but shorter, or as tall but narrower, it is tracked on the square.
  for (const gx_rect_t& part : {gx_rect_t{100, 80, 132, 100}, gx_rect_t{100, 80, 120, 112}}) {
    Tracker t;
    gx_rect_t target = part;
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 320, 240, 320, &target), 0);
    EXPECT_EQ(t.get().lastBox.width, 32.0f) << part.right;
    EXPECT_EQ(t.get().lastBox.height, 32.0f) << part.right;
  }
}

// On the unchanged frame the report is the marked box itself, to the pixel,
// for boxes smaller than the start square (odd and even sides) in each corner
// and inside a 400 x 300 frame (scale 0.8: the boxes come back through
// float division). It once came back a pixel up and left: past the frame at
// its left and top edges, or short of the box inside. In a 330 x 250 frame
// the square's side is odd (33): away from the left and top edges its
// integer centre lies a whole pixel off an odd box's, which no rounding of
// the report makes up for.
TEST(ObjectTrackerApiCodes, TheUnchangedFrameReportsTheMarkedBoxAtEveryEdge) {
  for (const auto& size : {std::pair<int, int>{400, 300}, {330, 250}}) {
    const int w = size.first, h = size.second;
    const std::vector<uint8_t> frame = Texture(w, h, 3);
    Tracker t;
    for (const int side : {1, 3, 4, 17}) {
      for (const auto& at : {std::pair<int, int>{0, 0}, {w - side, 0}, {0, h - side}, {w - side, h - side},
                             {w / 2, h / 2 + 1}}) {
        const gx_rect_t marked{at.first, at.second, at.first + side, at.second + side};
        gx_rect_t target = marked;
        ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, w, h, w, &target), 0);
        gx_rect_t r{};
        float score = 0.0f;
        ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, w, h, w, &r, &score), 0);
        const std::string where = std::to_string(w) + " wide, side " + std::to_string(side) + " at " +
                                  std::to_string(at.first) + ", " + std::to_string(at.second);
        EXPECT_EQ(r.left, marked.left) << where;
        EXPECT_EQ(r.top, marked.top) << where;
        EXPECT_EQ(r.right, marked.right) << where;
        EXPECT_EQ(r.bottom, marked.bottom) << where;
      }
    }
  }
}

// A strip far wider than tall (or the reverse), a panorama slice or a
// cropped sensor line, keeps enough of its shorter side in the tracker's
// shrunk frame to follow a box on it: each is marked and followed on its own
// frame, found where it was marked and confirmed. Shrunk to a longer side of
// 320 as other frames are, 4096 x 16 kept one row and lost the box, and
// 8192 x 16 kept none and was refused.
TEST(ObjectTrackerApiCodes, StripsFarWiderThanTallAreTracked) {
  const struct {
    int width, height;
  } strips[] = {{4096, 16}, {4096, 48}, {8192, 16}, {16, 4096}, {6000, 40}};
  for (const auto& strip : strips) {
    SCOPED_TRACE(std::to_string(strip.width) + " x " + std::to_string(strip.height));
    Tracker t;
    const std::vector<uint8_t> frame = Texture(strip.width, strip.height, 7);
    const int side = std::min(strip.width, strip.height) / 2;
    const int x = strip.width / 3, y = strip.height / 3;
    const gx_rect_t marked{x, y, x + side, y + side};
    gx_rect_t target = marked;
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, strip.width, strip.height,
                                                  strip.width, &target),
              0);
    for (int k = 0; k < 3; ++k) {
      gx_rect_t r{};
      float score = 0.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, strip.width, strip.height,
                                               strip.width, &r, &score),
                0);
      EXPECT_NEAR(r.left, marked.left, 1);
      EXPECT_NEAR(r.top, marked.top, 1);
      EXPECT_NEAR(r.right, marked.right, 1);
      EXPECT_NEAR(r.bottom, marked.bottom, 1);
      EXPECT_GT(score, 0.5f);
    }
  }
}

// Formats 0-3 are read at set_target's stride and keep it: a later frame
// with other row padding is refused; a colour frame is packed first and
// may change its stride. Across the two kinds the grey row length decides:
// a colour frame's is its width.
TEST(ObjectTrackerApiCodes, GreyAndYuvFramesKeepTheTargetsStride) {
  const int w = 160, h = 120;
  const std::vector<uint8_t> frame = Texture(3 * w + 48, 2 * h, 7);
  const struct {
    int format, stride, laterFormat, later;
    int rc;
  } cases[] = {{GX_PIX_FMT_GRAY8, w, GX_PIX_FMT_GRAY8, w + 16, -1},
               {GX_PIX_FMT_YUV420P, w, GX_PIX_FMT_YUV420P, w + 16, -1},
               {GX_PIX_FMT_NV12, w, GX_PIX_FMT_NV12, w + 16, -1},
               {GX_PIX_FMT_NV21, w, GX_PIX_FMT_NV21, w + 16, -1},
               {GX_PIX_FMT_BGR888, 3 * w, GX_PIX_FMT_BGR888, 3 * w + 48, 0},
               {GX_PIX_FMT_BGR888, 3 * w + 48, GX_PIX_FMT_GRAY8, w, 0},
               {GX_PIX_FMT_BGR888, 3 * w, GX_PIX_FMT_GRAY8, w + 16, -1},
               {GX_PIX_FMT_GRAY8, w, GX_PIX_FMT_RGB888, 3 * w + 48, 0},
               {GX_PIX_FMT_GRAY8, w + 16, GX_PIX_FMT_RGB888, 3 * w, -1}};
  for (const auto& c : cases) {
    Tracker t;
    gx_rect_t target{60, 40, 100, 80};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), c.format, w, h, c.stride, &target), 0)
        << c.format;
    gx_rect_t r{};
    float score = 0.0f;
    EXPECT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), c.laterFormat, w, h, c.later, &r, &score), c.rc)
        << c.format << " then " << c.laterFormat << " at " << c.later;
  }
}

// A 4:2:0 frame of an odd side has chroma that does not cover it: it has no
// colours and is tracked as grey, quietly. Sent to the colour conversion,
// which refuses odd sides, each such frame would have logged an error.
TEST(ObjectTrackerApiCodes, OddSided420FramesAreTrackedAsGreyWithoutALine) {
  const std::vector<uint8_t> frame = Texture(170, 2 * 130, 12);
  const struct {
    int format, width, height;
  } cases[] = {{GX_PIX_FMT_NV21, 161, 120}, {GX_PIX_FMT_NV12, 160, 121}, {GX_PIX_FMT_YUV420P, 161, 121}};
  for (const auto& c : cases) {
    Tracker t;
    gx_rect_t target{60, 40, 100, 80};
    int marked = -1, tracked = -1;
    gx_rect_t r{};
    float score = 0.0f;
    const std::string log = dz_test::CapturedLog([&] {
      marked = du_zadero_object_tracker_set_target(t.h, frame.data(), c.format, c.width, c.height, c.width, &target);
      tracked = du_zadero_object_tracker_track(t.h, frame.data(), c.format, c.width, c.height, c.width, &r, &score);
    });
    EXPECT_EQ(marked, 0) << c.format;
    EXPECT_EQ(tracked, 0) << c.format;
    EXPECT_GT(score, 0.5f) << c.format;  // the unchanged frame
    EXPECT_EQ(log, "") << c.format;
  }
}

TEST(ObjectTrackerApiCodes, RefusalsAndIntervals) {
  Tracker t;
  std::vector<uint8_t> frame = Texture(320, 240, 9);
  gx_rect_t r{1, 2, 3, 4};
  float score = 3;
  EXPECT_EQ(du_zadero_object_tracker_create(nullptr), -1);
  // Refused without a target: the caller's outputs stay as they were.
  EXPECT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, &score), -4);
  EXPECT_EQ(score, 3.0f);
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
  EXPECT_EQ(du_zadero_object_tracker_track(nullptr, frame.data(), 0, 320, 240, 320, &r, &score),
            -2);
  EXPECT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, nullptr), -1);
  EXPECT_EQ(du_zadero_object_tracker_reset(nullptr), 0);
  EXPECT_EQ(du_zadero_object_tracker_set_track_interval(nullptr, 2), -2);
  {
    // A destroyed handle is refused by every entry, reset too (only a null
    // one has nothing to reset).
    du_zadero_object_tracker_handle_t gone = nullptr;
    ASSERT_EQ(du_zadero_object_tracker_create(&gone), 0);
    du_zadero_object_tracker_destroy(gone);
    gx_rect_t target{10, 10, 60, 60};
    EXPECT_EQ(du_zadero_object_tracker_set_target(gone, frame.data(), 0, 320, 240, 320, &target), -2);
    EXPECT_EQ(du_zadero_object_tracker_track(gone, frame.data(), 0, 320, 240, 320, &r, &score), -2);
    EXPECT_EQ(du_zadero_object_tracker_set_track_interval(gone, 2), -2);
    EXPECT_EQ(du_zadero_object_tracker_reset(gone), -2);
  }
  const std::pair<int, int> intervals[] = {{0, 1}, {-5, 1}, {2, 2}, {7, 3}};
  for (const auto& iv : intervals) {
    EXPECT_EQ(du_zadero_object_tracker_set_track_interval(t.h, iv.first), 0);
    EXPECT_EQ(t.get().interval.load(), iv.second);
  }
  struct Case {
    gx_rect_t rect;
    int code;
  };
  const Case cases[] = {{{200, 100, 320, 200}, 0},  {{200, 100, 321, 200}, -1},
                        {{50, 50, 50, 90}, -1},     {{-1, 50, 60, 90}, -1},
                        {{10, -1, 60, 90}, -1},     {{10, 90, 60, 90}, -1},
                        {{10, 200, 60, 241}, -1},   {{10, 200, 60, 240}, 0}};
  // A refused rectangle or frame says why in the log.
  for (const Case& c : cases) {
    gx_rect_t target = c.rect;
    int rc = 0;
    const std::string log = dz_test::CapturedLog([&] {
      rc = du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 320, 240, 320, &target);
    });
    EXPECT_EQ(rc, c.code) << c.rect.left << " " << c.rect.right;
    if (c.code != 0) {
      EXPECT_NE(log.find("outside the 320 x 240 frame"), std::string::npos) << log;
    }
  }
  EXPECT_EQ(du_zadero_object_tracker_set_target(nullptr, frame.data(), 0, 320, 240, 320, &r), -2);
  int rc = 0;
  const std::string log = dz_test::CapturedLog(
      [&] { rc = du_zadero_object_tracker_set_target(t.h, nullptr, 0, 320, 240, 320, &r); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(log.find("without a frame"), std::string::npos) << log;
  const std::string trackLog = dz_test::CapturedLog(
      [&] { rc = du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, nullptr, &score); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(trackLog.find("without a place for the result"), std::string::npos) << trackLog;
  // Frames up to 320 are not enlarged: boxes keep their size (the last
  // target, 50 x 40, covers the 32-pixel square and is tracked whole).
  EXPECT_EQ(t.get().scale, 1.0f);
  EXPECT_EQ(t.get().lastBox.width, 50.0f);
  EXPECT_EQ(t.get().lastBox.height, 40.0f);
  gx_rect_t smaller{10, 20, 60, 60};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 160, 120, 160, &smaller), 0);
  EXPECT_EQ(t.get().scale, 1.0f) << "a 160 x 120 frame";
  EXPECT_EQ(t.get().lastBox.width, 50.0f);
  EXPECT_EQ(du_zadero_object_tracker_reset(t.h), 0);
  EXPECT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, &score), -4);
  // A start box under one pixel cannot start: the handle is left without a
  // target.
  std::vector<uint8_t> tiny = Texture(8, 8, 1);
  gx_rect_t small{0, 0, 1, 1};  // centre (0, 0), half side 0.4: an empty box
  EXPECT_EQ(du_zadero_object_tracker_set_target(t.h, tiny.data(), 0, 8, 8, 8, &small), -4);
  EXPECT_TRUE(t.get().lost);
  EXPECT_EQ(t.get().tld, nullptr);
}

// Refused creates and targets name the call or the frame and say why.
TEST(ObjectTrackerApiCodes, RefusalsSayWhy) {
  Tracker t;
  std::vector<uint8_t> frame = Texture(32, 32, 4);
  const struct {
    const char* what;
    std::function<int()> call;
    const char* logged;
  } cases[] = {
      {"create without a place for the handle",
       [] { return du_zadero_object_tracker_create(nullptr); },
       "du_zadero_object_tracker_create: no place for the handle"},
      {"format outside the set",
       [&] {
         gx_rect_t target{4, 4, 20, 20};
         return du_zadero_object_tracker_set_target(t.h, frame.data(), 99, 32, 32, 32, &target);
       },
       "tracker frame 32 x 32 (format 99, stride 32, pixels given) refused"},
      {"the float format",
       [&] {
         gx_rect_t target{1, 1, 6, 6};
         return du_zadero_object_tracker_set_target(t.h, frame.data(), GX_PIX_FMT_FLOAT, 8, 8, 32,
                                                    &target);
       },
       "tracker frame 8 x 8 (format 8, stride 32, pixels given) refused"},
      {"stride short of an RGB row",
       [&] {
         gx_rect_t target{2, 1, 20, 7};
         return du_zadero_object_tracker_set_target(t.h, frame.data(), GX_PIX_FMT_RGB888, 32, 8,
                                                    64, &target);
       },
       "tracker frame 32 x 8 (format 7, stride 64, pixels given) refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    const std::string log = dz_test::CapturedLog([&] { rc = c.call(); });
    EXPECT_EQ(rc, -1);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// The smallest target is one pixel, and it is learned: in a 10 x 10 frame
// the start square's side is 10 / 10 = 1 (about the box's integer centre 4,
// from trunc(3.5) to trunc(4.5)), which a one-pixel box covers, so the box
// is tracked whole, a start box of exactly one pixel. Only a start box
// under one pixel is refused. On the unchanged frame it comes back as marked.
TEST(ObjectTrackerApiCodes, AOnePixelTargetIsLearned) {
  Tracker t;
  const std::vector<uint8_t> frame = Texture(10, 10, 3);
  gx_rect_t target{4, 4, 5, 5};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 10, 10, 10, &target), 0);
  gx_rect_t r{};
  float score = 0.0f;
  ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 10, 10, 10, &r, &score), 0);
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 5);
}

// One picture in every format is one picture to the tracker: marked in one
// format and followed in another, the photograph moving 3 pixels a frame
// stays confirmed on the marked place. I420 holds limited-range luma (16 to
// 235), NV21 full range as grey does: read as it was, I420 marked and
// followed in RGB was lost on every frame ("image is not suitable for
// tracking"), and RGB marked and followed in I420 was confirmed 20 pixels
// off the object. The 4:2:0 frames carry the picture's colours, so that
// colours read from chroma are weighed against colours read packed.
TEST(ObjectTrackerApiCodes, OnePictureInEveryFormatIsFollowedAlike) {
  const cv::Mat photo = object_tracker_test::loadPhoto("astronaut.png", false);
  ASSERT_FALSE(photo.empty()) << "tests/data/astronaut.png";
  const int w = photo.cols, h = photo.rows, step = 3, from = 100;
  cv::Mat wide;
  cv::copyMakeBorder(photo, wide, 0, 0, 0, from, cv::BORDER_REFLECT);
  // Frame k: the picture from column from - k * step on, in a format. The
  // target, the wall between her hair and the shuttle model, has little
  // contrast, and the narrower levels of I420 took it under the detector's
  // floor.
  const auto frame = [&](int k, int format) {
    const cv::Mat rgb = wide(cv::Rect(from - k * step, 0, w, h)).clone();
    if (format == GX_PIX_FMT_RGB888) return std::vector<uint8_t>(rgb.data, rgb.data + rgb.total() * 3);
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    if (format == GX_PIX_FMT_GRAY8) return std::vector<uint8_t>(grey.data, grey.data + grey.total());
    // The 4:2:0 frames carry the picture's colours, which the tracker reads.
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<uint8_t> out(grey.total() * 3 / 2);
    EXPECT_EQ(du_zadero_color_convert(bgr.data, out.data(), w, h,
                                      format == GX_PIX_FMT_YUV420P ? GX_BGR_YUV420P : GX_BGR_NV21),
              0);
    return out;
  };
  const int formats[] = {GX_PIX_FMT_RGB888, GX_PIX_FMT_YUV420P, GX_PIX_FMT_NV21, GX_PIX_FMT_GRAY8};
  for (const int marked : formats) {
    for (const int followed : formats) {
      Tracker t;
      const int markedStride = marked == GX_PIX_FMT_RGB888 ? 3 * w : w;
      const int followedStride = followed == GX_PIX_FMT_RGB888 ? 3 * w : w;
      gx_rect_t target{180, 80, 280, 180};
      ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame(0, marked).data(), marked, w, h, markedStride,
                                                    &target),
                0);
      for (int k = 1; k <= 8; ++k) {
        gx_rect_t r{};
        float score = 0.0f;
        ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame(k, followed).data(), followed, w, h, followedStride,
                                                 &r, &score),
                  0);
        EXPECT_GT(score, 0.5f) << marked << " then " << followed << ", frame " << k;
        EXPECT_NEAR(r.left, 180 + k * step, 2) << marked << " then " << followed << ", frame " << k;
      }
    }
  }
}

// A plain square on a textured frame has nothing inside it to follow: it is
// accepted, lost on the marked frame itself, and never confirmed after.
TEST(ObjectTrackerApiCodes, APlainRectangleIsLostFromTheStart) {
  Tracker t;
  std::vector<uint8_t> frame = Texture(320, 240, 4);
  for (int y = 90; y < 150; ++y) std::memset(&frame[static_cast<size_t>(y) * 320 + 120], 90, 60);
  gx_rect_t target{120, 90, 180, 150};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 320, 240, 320, &target), 0);
  for (int f = 1; f <= 20; ++f) {
    gx_rect_t r{1, 2, 3, 4};
    float score = 1.0f;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, &score), 0);
    if (f == 1) {
      EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
      EXPECT_EQ(score, 0.0f);
    }
    EXPECT_LE(score, 0.45f) << "frame " << f;
  }
}

// A target refused for its frame leaves the one set before it tracked and
// the caller's rectangle as it was: an unknown format and a frame whose
// start square has no side (2 x 2). The 2 x 2 frame once dropped the earlier
// target and wrote back (0, 0)-(0, 0). (A strip that shrank to no row, as
// 3000 x 1 did, did the same; strips now keep their rows and are tracked.)
TEST(ObjectTrackerApiCodes, ARefusedTargetKeepsTheTargetBefore) {
  struct Refused {
    int format, width, height, code;
  };
  for (const Refused& c : {Refused{99, 320, 240, -1}, Refused{0, 2, 2, -4}}) {
    const std::string what = "format " + std::to_string(c.format) + ", " + std::to_string(c.width) + " x " +
                             std::to_string(c.height);
    Tracker t;
    std::vector<uint8_t> frame = Texture(320, 240, 9);
    gx_rect_t target{200, 100, 320, 200};
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), 0, 320, 240, 320, &target), 0);
    const std::vector<uint8_t> other = Texture(c.width, c.height, 4);
    gx_rect_t refused{0, 0, 1, 1};
    const gx_rect_t asked = refused;
    EXPECT_EQ(du_zadero_object_tracker_set_target(t.h, c.format == 99 ? frame.data() : other.data(), c.format,
                                                  c.width, c.height, c.width, &refused),
              c.code)
        << what;
    EXPECT_EQ(std::memcmp(&refused, &asked, sizeof(refused)), 0) << what << ": rectangle rewritten";
    gx_rect_t r{};
    float score = 0;
    EXPECT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), 0, 320, 240, 320, &r, &score), 0) << what;
    EXPECT_EQ(r.left, 200) << what;
    EXPECT_EQ(r.top, 100) << what;
    EXPECT_EQ(r.right, 320) << what;
    EXPECT_EQ(r.bottom, 200) << what;
  }
}

// The synthetic video through the interface (640 x 480 RGB: scale 0.5).
void RunVideo(int interval, double* moving_error) {
  TrackingVideo video;
  ASSERT_TRUE(video.load());
  Tracker t;
  du_zadero_object_tracker_set_track_interval(t.h, interval);
  const auto truth = video.target(0);
  gx_rect_t target{static_cast<int>(truth.x), static_cast<int>(truth.y),
                   static_cast<int>(truth.x + truth.width),
                   static_cast<int>(truth.y + truth.height)};
  std::vector<uint8_t> rgb = video.rgb(0);
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, rgb.data(), GX_PIX_FMT_RGB888,
                                                TrackingVideo::kWidth, TrackingVideo::kHeight,
                                                TrackingVideo::kWidth * 3, &target),
            0);
  const int end = video.phaseStart(VideoPhase::kScaling);
  double worst = 0;
  for (int f = 1; f < end; ++f) {
    rgb = video.rgb(f);
    gx_rect_t r;
    float score;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, rgb.data(), GX_PIX_FMT_RGB888,
                                             TrackingVideo::kWidth, TrackingVideo::kHeight,
                                             TrackingVideo::kWidth * 3, &r, &score),
              0);
    // Reports trail the tracker by up to interval - 1 frames.
    const auto then = video.target(std::max(0, f - (interval - 1)));
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double ex = then.x + then.width / 2, ey = then.y + then.height / 2;
    worst = std::max(worst, std::hypot(cx - ex, cy - ey));
  }
  *moving_error = worst;
}

TEST(ObjectTrackerApiVideo, FollowsTheMovingTarget) {
  for (int interval : {1, 3}) {
    double error = 0;
    RunVideo(interval, &error);
    EXPECT_LT(error, 16.0) << "interval " << interval;
  }
}

TEST(ObjectTrackerApiVideo, SaysTheTargetIsLostUnderTheCardAndWhenGone) {
  TrackingVideo video;
  ASSERT_TRUE(video.load());
  Tracker t;
  const auto truth = video.target(0);
  gx_rect_t target{static_cast<int>(truth.x), static_cast<int>(truth.y),
                   static_cast<int>(truth.x + truth.width), static_cast<int>(truth.y + truth.height)};
  std::vector<uint8_t> rgb = video.rgb(0);
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, rgb.data(), GX_PIX_FMT_RGB888, TrackingVideo::kWidth,
                                                TrackingVideo::kHeight, TrackingVideo::kWidth * 3, &target),
            0);
  int covered = 0, coveredLost = 0, gone = 0, goneLost = 0, moving = 0, movingSure = 0;
  float back[3] = {-1.0f, -1.0f, -1.0f};  // scores of the first three boxes after the card
  int backs = 0;
  for (int f = 1; f < video.frameCount(); ++f) {
    rgb = video.rgb(f);
    gx_rect_t r;
    float score = -1;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, rgb.data(), GX_PIX_FMT_RGB888, TrackingVideo::kWidth,
                                             TrackingVideo::kHeight, TrackingVideo::kWidth * 3, &r, &score),
              0);
    ASSERT_TRUE(score >= 0.0f && score <= 1.0f) << f << ": " << score;
    const bool box = r.right > r.left;
    const VideoPhase phase = video.target(f).phase;
    if (phase == VideoPhase::kMoving) {
      ++moving;
      movingSure += box && score > 0.5f;
    } else if (phase == VideoPhase::kCovered && f >= video.phaseStart(VideoPhase::kCovered) + 2) {
      ++covered;  // the first two frames may still report the last place
      coveredLost += !box || score < 0.5f;  // an unconfirmed box scores below 0.5
    } else if (phase == VideoPhase::kGone) {
      ++gone;
      goneLost += !box;
    } else if (phase == VideoPhase::kReappeared && box && backs < 3) {
      back[backs++] = score;
    }
  }
  // Found again by the detector alone, the box is a guess; the tracker's
  // first step from it confirms it but is still a guess (a look-alike may
  // pass once), and the step after that, passing again, is above 0.5.
  ASSERT_EQ(backs, 3);
  EXPECT_GT(back[0], 0.0f);
  EXPECT_LT(back[0], 0.5f);
  EXPECT_GT(back[1], 0.0f);
  EXPECT_LT(back[1], 0.5f);
  EXPECT_GT(back[2], 0.5f);
  EXPECT_EQ(movingSure, moving);
  EXPECT_EQ(coveredLost, covered);
  EXPECT_EQ(goneLost, gone);
}

// A target followed from where it was marked while its look turns into
// another (at the end it correlates negatively with the marked view): it is
// the same object, followed frame by frame, and stays reported.
TEST(ObjectTrackerApiVideo, AFollowedTargetThatChangesItsLookStaysReported) {
  constexpr int kW = 320, kH = 240, kSide = 64, kSteps = 40;
  const std::vector<uint8_t> background = Texture(kW, kH, 21), marked = Texture(kSide, kSide, 22),
                             other = Texture(kSide, kSide, 23);
  auto frameAt = [&](int k) {
    std::vector<uint8_t> f = background;
    const float a = static_cast<float>(std::min(k, kSteps)) / kSteps;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // From the marked look to another one and a little of its negative.
        const float t = marked[static_cast<size_t>(y * kSide + x)] - 128.0f;
        const float u = other[static_cast<size_t>(y * kSide + x)] - 128.0f;
        const float v = 128.0f + (1.0f - 1.5f * a) * t + a * u;
        f[static_cast<size_t>((80 + y) * kW + 60 + k + x)] = static_cast<uint8_t>(std::min(std::max(v, 0.0f), 255.0f));
      }
    return f;
  };
  Tracker t;
  std::vector<uint8_t> f = frameAt(0);
  gx_rect_t target{60, 80, 60 + kSide, 80 + kSide};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, f.data(), 0, kW, kH, kW, &target), 0);
  for (int k = 1; k <= kSteps + 10; ++k) {
    f = frameAt(k);
    gx_rect_t r;
    float score = -1.0f;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, f.data(), 0, kW, kH, kW, &r, &score), 0);
    ASSERT_GT(r.right, r.left) << k;
    EXPECT_NEAR((r.left + r.right) / 2.0, 60 + k + kSide / 2, 4.0) << k;
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 80 + kSide / 2, 4.0) << k;
  }
  EXPECT_LT(t.get().tld->resultMarked(), 0.5f);
}

// The astronaut's photograph marked whole (larger than the tracker's square)
// on a faint texture, moving; gone for five frames; then back far off at a
// third of its size, moving on. The detector must find it again there and at
// that size: the square on its middle shrinks below the smallest window, and
// a search down to only half the size finds a box too large.
TEST(ObjectTrackerApiVideo, FindsAWholeMarkedObjectAgainAtAThirdOfItsSize) {
  const cv::Mat photo = object_tracker_test::loadPhoto("astronaut.png", true);
  ASSERT_FALSE(photo.empty()) << "tests/data/astronaut.png";
  std::vector<uint8_t> texture = Texture(640, 480, 21);
  const cv::Mat ground = cv::Mat(480, 640, CV_8UC1, texture.data()) * 0.25 + 96;
  constexpr int kMarked = 150, kBack = 50;
  auto frame = [&](int side, int x, int y) {
    cv::Mat f = ground.clone();
    if (side > 0) cv::resize(photo, f(cv::Rect(x, y, side, side)), cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return f;
  };
  Tracker t;
  cv::Mat f = frame(kMarked, 100, 100);
  gx_rect_t target{100, 100, 100 + kMarked, 100 + kMarked};
  ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, f.data, GX_PIX_FMT_GRAY8, 640, 480, 640, &target), 0);
  const float markedSide = t.get().lastBox.width;  // the tracker's frame is at half size
  int found = 0, atSize = 0;
  for (int i = 1; i < 22; ++i) {
    const bool back = i >= 10;
    const int x = back ? 420 + 3 * (i - 10) : 100 + 4 * i, y = back ? 300 : 100;
    f = i < 5 ? frame(kMarked, x, y) : back ? frame(kBack, x, y) : frame(0, 0, 0);
    gx_rect_t r;
    float score;
    ASSERT_EQ(du_zadero_object_tracker_track(t.h, f.data, GX_PIX_FMT_GRAY8, 640, 480, 640, &r, &score), 0);
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    if (!back || r.right <= r.left || std::abs(cx - (x + kBack / 2)) > kBack / 2 ||
        std::abs(cy - (y + kBack / 2)) > kBack / 2)
      continue;
    ++found;
    const dovoradad::tld::TrackBox* box = t.get().tld->resultBox();
    atSize += box != nullptr && std::abs(box->width * 3.0f / markedSide - 1.0f) < 0.1f;
  }
  EXPECT_GE(found, 8) << "of 12 frames back";
  EXPECT_GE(atSize, found - 1);
}

// The tracker sees grey, where a copy of the marked object in other colours
// of the same grey is the object itself. Marked as a warm-tinted patch on a
// grey ground, gone for five frames, then back elsewhere: in its own colours
// it is found and reported above 0.5 again; in cold colours of the same grey
// it is found and followed too, but never above 0.5. Also for a thin figure
// in a loose box on a flat road, where the road is most of the box's
// colours and a cold figure shares them all. In every colour format,
// 4:2:0 among them (what most cameras hand over, the colours in the chroma
// planes): read as grey there, the cold copy was sure on 14 of 15 frames.
TEST(ObjectTrackerApiVideo, ACopyInOtherColoursIsNeverSure) {
  constexpr int kW = 320, kH = 240, kSide = 48;
  const std::vector<uint8_t> ground = Texture(kW, kH, 31), object = Texture(kSide, kSide, 32);
  // Blue, green and red offsets whose grey is nought (to 0.04 of a level).
  const int warm[3] = {-28, -15, 40}, cold[3] = {28, 15, -40};
  const struct {
    const char* name;
    int figure;  // the object's width in the middle of its box
    bool flatRoad;
  } shapes[] = {{"a patch filling its box", kSide, false}, {"a thin figure in a loose box", 10, true}};
  for (const auto& shape : shapes) {
    const int left = (kSide - shape.figure) / 2;
    auto frame = [&](const int* tint, int x, int y) {
      std::vector<uint8_t> f(static_cast<size_t>(kW * kH * 3));
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
          const bool in = tint != nullptr && c >= x + left && c < x + left + shape.figure && r >= y && r < y + kSide;
          const int v = in ? 70 + object[static_cast<size_t>((r - y) * kSide + c - x)] * 110 / 255
                        : shape.flatRoad ? 120
                                         : 70 + ground[static_cast<size_t>(r * kW + c)] * 110 / 255;
          for (int k = 0; k < 3; ++k) f[static_cast<size_t>((r * kW + c) * 3 + k)] = static_cast<uint8_t>(v + (in ? tint[k] : 0));
        }
      return f;
    };
    // Marked and followed in one format, and marked packed, followed in
    // 4:2:0: the colours read from chroma are those read packed.
    const struct {
      int marked, format;
    } formats[] = {{GX_PIX_FMT_BGR888, GX_PIX_FMT_BGR888},
                   {GX_PIX_FMT_NV21, GX_PIX_FMT_NV21},
                   {GX_PIX_FMT_NV12, GX_PIX_FMT_NV12},
                   {GX_PIX_FMT_YUV420P, GX_PIX_FMT_YUV420P},
                   {GX_PIX_FMT_BGR888, GX_PIX_FMT_NV21}};
    for (const auto& formatPair : formats)
    for (const int* back : {warm, cold}) {
      const int format = formatPair.format, marked = formatPair.marked;
      const int stride = format == GX_PIX_FMT_BGR888 ? kW * 3 : kW;
      const auto shownIn = [&](int shownFormat, std::vector<uint8_t> bgr) {
        if (shownFormat == GX_PIX_FMT_BGR888) return bgr;
        const int type = shownFormat == GX_PIX_FMT_NV21 ? GX_BGR_NV21
                         : shownFormat == GX_PIX_FMT_NV12 ? GX_BGR_NV12
                                                          : GX_BGR_YUV420P;
        std::vector<uint8_t> yuv(static_cast<size_t>(kW * kH * 3 / 2));
        EXPECT_EQ(du_zadero_color_convert(bgr.data(), yuv.data(), kW, kH, type), 0);
        return yuv;
      };
      const auto shown = [&](std::vector<uint8_t> bgr) { return shownIn(format, std::move(bgr)); };
      Tracker t;
      std::vector<uint8_t> f = shownIn(marked, frame(warm, 40, 40));
      gx_rect_t target{40, 40, 40 + kSide, 40 + kSide};
      ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, f.data(), marked, kW, kH,
                                                    marked == GX_PIX_FMT_BGR888 ? kW * 3 : kW, &target),
                0);
      int followed = 0, sure = 0;
      for (int i = 1; i < 25; ++i) {
        const int x = i < 10 ? 40 + 3 * i : 200 + 2 * (i - 10), y = i < 10 ? 40 : 150;
        f = shown(i < 5 ? frame(warm, x, y) : i < 10 ? frame(nullptr, 0, 0) : frame(back, x, y));
        gx_rect_t r;
        float score = -1.0f;
        ASSERT_EQ(du_zadero_object_tracker_track(t.h, f.data(), format, kW, kH, stride, &r, &score), 0);
        if (i < 10 || r.right <= r.left) continue;
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        if (std::abs(cx - (x + kSide / 2)) > kSide / 4 || std::abs(cy - (y + kSide / 2)) > kSide / 4) continue;
        ++followed;
        sure += score > 0.5f;
      }
      const std::string copy = std::string(shape.name) + (back == warm ? " in its own colours" : " in other colours") +
                               ", marked in format " + std::to_string(marked) + ", followed in " +
                               std::to_string(format);
      EXPECT_GE(followed, 12) << copy << ", of 15 frames back";
      if (back == warm) {
        EXPECT_GE(sure, 12) << copy;
      } else {
        EXPECT_EQ(sure, 0) << copy;
      }
    }
  }
}

// The camera changing its exposure, or a light switched on or off, scales
// every level of the frame at once, and the target is the same object in
// the same place. It must stay followed and sure (above 0.5) on every frame
// after the change, in colour and in grey: half the brightness at once lost
// it on the frame of the change in both (flow found no match across the
// step, the detector's variance filter passed no window), 1.6 times or a
// fading light lost its colours and with them the sure score. A change of
// white balance (a warm lamp switched on, the camera's own balance) scales
// the channels apart: the colours moved out of their bins and the box was
// scored as a guess. A light fading or brightening by less than 1 % a
// frame was never counted, however far it went.
TEST(ObjectTrackerApiVideo, AChangeOfExposureOrWhiteBalanceKeepsTheTargetFollowedAndSure) {
  TrackingVideo video;
  ASSERT_TRUE(video.load());
  constexpr int kFrom = 10;
  const int end = video.phaseStart(VideoPhase::kCovered);  // moving, then growing, in full view
  const object_tracker_test::ExposureChange half{kFrom, 0.5f, 0}, brighter{kFrom, 1.6f, 0}, fading{kFrom, 0.4f, 20},
      brightening{kFrom, 2.0f, 8}, warmer{kFrom, 1.0f, 0, 1.3f, 1.0f, 0.7f}, cooler{kFrom, 1.0f, 20, 0.7f, 1.0f, 1.4f},
      slowFade{kFrom, 0.7f, 40}, slowRise{kFrom, 1.35f, 40}, none{};
  // A camera in a dim room: fresh grain on every frame, the marked one too;
  // a stream at a low bit rate: every frame compressed.
  const object_tracker_test::CameraArtefacts grain8{0, 8.0f}, greyGrain{0, 9.0f, true},
      compressed{-1, 0.0f, false, 0, 20}, laterGrain{kFrom, 7.0f};
  const struct {
    const char* name;
    object_tracker_test::ExposureChange change;
    int format, interval;
    object_tracker_test::CameraArtefacts artefacts = {};
  } rows[] = {{"half as bright at once", half, GX_PIX_FMT_RGB888, 1},
              {"half as bright at once", half, GX_PIX_FMT_GRAY8, 1},
              {"half as bright at once", half, GX_PIX_FMT_YUV420P, 1},
              {"1.6 times as bright at once", brighter, GX_PIX_FMT_RGB888, 1},
              {"1.6 times as bright at once", brighter, GX_PIX_FMT_GRAY8, 1},
              {"1.6 times as bright at once", brighter, GX_PIX_FMT_BGRA8888, 2},
              {"fading to 0.4 over 20 frames", fading, GX_PIX_FMT_RGB888, 1},
              {"fading to 0.4 over 20 frames", fading, GX_PIX_FMT_GRAY8, 1},
              {"fading to 0.4 over 20 frames", fading, GX_PIX_FMT_RGB888, 3},
              {"brightening to 2 over 8 frames", brightening, GX_PIX_FMT_RGB888, 1},
              {"brightening to 2 over 8 frames", brightening, GX_PIX_FMT_GRAY8, 1},
              {"warmer at once", warmer, GX_PIX_FMT_RGB888, 1},
              {"warmer at once", warmer, GX_PIX_FMT_BGR888, 1},
              {"warmer at once", warmer, GX_PIX_FMT_BGRA8888, 2},
              {"cooler over 20 frames", cooler, GX_PIX_FMT_RGBA8888, 1},
              {"cooler over 20 frames", cooler, GX_PIX_FMT_RGB888, 3},
              {"fading to 0.7 over 40 frames", slowFade, GX_PIX_FMT_RGB888, 1},
              {"fading to 0.7 over 40 frames", slowFade, GX_PIX_FMT_GRAY8, 1},
              {"brightening to 1.35 over 40 frames", slowRise, GX_PIX_FMT_RGB888, 1},
              {"brightening to 1.35 over 40 frames", slowRise, GX_PIX_FMT_GRAY8, 2},
              {"grain of 8 levels", none, GX_PIX_FMT_RGB888, 1, grain8},
              {"grain of 8 levels", none, GX_PIX_FMT_YUV420P, 2, grain8},
              {"grey grain of 9 levels", none, GX_PIX_FMT_RGB888, 3, greyGrain},
              {"compressed at quality 20", none, GX_PIX_FMT_GRAY8, 1, compressed},
              {"half as bright at once and grainy", half, GX_PIX_FMT_RGB888, 1, laterGrain}};
  for (const auto& row : rows) {
    const std::string what =
        std::string(row.name) + ", format " + std::to_string(row.format) + ", interval " + std::to_string(row.interval);
    const int stride = row.format == GX_PIX_FMT_RGB888 || row.format == GX_PIX_FMT_BGR888 ? TrackingVideo::kWidth * 3
                       : row.format == GX_PIX_FMT_BGRA8888 || row.format == GX_PIX_FMT_RGBA8888
                           ? TrackingVideo::kWidth * 4
                           : TrackingVideo::kWidth;
    const auto frameAt = [&](int f) {
      std::vector<uint8_t> pixels = video.rgb(f);
      cv::Mat shown = cv::Mat(TrackingVideo::kHeight, TrackingVideo::kWidth, CV_8UC3, pixels.data()).clone();
      row.change.apply(static_cast<size_t>(f), &shown, true);
      row.artefacts.apply(static_cast<size_t>(f), &shown);
      if (row.format == GX_PIX_FMT_GRAY8) cv::cvtColor(shown, shown, cv::COLOR_RGB2GRAY);
      if (row.format == GX_PIX_FMT_YUV420P) cv::cvtColor(shown, shown, cv::COLOR_RGB2YUV_I420);
      if (row.format == GX_PIX_FMT_BGRA8888) cv::cvtColor(shown, shown, cv::COLOR_RGB2BGRA);
      if (row.format == GX_PIX_FMT_RGBA8888) cv::cvtColor(shown, shown, cv::COLOR_RGB2RGBA);
      if (row.format == GX_PIX_FMT_BGR888) cv::cvtColor(shown, shown, cv::COLOR_RGB2BGR);
      return std::vector<uint8_t>(shown.data, shown.data + shown.total() * shown.elemSize());
    };
    Tracker t;
    ASSERT_EQ(du_zadero_object_tracker_set_track_interval(t.h, row.interval), 0);
    const auto truth = video.target(0);
    gx_rect_t target{static_cast<int>(truth.x), static_cast<int>(truth.y), static_cast<int>(truth.x + truth.width),
                     static_cast<int>(truth.y + truth.height)};
    std::vector<uint8_t> frame = frameAt(0);
    ASSERT_EQ(du_zadero_object_tracker_set_target(t.h, frame.data(), row.format, TrackingVideo::kWidth,
                                                  TrackingVideo::kHeight, stride, &target),
              0)
        << what;
    int sureOn = 0;
    for (int f = 1; f < end; ++f) {
      frame = frameAt(f);
      gx_rect_t r;
      float score = -1.0f;
      ASSERT_EQ(du_zadero_object_tracker_track(t.h, frame.data(), row.format, TrackingVideo::kWidth,
                                               TrackingVideo::kHeight, stride, &r, &score),
                0)
          << what;
      // Reports trail the tracker by interval - 1 frames.
      const auto then = video.target(f - (row.interval - 1));
      const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
      const bool on = r.right > r.left && cx >= then.x && cx < then.x + then.width && cy >= then.y &&
                      cy < then.y + then.height;
      if (f >= kFrom + row.interval - 1) sureOn += on && score > 0.5f;
    }
    EXPECT_EQ(sureOn, end - kFrom - row.interval + 1) << what;
  }
}

// Two handles on two threads (also run under ThreadSanitizer).
TEST(ObjectTrackerApiVideo, TwoHandlesOnTwoThreads) {
  std::vector<uint8_t> a = Texture(320, 240, 11), b = Texture(320, 240, 12);
  auto run = [](const std::vector<uint8_t>* frame, int* code) {
    Tracker t;
    gx_rect_t target{100, 80, 180, 160};
    *code = du_zadero_object_tracker_set_target(t.h, frame->data(), 0, 320, 240, 320, &target);
    for (int i = 0; i < 6 && *code == 0; ++i) {
      gx_rect_t r;
      float score;
      du_zadero_object_tracker_set_track_interval(t.h, 1 + i % 3);
      *code = du_zadero_object_tracker_track(t.h, frame->data(), 0, 320, 240, 320, &r, &score);
    }
  };
  int ca = -9, cb = -9;
  std::thread ta(run, &a, &ca), tb(run, &b, &cb);
  ta.join();
  tb.join();
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 0);
}

}  // namespace
