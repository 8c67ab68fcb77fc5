// "BilinearSample" on the CPU.
#pragma once

#include "mvrwrapper/layers/bilinearsample_base.h"

namespace hpc {
namespace mvrwrapper {

// Keeps a grid and an image, each as a descriptor with its data pointer, and one output for the
// forward to write. Unlike executors that carry a workspace, it has no scratch pointer.
// Preparation is an empty override.
class BilinearSampleExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* gridDesc = nullptr;
  const float* grid = nullptr;
  const mvr_tensor_desc* imageDesc = nullptr;
  const float* image = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class BilinearSampleX86_ARM : public BilinearSampleBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class BilinearSampleParameterX86_ARM : public BilinearSampleParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
