// "Sqrt": the square root of every element, computed by the executor.
#pragma once

#include <cstddef>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class SqrtParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class SqrtBase : public Layer {
 public:
  void reshape() override;
};

class SqrtParameterX86_ARM : public SqrtParameterBase {
 public:
  void prepare() override {}
};

class SqrtExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  size_t d3 = 0, d2 = 0, d1 = 0, d0 = 0;
  const float* bottomData = nullptr;
  float* topData = nullptr;
};

// Only FLOAT32 data is read as floats; other types are refused (status 1).
class SqrtX86_ARM : public SqrtBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
