// "SLGRNN" on the CPU.
#pragma once

#include "mvrwrapper/layers/slgrnn_base.h"

namespace hpc {
namespace mvrwrapper {

class SlgrnnExecutorX86_ARM : public SlRecurrentExecutorCommon {};

// Records the kernel's workspace (FLOAT32 only, else 1).
class SlgrnnX86_ARM : public SlgrnnBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class SlgrnnParameterX86_ARM : public SlgrnnParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
