// "ReflectionPad" on the CPU, mirrored here (FLOAT32 and FLOAT16 planes).
#pragma once

#include "mvrwrapper/layers/reflectionpad_base.h"

namespace hpc {
namespace mvrwrapper {

class ReflectionPadExecutorX86_ARM : public Executor {
 public:
  // Another element type is logged and leaves the top unwritten.
  void forward() override;
  int32_t pad_w = 0, pad_h = 0;
  const Tensor* bottom = nullptr;
  const void* bottomData = nullptr;
  size_t topDims[4] = {};
  void* topData = nullptr;
};

class ReflectionPadX86_ARM : public ReflectionPadBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

class ReflectionPadParameterX86_ARM : public ReflectionPadParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
