// The CPU executor form shared by "Correlation", "Correlation1D" and
// "BTCostVolume": two images of one shape, a kernel object, a workspace.
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {

template <class P>
class PairCostExecutor : public Executor {
 public:
  mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* firstDesc = nullptr;
  const float* first = nullptr;
  const float* second = nullptr;
  const P* object = nullptr;
  size_t workspaceSize = 0;
  void* workspace = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

// The kernel reads the second image with the first one's descriptor: two
// bottoms of equal dims and type are required (9).
void requireSameImages(const Layer& layer, const char* unit);

template <class E, class P>
E* fillPairCost(Executor* existing, const Layer& layer, const P* object) {
  E* e = reuseExecutor<E>(existing);
  e->context = layer.param->context;
  e->firstDesc = &layer.bottoms[0]->desc;
  e->first = floatData(layer.bottoms[0]);
  e->second = floatData(layer.bottoms[1]);
  e->object = object;
  e->workspaceSize = layer.workspaceSize;
  e->workspace = layer.workspace;
  e->topDesc = &layer.tops[0]->desc;
  e->topData = floatData(layer.tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
