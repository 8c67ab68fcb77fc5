/*
 * Collapses a run of neighbouring axes of a tensor into one without moving any data. The two
 * parameter readers store the axes, inferShapes and reshape both derive the top's shape through
 * flattenShape, and bindData makes the top use the bottom's storage. Axes are counted from the
 * outermost, whereas Tensor::dim counts from the innermost.
 */
#include "mvrwrapper/layers/flatten.h"

#include "caffe/proto/caffe.pb.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kFlattenParamUnit = "mvrwrapper/parameters/flatten_base_param";
constexpr const char* kFlattenLayerUnit = "mvrwrapper/layers/flatten_base";

// Bottom sizes 2 x 3 x 4 x 5, outermost first, with axis 1 and endAxis 2 give out = {2, 12, 5, 1}:
// places left over stay 1 at the inner end. The sizes are copied to b before top changes, so top
// and bottom may be the same tensor.
void flattenShape(const char* unit, int32_t axis, int32_t endAxis, const Tensor& bottom, Tensor& top) {
  MVR_REQUIRE(unit, 0 <= axis && axis <= endAxis && endAxis <= 3, MVR_INVALID_ARGUMENTS);
  // Sizes in outer-first order.
  const size_t b[4] = {bottom.dim(3), bottom.dim(2), bottom.dim(1), bottom.dim(0)};
  size_t out[4] = {1, 1, 1, 1};
  size_t n = 0;
  for (int32_t i = 0; i < axis; ++i) out[n++] = b[i];
  size_t merged = 1;
  for (int32_t i = axis; i <= endAxis; ++i) merged *= b[i];
  out[n++] = merged;
  for (int32_t i = endAxis + 1; i < 4; ++i) out[n++] = b[i];
  if (&top != &bottom) top.copyShapeFrom(bottom);
  top.reshape(out[3], out[2], out[1], out[0]);
}

}  // namespace

void FlattenParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::FlattenParameter& p = layer.flatten_param();
  axis = p.axis();
  endAxis = p.end_axis();
  // A negative axis counts back from the end, so -1 becomes 3. Anything below -4 stays negative
  // and is refused later by flattenShape.
  if (axis < 0) axis += 4;
  if (endAxis < 0) endAxis += 4;
}

void FlattenParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("flatten_param", p);
  axis = 1;
  endAxis = -1;
  p.getInt("axis", axis);
  p.getInt("end_axis", endAxis);
  if (axis < 0) axis += 4;
  if (endAxis < 0) endAxis += 4;
}

void FlattenParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kFlattenParamUnit, bottoms, 1, 1, tops, 1, 1);
  flattenShape(kFlattenParamUnit, axis, endAxis, *bottoms[0], *tops[0]);
}

void FlattenBase::bindData() {
  MVR_REQUIRE_COUNTS(kFlattenLayerUnit, bottoms, 1, 1, tops, 1, 1);
  shareMemory(*tops[0], *bottoms[0]);
}

void FlattenBase::reshape() {
  auto* p = static_cast<FlattenParameterBase*>(param);
  flattenShape(kFlattenLayerUnit, p->axis, p->endAxis, *bottoms[0], *tops[0]);
}

Executor* FlattenX86_ARM::createExecutor(Executor* existing) {
  return existing != nullptr ? existing : new FlattenExecutorX86_ARM();
}

}  // namespace mvrwrapper
}  // namespace hpc
