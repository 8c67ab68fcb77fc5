// "Correlation": two feature maps compared over a grid of displacements.
// The settings reader is shared with "Correlation1D".
#pragma once

#include <cstdint>

#include "mvr_correlation_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

struct CorrelationSettings {
  uint64_t kernel_size = 0, pad = 0, stride_1 = 1, stride_2 = 1, max_displacement = 0;
  int32_t type = 0;  // 0 multiply, 1 subtract
  int32_t single_direction = 0, pad_shift = 0;
  bool mvn = false;
};

// "correlation_param" of the message or of the text layer.
CorrelationSettings readCorrelationSettings(const caffe::LayerParameter& layer);
CorrelationSettings readCorrelationSettings(PrototxtNode layer);

class CorrelationParameterBase : public LayerParameter {
 public:
  CorrelationParameterBase();
  ~CorrelationParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void shapeTop(const Tensor& bottom, Tensor& top) const;

  mvr_correlation_param* correlation = nullptr;
};

class CorrelationBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
