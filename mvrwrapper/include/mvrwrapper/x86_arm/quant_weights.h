// Weights of 8-bit models for the convolution and inner-product layers: the
// float values are quantised into the weight tensor, the bias becomes 32-bit
// integers on the scale of the accumulator (weight scale x input scale).
#pragma once

#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/tensor.h"

namespace caffe {
class QuantizeParameter;
}

namespace hpc {
namespace mvrwrapper {

// Element type of the 32-bit integer bias.
constexpr int kInt32Type = 31;

// Weights take the first weights.elementCount() values; with a bias term the
// bias[i] = value[count + i] / weight scale / input scale, rounded half away
// from zero and saturated to int32; without one the bias is zeroed. A zero
// or non-finite scale (either one) is logged and thrown as check_error(7).
void setQuantisedWeights(Tensor& weights, Tensor& bias, bool biasTerm, const float* values,
                         float inputScale, const char* unit);

// The weight and bias handling the convolution and inner-product parameter
// sets share; settingsKey names their settings map ("convolution_param",
// "inner_product_param").
struct QuantisedWeights {
  LayerParameter& owner;
  Tensor& weights;
  Tensor& bias;
  const char* settingsKey;
  const char* unit;

  // After allocWeights: 8-bit weights take a 32-bit integer bias.
  void adoptBiasType() const;
  // The weights' quantisation from the "quantize_param" map of the settings
  // map, or from the message's entry (one entry, no type, no counters).
  void readFromText(PrototxtNode layer) const;
  void readFromMessage(const caffe::QuantizeParameter& entry) const;
  // True when the weights are 8-bit and were set here from float values
  // (scaled by bottom 0's scale); false leaves the setting to the caller.
  bool setWeights(const void* data, bool biasTerm) const;
};

}  // namespace mvrwrapper
}  // namespace hpc
