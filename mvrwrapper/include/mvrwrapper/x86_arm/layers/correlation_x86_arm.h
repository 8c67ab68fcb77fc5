// "Correlation" on the CPU.
#pragma once

#include "mvrwrapper/layers/correlation_base.h"
#include "mvrwrapper/x86_arm/layers/pair_cost_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

class CorrelationExecutorX86_ARM : public PairCostExecutor<mvr_correlation_param> {
 public:
  void forward() override;
};

// Records the kernel's workspace; the two images must agree in shape (9).
class CorrelationX86_ARM : public CorrelationBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class CorrelationParameterX86_ARM : public CorrelationParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
