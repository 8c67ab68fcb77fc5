/*
 * Correlates a pair of images with the mvr_correlation kernel. check() compares the images and
 * asks for the workspace size, and createExecutor() lets fillPairCost() set up the executor for
 * forward().
 */
#include "mvrwrapper/x86_arm/layers/correlation_x86_arm.h"

#include "mvr_op3_correlation.h"
#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCorrelationX86ArmUnit = "mvrwrapper/x86_arm/layers/correlation_x86_arm";
}  // namespace

void CorrelationExecutorX86_ARM::forward() {
  const float one = 1.0f, zero = 0.0f;
  MVR_CHECK_STATUS(kCorrelationX86ArmUnit, mvr_correlation_forward(context, &one, firstDesc, first, second, object, nullptr, workspace,
                                          &zero, topDesc, topData));
}

void CorrelationX86_ARM::check() {
  // One descriptor serves both images in forward(), so this test has to precede any run.
  requireSameImages(*this, kCorrelationX86ArmUnit);
  const auto* p = static_cast<const CorrelationParameterBase*>(param);
  size_t bytes = 0;
  // The size belongs to this correlation object, which createExecutor() hands to the executor as
  // well.
  MVR_CHECK_STATUS(kCorrelationX86ArmUnit, mvr_correlation_workspace_size(p->context, &bottoms[0]->desc, &tops[0]->desc, p->correlation,
                                                 &bytes));
  workspaceSize = bytes;
}

Executor* CorrelationX86_ARM::createExecutor(Executor* existing) {
  return fillPairCost<CorrelationExecutorX86_ARM>(existing, *this, static_cast<const CorrelationParameterBase*>(param)->correlation);
}

}  // namespace mvrwrapper
}  // namespace hpc
