#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

void shareMemory(Tensor& top, const Tensor& bottom) {
  if (&top == &bottom) return;
  // Under MT_RawPtr the memory field is the caller's pointer; passing it on
  // with the flag keeps that meaning.
  void* storage = bottom.isRawPtr() ? bottom.getDataPtr() : static_cast<void*>(bottom.getMemory());
  top.setMemory(static_cast<Memory*>(storage), bottom.getFlags() & ~uint32_t{MT_OwnsMemory});
}

void KernelExecutor::capture(const Layer& layer) {
  context = layer.param->context;
  bottomDesc = &layer.bottoms[0]->desc;
  bottomData = floatData(layer.bottoms[0]);
  topDesc = &layer.tops[0]->desc;
  topData = floatData(layer.tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
