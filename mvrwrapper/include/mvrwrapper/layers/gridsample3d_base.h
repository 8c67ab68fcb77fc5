// "GridSample3D": a volume sampled trilinearly at grid points.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class GridSample3DParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t padding_mode = 0;
  int32_t align_corners = 0;
  int32_t output_channel = 0;
};

// (grid d1, grid d2, output_channel, volume d3); a negative channel count
// is refused (7).
void shapeGridSample3DTop(const Tensor& volume, const Tensor& grid, Tensor& top, int32_t channels);

class GridSample3DBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
