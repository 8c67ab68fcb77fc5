// Stand-ins for the template tracker tests: a simulated Siamese network
// (template branch: each crop's mean and centre value as its template;
// search branch: score and delta maps the test computes per target), a
// package over it, and a landmark aligner that finds the faces of a scripted
// world (the frame's timestamp_sec is its index).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TemplateCore.h"
#include "detect_test_kit.h"
#include "model_package.h"
#include "vizov/Common/AlignerBase.h"

namespace template_test {

using nlohmann::json;

constexpr int kSimBackend = 49;
constexpr int kChannels = 2;  // template values per target

// What the simulated network does; one per test, set by the fixture.
struct TemplateSim {
  int exemplar = 15;  // network input sides
  int instance = 31;
  bool non_square = false;  // input 0 one column wider
  int rotation_bins = 4;
  // Logits of box k of a template-branch run (default: all zero).
  std::function<std::vector<float>(size_t k, const float* crop)> rotation;
  // Fills one target's 2 * ncol scores and 4 * ncol deltas (default: the
  // centre anchor of ratio 0 wins, deltas zero).
  std::function<void(size_t k, const float* templ, const float* crop, std::vector<float>& scores,
                     std::vector<float>& deltas)>
      track;
  int ncol = 9;
  int score_values = -1;   // per target; -1: 2 * ncol
  int delta_values = -1;   // per target; -1: 4 * ncol
  bool refuse_templates = false;
  int fail_init_after = -1;  // template-branch runs that succeed before the shared tensor goes short
  int short_values = 1;      // the values a short shared tensor holds
  // Records.
  int init_runs = 0;
  int track_runs = 0;
  std::vector<int> init_batches, track_batches;
  std::vector<std::vector<float>> templates_set;  // per track run
  std::vector<std::vector<float>> exemplar_crops;  // per init run, all slots
  std::vector<std::vector<float>> instance_crops;  // per track run, all slots
};

TemplateSim& Sim();
void ResetSim();
void RegisterSimNetwork();

// Settings with a 3 x 3 grid of one ratio, stride 8, context 0.5 (anchor
// scale 1, anchors 8 x 8), lr 0 and no penalty or window: a winning centre
// anchor with zero deltas keeps the box.
json BaseSettings();

// An opened package with "param" and the simulated network "track".
class TemplatePackage {
 public:
  explicit TemplatePackage(const json& settings, bool with_network = true);
  ModelPackage* get() { return &package_; }

 private:
  std::string bytes_;
  ModelPackage package_;
};

// Faces by frame index.
struct FaceWorld {
  std::function<std::vector<cv_rect_t>(int64_t frame)> faces;
  // Landmark score of face k on a frame (default 0.8).
  std::function<float(size_t k, int64_t frame)> score;
  // Degrees face k's corners are turned by about its centre, x towards y
  // (default none).
  std::function<float(size_t k, int64_t frame)> roll;
};

// Four points at the corners of the world face under each box's centre;
// score 0 where there is none.
class WorldAligner : public vizov::AlignerBase {
 public:
  struct Call {
    std::vector<cv_rect_t> rects;
    std::vector<float> degrees;
  };
  explicit WorldAligner(std::shared_ptr<const FaceWorld> world) : world_(std::move(world)) {}
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  vizov::landmarks_result** results, int degree) override;
  void Align(const cv_image_t*, vizov::landmarks_result**, int) override {}
  void AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  const std::vector<float>& degrees, vizov::landmarks_result** results) override;
  int GetAlignmentPointCount() override { return 4; }
  float GetAlignThreshold() override { return align_threshold; }
  float GetQualityThreshold() override { return quality_threshold; }
  float GetRollSmoothThreshold() override { return roll_smooth_threshold; }
  std::vector<imgbase::Point2f> GetMeanPose() override { return {{0, 0}, {10, 0}, {10, 10}, {0, 10}}; }

  float align_threshold = 0.5f;
  float quality_threshold = 0.9f;
  float roll_smooth_threshold = 5.f;
  std::vector<Call> calls;

 private:
  std::shared_ptr<const FaceWorld> world_;
};

// Scripted and simulated networks registered, the simulation reset.
class SimTest : public detect_test::ScriptedTest {
 protected:
  void SetUp() override;
};

// Corner points of a box, in the mean shape's order.
void PlaceCorners(vizov::landmarks_result& r, const cv_rect_t& box, float score);

}  // namespace template_test
