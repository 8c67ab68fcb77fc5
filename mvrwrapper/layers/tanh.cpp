/*
 * Applies the mvr tanh kernel to a top of the bottom's shape. check asks the kernel library
 * whether it accepts the two descriptors, and createExecutor lets the shared unary executor
 * capture the layer.
 */
#include "mvrwrapper/layers/tanh.h"

#include "mvr_op_tanh.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kTanhParamUnit = "mvrwrapper/parameters/tanh_base_param";
constexpr const char* kTanhLayerUnit = "mvrwrapper/layers/tanh_base";
constexpr const char* kTanhCpuUnit = "mvrwrapper/x86_arm/layers/tanh_x86_arm";

}  // namespace

void TanHParameterBase::inferShapes() { sameShapeAsBottom(kTanhParamUnit, asTensors(bottoms), asTensors(tops)); }

void TanHBase::reshape() { sameShapeAsBottom(kTanhLayerUnit, bottoms, tops); }

// The unary base class gets the kernel to run and the unit text that goes with it.
TanHExecutorX86_ARM::TanHExecutorX86_ARM() : UnaryKernelExecutor(mvr_tanh_forward, kTanhCpuUnit) {}

void TanHX86_ARM::check() { MVR_CHECK_STATUS(kTanhCpuUnit, mvr_tanh_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc)); }

Executor* TanHX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<TanHExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
