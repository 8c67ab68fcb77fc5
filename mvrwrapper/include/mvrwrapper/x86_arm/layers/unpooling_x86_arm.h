// "Unpooling" on the CPU, computed here.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/unpooling_base.h"

namespace hpc {
namespace mvrwrapper {

class UnpoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  float* topData = nullptr;
  size_t topCount = 0;
  int32_t outH = 0, outW = 0;
  bool hasMask = false;
  const int32_t* maskData = nullptr;
  int32_t method = 0, stride_h = 1, stride_w = 1, pad_h = 0, pad_w = 0, kernel_h = 0, kernel_w = 0;
};

class UnpoolingX86_ARM : public UnpoolingBase {
 public:
  // FLOAT32 only (1); a mask must hold a 32-bit position for every bottom
  // value (9).
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class UnpoolingParameterX86_ARM : public UnpoolingParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
