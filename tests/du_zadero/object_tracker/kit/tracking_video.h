// A synthetic camera video for object tracking: a crop of the bundled
// astronaut photograph over the cat photograph, moving, growing by 1.3,
// covered abruptly by a grey card for 20 frames while it moves on beneath,
// reappearing, and leaving to the right. Every frame has a known box.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace object_tracker_test {

// A bundled photograph (tests/data/<name>) as 8-bit RGB or grey; empty when
// missing.
cv::Mat loadPhoto(const char* name, bool grey);

enum class VideoPhase { kMoving, kScaling, kCovered, kReappeared, kLeaving, kGone };

struct VideoTarget {
  // Full-frame pixels; the box of the target whether it is visible or not.
  float x, y, width, height;
  VideoPhase phase;
  // The target shows at least partly (not covered, not yet gone).
  bool visible;
};

class TrackingVideo {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  // Border the tracker's frames carry on every side.
  static constexpr int kBorder = 14;

  // Reads tests/data/astronaut.png and chelsea.png; false when missing.
  bool load();
  int frameCount() const;
  // First frame of a phase.
  int phaseStart(VideoPhase phase) const;
  VideoTarget target(int frame) const;
  // The full-size RGB frame (3 bytes per pixel, rows packed).
  std::vector<uint8_t> rgb(int frame) const;

  // A grey frame as the object-tracker interface makes it from RGB input:
  // grey, shrunk by `scale`, then a 14-pixel border mirrored with the edge
  // repeated. Empty on failure.
  static std::vector<uint8_t> trackerFrame(const std::vector<uint8_t>& rgb, int width, int height,
                                           float scale, int* outWidth, int* outHeight);
  // The tracker frame of video frame `frame` at half size, 348 x 268.
  std::vector<uint8_t> paddedGrey(int frame, int* outWidth, int* outHeight) const;
  // The target box in that frame's pixels: half size, shifted by the border.
  static void toPadded(const VideoTarget& t, float* x, float* y, float* w, float* h);

 private:
  std::vector<uint8_t> background_;  // kWidth x kHeight RGB
  std::vector<uint8_t> target_;      // square RGB crop
  int targetSide_ = 0;
};

}  // namespace object_tracker_test
