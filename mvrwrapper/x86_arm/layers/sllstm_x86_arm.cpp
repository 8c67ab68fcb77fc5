#include "mvrwrapper/x86_arm/layers/sllstm_x86_arm.h"

#include "mvr_op3_recurrent.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kSllstmX86ArmUnit = "mvrwrapper/x86_arm/layers/sllstm_x86_arm";
}  // namespace

void SllstmX86_ARM::check() {
  size_t bytes = 0;
  MVR_CHECK_STATUS(kSllstmX86ArmUnit, mvr_sllstm_workspace_size(param->context, &bottoms[0]->desc, nullptr, nullptr,
                                                     &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* SllstmX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<SllstmExecutorX86_ARM>(existing);
  fillSlRecurrentExecutor(*e, *this);
  e->run = mvr_sllstm_forward;
  e->unit = kSllstmX86ArmUnit;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
