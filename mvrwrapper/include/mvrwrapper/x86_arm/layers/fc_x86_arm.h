// "InnerProduct" on the CPU: the weights are packed once at preparation and
// the executor multiplies 2-D views of bottom 0 and top 0 with them.
#pragma once

#include "mvr_kernel_context.h"
#include "mvrwrapper/layers/fc_base.h"
#include "mvrwrapper/x86_arm/algorithm_settings.h"
#include "mvrwrapper/x86_arm/quant_weights.h"

namespace hpc {
namespace mvrwrapper {

class FCParameterX86_ARM : public FCParameterBase, public WeightReleaseSetting {
 public:
  ~FCParameterX86_ARM() override;

  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void setWeights(const void* data) override;
  // Packs the FLOAT32 weights once; a missing packing block is thrown as
  // insufficient_memory.
  void prepare() override;
  // Packed-weight bytes (0 when the kernel cannot pack these weights).
  size_t workspaceSize() override;

  void setReleaseLoadedWeights(int release) override { releaseLoadedWeights = release; }

  float* packedWeights = nullptr;
  int releaseLoadedWeights = 1;

 private:
  QuantisedWeights quantised();
};

class FCExecutorX86_ARM : public Executor {
 public:
  void forward() override;

  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* input = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* weights = nullptr;
  const float* weightData = nullptr;
  const float* packedWeights = nullptr;
  const float* biasData = nullptr;
  const mvr_tensor_desc* output = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class FCX86_ARM : public FCBase {
 public:
  // Rebuilds the 2-D views (K x N in, num_output x N out) and checks them
  // with the kernel library; top 0 must hold exactly num_output x N values.
  void check() override;
  Executor* createExecutor(Executor* existing) override;

  Tensor inputView;
  Tensor outputView;
};

}  // namespace mvrwrapper
}  // namespace hpc
