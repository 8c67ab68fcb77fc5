// "ForwardWarp" on the CPU: two images splatted along their flows and fused.
#pragma once

#include "mvrwrapper/layers/warp_base.h"

namespace hpc {
namespace mvrwrapper {

class ForwardWarpExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* image1Desc = nullptr;
  const float* image1 = nullptr;
  const float* flow1 = nullptr;
  const float* image2 = nullptr;
  const float* flow2 = nullptr;
  float* top1 = nullptr;
  float* top2 = nullptr;
  void* workspace = nullptr;
};

// Four bottoms (image, flow, image, flow; equal N, H, W; flows of 2
// channels) and two tops, else 7; both tops copy image 1.
class ForwardWarpX86_ARM : public WarpBase {
 public:
  void reshape() override;
  // Workspace: two planes of image 1's size in its element type.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class ForwardWarpParameterX86_ARM : public WarpParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
