// The region-proposal pipeline both proposal layers run: box decoding from
// anchors, clipping, score and size filtering, a bounded best-N selection,
// suppression and the output rows.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/detection_base.h"

namespace hpc {
namespace mvrwrapper {

struct ProposalBox {
  float x1, y1, x2, y2;
};

// Pixel-inclusive intersection over union; 0 for disjoint boxes or an empty
// union.
float proposalIoU(const ProposalBox& a, const ProposalBox& b);

struct Proposals {
  std::vector<ProposalBox> boxes;   // kept boxes, best first
  std::vector<float> scores;
  std::vector<int32_t> anchorIds;   // bounded variant only
};

// Runs the pipeline on the layer's bottoms; false (nothing computed) when
// the settings cannot threshold raw logits. `bounded` selects the
// bounded-regression variant (clamped deltas and size factors).
bool computeProposals(const Layer& layer, const RpnProposalParameterBase& p, bool bounded, Proposals& out);

}  // namespace mvrwrapper
}  // namespace hpc
