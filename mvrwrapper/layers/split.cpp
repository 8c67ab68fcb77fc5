/*
 * Gives each top the bottom's shape and memory, so that one tensor can feed several consumers.
 * inferShapes and reshape copy the shape, while bindData shares the memory.
 */
#include "mvrwrapper/layers/split.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSplitParamUnit = "mvrwrapper/parameters/split_base_param";
constexpr const char* kSplitLayerUnit = "mvrwrapper/layers/split_base";

}  // namespace

void SplitParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kSplitParamUnit, bottoms, 1, 1, tops, 1, kAnyCount);
  // A top that is the bottom already has the shape and is skipped.
  for (ModelTensor* top : tops)
    if (top != bottoms[0]) top->copyShapeFrom(*bottoms[0]);
}

void SplitBase::bindData() {
  MVR_REQUIRE_COUNTS(kSplitLayerUnit, bottoms, 1, 1, tops, 1, kAnyCount);
  for (Tensor* top : tops) shareMemory(*top, *bottoms[0]);
}

void SplitBase::reshape() {
  MVR_REQUIRE_COUNTS(kSplitLayerUnit, bottoms, 1, 1, tops, 1, kAnyCount);
  for (Tensor* top : tops)
    if (top != bottoms[0]) top->copyShapeFrom(*bottoms[0]);
}

Executor* SplitX86_ARM::createExecutor(Executor* existing) {
  // The executor is handed back unfilled: it gets no tensor pointers here.
  return existing != nullptr ? existing : new SplitExecutorX86_ARM();
}

}  // namespace mvrwrapper
}  // namespace hpc
