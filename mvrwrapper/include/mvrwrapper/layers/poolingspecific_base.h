// "PoolingSpecific": pooling to a wanted output size; the window is derived
// from the bottom when shapes are inferred.
#pragma once

#include <cstdint>

#include "mvr_pooling_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class PoolingSpecificParameterBase : public LayerParameter {
 public:
  PoolingSpecificParameterBase();
  ~PoolingSpecificParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void shapeTop(const Tensor& bottom, Tensor& top);

  mvr_pooling_specific_param* pooling = nullptr;
  int32_t method = 0;  // 0 max, 1 average
  int32_t spe_w = 0;
  int32_t spe_h = 0;
};

class PoolingSpecificBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
