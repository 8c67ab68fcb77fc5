/*
 * Correlates a pair of images with the mvr_correlation1d kernel. check() compares the images and
 * sizes the workspace, and createExecutor() has fillPairCost() fill the executor that forward()
 * reads.
 */
#include "mvrwrapper/x86_arm/layers/correlation1d_x86_arm.h"

#include "mvr_op3_correlation.h"
#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCorrelation1dX86ArmUnit = "mvrwrapper/x86_arm/layers/correlation1d_x86_arm";
}  // namespace

void Correlation1DExecutorX86_ARM::forward() {
  const float one = 1.0f, zero = 0.0f;
  MVR_CHECK_STATUS(kCorrelation1dX86ArmUnit, mvr_correlation1d_forward(context, &one, firstDesc, first, second, object, nullptr, workspace,
                                          &zero, topDesc, topData));
}

void Correlation1DX86_ARM::check() {
  // The kernel call describes just the first image and reads the second by the same descriptor, so
  // their shapes have to agree.
  requireSameImages(*this, kCorrelation1dX86ArmUnit);
  const auto* p = static_cast<const Correlation1DParameterBase*>(param);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kCorrelation1dX86ArmUnit, mvr_correlation1d_workspace_size(p->context, &bottoms[0]->desc, &tops[0]->desc, p->correlation,
                                                 &bytes));
  workspaceSize = bytes;
}

Executor* Correlation1DX86_ARM::createExecutor(Executor* existing) {
  // This is the same correlation object that check() used to size the workspace.
  return fillPairCost<Correlation1DExecutorX86_ARM>(existing, *this, static_cast<const Correlation1DParameterBase*>(param)->correlation);
}

}  // namespace mvrwrapper
}  // namespace hpc
