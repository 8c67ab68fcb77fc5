#include "mvrwrapper/x86_arm/layers/nnupsample_x86_arm.h"

#include "mvr_op_interp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kNnupsampleX86ArmUnit = "mvrwrapper/x86_arm/layers/nnupsample_x86_arm";
}  // namespace

void NNUpsampleExecutorX86_ARM::forward() {
  const float one = 1.0f;
  MVR_CHECK_STATUS(kNnupsampleX86ArmUnit, mvr_nn_upsample_forward(context, &one, bottomDesc, bottomData,
                                                  static_cast<uint32_t>(resize), &one, topDesc, topData));
}

void NNUpsampleX86_ARM::check() {
  MVR_CHECK_STATUS(kNnupsampleX86ArmUnit, mvr_nn_upsample_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc));
}

Executor* NNUpsampleX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<NNUpsampleExecutorX86_ARM>(existing);
  e->context = param->context;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->resize = static_cast<const NNUpsampleParameterBase*>(param)->resize;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
