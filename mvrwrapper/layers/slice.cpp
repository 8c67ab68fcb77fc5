/*
 * Cuts one bottom tensor into several tops along one axis. The parameter side reads the axis and
 * cut points and infers model shapes; the layer side repeats the shape work on its own tensors
 * through the same sliceShapes. When a top is the bottom itself, reshape keeps the old descriptor
 * in savedBottom, check turns that into a workspace request, and createExecutor hands the
 * workspace to the executor as staging memory. So reshape, check and createExecutor must run in
 * that order.
 */
#include "mvrwrapper/layers/slice.h"

#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSliceParamUnit = "mvrwrapper/parameters/slice_base_param";
constexpr const char* kSliceLayerUnit = "mvrwrapper/layers/slice_base";
constexpr const char* kSliceCpuUnit = "mvrwrapper/x86_arm/layers/slice_x86_arm";

const char* nameOf(const ModelTensor* t) { return t->name.c_str(); }

const char* nameOf(const Tensor* t) {
  const auto* named = dynamic_cast<const NamedTensor*>(t);
  return named != nullptr ? named->name.c_str() : "";
}

template <typename T>
void warnInPlace(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<T*>& tops) {
  for (T* top : tops)
    if (top == bottoms[0]) MVR_LOG(unit, "Slice does not support in-place operation. %s\n", nameOf(top));
}

// Shapes the tops; `bottom` is the bottom's descriptor as the slice reads it.
void sliceShapes(const char* unit, int32_t sliceDim, const std::vector<int64_t>& points,
                 const mvr_tensor_desc& bottom, const std::vector<Tensor*>& tops) {
  // The sign of sliceDim is tested before the cast, as a negative value would turn into a huge
  // unsigned one.
  MVR_REQUIRE(unit, sliceDim >= 0 && sliceDim <= 3 && bottom.ndims >= 1 && bottom.ndims <= 4 &&
                        static_cast<uint64_t>(sliceDim) < bottom.ndims,
              MVR_INVALID_ARGUMENTS);
  // Points must cut the extent into non-empty pieces in order.
  const uint64_t extent = bottom.dims[bottom.ndims - 1 - static_cast<size_t>(sliceDim)];
  std::vector<size_t> cuts;
  // Starting at 0 makes a first point of 0 fail. With an extent of 10, points 3 and 7 pass and
  // leave pieces of 3, 4 and 3, while a repeated 3 or a point of 10 is refused.
  int64_t previous = 0;
  for (int64_t p : points) {
    MVR_REQUIRE(unit, p > previous && static_cast<uint64_t>(p) < extent, MVR_INVALID_ARGUMENTS);
    cuts.push_back(static_cast<size_t>(p));
    previous = p;
  }
  // Four extents per top in one flat array, which the shape call sees as rows of four; top i
  // starts at 4 * i.
  std::vector<size_t> rows(4 * tops.size());
  size_t ndims = 4;
  MVR_CHECK_STATUS(unit, mvr_slice_output_shape(static_cast<size_t>(sliceDim), tops.size(), cuts.size(),
                                                cuts.data(), &bottom, &ndims,
                                                reinterpret_cast<size_t(*)[4]>(rows.data())));
  for (size_t i = 0; i < tops.size(); ++i) reshapeTo(*tops[i], &rows[4 * i]);
}

void readPoints(const caffe::SliceParameter& p, std::vector<int64_t>& points) {
  points.clear();
  for (uint32_t v : p.slice_point()) points.push_back(v);
}

}  // namespace

void SliceParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::SliceParameter& p = layer.slice_param();
  axis = p.has_axis() ? p.axis() : 0;
  // A negative axis counts from the end of four axes, so -3 becomes 1; what is still out of range
  // is refused later in sliceShapes.
  if (axis < 0) axis += 4;
  sliceDim = p.has_slice_dim() ? static_cast<int32_t>(p.slice_dim()) : axis;
  readPoints(p, points);
}

void SliceParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("slice_param", p);
  axis = 0;
  p.getInt("axis", axis);
  if (axis < 0) axis += 4;
  sliceDim = axis;
  p.getInt("slice_dim", sliceDim);
  points.clear();
  for (size_t i = 0, n = p.count("slice_point"); i < n; ++i) {
    int64_t v = 0;
    if (p.getInt64("slice_point", i, v)) points.push_back(v);
  }
}

void SliceParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kSliceParamUnit, bottoms, 1, 1, tops, 1, kAnyCount);
  const std::vector<Tensor*> b = asTensors(bottoms), t = asTensors(tops);
  warnInPlace(kSliceParamUnit, b, tops);
  // A copy, because reshaping a top that is also the bottom would alter the original descriptor.
  const mvr_tensor_desc bottom = bottoms[0]->desc;
  sliceShapes(kSliceParamUnit, sliceDim, points, bottom, t);
}

void SliceBase::reshape() {
  MVR_REQUIRE_COUNTS(kSliceLayerUnit, bottoms, 1, 1, tops, 1, kAnyCount);
  auto* p = static_cast<SliceParameterBase*>(param);
  // Cleared on each reshape, since a non-zero count left from an earlier in-place run would make
  // check and createExecutor treat this one as in place.
  savedBottom = mvr_tensor_desc{};
  sliceDim = p->sliceDim;
  warnInPlace(kSliceLayerUnit, bottoms, tops);
  // In place, the top is smaller than the bottom it writes into (the net
  // keeps the memory for the whole bottom) and the bottom is read from a
  // copy of its descriptor.
  for (Tensor* top : tops)
    if (top == bottoms[0]) savedBottom = bottoms[0]->desc;
  const mvr_tensor_desc bottom = bottoms[0]->desc;
  sliceShapes(kSliceLayerUnit, sliceDim, p->points, bottom, tops);
}

void SliceX86_ARM::check() { workspaceSize = savedBottom.count != 0 ? savedBottom.bytes : 0; }

void SliceExecutorX86_ARM::forward() {
  const void* source = bottomData;
  // In place, writing the tops would overwrite values still to be read, so the source is first
  // copied aside in full, by the byte count of the descriptor saved before the reshape.
  if (staging != nullptr) {
    std::memcpy(staging, bottomData, bottomDesc.bytes);
    source = staging;
  }
  MVR_CHECK_STATUS(kSliceCpuUnit, mvr_slice_forward(context, static_cast<size_t>(sliceDim), topDescs.size(), &bottomDesc,
                                               source, topDescs.data(), topData.data()));
}

Executor* SliceX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<SliceExecutorX86_ARM*>(existing) : new SliceExecutorX86_ARM();
  e->context = param->context;
  e->sliceDim = sliceDim;
  const bool inPlace = savedBottom.count != 0;
  e->bottomDesc = inPlace ? savedBottom : bottoms[0]->desc;
  e->bottomData = bottoms[0]->getDataPtr();
  e->staging = inPlace ? workspace : nullptr;
  e->topDescs.resize(tops.size());
  e->topData.resize(tops.size());
  for (size_t i = 0; i < tops.size(); ++i) {
    e->topDescs[i] = &tops[i]->desc;
    e->topData[i] = tops[i]->getDataPtr();
  }
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
