// "Correlation1D" on the CPU.
#pragma once

#include "mvrwrapper/layers/correlation1d_base.h"
#include "mvrwrapper/x86_arm/layers/pair_cost_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

class Correlation1DExecutorX86_ARM : public PairCostExecutor<mvr_correlation1d_param> {
 public:
  void forward() override;
};

// Records the kernel's workspace; the two images must agree in shape (9).
class Correlation1DX86_ARM : public Correlation1DBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class Correlation1DParameterX86_ARM : public Correlation1DParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
