// "Correlation2d" on the CPU.
#pragma once

#include "mvrwrapper/layers/correlation2d_base.h"

namespace hpc {
namespace mvrwrapper {

// Pairs a search input with a kernel input that is itself a run-time tensor, not a weight held by
// the parameter class, whose preparation is therefore empty.
class Correlation2dExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* searchDesc = nullptr;
  const float* search = nullptr;
  const mvr_tensor_desc* kernelDesc = nullptr;
  const float* kernel = nullptr;
  void* workspace = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  // Starts at 0, which is no valid group count, so it must be set before forward().
  size_t groups = 0;
};

class Correlation2dX86_ARM : public Correlation2dBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class Correlation2dParameterX86_ARM : public Correlation2dParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
