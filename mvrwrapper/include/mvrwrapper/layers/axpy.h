// "Axpy": a[k] x + y for every plane k of x (bottoms a, x, y).
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class AxpyParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

// The top takes x's shape.
class AxpyParameterX86_ARM : public AxpyParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

class AxpyExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* factorDesc = nullptr;
  const float* factorData = nullptr;
  const mvr_tensor_desc* xDesc = nullptr;
  const float* xData = nullptr;
  const mvr_tensor_desc* yDesc = nullptr;
  const float* yData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class AxpyX86_ARM : public Layer {
 public:
  void reshape() override;
  // One factor per plane of x and a y of x's size, else status 9.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
