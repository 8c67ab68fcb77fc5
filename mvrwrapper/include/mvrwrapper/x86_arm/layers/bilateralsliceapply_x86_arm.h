// "BilateralSliceApply" on the CPU.
#pragma once

#include "mvrwrapper/layers/bilateralsliceapply_base.h"

namespace hpc {
namespace mvrwrapper {

// Gathers what a forward needs, a slice parameter, three inputs (guide, grid, image), one output
// and a workspace, as raw pointers that start null. They have to be set before forward() runs, and
// the class declares no destructor that frees them. The parameter class prepares nothing ahead of
// the run.
class BilateralSliceApplyExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_bilateral_slice_param* slice = nullptr;
  const mvr_tensor_desc* guideDesc = nullptr;
  const mvr_tensor_desc* gridDesc = nullptr;
  const mvr_tensor_desc* imageDesc = nullptr;
  const float* guide = nullptr;
  const float* grid = nullptr;
  const float* image = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class BilateralSliceApplyX86_ARM : public BilateralSliceApplyBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class BilateralSliceApplyParameterX86_ARM : public BilateralSliceApplyParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
