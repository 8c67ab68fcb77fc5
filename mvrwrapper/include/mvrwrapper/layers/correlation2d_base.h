// "Correlation2d": grouped cross-correlation of a search map (bottom 1) with
// a kernel that is itself an input (bottom 0).
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class Correlation2dParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // Output shape, then the kernel check; negative groups are refused (7).
  template <class List>
  void shapeTop(const List& bottoms, Tensor& top) const;

  int32_t groups = 0;
};

class Correlation2dBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
