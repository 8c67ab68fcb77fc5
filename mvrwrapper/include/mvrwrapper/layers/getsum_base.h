// "GetSum": one thresholded sum per batch item, top (1, 1, 1, N).
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class GetSumParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class GetSumBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
