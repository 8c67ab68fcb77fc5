// "ReflectionPad": mirror extension of the two spatial dims, the edge not
// repeated. A pad outside [0, d) is refused (7): the mirror would leave the
// plane.
#pragma once

#include <cstdint>

#include "mvr_reflection_pad_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class ReflectionPadParameterBase : public LayerParameter {
 public:
  ReflectionPadParameterBase();
  ~ReflectionPadParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // The kernel's shape and check follow unless only the formula is asked.
  void shapeTop(const Tensor& bottom, Tensor& top, bool withKernel) const;

  int32_t pad_w = 0;
  int32_t pad_h = 0;
  mvr_reflection_pad_param* pad = nullptr;

 private:
  void init();
};

class ReflectionPadBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
