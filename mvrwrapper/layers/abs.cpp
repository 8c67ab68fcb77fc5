/*
 * Connects the absolute-value kernel to the layer framework. Shape functions give the output the
 * shape of the input, check passes both descriptors to the kernel's own test, and createExecutor
 * prepares an object that runs mvr_abs_forward. The unit strings tell the status checks which
 * component to report.
 */
#include "mvrwrapper/layers/abs.h"

#include "mvr_abs_shape.h"
#include "mvr_op_abs.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kAbsParamUnit = "mvrwrapper/parameters/abs_base_param";
constexpr const char* kAbsLayerUnit = "mvrwrapper/layers/abs_base";
constexpr const char* kAbsCpuUnit = "mvrwrapper/x86_arm/layers/abs_x86_arm";
constexpr const char* kAbsCpuParamUnit = "mvrwrapper/x86_arm/parameters/abs_x86_arm_param";

}  // namespace

void AbsParameterBase::inferShapes() {
  // The shape is set first, because the next check reads the output descriptor.
  sameShapeAsBottom(kAbsParamUnit, asTensors(bottoms), asTensors(tops));
  MVR_CHECK_STATUS(kAbsParamUnit, mvr_abs_check(&bottoms[0]->desc, &tops[0]->desc));
}

void AbsBase::reshape() { sameShapeAsBottom(kAbsLayerUnit, bottoms, tops); }

void AbsParameterX86_ARM::inferShapes() { sameShapeAsBottom(kAbsCpuParamUnit, asTensors(bottoms), asTensors(tops)); }

AbsExecutorX86_ARM::AbsExecutorX86_ARM() : UnaryKernelExecutor(mvr_abs_forward, kAbsCpuUnit) {}

void AbsX86_ARM::check() {
  MVR_CHECK_STATUS(kAbsCpuUnit, mvr_abs_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc));
}

Executor* AbsX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<AbsExecutorX86_ARM>(existing);
  // Runs for a reused executor too, so that it refers to this layer's current state.
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
