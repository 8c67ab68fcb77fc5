// "InstanceNorm": every (batch, channel) plane normalised by its own mean
// and population variance, optionally scaled and shifted per channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class InstanceNormParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  // Reads "num_features", "eps" and "affine" from an "instance_norm_param"
  // block.
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override { return affine ? weight.elementCount() + bias.elementCount() : 0; }
  void setWeights(const void* data) override;

  int32_t numFeatures = -1;  // -1: the bottom's channels
  float eps = 1e-5f;
  bool affine = false;
  Tensor weight;
  Tensor bias;
};

class InstanceNormBase : public Layer {
 public:
  void reshape() override;
};

class InstanceNormParameterX86_ARM : public InstanceNormParameterBase {
 public:
  void prepare() override {}
};

class InstanceNormExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  bool affine = false;
  float eps = 0.0f;
  const float* weightData = nullptr;
  const float* biasData = nullptr;
};

class InstanceNormX86_ARM : public InstanceNormBase {
 public:
  // With affine the weights must hold one value per channel (9).
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
