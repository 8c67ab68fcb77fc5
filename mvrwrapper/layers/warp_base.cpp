/*
 * Gives each top the first bottom's shape; an in-place top is left alone.
 */
#include "mvrwrapper/layers/warp_base.h"

namespace hpc {
namespace mvrwrapper {

void WarpBase::reshape() {
  if (bottoms.empty()) return;
  for (Tensor* top : tops)
    if (top != bottoms[0]) top->copyShapeFrom(*bottoms[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
