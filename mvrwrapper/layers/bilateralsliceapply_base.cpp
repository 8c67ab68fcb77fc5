#include "mvrwrapper/layers/bilateralsliceapply_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBilateralsliceapplyBaseUnit = "mvrwrapper/parameters/bilateralsliceapply_base_param";
}  // namespace

BilateralSliceApplyParameterBase::BilateralSliceApplyParameterBase() {
  MVR_CHECK_STATUS(kBilateralsliceapplyBaseUnit, mvr_bilateral_slice_param_create(&slice));
}

BilateralSliceApplyParameterBase::~BilateralSliceApplyParameterBase() { mvr_bilateral_slice_param_destroy(slice); }

void BilateralSliceApplyParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::BilateralSliceApplyParameter& m = layer.bilateral_slice_apply_param();
  coefficient_len = static_cast<int32_t>(m.coefficient_len());
  has_offset = m.has_offset() ? 1 : 0;
}

void BilateralSliceApplyParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "bilateral_slice_apply_param");
  p.getInt("coefficient_len", coefficient_len);
  bool offset = true;
  p.getBool("has_offset", offset);
  has_offset = offset ? 1 : 0;
}

template <class List>
void BilateralSliceApplyParameterBase::shapeTop(const List& list, Tensor& top) {
  if (list.size() < 3 || coefficient_len < 0) throwCheckError(kBilateralsliceapplyBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const Tensor& guide = *list[0];
  const Tensor& grid = *list[1];
  const Tensor& image = *list[2];
  MVR_CHECK_STATUS(kBilateralsliceapplyBaseUnit, mvr_bilateral_slice_param_set(slice, &image.desc, static_cast<size_t>(coefficient_len),
                                                        has_offset != 0 ? 1 : 0));
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kBilateralsliceapplyBaseUnit, mvr_bilateral_slice_output_shape(slice, &guide.desc, &image.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kBilateralsliceapplyBaseUnit);
  MVR_CHECK_STATUS(kBilateralsliceapplyBaseUnit, mvr_bilateral_slice_check(slice, &guide.desc, &grid.desc, &image.desc, &top.desc));
}

void BilateralSliceApplyParameterBase::inferShapes() {
  requireOutOfPlace(*this, kBilateralsliceapplyBaseUnit, __LINE__);
  if (!tops.empty()) shapeTop(bottoms, *tops[0]);
}

void BilateralSliceApplyBase::reshape() {
  if (!tops.empty()) static_cast<BilateralSliceApplyParameterBase*>(param)->shapeTop(bottoms, *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
