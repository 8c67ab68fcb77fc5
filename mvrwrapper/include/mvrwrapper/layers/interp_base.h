// "Interp": bilinear resize to an explicit size, by a zoom or a shrink
// factor, or to the plane of a second bottom.
#pragma once

#include "mvr_interp_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class InterpParameterBase : public LayerParameter {
 public:
  InterpParameterBase();
  ~InterpParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  template <class List>
  void shapeTop(const List& bottoms, Tensor& top);

  mvr_interp_param* interp = nullptr;
};

class InterpBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
