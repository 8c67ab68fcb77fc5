/*
 * Gives the top one value per outermost index (dim 3) of the bottom, first for the parameter and
 * again when the layer is reshaped.
 */
#include "mvrwrapper/layers/getsum_base.h"

#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {

void GetSumParameterBase::inferShapes() {
  requireOutOfPlace(*this, "mvrwrapper/parameters/getsum_base_param", __LINE__);
  if (!bottoms.empty() && !tops.empty()) tops[0]->reshape(1, 1, 1, bottoms[0]->dim(3));
}

void GetSumBase::reshape() {
  if (!bottoms.empty() && !tops.empty()) tops[0]->reshape(1, 1, 1, bottoms[0]->dim(3));
}

}  // namespace mvrwrapper
}  // namespace hpc
