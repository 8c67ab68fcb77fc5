// "Abs": the absolute value of every element.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class AbsParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class AbsBase : public Layer {
 public:
  void reshape() override;
};

// Shapes without the base's kernel check; the layer checks instead.
class AbsParameterX86_ARM : public AbsParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

class AbsExecutorX86_ARM : public UnaryKernelExecutor {
 public:
  AbsExecutorX86_ARM();
};

class AbsX86_ARM : public AbsBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
