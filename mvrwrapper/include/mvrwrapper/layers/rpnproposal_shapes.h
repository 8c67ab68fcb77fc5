// Shape steps both proposal layer types share.
#pragma once

#include <vector>

#include "mvrwrapper/layers/detection_base.h"

namespace hpc {
namespace mvrwrapper {

// Refuses (7) bottoms the proposal forward would read past: fewer than
// three, a score map without 2A channels, box deltas with fewer than 4A
// channels or a smaller plane than the scores, image information with fewer
// than three channels.
void checkProposalBottoms(const std::vector<Tensor*>& bottoms, size_t anchorCount, const char* unit);

// Top 0 becomes (1, 1, 6, post_nms_top_n); the anchor tensor, when given,
// (4, A, 1, 1) with bottom 0's type; then the kernel library's check.
void rpnProposalShapes(RpnProposalParameterBase& p, const std::vector<Tensor*>& bottoms,
                       const std::vector<Tensor*>& tops, Tensor* anchorTensor, const char* unit);

}  // namespace mvrwrapper
}  // namespace hpc
