// The per-face detectors behind the face actions. Blinks, brow raises and
// head shakes are events in time: their detectors keep windows of the last
// 15 measurements resampled to 33 ms steps and score the change within the
// window. The mouth is judged from the current frame alone.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "du_zadero_human_action.h"
#include "filter/FrameRateDealer.h"

namespace dovoradad {

// Parallel windows of at most 15 samples, one per sample component.
class SampleWindows {
 public:
  static constexpr size_t kLength = 15;
  explicit SampleWindows(size_t components) : windows_(components) {}
  void append(const std::vector<std::vector<float>>& samples);
  const std::deque<float>& operator[](size_t i) const { return windows_[i]; }
  bool full() const { return windows_[0].size() == kLength; }

 private:
  std::vector<std::deque<float>> windows_;
};

// Stored "now" and "previous" of a detector; the elapsed time its dealer
// gets.
struct UpdateTimes {
  int64_t now = 0, previous = 0;
  int32_t advance(int64_t t);
};

// How far the face moved since the previous update: the fifth largest point
// displacement over the eye-corner distance, times 2.
class MotionMeasure {
 public:
  // False when no measure is available (first call, or eye corners that
  // coincide); the points are remembered either way.
  bool measure(const gx_pointf_t* points, int count, float* motion);

 private:
  std::vector<gx_pointf_t> previous_;
};

class EyeBlinkDetector {
 public:
  explicit EyeBlinkDetector(const std::array<int, 8>& eye);
  bool update(const gx_pointf_t* points, int count, int64_t now);
  float score() const;
  float last_motion() const { return last_motion_; }

 private:
  float last_motion_ = 0;
  std::shared_ptr<FrameRateDealer> dealer_;
  SampleWindows windows_{2};  // openness, motion
  UpdateTimes times_;
  std::array<int, 8> eye_;
  MotionMeasure motion_;
  float score_ = 0;
};

class BrowJumpDetector {
 public:
  BrowJumpDetector(const std::array<int, 5>& brow, const std::array<int, 8>& eye);
  bool update(const gx_pointf_t* points, int count, int64_t now);
  float score() const;

 private:
  float last_motion_ = 0;
  std::shared_ptr<FrameRateDealer> dealer_;
  SampleWindows windows_{3};  // brow height, eye openness, motion
  UpdateTimes times_;
  std::array<int, 5> brow_;
  std::array<int, 8> eye_;
  MotionMeasure motion_;
  float score_ = 0;
};

class MouthAhDetector {
 public:
  bool update(const gx_pointf_t* points, int count, int64_t now);
  float score() const;

 private:
  float score_ = 0;
  UpdateTimes times_;
};

class HeadMotionDetector {
 public:
  HeadMotionDetector();
  void update(int64_t now, float pitch, float yaw, float roll);
  // pitch, yaw and roll scores; only the dominant axis scores. The roll's
  // range is the shortest arc of its window, across the -180/180 seam too.
  std::array<float, 3> scores() const;

 private:
  std::shared_ptr<FrameRateDealer> dealer_;
  SampleWindows windows_{3};  // pitch, yaw, roll
  UpdateTimes times_;
  float range_ = 0;
  int axis_ = 0;  // 0 pitch, 1 yaw, 2 roll
};

// Limits to [0, 1]; NaN gives 0.
float clamp_score(float v);

}  // namespace dovoradad
