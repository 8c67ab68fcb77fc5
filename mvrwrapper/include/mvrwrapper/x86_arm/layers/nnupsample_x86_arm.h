// "NNUpsample" on the CPU.
#pragma once

#include "mvrwrapper/layers/nnupsample_base.h"

namespace hpc {
namespace mvrwrapper {

class NNUpsampleExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  // The pointers are borrowed and start null; the descriptors and buffers have to outlive every
  // forward() that uses them.
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  // Unsigned, so a negative setting stored here would become huge: -1 turns into 2^64 - 1. It
  // starts at 0 and has to be set before a run.
  uint64_t resize = 0;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class NNUpsampleX86_ARM : public NNUpsampleBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class NNUpsampleParameterX86_ARM : public NNUpsampleParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
