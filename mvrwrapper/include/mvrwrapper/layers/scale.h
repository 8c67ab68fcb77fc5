// "Scale": per-channel factors (weights or bottom 1) with an optional bias;
// "Scales": one factor and one offset for the whole tensor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class ScaleParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  // Refuses (7) a bottom count other than 1 or 2 and axes that reach past
  // the four dims.
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  int32_t axis = 1;
  int32_t numAxes = 1;
  bool biasTerm = false;
  Tensor scale;
  Tensor bias;
};

class ScaleBase : public Layer {
 public:
  // Refuses (9) factors or biases whose count does not match the run of
  // dims they scale, since the kernel reads one per channel.
  void reshape() override;

  size_t outer = 1;
  size_t channels = 1;
  size_t inner = 1;
};

class ScaleParameterX86_ARM : public ScaleParameterBase {
 public:
  void prepare() override {}
};

class ScaleExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  size_t outer = 0, channels = 0, inner = 0;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const float* factors = nullptr;
  float* topData = nullptr;
  bool rectify = false;  // a plain ReLU folded in
};

class ScaleExecutorX86_ARMBias : public ScaleExecutorX86_ARM {
 public:
  void forward() override;
  const float* biases = nullptr;
};

class ScaleX86_ARM : public ScaleBase {
 public:
  Executor* createExecutor(Executor* existing) override;
  // A plain ReLU only (no slopes), on float values.
  bool takeRectifier(const Tensor* slopes) override;
  // Float factors from the weights, one per channel (axis 1, one axis).
  const Tensor* channelScale(const Tensor** biases) const override;
  // Folded into its bottom's writer: the top views the bottom's memory and
  // the executor does nothing.
  void foldIntoBottom() override { folded_ = true; }
  void bindData() override;

 private:
  bool rectify_ = false;
  bool folded_ = false;
};

class ScalesParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  float alpha = 1.0f;
  float beta = 0.0f;
};

class ScalesBase : public Layer {
 public:
  void reshape() override;
};

class ScalesParameterX86_ARM : public ScalesParameterBase {
 public:
  void prepare() override {}
};

class ScalesExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  float alpha = 1.0f;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  float beta = 0.0f;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class ScalesX86_ARM : public ScalesBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  // Float values, one bottom and one top.
  bool affineMap(float* a, float* b) const override;
  // The product reading the chain computes this layer's values itself: the
  // top views the bottom's memory and the executor does nothing.
  void leaveUnwritten() override { unwritten_ = true; }
  void bindData() override;

 private:
  bool unwritten_ = false;
};

}  // namespace mvrwrapper
}  // namespace hpc
