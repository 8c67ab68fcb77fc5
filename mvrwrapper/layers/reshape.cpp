/*
 * Gives the top new dimensions over the bottom's unchanged bytes. The readers collect the
 * requested dims and normalise axis and numAxes; reshapeShape, used by both inferShapes and
 * reshape, turns them into four sizes and insists on an equal element count. bindData makes the
 * top share the bottom's memory, so forward() copies only if the two data pointers differ.
 */
#include "mvrwrapper/layers/reshape.h"

#include <cstring>
#include <limits>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kReshapeParamUnit = "mvrwrapper/parameters/reshape_base_param";
constexpr const char* kReshapeLayerUnit = "mvrwrapper/layers/reshape_base";

void reshapeShape(const char* unit, const ReshapeParameterBase& p, const Tensor& bottom, Tensor& top) {
  // The readers have already narrowed the dims to 32 bits, so a value that did not fit is refused
  // before the altered number is used.
  MVR_REQUIRE(unit, !p.dimOutOfRange, MVR_INVALID_ARGUMENTS);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_reshape_output_shape(p.axis, p.numAxes, p.dims.size(), p.dims.data(), &bottom.desc,
                                                  &ndims, dims));
  // The top views the bottom's bytes: more than four entries or another
  // element count would describe storage that is not there.
  const int64_t kept = static_cast<int64_t>(p.axis) + (4 - (static_cast<int64_t>(p.axis) + p.numAxes));
  // kept counts the axes outside the replaced range. Axis 1 with numAxes 3 keeps 1, leaving room
  // for three new dims; with numAxes 0 it keeps 4, so even one inserted dim is refused.
  MVR_REQUIRE(unit, kept + static_cast<int64_t>(p.dims.size()) <= 4, MVR_MISMATCHED_DIMENSIONS);
  uint64_t count = 1;
  // A wrapped product could equal the real count by chance: 2^32 * 2^32 wraps to 0 and would match
  // an empty bottom.
  for (size_t d : dims) MVR_REQUIRE(unit, !__builtin_mul_overflow(count, d, &count), MVR_MISMATCHED_DIMENSIONS);
  MVR_REQUIRE(unit, count == bottom.elementCount(), MVR_MISMATCHED_DIMENSIONS);
  // In place the top already is the bottom, so just its dims change.
  if (&top != &bottom) top.copyShapeFrom(bottom);
  top.reshape(dims);
}

// The axis is resolved first because numAxes is derived from it: axis -2 becomes 2, and an open
// numAxes then covers the remaining 4 - 2 = 2 axes.
void finishAxes(ReshapeParameterBase& p, bool numAxesGiven) {
  if (p.axis < 0) p.axis += 4;
  if (!numAxesGiven || p.numAxes == -1) p.numAxes = 4 - p.axis;
}

}  // namespace

void ReshapeParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ReshapeParameter& p = layer.reshape_param();
  dims.clear();
  dimOutOfRange = false;
  if (p.has_shape())
    for (int64_t d : p.shape().dim()) {
      // Tested before the cast, which would hide the overflow. The readers record it in the flag
      // rather than throw; the refusal follows in reshapeShape.
      if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) dimOutOfRange = true;
      dims.push_back(static_cast<int32_t>(d));
    }
  axis = p.has_axis() ? p.axis() : 0;
  numAxes = p.has_num_axes() ? p.num_axes() : -1;
  finishAxes(*this, p.has_num_axes());
}

void ReshapeParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p, shape;
  layer.getChild("reshape_param", p);
  p.getChild("shape", shape);
  dims.clear();
  dimOutOfRange = false;
  for (size_t i = 0, n = shape.count("dim"); i < n; ++i) {
    int64_t d = 0;
    if (!shape.getInt64("dim", i, d)) continue;
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) dimOutOfRange = true;
    dims.push_back(static_cast<int32_t>(d));
  }
  axis = 0;
  p.getInt("axis", axis);
  numAxes = -1;
  // The result separates a num_axes that was written from the -1 set above; finishAxes treats both
  // a missing one and an explicit -1 as "to the end".
  const bool given = p.getInt("num_axes", numAxes);
  finishAxes(*this, given);
}

void ReshapeParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kReshapeParamUnit, bottoms, 1, 1, tops, 1, 1);
  reshapeShape(kReshapeParamUnit, *this, *bottoms[0], *tops[0]);
}

void ReshapeBase::bindData() {
  MVR_REQUIRE_COUNTS(kReshapeLayerUnit, bottoms, 1, 1, tops, 1, 1);
  shareMemory(*tops[0], *bottoms[0]);
}

void ReshapeBase::reshape() { reshapeShape(kReshapeLayerUnit, *static_cast<ReshapeParameterBase*>(param), *bottoms[0], *tops[0]); }

void ReshapeExecutorX86_ARM::forward() {
  // Equal pointers mean shared memory: there is nothing to move, and memcpy must not be given
  // overlapping ranges.
  if (topData != bottomData && topData != nullptr && bottomData != nullptr)
    std::memcpy(topData, bottomData, bottomDesc->bytes);
}

// An existing executor is cast without a check, so it must be one this method made earlier. The
// pointers are refreshed on each call.
Executor* ReshapeX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ReshapeExecutorX86_ARM*>(existing) : new ReshapeExecutorX86_ARM();
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = bottoms[0]->getDataPtr();
  e->topDesc = &tops[0]->desc;
  e->topData = tops[0]->getDataPtr();
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
