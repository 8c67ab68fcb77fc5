// "BGemm" on the CPU.
#pragma once

#include <vector>

#include "mvrwrapper/layers/bgemm_base.h"

namespace hpc {
namespace mvrwrapper {

// Carries the inputs of one forward as raw pointers, and the parameter class adds no work at
// preparation. The inputs vary in number, so descriptors and data sit in two vectors. The class
// declares no destructor that frees its pointers.
class BGemmExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  std::vector<const mvr_tensor_desc*> bottomDescs;
  std::vector<const float*> bottomData;
  int32_t count = 0;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class BGemmX86_ARM : public BGemmBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class BGemmParameterX86_ARM : public BGemmParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
