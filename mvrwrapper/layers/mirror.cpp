#include "mvrwrapper/layers/mirror.h"

#include <cstdint>

#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kMirrorParamUnit = "mvrwrapper/parameters/mirror_base_param";
constexpr const char* kMirrorLayerUnit = "mvrwrapper/layers/mirror_base";

void mirrorShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  // In place the reversal would read values it already wrote.
  MVR_REQUIRE(unit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  tops[0]->copyShapeFrom(*bottoms[0]);
}

template <typename T>
Executor* refresh(Executor* existing, const Tensor& bottom, const Tensor& top) {
  // A bottom whose element size changed gets an executor of the new size.
  auto* e = dynamic_cast<MirrorExecutorX86_ARM<T>*>(existing);
  if (e == nullptr) {
    delete existing;
    e = new MirrorExecutorX86_ARM<T>();
  }
  e->bottomData = static_cast<const T*>(bottom.getDataPtr());
  e->topData = static_cast<T*>(top.getDataPtr());
  e->rowLength = bottom.dim(0);
  e->rows = bottom.dim(1) * bottom.dim(2) * bottom.dim(3);
  return e;
}

}  // namespace

void MirrorParameterBase::inferShapes() { mirrorShape(kMirrorParamUnit, asTensors(bottoms), asTensors(tops)); }

void MirrorBase::reshape() { mirrorShape(kMirrorLayerUnit, bottoms, tops); }

// The executor type follows the element size, so FLOAT16 and UINT8 rows
// move whole elements and stay inside their tensors.
Executor* MirrorX86_ARM::createExecutor(Executor* existing) {
  const Tensor& b = *bottoms[0];
  const Tensor& t = *tops[0];
  switch (mvr_data_type_size(static_cast<uint32_t>(b.dataType()))) {
    case 1: return refresh<uint8_t>(existing, b, t);
    case 2: return refresh<uint16_t>(existing, b, t);
    case 8: return refresh<uint64_t>(existing, b, t);
    default: return refresh<float>(existing, b, t);
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
