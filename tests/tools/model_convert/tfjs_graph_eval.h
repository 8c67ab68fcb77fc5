// A plain evaluator of TF.js graphs as the converter reads them, written from
// TF's own semantics (NHWC, "SAME" padding split before/after, broadcasting
// of scalars and channel vectors, half-pixel bilinear resizing, transposed
// convolution as a scatter) in double precision: the independent reference
// the converted real networks are checked against. Batch 1 only.
#pragma once

#include <string>
#include <vector>

#include "tfjs_reader.h"

namespace tfjs_kit {

struct NhwcTensor {
  int h = 0, w = 0, c = 0;
  std::vector<double> v;
};

// Evaluates `graph` with `input` fed to its Placeholder and returns the
// named nodes' values. Throws std::runtime_error on ops it does not know.
std::vector<NhwcTensor> EvaluateGraph(const model_convert::TfGraph& graph, const NhwcTensor& input,
                                      const std::vector<std::string>& outputs);

}  // namespace tfjs_kit
