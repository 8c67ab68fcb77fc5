// Two trackers on two threads at once, each with its six workers, on a
// drifting texture: what runs under ThreadSanitizer. Only OpenCV's core and
// image processing are needed to make the frames.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>

#include "object_tracker/box_overlap.h"
#include "object_tracker/tld.h"
#include "tracker_test_helpers.h"

namespace dovoradad {
namespace tld {
namespace {

constexpr int kW = 120, kH = 100, kFrames = 12;

// A blurred noise texture drifting right by one pixel a frame.
std::vector<cv::Mat> drifting() {
  std::mt19937 rng(11);
  cv::Mat noise(kH, kW + kFrames, CV_8UC1);
  for (int i = 0; i < noise.rows * noise.cols; ++i) noise.data[i] = static_cast<uint8_t>(rng());
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  std::vector<cv::Mat> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(noise(cv::Rect(kFrames - f, 0, kW, kH)).clone());
  return frames;
}

std::vector<TrackBox> follow(const std::vector<cv::Mat>& frames) {
  TLD tracker;
  tracker.setFrameGeometry(kW, kH);
  std::vector<TrackBox> boxes;
  if (!tracker.initTarget(frames[0].data, makeBox(40, 30, 34, 34), kW, kH)) return boxes;
  for (size_t f = 1; f < frames.size(); ++f) {
    tracker.processFrame(frames[f].data, kW, kH);
    boxes.push_back(tracker.resultBox() ? *tracker.resultBox() : TrackBox());
  }
  return boxes;
}

// Two trackers set up at once draw their ferns from their own generators:
// both follow exactly as one tracker alone does.
TEST(TLDThreadsTest, TwoTrackersOnTwoThreads) {
  const std::vector<cv::Mat> frames = drifting();
  const std::vector<TrackBox> alone = follow(frames);
  for (int round = 0; round < 2; ++round) {
    std::vector<TrackBox> a, b;
    std::thread first([&] { a = follow(frames); });
    std::thread second([&] { b = follow(frames); });
    first.join();
    second.join();
    for (const auto* boxes : {&a, &b}) {
      ASSERT_EQ(boxes->size(), static_cast<size_t>(kFrames - 1));
      for (int f = 1; f < kFrames; ++f) {
        const TrackBox& got = (*boxes)[f - 1];
        const TrackBox& want = alone[f - 1];
        EXPECT_GT(boxOverlap(got, makeBox(40.0f + f, 30, 34, 34)), 0.7f) << f;
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width &&
                    got.height == want.height)
            << "round " << round << " frame " << f;
      }
    }
  }
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
