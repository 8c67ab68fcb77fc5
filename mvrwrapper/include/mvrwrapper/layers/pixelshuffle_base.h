// "PixelShuffle": depth to space by a whole factor r.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class PixelShuffleParameterBase : public LayerParameter {
 public:
  // A factor below 1 is refused (7).
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t upscale_factor = 1;
};

// (r W, r H, C / r^2, N).
void shapePixelShuffleTop(const Tensor& bottom, Tensor& top, int32_t factor);

class PixelShuffleBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
