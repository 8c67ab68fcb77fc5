/*
 * Applies a grid of coefficients to an image under a guide map, through the
 * mvr_bilateral_slice_apply kernel. check() sizes the workspace and createExecutor() wires the
 * three inputs, the output and that workspace into the executor for forward().
 */
#include "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm.h"

#include "mvr_op_warp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBilateralsliceapplyX86ArmUnit = "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm";
}  // namespace

void BilateralSliceApplyExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kBilateralsliceapplyX86ArmUnit, mvr_bilateral_slice_apply_forward(context, guideDesc, guide, gridDesc, grid, imageDesc,
                                                            image, slice, workspace, topDesc, topData));
}

void BilateralSliceApplyX86_ARM::check() {
  const auto* p = static_cast<const BilateralSliceApplyParameterBase*>(param);
  size_t bytes = 0;
  // The size depends on the slice setting as well as on the three input shapes, so
  // createExecutor() must take slice from the same parameter.
  MVR_CHECK_STATUS(kBilateralsliceapplyX86ArmUnit, mvr_bilateral_slice_apply_workspace_size(p->context, p->slice, &bottoms[0]->desc,
                                                                   &bottoms[1]->desc, &bottoms[2]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* BilateralSliceApplyX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const BilateralSliceApplyParameterBase*>(param);
  auto* e = reuseExecutor<BilateralSliceApplyExecutorX86_ARM>(existing);
  e->context = p->context;
  e->slice = p->slice;
  // The inputs are told apart by position alone: 0 is the guide, 1 the grid and 2 the image. The
  // size query in check() relies on the same order.
  e->guideDesc = &bottoms[0]->desc;
  e->gridDesc = &bottoms[1]->desc;
  e->imageDesc = &bottoms[2]->desc;
  e->guide = floatData(bottoms[0]);
  e->grid = floatData(bottoms[1]);
  e->image = floatData(bottoms[2]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
