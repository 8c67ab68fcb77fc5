// "CTC" on the CPU. With one bottom the layer makes its own indicators: one
// sequence over all N steps per column.
#pragma once

#include "mvrwrapper/layers/ctc_base.h"

namespace hpc {
namespace mvrwrapper {

class CTCExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  float threshold = 0.7f;
  int32_t type = 0;
  const mvr_tensor_desc* indicatorDesc = nullptr;
  const float* indicator = nullptr;
  const mvr_tensor_desc* probabilityDesc = nullptr;
  const float* probabilities = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* labels = nullptr;
  float* steps = nullptr;
  float* scores = nullptr;
};

class CTCX86_ARM : public CTCBase {
 public:
  void bindData() override;
  // The probabilities must hold L x K x N values (9).
  void check() override;
  Executor* createExecutor(Executor* existing) override;

  Tensor indicatorTensor;
  mvr_tensor_desc indicatorDesc{};
  mvr_tensor_desc probabilityDesc{};
};

class CTCParameterX86_ARM : public CTCParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
