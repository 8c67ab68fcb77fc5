#include "mvrwrapper/x86_arm/layers/getsum_x86_arm.h"

#include "mvr_op_get_sum.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kGetsumX86ArmUnit = "mvrwrapper/x86_arm/layers/getsum_x86_arm";
}  // namespace

void GetSumExecutorX86_ARM::forward() {
  const float one = 1.0f, zero = 0.0f;
  MVR_CHECK_STATUS(kGetsumX86ArmUnit, mvr_get_sum_forward(context, &one, bottomView, bottomData, &zero, topView, topData));
}

void GetSumX86_ARM::check() {
  // A description may leave the layer without blobs; its shape step lets
  // that pass, so the refusal is here, before the first blob is read.
  if (bottoms.empty() || tops.empty())
    refuseLayer(kGetsumX86ArmUnit, __LINE__, "GetSum needs one bottom and one top blob\n");
  const Tensor& b = *bottoms[0];
  const uint32_t type = static_cast<uint32_t>(b.dataType());
  MVR_CHECK_STATUS(kGetsumX86ArmUnit, mvr_tensor_desc_init_2d(type, b.dim(0) * b.dim(1) * b.dim(2), b.dim(3), &bottomView));
  MVR_CHECK_STATUS(kGetsumX86ArmUnit, mvr_tensor_desc_init_2d(type, 1, b.dim(3), &topView));
}

Executor* GetSumX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<GetSumExecutorX86_ARM>(existing);
  e->context = param->context;
  e->bottomView = &bottomView;
  e->bottomData = floatData(bottoms[0]);
  e->topView = &topView;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
