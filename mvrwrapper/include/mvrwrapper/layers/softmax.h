// "Softmax" along one dim; the kernel sees the tensors as
// (1, inner, axis, outer) views.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class SoftmaxParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  // An axis that names none of d0..d3 is refused (status 7).
  void inferShapes() override;

  int32_t variant = 1;
  int32_t mode = 1;
  int64_t axis = 2;  // a dim index d0..d3
};

class SoftmaxBase : public Layer {
 public:
  void reshape() override;
  // Builds the two views.
  void check() override;

  Tensor inputView;
  Tensor outputView;
};

class SoftmaxParameterX86_ARM : public SoftmaxParameterBase {
 public:
  void prepare() override {}
};

class SoftmaxExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  int32_t variant = 1;
  int32_t mode = 1;
  const mvr_tensor_desc* inputView = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* outputView = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
};

class SoftmaxX86_ARM : public SoftmaxBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
