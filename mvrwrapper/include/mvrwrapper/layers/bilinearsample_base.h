// "BilinearSample": an image sampled at a grid of normalised positions.
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class BilinearSampleParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

// The top takes the image's dims (bottom 1), then the kernel check.
void shapeBilinearSampleTop(const Tensor& grid, const Tensor& image, Tensor& top);

class BilinearSampleBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
