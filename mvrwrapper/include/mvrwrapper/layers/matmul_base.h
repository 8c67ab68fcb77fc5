// "MatMul": batched matrix product with optional transposes (mode 1 A B,
// 2 A B^T, 3 A^T B, 4 A^T B^T). The parameter set keeps the base shape rule;
// the layer computes the real shape when the net is reshaped.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class MatMulParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;

  int32_t mode = 1;
};

class MatMulBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
