/*
 * Copies a parameter layer's stored weight into its top: createExecutor binds both buffers and
 * forward moves the raw values.
 */
#include "mvrwrapper/x86_arm/layers/parameter_x86_arm.h"

#include <cstring>

#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {

void ParameterExecutorX86_ARM::forward() {
  const int type = top->dataType();
  if (type != FLOAT32 && type != FLOAT16) return;
  // The count comes from the top, so the weight must hold at least that many values of the same
  // type.
  const size_t count = top->dim(0) * top->dim(1) * top->dim(2) * top->dim(3);
  std::memcpy(topData, weightData, count * (type == FLOAT32 ? 4 : 2));
}

Executor* ParameterX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const ParameterParameterBase*>(param);
  auto* e = reuseExecutor<ParameterExecutorX86_ARM>(existing);
  e->weight = &p->weight;
  e->weightData = p->weight.getDataPtr();
  e->top = tops[0];
  e->topData = tops[0]->getDataPtr();
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
