// "Parameter" on the CPU: the weights copied into the top on every run.
#pragma once

#include "mvrwrapper/layers/parameter_base.h"

namespace hpc {
namespace mvrwrapper {

class ParameterExecutorX86_ARM : public Executor {
 public:
  // FLOAT32 and FLOAT16 tops; other types are left unwritten.
  void forward() override;
  const Tensor* weight = nullptr;
  const void* weightData = nullptr;
  const Tensor* top = nullptr;
  void* topData = nullptr;
};

class ParameterX86_ARM : public ParameterBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

class ParameterParameterX86_ARM : public ParameterParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
