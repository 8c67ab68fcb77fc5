/*
 * Warps an image by a two-channel flow field through the mvr_backward_warp_forward kernel.
 * inferShapes() and reshape() run the same validation, which also gives the top the image's shape,
 * and createExecutor() then collects the pointers that forward() passes on.
 */
#include "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm.h"

#include "mvr_op_warp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kBackwardwarpX86ArmUnit = "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm";
constexpr const char* kBackwardwarpX86ArmParamUnit = "mvrwrapper/x86_arm/parameters/backwardwarp_x86_arm_param";

// The kernel gets the image's descriptor but none for the flow, so these tests are what ties the
// flow's batch, height and width to the image's. The unit argument tells which caller an error
// came from.
template <class B, class T>
void validateBackwardWarp(const B& bottoms, const T& tops, const char* unit) {
  // The counts are tested first because the code below indexes both bottoms and the top.
  if (bottoms.size() != 2 || tops.size() != 1)
    refuseLayer(unit, __LINE__, "Number of bottom blobs should be 2 and top blob should be 1\n");
  const Tensor& image = *bottoms[0];
  const Tensor& flow = *bottoms[1];
  if (image.dim(3) != flow.dim(3)) refuseLayer(unit, __LINE__, "Num of the inputs should be the same\n");
  if (flow.dim(2) != 2) refuseLayer(unit, __LINE__, "The 2nd input Flow should have 2 channels: x-flow and y-flow\n");
  if (image.dim(1) != flow.dim(1)) refuseLayer(unit, __LINE__, "Height of the inputs should be the same\n");
  if (image.dim(0) != flow.dim(0)) refuseLayer(unit, __LINE__, "Width of the inputs should be the same\n");
  tops[0]->copyShapeFrom(image);
}

}  // namespace

void BackwardWarpExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kBackwardwarpX86ArmUnit, mvr_backward_warp_forward(context, imageDesc, image, flow, topData));
}

void BackwardWarpX86_ARM::reshape() { validateBackwardWarp(bottoms, tops, kBackwardwarpX86ArmUnit); }

Executor* BackwardWarpX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<BackwardWarpExecutorX86_ARM>(existing);
  e->context = param->context;
  e->imageDesc = &bottoms[0]->desc;
  e->image = floatData(bottoms[0]);
  e->flow = floatData(bottoms[1]);
  e->topData = floatData(tops[0]);
  return e;
}

void BackwardWarpParameterX86_ARM::inferShapes() {
  // A warped pixel may come from elsewhere in the image, so writing over the input would destroy
  // values still to be read.
  requireOutOfPlace(*this, kBackwardwarpX86ArmParamUnit, __LINE__);
  validateBackwardWarp(bottoms, tops, kBackwardwarpX86ArmParamUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
