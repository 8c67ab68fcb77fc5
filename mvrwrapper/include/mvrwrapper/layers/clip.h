// "Clip": every element clamped to [0, 1].
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class ClipParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class ClipBase : public Layer {
 public:
  void reshape() override;
};

class ClipParameterX86_ARM : public ClipParameterBase {
 public:
  void prepare() override {}
};

class ClipExecutorX86_ARM : public UnaryKernelExecutor {
 public:
  ClipExecutorX86_ARM();
};

class ClipX86_ARM : public ClipBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
