#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/x86_arm/layers/subpixeldown_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/subpixelup_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

Executor* SubpixelDownX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<SubpixelDownExecutorX86_ARM>(existing);
  fillSubpixelExecutor(*e, *this);
  return e;
}

Executor* SubpixelUpX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<SubpixelUpExecutorX86_ARM>(existing);
  fillSubpixelExecutor(*e, *this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
