// "Deconvolution" (transposed convolution) on the engine side.
#pragma once

#include <cstdint>
#include <string>

#include "mvr_conv_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class DeconvolutionParameterBase : public LayerParameter {
 public:
  DeconvolutionParameterBase();
  ~DeconvolutionParameterBase() override;

  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  // Weights (kernel_w, kernel_h, num_output, C / group), then top 0 (UINT8
  // when top_data_type says so) and the kernel check.
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  // Top 0 from bottom 0 and the weights, then the kernel check. Extents
  // outside 1..2^31-1 (large pads) and sizes beyond the kernels' 32-bit
  // arithmetic are refused with check_error(7).
  void shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const;

  Tensor weights;
  Tensor bias;
  mvr_conv_param* kernelParam = nullptr;
  int32_t algorithm = 0;
  int32_t kernel_w = 0;
  int32_t kernel_h = 0;
  int32_t num_output = 0;
  uint64_t group = 1;
  bool bias_term = true;
  std::string top_data_type = "None";
  int32_t out_pad_h = 0;
  int32_t out_pad_w = 0;
};

class DeconvolutionBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
