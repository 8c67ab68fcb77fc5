// What "SubpixelDown" and "SubpixelUp" share: the kernel's sub-pixel object,
// shapes from it, and the CPU executor that runs it.
#pragma once

#include "mvr_subpixel_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class SubpixelParameterCommon : public LayerParameter {
 public:
  SubpixelParameterCommon();
  ~SubpixelParameterCommon() override;
  void inferShapes() override;
  // The kernel check runs only when asked (the up layer's reshape skips it).
  void shapeTop(const Tensor& bottom, Tensor& top, bool check) const;

  mvr_subpixel_param* subpixel = nullptr;

 protected:
  // A factor below 1 is refused (7): it becomes the kernel's size.
  static size_t requireScale(int32_t scale);
};

class SubpixelExecutorCommon : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_subpixel_param* subpixel = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

// The CPU check and executor refresh of both layers.
void checkSubpixelLayer(const Layer& layer);
void fillSubpixelExecutor(SubpixelExecutorCommon& e, const Layer& layer);

}  // namespace mvrwrapper
}  // namespace hpc
