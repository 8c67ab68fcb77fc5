#include "mvrwrapper/x86_arm/layers/localconvolution_x86_arm.h"

#include "mvr_op_local_conv.h"
#include "mvrwrapper/parameters/conv_settings.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kLocalconvolutionX86ArmUnit = "mvrwrapper/x86_arm/layers/localconvolution_x86_arm";

}  // namespace

void LocalConvolutionX86_ARM::check() {
  auto* p = static_cast<LocalConvolutionParameterX86_ARM*>(param);
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kLocalconvolutionX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // The kernel sizes its zero-padded copy in unchecked arithmetic: keep the
  // padded copy within the 32-bit range.
  const Tensor& bottom = *bottoms[0];
  requireKernelRange(bottom, kLocalconvolutionX86ArmUnit, __LINE__);
  requireKernelRange(*bottoms[1], kLocalconvolutionX86ArmUnit, __LINE__);
  const uint64_t pad = p->kernelParam->pad, limit = static_cast<uint64_t>(kMaxConvSize);
  const uint64_t pw = bottom.dim(0) + 2 * pad, ph = bottom.dim(1) + 2 * pad;
  if (pad > limit || pw > limit || ph > limit || pw * ph > limit || pw * ph * bottom.dim(2) > limit)
    throwCheckError(kLocalconvolutionX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kLocalconvolutionX86ArmUnit, mvr_local_conv_workspace_size(p->context, p->kernelParam, &bottoms[0]->desc,
                                                        &bottoms[1]->desc, &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* LocalConvolutionX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<LocalConvolutionParameterX86_ARM*>(param);
  auto* e = existing != nullptr ? static_cast<LocalConvolutionExecutorX86_ARM*>(existing)
                                : new LocalConvolutionExecutorX86_ARM();
  e->context = p->context;
  e->kernelParam = p->kernelParam;
  e->bottom = &bottoms[0]->desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->kernels = &bottoms[1]->desc;
  e->kernelData = static_cast<const float*>(bottoms[1]->getDataPtr());
  e->workspace = workspace;
  e->top = &tops[0]->desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  return e;
}

void LocalConvolutionExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kLocalconvolutionX86ArmUnit, mvr_local_conv_forward(context, kernelParam, bottom, bottomData, kernels, kernelData,
                                                 workspace, top, topData));
}

}  // namespace mvrwrapper
}  // namespace hpc
