// "ROITransform" on the CPU: points of a pooled grid mapped back into their
// rectangle of the image.
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoitransformX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roitransform_x86_arm";

}  // namespace

void ROITransformX86_ARM::check() { requireFloat32(*this, kRoitransformX86ArmUnit); }

Executor* ROITransformX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROITransformExecutorX86_ARM*>(existing)
                                : new ROITransformExecutorX86_ARM();
  const auto& p = *static_cast<ROITransformParameterBase*>(param);
  const Tensor& points = *bottoms[0];
  e->points = static_cast<const float*>(points.getDataPtr());
  // Points 0 high or wide hold no set to map (and may have no data).
  e->sets = points.elementCount() == 0 ? 0 : points.dim(3);
  e->pointValues = points.dim(2) / 2 * 2;
  e->setStride = points.dim(0) * points.dim(1) * points.dim(2);
  e->rects = static_cast<const float*>(bottoms[1]->getDataPtr());
  e->top = static_cast<float*>(tops[0]->getDataPtr());
  e->pooledW = p.roi_pooled_w;
  e->pooledH = p.roi_pooled_h;
  return e;
}

void ROITransformExecutorX86_ARM::forward() {
  const float pw = static_cast<float>(pooledW), ph = static_cast<float>(pooledH);
  for (size_t i = 0; i < sets; ++i) {
    const float* rect = rects + 4 * i;
    const float* in = points + i * setStride;
    float* out = top + i * setStride;
    for (size_t k = 0; k < pointValues; k += 2) {
      out[k] = rect[0] + in[k] / pw * (rect[2] - rect[0]);
      out[k + 1] = rect[1] + in[k + 1] / ph * (rect[3] - rect[1]);
    }
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
