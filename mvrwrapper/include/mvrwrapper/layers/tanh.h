// "TanH": the hyperbolic tangent of every element.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// Keeps shape rules in the base classes and CPU execution in the X86_ARM ones, which add the check
// and the executor.
class TanHParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class TanHBase : public Layer {
 public:
  void reshape() override;
};

class TanHParameterX86_ARM : public TanHParameterBase {
 public:
  // Empty because neither parameter class declares settings or weights.
  void prepare() override {}
};

// Adds only a constructor; running relies on what UnaryKernelExecutor provides.
class TanHExecutorX86_ARM : public UnaryKernelExecutor {
 public:
  TanHExecutorX86_ARM();
};

class TanHX86_ARM : public TanHBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
