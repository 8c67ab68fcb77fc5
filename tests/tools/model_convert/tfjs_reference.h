// A plain evaluator of TF.js graphs as the converter's reader returns them,
// in double precision with TF's own semantics (NHWC, "SAME" padding split
// before/after, transposed convolutions scattering their input), written
// without the converter's op table: the independent reference the converted
// open networks are checked against.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graph_convert.h"
#include "tfjs_kit.h"
#include "tfjs_reader.h"

namespace tfjs_kit {

// The values of `outputs` (node names) for the graph's one Placeholder set to
// `input`. Matrix values [1, M] come back as 1 x 1 x M tensors. Throws
// std::runtime_error on an op it does not know.
std::map<std::string, Tensor> EvaluateGraph(const model_convert::TfGraph& graph, const Tensor& input,
                                            const std::vector<std::string>& outputs);

// A converted network on the engine (its planes in reversed order: B, G, R
// for the graph's R, G, B, unless `reversed` is false) against the graph
// evaluated on the same pseudo-random side x side picture of values in
// [lo, hi]: for each (graph node, engine blob) pair the largest
// |engine - graph| / max(1, |graph|), keyed by blob; -1 for a blob whose
// size differs from the node's.
std::map<std::string, double> WorstRelativeDifference(
    const model_convert::ConvertedNet& net, const model_convert::TfGraph& graph, int side,
    double lo, double hi, const std::vector<std::pair<std::string, std::string>>& pairs, int channels = 3,
    bool reversed = true);

}  // namespace tfjs_kit
