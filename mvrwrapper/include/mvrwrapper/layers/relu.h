// "ReLU", "ReLU6" and "PReLU": rectifiers with no, one or a per-channel
// negative slope, all on the kernel library's ReLU routines.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// A slope tensor of one value holding the negative slope.
void storeSlope(Tensor& slope, float value, bool quantise);

class ReLUParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  bool leaky = false;
  float negativeSlope = 0.0f;
  Tensor slope;

 protected:
  virtual void setSlope(float value);
};

class ReLUParameterX86_ARM : public ReLUParameterBase {
 public:
  void prepare() override {}

 protected:
  // Also quantises the slope tensor by the slope.
  void setSlope(float value) override;
};

class ReLUExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  int32_t mode = 0;  // 0 plain, 1 one slope, 2 a slope per channel
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* slopeDesc = nullptr;
  const float* slopeData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class ReLUX86_ARM : public Layer {
 public:
  void reshape() override;
  // Folded into its bottom's writer: the top views the bottom's memory and
  // the executor does nothing.
  void bindData() override;
  Executor* createExecutor(Executor* existing) override;
  bool plainRectifier() const override;
  void foldIntoBottom() override { folded_ = true; }

 private:
  bool folded_ = false;
};

class ReLU6ParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  bool slopeInUse() const;

  Tensor slope;
  float negativeSlope = 0.0f;

 private:
  void setSlope(float value);
};

class ReLU6ParameterX86_ARM : public ReLU6ParameterBase {
 public:
  void prepare() override {}
};

class ReLU6ExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* slopeDesc = nullptr;
  const float* slopeData = nullptr;  // null without a slope
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class ReLU6X86_ARM : public Layer {
 public:
  void reshape() override;
  // Folded into its bottom's writer: the top views the bottom's memory and
  // the executor does nothing.
  void bindData() override;
  Executor* createExecutor(Executor* existing) override;
  bool rectifier6() const override;
  void foldIntoBottom() override { folded_ = true; }
  // As folded: the product reading the chain computes its values.
  void leaveUnwritten() override { folded_ = true; }

 private:
  bool folded_ = false;
};

class PReLUParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override { return slope.elementCount(); }
  void setWeights(const void* data) override { slope.setMemoryData(data); }

  Tensor slope;
  bool channelShared = false;
};

class PReLUBase : public Layer {
 public:
  void reshape() override;
};

class PReLUParameterX86_ARM : public PReLUParameterBase {
 public:
  void prepare() override {}
};

class PReLUExecutorX86_ARM : public ReLUExecutorX86_ARM {};

// A slope count other than 1 (shared) or the bottom's channels is refused
// (status 9): the kernel reads one slope per channel.
class PReLUX86_ARM : public PReLUBase {
 public:
  void check() override;
  // Folded into its bottom's writer: the top views the bottom's memory and
  // the executor does nothing.
  void bindData() override;
  Executor* createExecutor(Executor* existing) override;
  const Tensor* channelSlopes() const override;
  void foldIntoBottom() override { folded_ = true; }

 private:
  bool folded_ = false;
};

}  // namespace mvrwrapper
}  // namespace hpc
