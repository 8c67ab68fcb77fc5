#include "mvrwrapper/layers/abs.h"

#include "mvr_abs_shape.h"
#include "mvr_op_abs.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kParamUnit = "mvrwrapper/parameters/abs_base_param";
constexpr const char* kLayerUnit = "mvrwrapper/layers/abs_base";
constexpr const char* kCpuUnit = "mvrwrapper/x86_arm/layers/abs_x86_arm";
constexpr const char* kCpuParamUnit = "mvrwrapper/x86_arm/parameters/abs_x86_arm_param";

}  // namespace

void AbsParameterBase::inferShapes() {
  sameShapeAsBottom(kParamUnit, asTensors(bottoms), asTensors(tops));
  MVR_CHECK_STATUS(kParamUnit, mvr_abs_check(&bottoms[0]->desc, &tops[0]->desc));
}

void AbsBase::reshape() { sameShapeAsBottom(kLayerUnit, bottoms, tops); }

void AbsParameterX86_ARM::inferShapes() { sameShapeAsBottom(kCpuParamUnit, asTensors(bottoms), asTensors(tops)); }

AbsExecutorX86_ARM::AbsExecutorX86_ARM() : UnaryKernelExecutor(mvr_abs_forward, kCpuUnit) {}

void AbsX86_ARM::check() {
  MVR_CHECK_STATUS(kCpuUnit, mvr_abs_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc));
}

Executor* AbsX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<AbsExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
