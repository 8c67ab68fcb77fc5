/*
 * Reverses data in one of two ways, chosen by the number of bottoms. With a single bottom, whole
 * blocks along the outermost dimension are copied in opposite order; with two, the first holds
 * sequence indicators, the second the data, and the kernel does the work. reverseShape limits the
 * layer to these two cases, and createExecutor picks the matching executor.
 */
#include "mvrwrapper/layers/reverse.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include <cstring>

#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kReverseParamUnit = "mvrwrapper/parameters/reverse_base_param";
constexpr const char* kReverseLayerUnit = "mvrwrapper/layers/reverse_base";
constexpr const char* kReverseCpuUnit = "mvrwrapper/x86_arm/layers/reverse_x86_arm";

void reverseShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                  bool checkSequences) {
  // Neither one nor two bottoms would leave the layer without an executor.
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 2, tops, 1, 1);
  // The data is the last bottom: index 0 when alone, index 1 behind the indicators.
  const Tensor& data = *bottoms[bottoms.size() - 1];
  // Working in place would overwrite blocks at the far end before they are read.
  MVR_REQUIRE(unit, tops[0] != bottoms[0] && tops[0] != &data, MVR_INVALID_ARGUMENTS);
  tops[0]->copyShapeFrom(data);
  // inferShapes leaves this check out; reshape does it.
  if (bottoms.size() == 2 && checkSequences)
    MVR_CHECK_STATUS(unit, mvr_reverse_check(&bottoms[0]->desc, &bottoms[1]->desc, &tops[0]->desc));
}

}  // namespace

void ReverseParameterBase::inferShapes() { reverseShape(kReverseParamUnit, asTensors(bottoms), asTensors(tops), false); }

void ReverseBase::reshape() { reverseShape(kReverseLayerUnit, bottoms, tops, true); }

void ReverseExecutorX86_ARM1::forward() {
  const mvr_tensor_desc& d = *bottomDesc;
  // Must stay ahead of the division, as an empty tensor may have an outer size of 0.
  if (d.count == 0) return;
  const size_t outer = d.dims[d.ndims - 1];
  const size_t block = d.bytes / outer;
  const auto* x = static_cast<const unsigned char*>(bottomData);
  auto* y = static_cast<unsigned char*>(topData);
  // With 24 bytes and an outer size of 3, a block is 8 bytes: block 0 goes to offset 16, block 1
  // to 8 and block 2 to 0. The order inside a block does not change.
  for (size_t i = 0; i < outer; ++i) std::memcpy(y + (outer - 1 - i) * block, x + i * block, block);
}

void ReverseExecutorX86_ARM2::forward() {
  MVR_CHECK_STATUS(kReverseCpuUnit, mvr_reverse_forward(context, &kOne, indicatorDesc, indicatorData, dataDesc, data, &kZero,
                                                 topDesc, topData));
}

// The cast of an existing executor follows the present number of bottoms, so that number must be
// the same as when the executor was made.
Executor* ReverseX86_ARM::createExecutor(Executor* existing) {
  if (bottoms.size() == 1) {
    auto* e = existing != nullptr ? static_cast<ReverseExecutorX86_ARM1*>(existing) : new ReverseExecutorX86_ARM1();
    e->bottomDesc = &bottoms[0]->desc;
    e->bottomData = bottoms[0]->getDataPtr();
    e->topData = tops[0]->getDataPtr();
    return e;
  }
  if (bottoms.size() == 2) {
    auto* e = existing != nullptr ? static_cast<ReverseExecutorX86_ARM2*>(existing) : new ReverseExecutorX86_ARM2();
    e->context = param->context;
    e->indicatorDesc = &bottoms[0]->desc;
    e->indicatorData = floatData(bottoms[0]);
    e->dataDesc = &bottoms[1]->desc;
    e->data = floatData(bottoms[1]);
    e->topDesc = &tops[0]->desc;
    e->topData = floatData(tops[0]);
    return e;
  }
  return existing;
}

}  // namespace mvrwrapper
}  // namespace hpc
