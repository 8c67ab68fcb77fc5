// "ArgMax": the top_k positions (and optionally values) along an axis, or
// over each batch item's flattened values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class ArgMaxParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // With has_axis the top is the bottom with d(3 - axis) = top_k, without
  // (1, top_k, 2 or 1, N). An axis outside 0..3 is refused (7).
  void shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const;
  // The number of values ranked per row and the stride between them.
  size_t rankedExtent(const Tensor& bottom) const;

  bool out_max_val = false;
  bool has_axis = false;
  int32_t axis = 3;
  size_t top_k = 1;
};

class ArgMaxBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
