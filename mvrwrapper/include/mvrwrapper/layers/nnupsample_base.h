// "NNUpsample": nearest-neighbour up-sampling by a whole factor.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class NNUpsampleParameterBase : public LayerParameter {
 public:
  // A factor of 0 or one that does not fit 32 bits (the kernel's width) is
  // refused (7).
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void shapeTop(const Tensor& bottom, Tensor& top) const;

  uint64_t resize = 2;
};

class NNUpsampleBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
