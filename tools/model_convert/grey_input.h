// A colour network turned into one that takes a single grey plane: for a
// caller that only ever has grey frames and would otherwise write the same
// plane three times (equal normalisation on every channel), the first
// convolutions see sum_c w_c * g = (sum_c w_c) * g, so their filters are
// summed over the three input channels and the input becomes one plane. The
// results are those of the colour network fed three equal planes, up to the
// rounding of the shorter sums.
#pragma once

#include "graph_convert.h"

namespace model_convert {

// Throws ConvertError unless the input has three channels and every layer
// reading it is an ungrouped Convolution with only that bottom.
void FoldGreyInput(ConvertedNet& net);

}  // namespace model_convert
