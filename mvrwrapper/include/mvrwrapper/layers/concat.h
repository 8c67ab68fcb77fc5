// "Concat": joins its bottoms along one dim.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class ConcatParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void setAuxValues(const std::vector<int64_t>& values) override { aux = values; }
  std::vector<int64_t> auxValues() override { return aux; }

  int32_t dimIndex = 2;  // d0..d3
  std::vector<int64_t> aux;
};

class ConcatBase : public Layer {
 public:
  void reshape() override;
};

class ConcatParameterX86_ARM : public ConcatParameterBase {
 public:
  void prepare() override {}
};

class ConcatExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  int32_t dimIndex = 0;
  std::vector<const mvr_tensor_desc*> bottomDescs;
  std::vector<const float*> bottomData;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class ConcatX86_ARM : public ConcatBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
