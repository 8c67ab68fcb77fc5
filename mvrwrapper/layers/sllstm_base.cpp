/*
 * Binds the shared recurrent parameter code to the mvr_sllstm shape and check functions, and lets
 * the layer's reshape size its top through that parameter, doing nothing without a bottom and a
 * top.
 */
#include "mvrwrapper/layers/sllstm_base.h"

#include "mvr_recurrent_shape.h"

namespace hpc {
namespace mvrwrapper {

SllstmParameterBase::SllstmParameterBase()
    : SlRecurrentParameterCommon(4, mvr_sllstm_output_shape, mvr_sllstm_check,
                                 "mvrwrapper/parameters/sllstm_base_param") {}

// The top's shape only.
void SllstmBase::reshape() {
  if (bottoms.empty() || tops.empty()) return;
  static_cast<const SllstmParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
