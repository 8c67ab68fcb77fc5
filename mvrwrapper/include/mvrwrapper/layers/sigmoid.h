// "Sigmoid": the logistic function of every element.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// Shape inference and reshape sit in the backend-independent base classes; the X86_ARM classes
// derive from them and add the check and the executor.
class SigmoidParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class SigmoidBase : public Layer {
 public:
  void reshape() override;
};

class SigmoidParameterX86_ARM : public SigmoidParameterBase {
 public:
  void prepare() override {}
};

// Declares no forward or fields of its own, so only the constructor sets it apart from
// UnaryKernelExecutor.
class SigmoidExecutorX86_ARM : public UnaryKernelExecutor {
 public:
  SigmoidExecutorX86_ARM();
};

class SigmoidX86_ARM : public SigmoidBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
