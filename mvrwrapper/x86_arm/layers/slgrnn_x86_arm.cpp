#include "mvrwrapper/x86_arm/layers/slgrnn_x86_arm.h"

#include "mvr_op3_recurrent.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kSlgrnnX86ArmUnit = "mvrwrapper/x86_arm/layers/slgrnn_x86_arm";
}  // namespace

void SlgrnnX86_ARM::check() {
  size_t bytes = 0;
  MVR_CHECK_STATUS(kSlgrnnX86ArmUnit, mvr_slgrnn_workspace_size(param->context, &bottoms[0]->desc, nullptr, nullptr,
                                                     &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* SlgrnnX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<SlgrnnExecutorX86_ARM>(existing);
  fillSlRecurrentExecutor(*e, *this);
  e->run = mvr_slgrnn_forward;
  e->unit = kSlgrnnX86ArmUnit;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
