// "PoolingSpecific" on the CPU.
#pragma once

#include "mvrwrapper/layers/poolingspecific_base.h"

namespace hpc {
namespace mvrwrapper {

class PoolingSpecificExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  // Points at the settings instead of holding a copy, so they must stay alive as long as the
  // executor runs, and a later change to them is visible through this pointer.
  const mvr_pooling_specific_param* pooling = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  // Scratch memory owned elsewhere; its size is not kept here.
  void* workspace = nullptr;
};

class PoolingSpecificX86_ARM : public PoolingSpecificBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class PoolingSpecificParameterX86_ARM : public PoolingSpecificParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
