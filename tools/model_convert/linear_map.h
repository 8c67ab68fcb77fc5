// A fixed linear map applied to a convolution's output, folded into that
// convolution: y = M (W x + b) = (M W) x + M b, so the convolution's filters
// and bias become the map's combinations of them and the map's layer goes.
// The aligner's 106 points are such a map of the face mesh, whose
// convolution sees a 3 x 3 input with 1,404 filters: folded, it computes 212
// sums in place of 1,404 and the map's 297,648 multiply-adds. The results
// are the unfolded ones up to the rounding of the shorter sums.
#pragma once

#include <string>
#include <vector>

#include "graph_convert.h"

namespace model_convert {

// `map` holds `rows` rows of as many entries as the convolution writing
// `blob` has filters (row-major). That convolution is renamed `top` and
// writes `top`; the net's output named `blob` becomes `top` with `rows`
// channels. Throws ConvertError unless exactly one layer writes `blob`, it
// is an ungrouped Convolution with its filters (and bias) in the weights,
// nothing else reads `blob`, and the map has the filters' width.
void FoldLinearMap(ConvertedNet& net, const std::string& blob, const std::vector<double>& map, int rows,
                   const std::string& top);

}  // namespace model_convert
