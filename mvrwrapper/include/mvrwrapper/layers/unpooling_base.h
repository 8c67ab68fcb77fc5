// "Unpooling": spreads a pooled map back over the plane it came from.
#pragma once

#include <array>
#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class UnpoolingParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // (W_out, H_out): the third bottom's plane, the given size, or the plane a
  // pooling with these settings came from. A size that comes out negative is
  // refused (7).
  std::array<size_t, 2> outputPlane(const std::vector<Tensor*>& bottoms) const;

  int32_t method = 0;  // 0 MAX, 1 AVE, 2 the undivided spread
  int32_t kernel_h = 0, kernel_w = 0, pad_h = 0, pad_w = 0, stride_h = 1, stride_w = 1;
  int32_t unpool_h = -1, unpool_w = -1;
};

class UnpoolingBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
