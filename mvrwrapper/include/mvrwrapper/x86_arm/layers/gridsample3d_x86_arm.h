// "GridSample3D" on the CPU.
#pragma once

#include "mvrwrapper/layers/gridsample3d_base.h"

namespace hpc {
namespace mvrwrapper {

class GridSample3DExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  int32_t padding_mode = 0, align_corners = 0, output_channel = 0;
  const mvr_tensor_desc* volumeDesc = nullptr;
  const float* volume = nullptr;
  const mvr_tensor_desc* gridDesc = nullptr;
  const float* grid = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

// 7 for a volume not FLOAT16 or FLOAT32, output_channel below 1, or a grid
// that does not hold three coordinates per point for every volume item.
class GridSample3DX86_ARM : public GridSample3DBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class GridSample3DParameterX86_ARM : public GridSample3DParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
