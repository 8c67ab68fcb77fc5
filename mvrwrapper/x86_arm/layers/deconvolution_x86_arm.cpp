#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"

#include "mvr_op3_deconv.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kDeconvolutionX86ArmUnit = "mvrwrapper/x86_arm/layers/deconvolution_x86_arm";

}  // namespace

void DeconvolutionX86_ARM::check() {
  auto* p = static_cast<DeconvolutionParameterX86_ARM*>(param);
  // The kernel writes floats; a top of another type would be overrun.
  if (tops[0]->dataType() != FLOAT32) throwCheckError(kDeconvolutionX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit, mvr_deconv_workspace_size(p->context, &bottoms[0]->desc, &p->weights.desc,
                                                    &tops[0]->desc, p->kernelParam, -1, &p->algorithm,
                                                    &bytes));
  workspaceSize = bytes;
}

Executor* DeconvolutionX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<DeconvolutionParameterX86_ARM*>(param);
  auto* e = existing != nullptr ? static_cast<DeconvolutionExecutorX86_ARM*>(existing)
                                : new DeconvolutionExecutorX86_ARM();
  e->context = p->context;
  e->bottom = &bottoms[0]->desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->weights = &p->weights.desc;
  e->weightData = static_cast<const float*>(p->weights.getDataPtr());
  e->bias = &p->bias.desc;
  e->biasData = static_cast<const float*>(p->bias.getDataPtr());
  e->kernelParam = p->kernelParam;
  e->algorithm = p->algorithm;
  e->workspaceBytes = workspaceSize;
  e->workspace = workspace;
  e->top = &tops[0]->desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  return e;
}

void DeconvolutionExecutorX86_ARM::forward() {
  const float alpha = 1.0f, beta = 0.0f;
  MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit, mvr_deconv_forward(context, &alpha, bottom, bottomData, weights, weightData, bias,
                                             biasData, kernelParam, algorithm, workspaceBytes, workspace,
                                             &beta, top, topData));
}

}  // namespace mvrwrapper
}  // namespace hpc
