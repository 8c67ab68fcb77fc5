/*
 * Applies the sigmoid to each element, giving a top shaped like its bottom. Shapes are set first,
 * check then asks the kernel whether it accepts them, and the executor runs it.
 */
#include "mvrwrapper/layers/sigmoid.h"

#include "mvr_op_sigmoid.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSigmoidParamUnit = "mvrwrapper/parameters/sigmoid_base_param";
constexpr const char* kSigmoidLayerUnit = "mvrwrapper/layers/sigmoid_base";
constexpr const char* kSigmoidCpuUnit = "mvrwrapper/x86_arm/layers/sigmoid_x86_arm";

}  // namespace

void SigmoidParameterBase::inferShapes() { sameShapeAsBottom(kSigmoidParamUnit, asTensors(bottoms), asTensors(tops)); }

void SigmoidBase::reshape() { sameShapeAsBottom(kSigmoidLayerUnit, bottoms, tops); }

// Binds the kernel and its error unit once; the shared base does the rest.
SigmoidExecutorX86_ARM::SigmoidExecutorX86_ARM() : UnaryKernelExecutor(mvr_sigmoid_forward, kSigmoidCpuUnit) {}

void SigmoidX86_ARM::check() { MVR_CHECK_STATUS(kSigmoidCpuUnit, mvr_sigmoid_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc)); }

Executor* SigmoidX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<SigmoidExecutorX86_ARM>(existing);
  // Also needed for a reused executor, whose captured state may be out of date.
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
