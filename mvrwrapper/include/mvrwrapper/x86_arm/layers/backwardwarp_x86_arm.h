// "BackwardWarp" on the CPU: an image sampled along a two-channel flow.
#pragma once

#include "mvrwrapper/layers/warp_base.h"

namespace hpc {
namespace mvrwrapper {

class BackwardWarpExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* imageDesc = nullptr;
  const float* image = nullptr;
  const float* flow = nullptr;
  float* topData = nullptr;
};

// Two bottoms (image, flow of 2 channels with the image's N, H and W) and
// one top, else 7; the top copies the image.
class BackwardWarpX86_ARM : public WarpBase {
 public:
  void reshape() override;
  Executor* createExecutor(Executor* existing) override;
};

class BackwardWarpParameterX86_ARM : public WarpParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
