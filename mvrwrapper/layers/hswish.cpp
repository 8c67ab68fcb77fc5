/*
 * Connects the hswish kernel to the layer framework: the top takes the bottom's shape, and a
 * generic unary executor runs mvr_hswish_forward.
 */
#include "mvrwrapper/layers/hswish.h"

#include "mvr_op_hswish.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kHswishCpuParamUnit = "mvrwrapper/x86_arm/parameters/hswish_x86_arm_param";
constexpr const char* kHswishCpuUnit = "mvrwrapper/x86_arm/layers/hswish_x86_arm";

}  // namespace

void HSwishParameterX86_ARM::inferShapes() { sameShapeAsBottom(kHswishCpuParamUnit, asTensors(bottoms), asTensors(tops)); }

HSwishExecutorX86_ARM::HSwishExecutorX86_ARM() : UnaryKernelExecutor(mvr_hswish_forward, kHswishCpuUnit) {}

void HSwishX86_ARM::reshape() { sameShapeAsBottom(kHswishCpuUnit, bottoms, tops); }

Executor* HSwishX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<HSwishExecutorX86_ARM>(existing);
  // Captured on every call, because a reused executor may still hold the descriptors and data
  // pointers of an earlier binding.
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
