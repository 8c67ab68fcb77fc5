// "Deconvolution" on the CPU: the kernel library picks its algorithm and
// workspace at check time; the executor runs the transposed convolution.
#pragma once

#include <cstddef>

#include "mvr_kernel_context.h"
#include "mvrwrapper/layers/deconvolution_base.h"

namespace hpc {
namespace mvrwrapper {

class DeconvolutionParameterX86_ARM : public DeconvolutionParameterBase {
 public:
  // Bias (num_output) as a 1-D tensor, then the base's shapes.
  void inferShapes() override;
  // Logs that groups other than 1 are not supported here (the check refuses
  // them).
  void prepare() override;
};

class DeconvolutionExecutorX86_ARM : public Executor {
 public:
  void forward() override;

  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottom = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* weights = nullptr;
  const float* weightData = nullptr;
  const mvr_tensor_desc* bias = nullptr;
  const float* biasData = nullptr;
  const mvr_conv_param* kernelParam = nullptr;
  int algorithm = 0;
  size_t workspaceBytes = 0;
  void* workspace = nullptr;
  const mvr_tensor_desc* top = nullptr;
  float* topData = nullptr;
};

class DeconvolutionX86_ARM : public DeconvolutionBase {
 public:
  // The kernel library's algorithm and workspace bytes; a top that is not
  // FLOAT32 or a kernel refusal is logged and thrown.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
