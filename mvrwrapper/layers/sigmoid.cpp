#include "mvrwrapper/layers/sigmoid.h"

#include "mvr_op_sigmoid.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kParamUnit = "mvrwrapper/parameters/sigmoid_base_param";
constexpr const char* kLayerUnit = "mvrwrapper/layers/sigmoid_base";
constexpr const char* kCpuUnit = "mvrwrapper/x86_arm/layers/sigmoid_x86_arm";

}  // namespace

void SigmoidParameterBase::inferShapes() { sameShapeAsBottom(kParamUnit, asTensors(bottoms), asTensors(tops)); }

void SigmoidBase::reshape() { sameShapeAsBottom(kLayerUnit, bottoms, tops); }

SigmoidExecutorX86_ARM::SigmoidExecutorX86_ARM() : UnaryKernelExecutor(mvr_sigmoid_forward, kCpuUnit) {}

void SigmoidX86_ARM::check() { MVR_CHECK_STATUS(kCpuUnit, mvr_sigmoid_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc)); }

Executor* SigmoidX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<SigmoidExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
