/*
 * Guards layers that compare two inputs: it throws unless the first two bottoms agree in all four
 * dimensions and in data type.
 */
#include "mvrwrapper/x86_arm/layers/pair_cost_x86_arm.h"

#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {

void requireSameImages(const Layer& layer, const char* unit) {
  // Has to come first, because both bottoms are dereferenced right after.
  if (layer.bottoms.size() < 2) throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  const Tensor& a = *layer.bottoms[0];
  const Tensor& b = *layer.bottoms[1];
  for (int i = 0; i < 4; ++i)
    if (a.dim(i) != b.dim(i)) throwCheckError(unit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
  if (a.dataType() != b.dataType()) throwCheckError(unit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
}

}  // namespace mvrwrapper
}  // namespace hpc
