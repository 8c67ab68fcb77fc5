/*
 * Reads the settings of a 3D grid sampling layer and derives its top shape from two bottoms, the
 * volume and the grid. Parameter and layer share shapeGridSample3DTop, so both arrive at the same
 * shape.
 */
#include "mvrwrapper/layers/gridsample3d_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kGridsample3dBaseUnit = "mvrwrapper/parameters/gridsample3d_base_param";
}  // namespace

void GridSample3DParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::GridSample3DParameter& m = layer.grid_sample_3d_param();
  padding_mode = m.has_padding_mode() ? m.padding_mode() : 0;
  align_corners = m.has_align_corners() && m.align_corners() ? 1 : 0;
  output_channel = m.output_channel();
}

void GridSample3DParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "grid_sample_3d_param");
  p.getInt("padding_mode", padding_mode);
  bool align = false;
  p.getBool("align_corners", align);
  align_corners = align ? 1 : 0;
  p.getInt("output_channel", output_channel);
}

// The grid supplies the two inner sizes and the volume the outermost one. A grid with dim(1) = 5
// and dim(2) = 7, 4 channels and a volume with dim(3) = 2 give a top of 5, 7, 4, 2.
void shapeGridSample3DTop(const Tensor& volume, const Tensor& grid, Tensor& top, int32_t channels) {
  // The sign has to be tested before the cast to size_t, which would turn -1 into a huge channel
  // count.
  if (channels < 0) throwCheckError(kGridsample3dBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  top.reshape(grid.dim(1), grid.dim(2), static_cast<size_t>(channels), volume.dim(3));
}

void GridSample3DParameterBase::inferShapes() {
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kGridsample3dBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  requireOutOfPlace(*this, kGridsample3dBaseUnit, __LINE__);
  shapeGridSample3DTop(*bottoms[0], *bottoms[1], *tops[0], output_channel);
}

void GridSample3DBase::reshape() {
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kGridsample3dBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  shapeGridSample3DTop(*bottoms[0], *bottoms[1], *tops[0],
                       static_cast<const GridSample3DParameterBase*>(param)->output_channel);
}

}  // namespace mvrwrapper
}  // namespace hpc
