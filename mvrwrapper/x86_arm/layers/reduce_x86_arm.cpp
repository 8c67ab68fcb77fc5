/*
 * Rejects every reduce layer in check with MVR_NOT_IMPLEMENTED, while createExecutor binds the
 * context, the reduced dimension and the first bottom and top to an executor, reusing the one
 * passed in through reuseExecutor.
 */
#include "mvrwrapper/x86_arm/layers/reduce_x86_arm.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kReduceX86ArmUnit = "mvrwrapper/x86_arm/layers/reduce_x86_arm";
}  // namespace

void ReduceX86_ARM::check() { throwCheckError(kReduceX86ArmUnit, __LINE__, MVR_NOT_IMPLEMENTED); }

Executor* ReduceX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<ReduceExecutorX86_ARM>(existing);
  e->context = param->context;
  e->dim = static_cast<const ReduceParameterBase*>(param)->dim;
  e->bottom = bottoms[0];
  e->bottomData = floatData(bottoms[0]);
  e->top = tops[0];
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
