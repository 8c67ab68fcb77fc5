// "GetSum" on the CPU: the bottom viewed as N rows of W H C values.
#pragma once

#include "mvrwrapper/layers/getsum_base.h"

namespace hpc {
namespace mvrwrapper {

class GetSumExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottomView = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topView = nullptr;
  float* topData = nullptr;
};

class GetSumX86_ARM : public GetSumBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  mvr_tensor_desc bottomView{};
  mvr_tensor_desc topView{};
};

class GetSumParameterX86_ARM : public GetSumParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
