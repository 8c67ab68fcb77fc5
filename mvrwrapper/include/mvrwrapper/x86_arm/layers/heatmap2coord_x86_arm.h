// "HeatMap2Coord" on the CPU.
#pragma once

#include "mvrwrapper/layers/heatmap2coord_base.h"

namespace hpc {
namespace mvrwrapper {

// forward() takes no arguments, so these pointers must be filled in before it runs. They are plain
// pointers with no destructor here to release them, so whoever owns the tensors and settings must
// keep them alive.
class HeatMap2CoordExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_heatmap2coord_param* settings = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class HeatMap2CoordX86_ARM : public HeatMap2CoordBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

class HeatMap2CoordParameterX86_ARM : public HeatMap2CoordParameterBase {
 public:
  // Nothing is prepared here, and the empty override also keeps a base-class version from running.
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
