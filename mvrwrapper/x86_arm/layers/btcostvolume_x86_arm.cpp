/*
 * Computes a cost volume from a pair of images with the mvr_bt_cost_volume kernel. check()
 * compares the images and sizes the workspace, and createExecutor() leaves the filling of the
 * executor to fillPairCost().
 */
#include "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm.h"

#include "mvr_op3_bt_cost_volume.h"
#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBtcostvolumeX86ArmUnit = "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm";
}  // namespace

void BTCostVolumeExecutorX86_ARM::forward() {
  // The kernel takes both factors by address, so they need to be named variables.
  const float one = 1.0f, zero = 0.0f;
  MVR_CHECK_STATUS(kBtcostvolumeX86ArmUnit, mvr_bt_cost_volume_forward(context, &one, firstDesc, first, second, object, nullptr, workspace,
                                          &zero, topDesc, topData));
}

void BTCostVolumeX86_ARM::check() {
  // forward() passes one descriptor for both images, so the second must have the shape of the
  // first.
  requireSameImages(*this, kBtcostvolumeX86ArmUnit);
  const auto* p = static_cast<const BTCostVolumeParameterBase*>(param);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kBtcostvolumeX86ArmUnit, mvr_bt_cost_volume_workspace_size(p->context, &bottoms[0]->desc, &tops[0]->desc, p->cost,
                                                 &bytes));
  workspaceSize = bytes;
}

Executor* BTCostVolumeX86_ARM::createExecutor(Executor* existing) {
  return fillPairCost<BTCostVolumeExecutorX86_ARM>(existing, *this, static_cast<const BTCostVolumeParameterBase*>(param)->cost);
}

}  // namespace mvrwrapper
}  // namespace hpc
