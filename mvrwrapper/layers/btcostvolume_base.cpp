#include "mvrwrapper/layers/btcostvolume_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBtcostvolumeBaseUnit = "mvrwrapper/parameters/btcostvolume_base_param";
}  // namespace

BTCostVolumeParameterBase::BTCostVolumeParameterBase() {
  MVR_CHECK_STATUS(kBtcostvolumeBaseUnit, mvr_bt_cost_volume_param_create(&cost));
}

BTCostVolumeParameterBase::~BTCostVolumeParameterBase() { mvr_bt_cost_volume_param_destroy(cost); }

void BTCostVolumeParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::BTCostVolumeParameter& m = layer.btcostvolume_param();
  MVR_CHECK_STATUS(kBtcostvolumeBaseUnit, mvr_bt_cost_volume_param_init(
                              cost, m.min_disparity(), static_cast<int32_t>(m.disparity_num()),
                              static_cast<int32_t>(m.step_w()), static_cast<int32_t>(m.step_h()),
                              static_cast<int32_t>(m.uint32_value_6()), m.cost_domain_type()));
}

void BTCostVolumeParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "btcostvolume_param");
  int32_t minDisparity = 0, disparityNum = 64, stepW = 1, stepH = 1;
  p.getInt("min_disparity", minDisparity);
  p.getInt("disparity_num", disparityNum);
  p.getInt("step_w", stepW);
  p.getInt("step_h", stepH);
  std::string domain = "SOBEL_AND_IMAGE";
  p.getString("cost_domain_type", domain);
  const int32_t type = domain == "SOBEL_ONLY" ? 0 : domain == "IMAGE_ONLY" ? 1 : 2;
  MVR_CHECK_STATUS(kBtcostvolumeBaseUnit,
                   mvr_bt_cost_volume_param_init(cost, minDisparity, disparityNum, stepW, stepH, 0, type));
}

void BTCostVolumeParameterBase::shapeTop(const Tensor& bottom, Tensor& top) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kBtcostvolumeBaseUnit, mvr_bt_cost_volume_output_shape(cost, &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kBtcostvolumeBaseUnit);
  MVR_CHECK_STATUS(kBtcostvolumeBaseUnit, mvr_bt_cost_volume_check(cost, &bottom.desc, &top.desc));
}

void BTCostVolumeParameterBase::inferShapes() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void BTCostVolumeBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const BTCostVolumeParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
