/*
 * Runs the mvr_bgemm_forward kernel over a variable number of input tensors. check() asks the
 * kernel for its workspace size from the descriptors, and createExecutor() gathers descriptors and
 * data pointers into two arrays that forward() passes on with their count.
 */
#include "mvrwrapper/x86_arm/layers/bgemm_x86_arm.h"

#include "mvr_op3_fc.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBgemmX86ArmUnit = "mvrwrapper/x86_arm/layers/bgemm_x86_arm";
}  // namespace

void BGemmExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kBgemmX86ArmUnit, mvr_bgemm_forward(context, count, bottomDescs.data(), bottomData.data(), workspace,
                                            topDesc, topData));
}

void BGemmX86_ARM::check() {
  std::vector<const mvr_tensor_desc*> descs;
  for (const Tensor* t : bottoms) descs.push_back(&t->desc);
  size_t bytes = 0;
  // The descriptors go in the order of bottoms, the same order createExecutor() uses, so the size
  // is computed for the operands that forward() will pass.
  MVR_CHECK_STATUS(kBgemmX86ArmUnit, mvr_bgemm_workspace_size(param->context, static_cast<int32_t>(descs.size()), descs.data(),
                                                   &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* BGemmX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<BGemmExecutorX86_ARM>(existing);
  e->context = param->context;
  // A reused executor may still hold the pointers of an earlier call; without clearing, the new
  // ones would land behind them.
  e->bottomDescs.clear();
  e->bottomData.clear();
  for (const Tensor* t : bottoms) {
    e->bottomDescs.push_back(&t->desc);
    e->bottomData.push_back(floatData(t));
  }
  e->count = static_cast<int32_t>(bottoms.size());
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
