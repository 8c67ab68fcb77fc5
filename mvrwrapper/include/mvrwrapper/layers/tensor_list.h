// The model's tensors of a parameter set as plain tensors, so one shape
// function serves a parameter set's inference and its layer's reshape.
#pragma once

#include <vector>

#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

inline std::vector<Tensor*> tensorList(const std::vector<ModelTensor*>& tensors) {
  return std::vector<Tensor*>(tensors.begin(), tensors.end());
}

}  // namespace mvrwrapper
}  // namespace hpc
