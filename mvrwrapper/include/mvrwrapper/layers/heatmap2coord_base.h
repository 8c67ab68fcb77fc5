// "HeatMap2Coord": (x, y, peak) per heat map, top (1, 1, 3 C, N).
#pragma once

#include "mvr_op_local_conv.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class HeatMap2CoordParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // Held by value: the settings never depend on an allocation.
  mvr_heatmap2coord_param settings{0, 0, 0};
};

class HeatMap2CoordBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
