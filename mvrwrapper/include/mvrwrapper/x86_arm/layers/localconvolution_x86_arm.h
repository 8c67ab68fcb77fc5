// "Localconvolution" on the CPU: one kernel call with the per-position
// kernels of bottom 1.
#pragma once

#include "mvr_kernel_context.h"
#include "mvrwrapper/layers/localconvolution_base.h"

namespace hpc {
namespace mvrwrapper {

class LocalConvolutionParameterX86_ARM : public LocalConvolutionParameterBase {};

class LocalConvolutionExecutorX86_ARM : public Executor {
 public:
  void forward() override;

  mvr_kernel_context* context = nullptr;
  const mvr_local_conv_param* kernelParam = nullptr;
  const mvr_tensor_desc* bottom = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* kernels = nullptr;
  const float* kernelData = nullptr;
  void* workspace = nullptr;
  const mvr_tensor_desc* top = nullptr;
  float* topData = nullptr;
};

class LocalConvolutionX86_ARM : public LocalConvolutionBase {
 public:
  // Workspace bytes of the kernel; a layer without bottom 1 or a refusal is
  // logged and thrown.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
