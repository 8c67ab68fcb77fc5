// Backend-independent classes of the detection-box operators: region
// proposals from an anchor grid ("RpnProposal"), final detections from prior
// boxes ("DetectionOutput") and the prior-box grid ("PriorBox").
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mvr_detection_output_param.h"
#include "mvr_prior_box_param.h"
#include "mvr_rpn_proposal_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/layers/tensor_list.h"

namespace hpc {
namespace mvrwrapper {

using AnchorBox = std::array<float, 4>;  // x1, y1, x2, y2

// Anchors of a stride, ratio-major then scale: rounded corners (halves away
// from zero) or, for the bounded-regression variant, unrounded ones.
std::vector<AnchorBox> buildAnchors(int featStride, const std::vector<float>& ratios,
                                    const std::vector<int32_t>& scales, bool rounded);

class RpnProposalParameterBase : public LayerParameter {
 public:
  RpnProposalParameterBase();
  ~RpnProposalParameterBase() override;

  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t feat_stride = 16;
  int32_t allowed_border = 0;
  float score = 0.0f;
  bool withOutSoftmax = false;
  std::vector<AnchorBox> anchors;
  std::vector<int32_t> anchor_scales{4, 8, 16};
  std::vector<float> anchor_ratios{0.5f, 1.0f, 2.0f};
  float bbox_reg_xy_limit = 5.0f;
  float bbox_reg_hw_temp = 1.0f;
  float bbox_reg_hw_ratio_thresh_hi = 5.0f;
  float bbox_reg_hw_ratio_thresh_lo = 0.2f;
  mvr_rpn_proposal_param* testParam = nullptr;
  mvr_rpn_proposal_param* trainParam = nullptr;
  int32_t pre_nms_top_n = 6000;
  int32_t post_nms_top_n = 300;
  int32_t min_size = 16;
  float nms_thresh = 0.7f;

 private:
  struct Desc {
    int32_t pre, post, minSize;
    float thresh;
  };
  // Copies the test values and fills both kernel objects, test first.
  void applyDescs(const Desc& test, const Desc& train);
  // Settings the proposal executors cannot run with are refused here.
  void refuseUnusable();
};

class RpnProposalBase : public Layer {
 public:
  ~RpnProposalBase() override;
  void bindData() override;
  void reshape() override;

  Tensor anchorTensor;
};

class DetectionOutputParameterBase : public LayerParameter {
 public:
  DetectionOutputParameterBase();
  ~DetectionOutputParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_detection_output_param* kernelParam = nullptr;
};

class DetectionOutputBase : public Layer {
 public:
  void reshape() override;
};

class PriorBoxParameterBase : public LayerParameter {
 public:
  PriorBoxParameterBase();
  ~PriorBoxParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_prior_box_param* kernelParam = nullptr;

 private:
  void init(const std::vector<float>& ratios, const std::vector<float>& variances, bool flip,
            bool clip, float minSize, float maxSize);
};

class PriorBoxBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
