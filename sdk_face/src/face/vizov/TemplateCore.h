// Siamese template tracking: per target a template (the template branch's
// features of a square crop around the box) and, on every frame, a larger
// crop around the last box that the search branch scores against the
// template over a fixed grid of anchors. Crops are turned by the target's
// angle; the network can also classify that angle.
//
// TemplateCore keeps no targets: callers pass their track_state vectors. One
// thread at a time.
#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BilateralFilterRect.h"
#include "caffe_model.h"
#include "cv_common_image_ops.h"

class ModelPackage;

namespace vizov {

struct track_state {
  cv_rect_t rect{0, 0, 0, 0};          // centre in the frame; sides before rotation
  cv_rect_t upright_rect{0, 0, 0, 0};  // same centre, upright extent in the frame
  float score = 0.f;
  float angle = 0.f;  // degrees
  std::vector<float> template_feature;  // c*h*w values of the shared tensor
  // Shared between copies.
  std::shared_ptr<AdaptiveBilateralFilterRect> filter =
      std::make_shared<AdaptiveBilateralFilterRect>(4);
};

// An anchor: offset of its centre from the crop centre, and its size, in
// instance-crop pixels.
struct template_anchor {
  float x, y, w, h;
};

// Result of scoring one target's proposals.
struct proposal_pick {
  cv_rect_t box;
  float score;  // foreground probability of the chosen anchor
};

// The box with the rect's centre whose sides are exchanged in proportion to
// cos(2 angle): the upright extent of a box turned by angle degrees.
cv_rect_t UprightRect(const cv_rect_t& rect, float angle);

class TemplateCore {
 public:
  // Settings "param" and network "track". Throws CV_Common_Exception (-8)
  // for unreadable settings, a missing network and shapes or settings the
  // anchor grid cannot be built from (the failed check printed first).
  explicit TemplateCore(ModelPackage* package);

  // 0, the first failing crop's code, or -4 for network outputs that do not
  // fit the targets (nothing changed). Frames: GRAY8, BGRA8888, BGR888,
  // RGBA8888, RGB888; others are -1.
  int RefineAngle(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                  std::vector<float>& angles);
  int InitTemplate(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                   const std::vector<float>& angles, std::vector<track_state>& states);
  // States whose template is not c*h*w long give -4. The vector is replaced
  // only when every target is done.
  int Track(const cv_image_t* frame, std::vector<track_state>& states);

  // Proposal scoring over one target's score values (ncol background then
  // ncol foreground) and delta values (four planes of ncol).
  proposal_pick EvalProposals(const float* scores, const float* deltas, float cx, float cy,
                              float tw, float th, float scale_z) const;
  // One settings file; false when it fails (the first missing key ends it).
  bool ParseParam(const std::string& text);
  // The crop of Track and InitTemplate: side s of the frame about (cx, cy)
  // turned by angle degrees into c x c grey floats (0..255); outside the
  // frame mid-grey. 0, or -1 / -3 with nothing written.
  int CropPatch(const cv_image_t* frame, int s, int c, float* out, float cx, float cy,
                float angle) const;

  // Exemplar side s_z of a box and the instance side s_x with its scale.
  static int ExemplarSide(const cv_rect_t& box, float context_amount);
  int InstanceSide(int s_z, float* scale_z) const;

  bool has_rotate = true;
  float rotate_cls_threshold = 0.f;
  float iou_smooth_threshold = 0.f;
  bool use_bilateral_smooth = false;
  int two_thread_maxsamplerate = 0;
  int total_stride = 0;
  float context_amount = 0.f;
  std::vector<float> ratios;
  int score_size = 0;
  float penalty_k = 0.f;
  float window_influence = 0.f;
  float lr = 0.f;
  int interpolate = 0;  // 0 bilinear, 1 nearest
  int anchor_scale = 0;
  std::vector<template_anchor> anchors;
  std::vector<float> window;
  std::unique_ptr<protector::CaffeModel> model;
  int instance_size = 0;
  int exemplar_size = 0;
  std::array<int, 4> shared_tensor_shape{};
  std::vector<std::string> init_from, init_to, track_from, track_to;
  std::string shared_tensor;
  bool batch_mode = false;

 private:
  void GenerateAnchors();
  void GenerateWindow();
  size_t TemplateLength() const;
  // Crops every box (exemplar side) at its angle and runs the template
  // branch over [first, first + count); outputs of the run.
  int RunTemplateBranch(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                        const std::vector<float>& angles, size_t first, size_t count,
                        std::vector<protector::ShadowBlob>* outputs);
  struct placed_pick {
    proposal_pick pick;
    float cx, cy;  // the centre the crop was cut about
  };
  int TrackRange(const cv_image_t* frame, const std::vector<track_state>& states, size_t first,
                 size_t count, std::vector<placed_pick>& picks);
  track_state MoveState(const track_state& old, const placed_pick& p) const;
};

}  // namespace vizov
