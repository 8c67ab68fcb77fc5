// "ROIAlignPooling" on the CPU: the kernel library's align pooling.
#include <algorithm>

#include "mvr_op3_roi.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoialignpoolingX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roialignpooling_x86_arm";

}  // namespace

void ROIAlignPoolingX86_ARM::check() {
  // The kernel reads the regions as floats and writes a float top.
  requireFloat32(*this, kRoialignpoolingX86ArmUnit);
}

Executor* ROIAlignPoolingX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROIAlignPoolingExecutorX86_ARM*>(existing)
                                : new ROIAlignPoolingExecutorX86_ARM();
  e->features = bottoms[0];
  fillAlignPooling(*e, *this);
  return e;
}

void ROIAlignPoolingExecutorX86_ARM::forward() {
  if (data.height == 0 || data.width == 0) {
    std::fill(data.top, data.top + data.topCount, 0.0f);
    return;
  }
  MVR_CHECK_STATUS(kRoialignpoolingX86ArmUnit, mvr_roi_align_pooling_forward(
                              &features->desc, data.topCount, data.features, data.channels, data.height,
                              data.width, pooledH, pooledW, spatialScale, data.regions, data.top,
                              data.regionValues, static_cast<uint64_t>(sampleNum)));
}

}  // namespace mvrwrapper
}  // namespace hpc
