#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

#include <cstring>

namespace hpc {
namespace mvrwrapper {

void ConvExecutorARM::forward() {
  const char* unit = kernels->executorUnit;
  if (!runnable) throwCheckError(unit, __LINE__, MVR_NOT_SUPPORTED);
  if (copiesChannels) {
    // The product would give each input value times one plus zeros: the
    // same values for finite inputs, at the cost of a full 1x1 layer.
    const size_t plane = size_t(bottom->dims[0]) * bottom->dims[1];
    const size_t in = plane * bottom->dims[2], out = plane * top->dims[2];
    for (size_t n = 0; n < bottom->dims[3]; ++n) {
      std::memcpy(topData + n * out, bottomData + n * in, in * sizeof(float));
      std::memset(topData + n * out + in, 0, (out - in) * sizeof(float));
    }
    return;
  }
  MVR_CHECK_STATUS(unit, kernels->forward(context, bottom, bottomData, weights, weightData, bias, biasData,
                                          kernelParam, algorithm, workspace, converted, top, topData));
}

void ConvolutionARM::check() {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  workspaceSize = 0;
  checkStatus = MVR_NOT_SUPPORTED;
  runOn = nullptr;
  if (p->algorithm() == -1 || bottoms.empty() || tops.empty()) return;
  const int32_t algorithm = p->algorithm();
  int64_t bytes = 0;
  runOn = p->runContextAt(tops[0]->desc);
  checkStatus = p->kernels().check(runOn, &bottoms[0]->desc, &p->weights.desc, &tops[0]->desc,
                                   p->kernelParam, &algorithm, &bytes);
  if (checkStatus == 0) workspaceSize = static_cast<size_t>(bytes);
}

ConvExecutorARM* ConvolutionARM::refresh(ConvExecutorARM* e) {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  e->kernels = &p->kernels();
  e->context = runOn != nullptr ? runOn : p->runContext();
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
  e->copiesChannels = p->padsChannels();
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
