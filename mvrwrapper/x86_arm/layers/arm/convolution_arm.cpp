#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

namespace hpc {
namespace mvrwrapper {

void ConvExecutorARM::forward() {
  const char* unit = kernels->executorUnit;
  if (!runnable) throwCheckError(unit, __LINE__, MVR_NOT_SUPPORTED);
  MVR_CHECK_STATUS(unit, kernels->forward(context, bottom, bottomData, weights, weightData, bias, biasData,
                                          kernelParam, algorithm, workspace, converted, top, topData));
}

void ConvolutionARM::check() {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  workspaceSize = 0;
  checkStatus = MVR_NOT_SUPPORTED;
  if (p->algorithm() == -1 || bottoms.empty() || tops.empty()) return;
  const int32_t algorithm = p->algorithm();
  int64_t bytes = 0;
  checkStatus = p->kernels().check(p->runContext(), &bottoms[0]->desc, &p->weights.desc,
                                   &tops[0]->desc, p->kernelParam, &algorithm, &bytes);
  if (checkStatus == 0) workspaceSize = static_cast<size_t>(bytes);
}

ConvExecutorARM* ConvolutionARM::refresh(ConvExecutorARM* e) {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  e->kernels = &p->kernels();
  e->context = p->runContext();
  e->bottom = &bottoms[0]->desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->weights = &p->weights.desc;
  e->weightData = static_cast<const float*>(p->weights.getDataPtr());
  e->bias = &p->bias.desc;
  e->biasData = static_cast<const float*>(p->bias.getDataPtr());
  e->kernelParam = p->kernelParam;
  e->algorithm = p->algorithm();
  e->workspace = workspace;
  e->converted = p->convertedWeights();
  e->top = &tops[0]->desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  e->runnable = checkStatus == 0 && p->algorithm() != -1;
  return e;
}

Executor* ConvolutionARM::createExecutor(Executor* existing) {
  return refresh(existing != nullptr ? static_cast<ConvExecutorARM*>(existing) : new ConvExecutorARM());
}

Executor* ReflecConvolutionARM::createExecutor(Executor* existing) {
  return refresh(existing != nullptr ? static_cast<ConvExecutorARM*>(existing) : new ReflecConvExecutorARM());
}

}  // namespace mvrwrapper
}  // namespace hpc
