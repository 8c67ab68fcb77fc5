#include "mvrwrapper/x86_arm/layers/maintransform_x86_arm.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kMaintransformX86ArmUnit = "mvrwrapper/x86_arm/layers/maintransform_x86_arm";

float mapInto(float v, float lo, float hi, float size) {
  const float extent = hi - lo;
  return extent == 0.0f ? 0.0f : (v - lo) * size / extent;
}

}  // namespace

void MainTransformExecutorX86_ARM::forward() {
  const float pw = static_cast<float>(roi_pooled_w), ph = static_cast<float>(roi_pooled_h);
  const float* p = points;
  float* y = topData;
  for (size_t n = 0; n < batch; ++n) {
    const float* r = rects + n * rectStride;
    for (size_t k = 0; k < pointCount; ++k, p += 2, y += 2) {
      y[0] = mapInto(p[0], r[0], r[2], pw);
      y[1] = mapInto(p[1], r[1], r[3], ph);
    }
  }
}

void MainTransformX86_ARM::check() {
  const Tensor& pts = *bottoms[0];
  const Tensor& rect = *bottoms[1];
  if (pts.dataType() != FLOAT32 || rect.dataType() != FLOAT32 || tops[0]->dataType() != FLOAT32)
    throwCheckError(kMaintransformX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  const size_t perItem = rect.dim(0) * rect.dim(1) * rect.dim(2);
  if (perItem < 4 || rect.dim(3) < pts.dim(3)) throwCheckError(kMaintransformX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
}

Executor* MainTransformX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const MainTransformParameterBase*>(param);
  auto* e = reuseExecutor<MainTransformExecutorX86_ARM>(existing);
  const Tensor& pts = *bottoms[0];
  const Tensor& rect = *bottoms[1];
  e->points = floatData(bottoms[0]);
  e->batch = pts.dim(3);
  e->roi_pooled_h = p->roi_pooled_h;
  e->roi_pooled_w = p->roi_pooled_w;
  // Whole (x, y) pairs of one item; the plane of a points item is 1 x 1.
  e->pointCount = pts.dim(0) * pts.dim(1) * pts.dim(2) / 2;
  e->rects = floatData(bottoms[1]);
  e->rectStride = rect.dim(0) * rect.dim(1) * rect.dim(2);
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
