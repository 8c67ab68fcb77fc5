// "MatMul" on the CPU.
#pragma once

#include "mvrwrapper/layers/matmul_base.h"

namespace hpc {
namespace mvrwrapper {

class MatMulExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  // The default of 1 holds only for a new executor. One that is used again keeps its last mode, so
  // set this each time the fields are filled.
  int32_t mode = 1;
  const mvr_tensor_desc* aDesc = nullptr;
  const float* a = nullptr;
  const mvr_tensor_desc* bDesc = nullptr;
  const float* b = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  // Borrowed scratch memory. No size is stored beside it, so its length has to be settled before
  // the run.
  void* workspace = nullptr;
};

class MatMulX86_ARM : public MatMulBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class MatMulParameterX86_ARM : public MatMulParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
