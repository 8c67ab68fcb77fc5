// "Interp" on the CPU.
#pragma once

#include "mvrwrapper/layers/interp_base.h"

namespace hpc {
namespace mvrwrapper {

// A run gets its whole input through these fields, since forward() has no parameters. All of them
// start null or zero, so a new executor is not ready until they are set.
class InterpExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_interp_param* interp = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  // Goes with the workspace pointer below; set both together, so that the size never describes a
  // different buffer.
  size_t workspaceSize = 0;
  void* workspace = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class InterpX86_ARM : public InterpBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class InterpParameterX86_ARM : public InterpParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
