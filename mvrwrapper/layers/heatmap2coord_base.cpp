/*
 * Reads the heat map settings and shapes the top, which has three values per channel of the
 * bottom. Both readers fill the same settings record, and the parameter and the layer share
 * shapeTop.
 */
#include "mvrwrapper/layers/heatmap2coord_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// The two inner sizes of the bottom do not matter here: 17 channels and 2 items give a top of 1,
// 1, 51, 2.
void shapeTop(const Tensor& bottom, Tensor& top) { top.reshape(1, 1, 3 * bottom.dim(2), bottom.dim(3)); }

}  // namespace

void HeatMap2CoordParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::HeatMap2CoordParameter& m = layer.heatmap_param();
  settings = {m.coord_h(), m.coord_w(), static_cast<uint8_t>(m.coord_reposition() ? 1 : 0)};
}

void HeatMap2CoordParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "heatmap_param");
  int32_t h = 0, w = 0;
  bool reposition = false;
  p.getInt("coord_h", h);
  p.getInt("coord_w", w);
  p.getBool("coord_reposition", reposition);
  settings = {h, w, static_cast<uint8_t>(reposition ? 1 : 0)};
}

void HeatMap2CoordParameterBase::inferShapes() {
  requireOutOfPlace(*this, "mvrwrapper/parameters/heatmap2coord_base_param", __LINE__);
  // Without a bottom or a top nothing is shaped and no error is raised.
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void HeatMap2CoordBase::reshape() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
