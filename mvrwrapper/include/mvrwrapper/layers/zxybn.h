// "ZXYBN": per-channel normalisation with stored scale, shift, mean and
// variance, computed in whole-tensor passes with rank-1 broadcasts.
#pragma once

#include <cstddef>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class ZXYBNParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override { return weight.elementCount(); }  // 4C
  void setWeights(const void* data) override { weight.setMemoryData(data); }

  bool frozen = false;
  float momentum = 0.9f;
  float eps = 1e-5f;
  Tensor weight;  // C scales, C shifts, C means, C variances
  Tensor unused[4];
};

class ZXYBNBase : public Layer {
 public:
  void reshape() override;
};

class ZXYBNParameterX86_ARM : public ZXYBNParameterBase {
 public:
  void prepare() override {}
};

class ZXYBNExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* weightDesc = nullptr;
  const float* weightData = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
  bool frozen = false;
  float momentum = 0.0f;
  float eps = 0.0f;
};

class ZXYBNX86_ARM : public ZXYBNBase {
 public:
  // FLOAT32 only (1 otherwise); the weights must hold 4C values (9).
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
