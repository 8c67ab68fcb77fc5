// "Reduce": one axis collapsed to 1.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class ReduceParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // The kernel's output shape and check; an invalid dim fails there (7).
  void shapeTop(const Tensor& bottom, Tensor& top) const;

  int32_t dim = 2;  // descriptor index 3 - axis
  int32_t mode = 0;

 private:
  void setAxis(int32_t axis, const std::string& layerType, const std::string& layerName);
};

class ReduceBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
