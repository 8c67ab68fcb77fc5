// "PixelShuffle" on the CPU, computed here.
#pragma once

#include "mvrwrapper/layers/pixelshuffle_base.h"

namespace hpc {
namespace mvrwrapper {

class PixelShuffleExecutorX86_ARM : public Executor {
 public:
  // FLOAT32 only: another bottom type throws check_error(1).
  void forward() override;
  int32_t upscale_factor = 1;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class PixelShuffleX86_ARM : public PixelShuffleBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

class PixelShuffleParameterX86_ARM : public PixelShuffleParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
