// "Reduce" on the CPU: no reduction is computed, so the layer is refused
// when the net is prepared (2) rather than leaving its top unwritten.
#pragma once

#include "mvrwrapper/layers/reduce_base.h"

namespace hpc {
namespace mvrwrapper {

class ReduceExecutorX86_ARM : public Executor {
 public:
  mvr_kernel_context* context = nullptr;
  int32_t dim = 0;
  const Tensor* bottom = nullptr;
  const float* bottomData = nullptr;
  const Tensor* top = nullptr;
  float* topData = nullptr;
};

class ReduceX86_ARM : public ReduceBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class ReduceParameterX86_ARM : public ReduceParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
