// "Deconvolution" on the CPU: the kernel library picks its algorithm and
// workspace at check time; the executor runs the transposed convolution.
// A layer whose kernel cells tile the output without overlap (stride =
// kernel, no padding) runs as a 1x1 convolution into C_out kH kW planes,
// whose weights are converted once when the model is prepared, followed by
// placing the planes' values as the output's tiles: the general forward
// transposed and packed its weights again on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mvr_kernel_context.h"
#include "mvr_tensor_desc.h"
#include "mvrwrapper/layers/deconvolution_base.h"

namespace hpc {
namespace mvrwrapper {

class DeconvolutionParameterX86_ARM : public DeconvolutionParameterBase {
 public:
  DeconvolutionParameterX86_ARM();
  ~DeconvolutionParameterX86_ARM() override;

  // Bias (num_output) as a 1-D tensor, then the base's shapes.
  void inferShapes() override;
  // Logs that groups other than 1 are not supported here (the check refuses
  // them); converts the weights of a tiling layer for its 1x1 product.
  void prepare() override;

  // The packed-product convolution: on a 1x1 stride-1 layer it multiplies
  // straight on the input planes, from the weights it converted.
  static constexpr int32_t kProductAlgorithm = 4;
  // The tiling layer's product, once prepare has converted its weights
  // (null converted weights otherwise): a 1x1 stride-1 convolution of C_in
  // to C_out kH kW channels, with one bias per product channel.
  mvr_conv_param* productParam = nullptr;
  mvr_tensor_desc productWeights{};
  float* productConverted = nullptr;
  std::vector<float> productBias;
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
  // Set when the layer runs as its product: one image's input and planes,
  // the planes after the product's workspace.
  const DeconvolutionParameterX86_ARM* product = nullptr;
  const mvr_tensor_desc* productInput = nullptr;
  const mvr_tensor_desc* productOutput = nullptr;
  size_t planesOffset = 0;
};

class DeconvolutionX86_ARM : public DeconvolutionBase {
 public:
  // The kernel library's algorithm and workspace bytes (the product's, when
  // the layer runs as one at these shapes); a top that is not FLOAT32 or a
  // kernel refusal is logged and thrown.
  void check() override;
  Executor* createExecutor(Executor* existing) override;

 private:
  // Whether the product takes the layer at the current shapes; sets the
  // descriptors and the workspace.
  bool checkProduct();

  bool product_ = false;
  mvr_tensor_desc productInput_{};
  mvr_tensor_desc productOutput_{};
  size_t planesOffset_ = 0;
};

}  // namespace mvrwrapper
}  // namespace hpc
