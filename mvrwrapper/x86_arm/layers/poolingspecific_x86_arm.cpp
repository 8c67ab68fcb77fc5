/*
 * Hands the layer to the kernel library's specific pooling routine. check asks that library for
 * the workspace size the current shapes need and stores it in workspaceSize. createExecutor then
 * gathers the context, pooling handle, descriptors and float buffers, which forward passes on
 * unchanged.
 */
#include "mvrwrapper/x86_arm/layers/poolingspecific_x86_arm.h"

#include "mvr_op_pooling.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kPoolingspecificX86ArmUnit = "mvrwrapper/x86_arm/layers/poolingspecific_x86_arm";
}  // namespace

void PoolingSpecificExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kPoolingspecificX86ArmUnit, mvr_pooling_specific_forward(context, pooling, bottomDesc, bottomData, topDesc, topData));
}

void PoolingSpecificX86_ARM::check() {
  const auto* p = static_cast<const PoolingSpecificParameterBase*>(param);
  size_t bytes = 0;
  // The size depends on the descriptors given here, so it holds only for these shapes.
  MVR_CHECK_STATUS(kPoolingspecificX86ArmUnit, mvr_pooling_specific_workspace_size(p->context, p->pooling, &bottoms[0]->desc,
                                                              &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* PoolingSpecificX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const PoolingSpecificParameterBase*>(param);
  // Each field that forward reads is assigned again below, so a reused executor does not keep
  // buffers of earlier tensors.
  auto* e = reuseExecutor<PoolingSpecificExecutorX86_ARM>(existing);
  e->context = p->context;
  e->pooling = p->pooling;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
