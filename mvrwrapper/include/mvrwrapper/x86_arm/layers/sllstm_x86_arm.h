// "SLLSTM" on the CPU.
#pragma once

#include "mvrwrapper/layers/sllstm_base.h"

namespace hpc {
namespace mvrwrapper {

class SllstmExecutorX86_ARM : public SlRecurrentExecutorCommon {};

// Records the kernel's workspace (FLOAT32 only, else 1).
class SllstmX86_ARM : public SllstmBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class SllstmParameterX86_ARM : public SllstmParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
