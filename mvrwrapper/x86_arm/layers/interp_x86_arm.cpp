#include "mvrwrapper/x86_arm/layers/interp_x86_arm.h"

#include "mvr_op_interp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kInterpX86ArmUnit = "mvrwrapper/x86_arm/layers/interp_x86_arm";
}  // namespace

void InterpExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kInterpX86ArmUnit, mvr_interp_forward(context, interp, bottomDesc, bottomData, nullptr, workspace, topDesc,
                                             topData));
}

void InterpX86_ARM::check() {
  const auto* p = static_cast<const InterpParameterBase*>(param);
  const size_t dims[4] = {tops[0]->dim(0), tops[0]->dim(1), tops[0]->dim(2), tops[0]->dim(3)};
  size_t bytes = 0;
  MVR_CHECK_STATUS(kInterpX86ArmUnit, mvr_interp_workspace_size(p->context, p->interp, &bottoms[0]->desc, dims, &bytes));
  workspaceSize = bytes;
}

Executor* InterpX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const InterpParameterBase*>(param);
  auto* e = reuseExecutor<InterpExecutorX86_ARM>(existing);
  e->context = p->context;
  e->interp = p->interp;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->workspaceSize = workspaceSize;
  e->workspace = workspace;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
