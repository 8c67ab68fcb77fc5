// "Reverse": with one bottom the outermost dim is reversed by the executor;
// with two, bottom 0 marks sequences whose time order the kernel library
// reverses in bottom 1.
#pragma once

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class ReverseParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class ReverseBase : public Layer {
 public:
  void reshape() override;
};

class ReverseParameterX86_ARM : public ReverseParameterBase {
 public:
  void prepare() override {}
};

class ReverseExecutorX86_ARM1 : public Executor {
 public:
  void forward() override;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const void* bottomData = nullptr;
  void* topData = nullptr;
};

class ReverseExecutorX86_ARM2 : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* indicatorDesc = nullptr;
  const float* indicatorData = nullptr;
  const mvr_tensor_desc* dataDesc = nullptr;
  const float* data = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class ReverseX86_ARM : public ReverseBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
