// "InnerProduct" (fully connected) on the engine side: weights (K, num_output)
// with K = d0 d1 d2 of bottom 0, bias (num_output, 1), top 0 by axis.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class FCParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  // Top 0 for bottom 0's batch by the axis table; another axis is logged and
  // leaves top 0 as it is.
  void shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const;

  Tensor weights;
  Tensor bias;
  int32_t num_output = 0;
  int32_t axis = 1;
  bool bias_term = true;
};

class FCBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
