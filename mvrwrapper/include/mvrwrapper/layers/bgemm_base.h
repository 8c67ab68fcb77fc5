// "BGemm": per batch item, A (d2 rows, d1 columns) times B.
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class BGemmParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

// The kernel's output shape over the bottom list, then its check.
void shapeBGemmTop(const std::vector<const Tensor*>& bottoms, Tensor& top);

class BGemmBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
