#include "mvrwrapper/x86_arm/layers/forwardwarp_x86_arm.h"

#include "mvr_op_warp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kForwardwarpX86ArmUnit = "mvrwrapper/x86_arm/layers/forwardwarp_x86_arm";
constexpr const char* kForwardwarpX86ArmParamUnit = "mvrwrapper/x86_arm/parameters/forwardwarp_x86_arm_param";

template <class B, class T>
void validateForwardWarp(const B& bottoms, const T& tops, const char* unit) {
  if (bottoms.size() != 4 || tops.size() != 2)
    refuseLayer(unit, __LINE__, "Number of inputs should be 4 and outputs should be 2\n");
  const Tensor& image = *bottoms[0];
  for (const Tensor* b : bottoms)
    if (b->dim(3) != image.dim(3)) refuseLayer(unit, __LINE__, "Num of all inputs should be the same\n");
  if (bottoms[1]->dim(2) != 2 || bottoms[3]->dim(2) != 2)
    refuseLayer(unit, __LINE__, "The Flow inputs should have 2 channels: x-flow and y-flow\n");
  for (const Tensor* b : bottoms)
    if (b->dim(1) != image.dim(1)) refuseLayer(unit, __LINE__, "Height of all inputs should be the same\n");
  for (const Tensor* b : bottoms)
    if (b->dim(0) != image.dim(0)) refuseLayer(unit, __LINE__, "Width of all inputs should be the same\n");
  // The kernel reads image 2 with image 1's descriptor.
  if (bottoms[2]->dim(2) != image.dim(2))
    refuseLayer(unit, __LINE__, "Channels of the two images should be the same\n");
  for (Tensor* top : tops) top->copyShapeFrom(image);
}

}  // namespace

void ForwardWarpExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kForwardwarpX86ArmUnit, mvr_forward_warp_forward(context, image1Desc, image1, flow1, image2, flow2, top1, top2,
                                                   workspace));
}

void ForwardWarpX86_ARM::reshape() { validateForwardWarp(bottoms, tops, kForwardwarpX86ArmUnit); }

void ForwardWarpX86_ARM::check() {
  const Tensor& image = *bottoms[0];
  const size_t count = image.dim(0) * image.dim(1) * image.dim(2) * image.dim(3);
  if (image.dataType() == FLOAT32) workspaceSize = 2 * count * 4;
  if (image.dataType() == FLOAT16) workspaceSize = 2 * count * 2;
}

Executor* ForwardWarpX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<ForwardWarpExecutorX86_ARM>(existing);
  e->context = param->context;
  e->image1Desc = &bottoms[0]->desc;
  e->image1 = floatData(bottoms[0]);
  e->flow1 = floatData(bottoms[1]);
  e->image2 = floatData(bottoms[2]);
  e->flow2 = floatData(bottoms[3]);
  e->top1 = floatData(tops[0]);
  e->top2 = floatData(tops[1]);
  e->workspace = workspace;
  return e;
}

void ForwardWarpParameterX86_ARM::inferShapes() {
  requireOutOfPlace(*this, kForwardwarpX86ArmParamUnit, __LINE__);
  validateForwardWarp(bottoms, tops, kForwardwarpX86ArmParamUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
