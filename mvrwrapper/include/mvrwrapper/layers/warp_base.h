// "BackwardWarp" and "ForwardWarp": the shared core classes. Every top copies
// the first bottom; the CPU classes add the validation.
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class WarpParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter&) override {}
  void readFromText(PrototxtNode) override {}
};

class WarpBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
