#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

void sameShapeAsBottom(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
}

void UnaryKernelExecutor::forward() {
  const int status = kernel_(context, bottomDesc, bottomData, topDesc, topData);
  if (status != 0) throwCheckError(unit_, __LINE__, status);
}

}  // namespace mvrwrapper
}  // namespace hpc
