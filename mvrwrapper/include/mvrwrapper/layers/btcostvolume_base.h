// "BTCostVolume": a stereo matching cost volume of two images.
#pragma once

#include "mvr_bt_cost_volume_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class BTCostVolumeParameterBase : public LayerParameter {
 public:
  BTCostVolumeParameterBase();
  ~BTCostVolumeParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // Output shape, then the kernel check.
  void shapeTop(const Tensor& bottom, Tensor& top) const;

  mvr_bt_cost_volume_param* cost = nullptr;
};

class BTCostVolumeBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
