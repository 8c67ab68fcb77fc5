// "Correlation1D": correlation over horizontal displacements only.
#pragma once

#include "mvr_correlation1d_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class Correlation1DParameterBase : public LayerParameter {
 public:
  Correlation1DParameterBase();
  ~Correlation1DParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // Output shape, then the kernel check.
  void shapeTop(const Tensor& bottom, Tensor& top) const;

  mvr_correlation1d_param* correlation = nullptr;
};

class Correlation1DBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
