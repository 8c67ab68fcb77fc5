// Test kit of the wrist tracking tests: wrist model packages with a scripted
// landmark network, frames, and a world of wrists whose key points the
// scripted network reports in each crop's patch coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cv_common_image_ops.h"
#include "model_package.h"
#include "scripted_network.h"
#include "vizov/compact_track/tracking_records.h"

namespace wrist_test {

using nlohmann::json;

constexpr int kSide = 32;   // patch side of the scripted network
constexpr int kPoints = 8;  // key points it reports: P0..P3 and four pattern points

// A pose configuration both fitters run with (eight key points, two groups
// of four pattern points).
json PoseParam();

// A wrist model package in memory whose network entries run the scripted
// network. Entries left out when their text is empty / network is false.
class WristPackage {
 public:
  WristPackage(const std::string& param, const std::string& pose_param, bool network = true);
  ModelPackage* get() { return &package_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  ModelPackage package_;
};

// Clears every script and makes the one of entry "model": input
// (1, channels, side, side), a first run whose outputs have `points` key
// points (output 1 with two channels, output 2 with occlusion pairs when
// asked).
dz_test::NetworkScript& ScriptModel(int points = kPoints, int channels = 3, int side = kSide,
                                    bool occlusion = false);

struct Vec2 {
  float x, y;
};
using Wrist = std::vector<Vec2>;  // kPoints image points

// Outputs of one run over wrists: their key points (patch pixels), their
// classification values, and occlusion pairs (a, b) per point when given.
std::vector<dz_test::ScriptedBlob> Outputs(
    const std::vector<Wrist>& patch_points, const std::vector<float>& cls,
    const std::vector<std::vector<Vec2>>* occlusion = nullptr);

// Image points through a row-major 3 x 3 matrix.
Wrist Map(const float m[9], const Wrist& points);

// A wrist centred at (cx, cy), `width` across, forearm running down the
// image (turned by `angle` radians), and four pattern points.
Wrist MakeWrist(float cx, float cy, float width, float angle = 0.0f);

// The rectangle a detector reports for a wrist: P0, P1 as corners.
cv_rect_t DetectionRect(const Wrist& w);

// A w x h frame with a smooth colour pattern.
class Frame {
 public:
  Frame(int width, int height, int format = CV_PIX_FMT_BGR888);
  const cv_image_t* get() const { return &image_; }
  cv_image_t* get() { return &image_; }

 private:
  std::vector<uint8_t> bytes_;
  cv_image_t image_{};
};

// The key points of a landmark record as Vec2.
Wrist PointsOf(const std::vector<vizov::landmark_point>& points);

}  // namespace wrist_test
