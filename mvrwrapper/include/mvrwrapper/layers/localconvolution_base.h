// "Localconvolution" on the engine side: a k x k kernel per output position,
// the kernels arriving as bottom 1. Top 0 takes bottom 0's shape.
#pragma once

#include "mvr_local_conv_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class LocalConvolutionParameterBase : public LayerParameter {
 public:
  LocalConvolutionParameterBase();
  ~LocalConvolutionParameterBase() override;

  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // Top 0 from bottoms 0 and 1, then the kernel check; a layer without
  // bottom 1 or a top is refused with check_error(7).
  void shapeTop(const std::vector<Tensor*>& bottoms, Tensor& top, const char* unit) const;

  mvr_local_conv_param* kernelParam = nullptr;
};

class LocalConvolutionBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
