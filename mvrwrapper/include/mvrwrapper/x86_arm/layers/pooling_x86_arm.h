// "Pooling" on the CPU: average, max, and max with the index output.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/pooling_base.h"

namespace hpc {
namespace mvrwrapper {

class PoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_pooling_param* pooling = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class PoolingExecutorX86_ARM_max : public PoolingExecutorX86_ARM {
 public:
  void forward() override;
  void* workspace = nullptr;
};

class PoolingExecutorX86_ARM_max_index : public PoolingExecutorX86_ARM {
 public:
  void forward() override;
  int32_t* indexData = nullptr;
};

class PoolingX86_ARM : public PoolingBase {
 public:
  // Max pooling with one top records the kernel's workspace; with an index
  // top the index top must hold 32-bit values (FLOAT32), else 1.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class PoolingParameterX86_ARM : public PoolingParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
