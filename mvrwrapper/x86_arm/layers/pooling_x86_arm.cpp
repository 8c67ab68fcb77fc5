/*
 * Routes a pooling layer to one of three kernels: average, maximum, or maximum with indices. The
 * choice depends on the method and the number of tops, and check and createExecutor must make it
 * alike. check validates the setup and records the buffer size that plain maximum pooling needs;
 * createExecutor binds the buffers, and forward passes them on.
 */
#include "mvrwrapper/x86_arm/layers/pooling_x86_arm.h"

#include "mvr_op_pooling.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kPoolingX86ArmUnit = "mvrwrapper/x86_arm/layers/pooling_x86_arm";

bool withIndex(const Layer& layer) { return layer.tops.size() == 2; }

// Binds what the three executors share; the caller adds the index or workspace pointer afterwards.
template <class E>
E* fill(Executor* existing, const Layer& layer) {
  E* e = reuseExecutor<E>(existing);
  const auto* p = static_cast<const PoolingParameterBase*>(layer.param);
  e->context = p->context;
  e->pooling = p->pooling;
  e->bottomDesc = &layer.bottoms[0]->desc;
  e->bottomData = floatData(layer.bottoms[0]);
  e->topDesc = &layer.tops[0]->desc;
  e->topData = floatData(layer.tops[0]);
  return e;
}

}  // namespace

void PoolingExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kPoolingX86ArmUnit, mvr_pooling_forward_avg(context, pooling, bottomDesc, bottomData, topDesc, topData));
}

void PoolingExecutorX86_ARM_max::forward() {
  MVR_CHECK_STATUS(kPoolingX86ArmUnit, mvr_pooling_forward_max(context, pooling, bottomDesc, bottomData, topDesc, topData,
                                                  workspace));
}

void PoolingExecutorX86_ARM_max_index::forward() {
  MVR_CHECK_STATUS(kPoolingX86ArmUnit, mvr_pooling_forward_max_index(context, pooling, bottomDesc, bottomData, topDesc,
                                                        topData, indexData));
}

void PoolingX86_ARM::check() {
  const auto* p = static_cast<const PoolingParameterBase*>(param);
  // Any method other than 0 means average pooling, whose kernel call takes no workspace.
  if (p->method != 0) return;
  int bytes = 0;
  if (withIndex(*this)) {
    // The index kernel writes one int32 per output cell into this top.
    if (tops[1]->dataType() != FLOAT32) throwCheckError(kPoolingX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
    // The size is not kept, since the index forward takes no workspace; the query still reports a
    // bad setup through its status.
    MVR_CHECK_STATUS(kPoolingX86ArmUnit, mvr_pooling_max_index_workspace_size(p->context, p->pooling, &bottoms[0]->desc,
                                                                 &tops[0]->desc, &bytes));
    return;
  }
  MVR_CHECK_STATUS(kPoolingX86ArmUnit, mvr_pooling_max_workspace_size(p->context, p->pooling, &bottoms[0]->desc,
                                                         &tops[0]->desc, &bytes));
  // Only plain maximum pooling gets here, and its executor receives the matching buffer in
  // createExecutor.
  workspaceSize = static_cast<size_t>(bytes);
}

Executor* PoolingX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const PoolingParameterBase*>(param);
  if (p->method != 0) return fill<PoolingExecutorX86_ARM>(existing, *this);
  if (withIndex(*this)) {
    auto* e = fill<PoolingExecutorX86_ARM_max_index>(existing, *this);
    // The top is declared FLOAT32 but holds int32 indices; both are four bytes wide, so the
    // storage fits.
    e->indexData = static_cast<int32_t*>(tops[1]->getDataPtr());
    return e;
  }
  auto* e = fill<PoolingExecutorX86_ARM_max>(existing, *this);
  // Copies the pointer as it stands now, so the buffer must be in place before this call and
  // outlive the executor's use of it.
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
