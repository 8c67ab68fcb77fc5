/*
 * Holds what the up and down subpixel layers share: a parameter that owns the mvr_subpixel object,
 * the shaping of the top from it, and an executor that runs the kernel. The derived readers must
 * fill the object before a shape is inferred. The executor only borrows it, so the parameter must
 * outlive the executor.
 */
#include "mvrwrapper/layers/subpixel_common.h"

#include "mvr_op_rearrange.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kSubpixelCommonUnit = "mvrwrapper/parameters/subpixel_base_param";
constexpr const char* kSubpixelCommonCpuUnit = "mvrwrapper/x86_arm/layers/subpixel_x86_arm";
}  // namespace

SubpixelParameterCommon::SubpixelParameterCommon() {
  MVR_CHECK_STATUS(kSubpixelCommonUnit, mvr_subpixel_param_create(&subpixel));
}

SubpixelParameterCommon::~SubpixelParameterCommon() { mvr_subpixel_param_destroy(subpixel); }

size_t SubpixelParameterCommon::requireScale(int32_t scale) {
  // Tested while still signed, since a negative scale converted to size_t would become a huge
  // factor.
  if (scale < 1) throwCheckError(kSubpixelCommonUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  return static_cast<size_t>(scale);
}

void SubpixelParameterCommon::shapeTop(const Tensor& bottom, Tensor& top, bool check) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kSubpixelCommonUnit, mvr_subpixel_output_shape(subpixel, &bottom.desc, &ndims, dims));
  // The shape call decides the top's rank as well as its extents, and the check below needs the
  // top already shaped.
  reshapeToDims(top, ndims, dims, kSubpixelCommonUnit);
  if (check) MVR_CHECK_STATUS(kSubpixelCommonUnit, mvr_subpixel_check(subpixel, &bottom.desc, &top.desc));
}

void SubpixelParameterCommon::inferShapes() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0], true);
}

void SubpixelExecutorCommon::forward() {
  MVR_CHECK_STATUS(kSubpixelCommonCpuUnit, mvr_subpixel_forward(context, subpixel, bottomDesc, bottomData, topDesc, topData));
}

void checkSubpixelLayer(const Layer& layer) {
  const auto* p = static_cast<const SubpixelParameterCommon*>(layer.param);
  MVR_CHECK_STATUS(kSubpixelCommonCpuUnit, mvr_subpixel_forward_check(p->context, p->subpixel, &layer.bottoms[0]->desc,
                                                        &layer.tops[0]->desc));
}

// The descriptors are kept as pointers into the layer's tensors, while the data pointers are read
// once and need a new fill if the memory moves.
void fillSubpixelExecutor(SubpixelExecutorCommon& e, const Layer& layer) {
  const auto* p = static_cast<const SubpixelParameterCommon*>(layer.param);
  e.context = p->context;
  e.subpixel = p->subpixel;
  e.bottomDesc = &layer.bottoms[0]->desc;
  e.bottomData = floatData(layer.bottoms[0]);
  e.topDesc = &layer.tops[0]->desc;
  e.topData = floatData(layer.tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
