/*
 * Correlates a search tensor with a kernel tensor that is itself a layer input, in groups, through
 * mvr_correlation2d_forward. check() sizes the workspace for the shapes and group count, and
 * createExecutor() gathers what forward() passes on.
 */
#include "mvrwrapper/x86_arm/layers/correlation2d_x86_arm.h"

#include "mvr_op3_correlation.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCorrelation2dX86ArmUnit = "mvrwrapper/x86_arm/layers/correlation2d_x86_arm";
}  // namespace

void Correlation2dExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kCorrelation2dX86ArmUnit, mvr_correlation2d_forward(context, searchDesc, search, kernelDesc, kernel, workspace,
                                                    topDesc, topData, groups));
}

void Correlation2dX86_ARM::check() {
  const auto* p = static_cast<const Correlation2dParameterBase*>(param);
  size_t bytes = 0;
  // The library wants the search tensor first, but the layer has it as input 1 and the kernel as
  // input 0, so the two are swapped here.
  MVR_CHECK_STATUS(kCorrelation2dX86ArmUnit, mvr_correlation2d_workspace_size(p->context, &bottoms[1]->desc, &bottoms[0]->desc,
                                                           &tops[0]->desc, &bytes, static_cast<size_t>(p->groups)));
  workspaceSize = bytes;
}

Executor* Correlation2dX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const Correlation2dParameterBase*>(param);
  auto* e = reuseExecutor<Correlation2dExecutorX86_ARM>(existing);
  e->context = p->context;
  // The same swap as in check(); changing one without the other would run the kernel on a
  // workspace sized for other operands.
  e->searchDesc = &bottoms[1]->desc;
  e->search = floatData(bottoms[1]);
  e->kernelDesc = &bottoms[0]->desc;
  e->kernel = floatData(bottoms[0]);
  e->workspace = workspace;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->groups = static_cast<size_t>(p->groups);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
