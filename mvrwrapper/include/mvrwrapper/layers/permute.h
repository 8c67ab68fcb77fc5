// "Permute": reorders the dims through the kernel library.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class PermuteParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // Number of order values given; only four fit and more are refused.
  uint64_t count = 0;
  uint64_t order[4] = {0, 1, 2, 3};  // dim indices d0..d3

 protected:
  void setOrder(const int64_t* values, size_t n);
};

class PermuteBase : public Layer {
 public:
  void reshape() override;
};

class PermuteParameterX86_ARM : public PermuteParameterBase {
 public:
  void prepare() override {}
};

class PermuteExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  uint64_t count = 0;
  const uint64_t* order = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class PermuteX86_ARM : public PermuteBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
