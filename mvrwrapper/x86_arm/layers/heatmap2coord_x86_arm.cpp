#include "mvrwrapper/x86_arm/layers/heatmap2coord_x86_arm.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kHeatmap2coordX86ArmUnit = "mvrwrapper/x86_arm/layers/heatmap2coord_x86_arm";
}  // namespace

void HeatMap2CoordExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kHeatmap2coordX86ArmUnit, mvr_heatmap2coord_forward(context, bottomDesc, bottomData, settings, topDesc, topData));
}

Executor* HeatMap2CoordX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const HeatMap2CoordParameterBase*>(param);
  auto* e = reuseExecutor<HeatMap2CoordExecutorX86_ARM>(existing);
  e->context = p->context;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->settings = &p->settings;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
