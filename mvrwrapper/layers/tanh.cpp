#include "mvrwrapper/layers/tanh.h"

#include "mvr_op_tanh.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kParamUnit = "mvrwrapper/parameters/tanh_base_param";
constexpr const char* kLayerUnit = "mvrwrapper/layers/tanh_base";
constexpr const char* kCpuUnit = "mvrwrapper/x86_arm/layers/tanh_x86_arm";

}  // namespace

void TanHParameterBase::inferShapes() { sameShapeAsBottom(kParamUnit, asTensors(bottoms), asTensors(tops)); }

void TanHBase::reshape() { sameShapeAsBottom(kLayerUnit, bottoms, tops); }

TanHExecutorX86_ARM::TanHExecutorX86_ARM() : UnaryKernelExecutor(mvr_tanh_forward, kCpuUnit) {}

void TanHX86_ARM::check() { MVR_CHECK_STATUS(kCpuUnit, mvr_tanh_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc)); }

Executor* TanHX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<TanHExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
