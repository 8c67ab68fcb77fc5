// Test kit of the foot tracking tests: foot model packages whose networks
// are scripted, feet of eleven key points, and the network outputs that put
// a foot at chosen image points through a crop's matrix.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cv_common_image_ops.h"
#include "cv_common_model.h"
#include "foot/AlignerFoot.h"
#include "model_package.h"
#include "scripted_network.h"

namespace foot_test {

using nlohmann::json;
using Foot = std::vector<vizov::landmark_point>;

constexpr int kSide = 32;
constexpr int kPoints = 11;

// An opened package with "param" = param (left out when empty) and the
// network entries; networks go to the scripted model.
class FootPackage {
 public:
  FootPackage(const std::string& param, const std::vector<std::string>& networks = {"model"});
  ModelPackage* get() { return &package_; }
  cv_common_model_t handle() { return &package_; }

 private:
  std::string bytes_;
  ModelPackage package_;
};

// Clears the scripts and makes the one of `entry`: input (1, channels,
// side, side), first-run outputs of `points` key points with occlusion.
dz_test::NetworkScript& ScriptFootNetwork(const std::string& entry = "model", int points = kPoints,
                                          int channels = 3, int side = kSide, int height = kSide);

// A foot of length `len` centred at (cx, cy), toe P0 up, heel P4 down.
Foot MakeFoot(float cx, float cy, float len);
Foot Map(const float m[9], const Foot& f);
// Outputs of one run: points (patch pixels), scores, occlusion pairs
// (0, 1): every point visible.
std::vector<dz_test::ScriptedBlob> FootOutputs(const std::vector<Foot>& patch_points,
                                               const std::vector<float>& scores);

// Appends the two runs a new foot takes: detected at rect with label, the
// network placing it at `foot` with scores s1 (first pass), s2.
void AddNewFootRuns(dz_test::NetworkScript* s, const cv_rect_t& rect, int label, const Foot& foot,
                    float s1, float s2, float margin = 0.1f, bool mirror = false);
// Appends the run of one Track: previous points and labels of the feet in
// order, their new points and scores.
void AddTrackRun(dz_test::NetworkScript* s, const std::vector<Foot>& previous,
                 const std::vector<int>& labels, const std::vector<Foot>& now,
                 const std::vector<float>& scores, float margin = 0.1f, bool mirror = false);

// A w x h BGR frame with a smooth pattern.
struct FootFrame {
  std::vector<uint8_t> bytes;
  cv_image_t image{};
  FootFrame(int w, int h, int format = CV_PIX_FMT_BGR888);
};

}  // namespace foot_test
