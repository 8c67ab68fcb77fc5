// "MainTransform": points mapped into the frame of a pooled region of a
// rectangle per batch item.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class MainTransformParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  uint64_t roi_pooled_w = 0;
  uint64_t roi_pooled_h = 0;
};

// The top copies the points; a rectangle bottom whose C is not 4 is only
// reported.
class MainTransformBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
