// "PriorBox" on the CPU: the kernel library writes the prior corners,
// normalised by the image size, then the variances.
#include "mvr_op3_roi.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kPriorboxX86ArmUnit[] = "mvrwrapper/x86_arm/layers/priorbox_x86_arm";

}  // namespace

void PriorBoxX86_ARM::check() {
  MVR_CHECK_STATUS(kPriorboxX86ArmUnit, mvr_prior_box_check(param->context, static_cast<PriorBoxParameterBase*>(param)->kernelParam,
                                              &bottoms[0]->desc, &bottoms[1]->desc, &tops[0]->desc));
  // The forward writes floats.
  if (tops[0]->dataType() != FLOAT32) throwCheckError(kPriorboxX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
}

Executor* PriorBoxX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<PriorBoxExecutorX86_ARM*>(existing) : new PriorBoxExecutorX86_ARM();
  e->context = param->context;
  e->kernelParam = static_cast<PriorBoxParameterBase*>(param)->kernelParam;
  e->feature = bottoms[0];
  e->image = bottoms[1];
  e->top = tops[0];
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  return e;
}

void PriorBoxExecutorX86_ARM::forward() {
  const float one = 1.0f, zero = 0.0f;
  MVR_CHECK_STATUS(kPriorboxX86ArmUnit, mvr_prior_box_forward(context, kernelParam, &one, &feature->desc, &image->desc, &zero,
                                                &top->desc, topData));
}

}  // namespace mvrwrapper
}  // namespace hpc
