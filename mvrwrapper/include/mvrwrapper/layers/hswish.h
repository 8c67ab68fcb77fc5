// "HSwish": x * min(max(x + 3, 0), 6) / 6.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class HSwishParameterBase : public LayerParameter {};

class HSwishParameterX86_ARM : public HSwishParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

class HSwishExecutorX86_ARM : public UnaryKernelExecutor {
 public:
  HSwishExecutorX86_ARM();
};

class HSwishX86_ARM : public Layer {
 public:
  void reshape() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
