// "RpnProposal_GlimNet2" on the CPU: the proposal pipeline with bounded box
// regression and unrounded anchors; rows of (0, x1, y1, x2, y2), and with
// three tops also the scores and anchor numbers.
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/rpnproposal_shapes.h"
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"
#include "x86_arm/layers/proposal_pipeline.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRpnproposalGlimnet2X86ArmParamUnit[] = "mvrwrapper/x86_arm/parameters/rpnproposal_glimnet2_x86_arm_param";

}  // namespace

void RpnProposalGlimNet2ParameterX86_ARM::inferShapes() {
  if (tops.size() != 1 && tops.size() != 3) {
    MVR_LOG(kRpnproposalGlimnet2X86ArmParamUnit, "Size of top blobs should be 1(rois) or 3(rois, scores, anchor_ids)\n");
    throwCheckError(kRpnproposalGlimnet2X86ArmParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const std::vector<Tensor*> topList = tensorList(tops);
  rpnProposalShapes(*this, tensorList(bottoms), topList, nullptr, kRpnproposalGlimnet2X86ArmParamUnit);
  if (tops.size() == 3) {
    const size_t bound = tops[0]->dim(3);
    tops[1]->reshape(1, 1, 1, bound);
    tops[2]->reshape(1, 1, 1, bound);
  }
  anchors = buildAnchors(feat_stride, anchor_ratios, anchor_scales, false);
}

void RpnProposalGlimNet2X86_ARM::reshape() {
  RpnProposalBase::reshape();
  if (tops.size() != 3) return;
  tops[1]->reshape(1, 1, 1, tops[0]->dim(3));
  tops[2]->reshape(1, 1, 1, tops[0]->dim(3));
}

void RpnProposalGlimNet2X86_ARM::check() {}

Executor* RpnProposalGlimNet2X86_ARM::createExecutor(Executor* existing) {
  auto* executor = existing != nullptr ? static_cast<RpnProposalGlimNet2ExecutorX86_ARM*>(existing)
                                       : new RpnProposalGlimNet2ExecutorX86_ARM();
  executor->layer = this;
  return executor;
}

void RpnProposalGlimNet2ExecutorX86_ARM::forward() {
  Proposals proposals;
  if (!computeProposals(*layer, *static_cast<RpnProposalParameterBase*>(layer->param), true, proposals)) return;
  const size_t k = proposals.boxes.size();
  Tensor& top = *layer->tops[0];
  top.reshape(1, 1, 5, k);
  float* out = static_cast<float*>(top.getDataPtr());
  for (size_t i = 0; i < k; ++i) {
    const ProposalBox& b = proposals.boxes[i];
    float* row = out + i * 5;
    row[0] = 0.0f;
    row[1] = b.x1;
    row[2] = b.y1;
    row[3] = b.x2;
    row[4] = b.y2;
  }
  if (layer->tops.size() != 3) return;
  layer->tops[1]->reshape(1, 1, 1, k);
  layer->tops[2]->reshape(1, 1, 1, k);
  float* scores = static_cast<float*>(layer->tops[1]->getDataPtr());
  float* ids = static_cast<float*>(layer->tops[2]->getDataPtr());
  for (size_t i = 0; i < k; ++i) {
    scores[i] = proposals.scores[i];
    ids[i] = static_cast<float>(proposals.anchorIds[i]);
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
