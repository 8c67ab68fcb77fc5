// "RpnProposal" on the CPU: the proposal pipeline, rows of (0, x1, y1, x2,
// y2, score) whose count is known only after the forward.
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"
#include "x86_arm/layers/proposal_pipeline.h"

namespace hpc {
namespace mvrwrapper {

void RpnProposalX86_ARM::check() {}

Executor* RpnProposalX86_ARM::createExecutor(Executor* existing) {
  auto* executor = existing != nullptr ? static_cast<RpnProposalExecutorX86_ARM*>(existing)
                                       : new RpnProposalExecutorX86_ARM();
  executor->layer = this;
  return executor;
}

void RpnProposalExecutorX86_ARM::forward() {
  Proposals proposals;
  if (!computeProposals(*layer, *static_cast<RpnProposalParameterBase*>(layer->param), false, proposals)) return;
  const size_t k = proposals.boxes.size();
  Tensor& top = *layer->tops[0];
  top.reshape(1, 1, 6, k);
  float* out = static_cast<float*>(top.getDataPtr());
  for (size_t i = 0; i < k; ++i) {
    const ProposalBox& b = proposals.boxes[i];
    float* row = out + i * 6;
    row[0] = 0.0f;
    row[1] = b.x1;
    row[2] = b.y1;
    row[3] = b.x2;
    row[4] = b.y2;
    row[5] = proposals.scores[i];
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
