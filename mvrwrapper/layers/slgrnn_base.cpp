#include "mvrwrapper/layers/slgrnn_base.h"

#include "mvr_recurrent_shape.h"

namespace hpc {
namespace mvrwrapper {

SlgrnnParameterBase::SlgrnnParameterBase()
    : SlRecurrentParameterCommon(3, mvr_slgrnn_output_shape, mvr_slgrnn_check,
                                 "mvrwrapper/parameters/slgrnn_base_param") {}

// The top's shape and the kernel check against the model's weights.
void SlgrnnBase::reshape() {
  if (bottoms.empty() || tops.empty()) return;
  const auto* p = static_cast<const SlgrnnParameterBase*>(param);
  p->shapeTop(*bottoms[0], *tops[0]);
  p->checkTensors(bottoms, *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
