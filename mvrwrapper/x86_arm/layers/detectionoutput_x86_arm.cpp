// "DetectionOutput" on the CPU: checked views over the location and
// confidence bottoms, and the kernel library's decoding and suppression.
// The kernel records the number of rows written in top 0's d2.
#include "mvr_op3_detection.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kDetectionoutputX86ArmUnit[] = "mvrwrapper/x86_arm/layers/detectionoutput_x86_arm";

}  // namespace

void DetectionOutputX86_ARM::check() {
  if (bottoms.size() < 3 || tops.empty()) {
    MVR_LOG(kDetectionoutputX86ArmUnit, "DetectionOutput needs locations, confidences, priors and one top.\n");
    throwCheckError(kDetectionoutputX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const Tensor& loc = *bottoms[0];
  const Tensor& conf = *bottoms[1];
  const Tensor& priors = *bottoms[2];
  const mvr_detection_output_param* p = static_cast<DetectionOutputParameterBase*>(param)->kernelParam;
  locationView.setShape(loc.dataType(), loc.dim(2), loc.dim(3), 1, 1);
  confidenceView.setShape(loc.dataType(), conf.dim(2), conf.dim(3), 1, 1);
  // The views read the first two axes only: they must not reach past what
  // the tensors hold (a width of 0 leaves them none).
  if (locationView.elementCount() > loc.elementCount() || confidenceView.elementCount() > conf.elementCount()) {
    MVR_LOG(kDetectionoutputX86ArmUnit, "DetectionOutput reads %zu locations and %zu confidences of tensors holding %zu and %zu.\n",
            locationView.elementCount(), confidenceView.elementCount(), loc.elementCount(), conf.elementCount());
    throwCheckError(kDetectionoutputX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const size_t priorDims[4] = {priors.dim(0), priors.dim(1), priors.dim(2), priors.dim(3)};
  const size_t topDims[4] = {tops[0]->dim(0), tops[0]->dim(1), tops[0]->dim(2), tops[0]->dim(3)};
  MVR_CHECK_STATUS(kDetectionoutputX86ArmUnit, mvr_detection_output_shape_check(p, &locationView.desc, &confidenceView.desc,
                                                           priorDims, topDims));
  MVR_CHECK_STATUS(kDetectionoutputX86ArmUnit, mvr_detection_output_check(param->context, p, &loc.desc, &conf.desc, &priors.desc,
                                                     &tops[0]->desc));
  // The kernel reads locations, priors and rows as floats.
  if (loc.dataType() != FLOAT32 || priors.dataType() != FLOAT32 || tops[0]->dataType() != FLOAT32)
    throwCheckError(kDetectionoutputX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  // Per image it reads priors x 4 locations and priors x classes
  // confidences, for the location view's image count.
  const size_t count = priors.dim(0) / 4;
  size_t needLoc = 0, needConf = 0;
  const bool overflow = __builtin_mul_overflow(count, size_t{4}, &needLoc) ||
                        __builtin_mul_overflow(count, p->num_classes, &needConf);
  if (overflow || locationView.dim(0) < needLoc || confidenceView.dim(0) < needConf ||
      locationView.dim(1) != confidenceView.dim(1)) {
    MVR_LOG(kDetectionoutputX86ArmUnit,
            "%zu priors of %zu classes need %zu location and %zu confidence values per image, "
            "but there are %zu and %zu for %zu and %zu images.\n",
            count, static_cast<size_t>(p->num_classes), needLoc, needConf, locationView.dim(0),
            confidenceView.dim(0), locationView.dim(1), confidenceView.dim(1));
    throwCheckError(kDetectionoutputX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

Executor* DetectionOutputX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<DetectionOutputExecutorX86_ARM*>(existing)
                                : new DetectionOutputExecutorX86_ARM();
  e->context = param->context;
  e->kernelParam = static_cast<DetectionOutputParameterBase*>(param)->kernelParam;
  e->location = &locationView;
  e->locationData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->confidence = &confidenceView;
  e->confidenceData = static_cast<const float*>(bottoms[1]->getDataPtr());
  e->priors = bottoms[2];
  e->priorData = static_cast<const float*>(bottoms[2]->getDataPtr());
  e->top = tops[0];
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  return e;
}

void DetectionOutputExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kDetectionoutputX86ArmUnit, mvr_detection_output_forward(context, kernelParam, &location->desc, locationData,
                                                       &confidence->desc, confidenceData, &priors->desc,
                                                       priorData, &top->desc, topData));
}

}  // namespace mvrwrapper
}  // namespace hpc
