// What "SLGRNN" (three gate blocks) and "SLLSTM" (four) share: settings,
// the weight tensors, their shapes and loading, and the top shape. Input
// (1, I, B, T); optional continuation flags (B, T); optional static input
// (I, B); output (1, H, B, T).
#pragma once

#include <cstdint>

#include "mvr_kernel_context.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

using SlOutputShapeFn = mvr_status (*)(size_t, const mvr_tensor_desc*, size_t*, size_t*);
using SlCheckFn = mvr_status (*)(size_t, const mvr_tensor_desc*, const mvr_tensor_desc*, const mvr_tensor_desc*,
                                 const mvr_tensor_desc*, const mvr_tensor_desc*, const mvr_tensor_desc*,
                                 const mvr_tensor_desc*, const mvr_tensor_desc*);

class SlRecurrentParameterCommon : public LayerParameter {
 public:
  SlRecurrentParameterCommon(size_t gates, SlOutputShapeFn shape, SlCheckFn check, const char* unit)
      : gates_(gates), shape_(shape), check_(check), unit_(unit) {}
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // Recurrent weights, bias and input weights, plus the static-input
  // weights with three or more bottoms.
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  bool hasStaticInput() const { return bottoms.size() >= 3; }
  // The top's shape from the kernel's query.
  void shapeTop(const Tensor& input, Tensor& top) const;
  // The kernel check of the layer's tensors against the weights.
  void checkTensors(const std::vector<Tensor*>& layerBottoms, const Tensor& top) const;

  // Recurrent weights (H, GH), bias (GH), input weights (I, GH), static-input
  // weights (I, GH).
  Tensor recurrentWeights, bias, inputWeights, staticWeights;
  uint64_t num_output = 0;

 private:
  size_t gates_;
  SlOutputShapeFn shape_;
  SlCheckFn check_;
  const char* unit_;
};

// The CPU executor of both types; the forward kernel is the type's own.
using SlForwardFn = mvr_status (*)(const mvr_kernel_context*, const mvr_tensor_desc*, const float*,
                                   const mvr_tensor_desc*, const float*, const mvr_tensor_desc*, const float*,
                                   const mvr_tensor_desc*, const float*, const mvr_tensor_desc*, const float*,
                                   const mvr_tensor_desc*, const float*, const mvr_tensor_desc*, const float*,
                                   const mvr_tensor_desc*, float*, void*);

class SlRecurrentExecutorCommon : public Executor {
 public:
  void forward() override;
  SlForwardFn run = nullptr;
  const char* unit = nullptr;
  mvr_kernel_context* context = nullptr;
  const Tensor* input = nullptr;
  const float* inputData = nullptr;
  const Tensor* markers = nullptr;
  const float* markerData = nullptr;
  const Tensor* staticInput = nullptr;
  const float* staticData = nullptr;
  const Tensor* recurrentWeights = nullptr;
  const float* recurrentData = nullptr;
  const Tensor* bias = nullptr;
  const float* biasData = nullptr;
  const Tensor* inputWeights = nullptr;
  const float* inputWeightData = nullptr;
  const Tensor* staticWeights = nullptr;
  const float* staticWeightData = nullptr;
  const Tensor* top = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

void fillSlRecurrentExecutor(SlRecurrentExecutorCommon& e, const Layer& layer);

}  // namespace mvrwrapper
}  // namespace hpc
