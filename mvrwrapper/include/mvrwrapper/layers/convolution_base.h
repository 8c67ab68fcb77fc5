// "Convolution" and "ReflectionPadConvolution" on the engine side: settings
// read from a description, the kernel parameter object, weight and bias
// tensors, and the output shape. Backends add algorithms and kernels.
#pragma once

#include <cstdint>

#include "mvr_conv_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class ConvolutionParameterBase : public LayerParameter {
 public:
  // Creates the kernel parameter object; check_error(11) without memory.
  ConvolutionParameterBase();
  ~ConvolutionParameterBase() override;

  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  // Weights (kernel_w, kernel_h, C / group, num_output), then top 0 and the
  // kernel check.
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  // Top 0 from bottom 0 and the weights, then the kernel check; shared by
  // inferShapes and the layer's reshape. A layer without a bottom or a top,
  // an output extent outside 1..2^31-1 or sizes beyond the kernels' 32-bit
  // arithmetic are refused with check_error(7).
  void shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const;

  mvr_conv_param* kernelParam = nullptr;
  int32_t kernel_w = 0;
  int32_t kernel_h = 0;
  int32_t stride_w = 1;
  int32_t stride_h = 1;
  int32_t num_output = 0;
  int32_t group = 0;
  bool bias_term = false;
  Tensor weights;
  Tensor bias;
};

class ConvolutionBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
