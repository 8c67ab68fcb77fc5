#include "mvrwrapper/layers/clip.h"

#include "mvr_clip_shape.h"
#include "mvr_op_clip.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kClipParamUnit = "mvrwrapper/parameters/clip_base_param";
constexpr const char* kClipLayerUnit = "mvrwrapper/layers/clip_base";
constexpr const char* kClipCpuUnit = "mvrwrapper/x86_arm/layers/clip_x86_arm";

void clipShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_clip_output_shape(&bottoms[0]->desc, &ndims, dims));
  if (tops[0] != bottoms[0]) reshapeTo(*tops[0], dims);
  MVR_CHECK_STATUS(unit, mvr_clip_check(&bottoms[0]->desc, &tops[0]->desc));
}

}  // namespace

void ClipParameterBase::inferShapes() { clipShape(kClipParamUnit, asTensors(bottoms), asTensors(tops)); }

void ClipBase::reshape() { clipShape(kClipLayerUnit, bottoms, tops); }

ClipExecutorX86_ARM::ClipExecutorX86_ARM() : UnaryKernelExecutor(mvr_clip_forward, kClipCpuUnit) {}

void ClipX86_ARM::check() {
  MVR_CHECK_STATUS(kClipCpuUnit, mvr_clip_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc));
}

Executor* ClipX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<ClipExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
