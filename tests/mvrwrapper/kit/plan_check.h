// Soundness of a net's memory plan: no two tensors that still hold values
// the net needs may share one Memory.
#pragma once

#include <string>
#include <vector>

#include "mvrwrapper/net.h"

namespace mvr_test {

// Pairs "a/b" of tensors of `planned` that share a Memory while both are
// live; empty for a sound plan. A tensor lives from the layer that writes it
// (a net input from the start) to the layer that reads it last (outputs and
// protected tensors to the end). Tensors that share a Memory in `separate`,
// a net of the same model initialised with memory reuse off, are views of
// one another (a layer bound its top to its bottom) and live as one.
std::vector<std::string> planConflicts(const hpc::mvrwrapper::Net& planned,
                                       const hpc::mvrwrapper::Net& separate);

}  // namespace mvr_test
