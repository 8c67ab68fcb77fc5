/*
 * Reorders the four axes of a tensor by a permutation. setDims turns the configured axis list,
 * outermost first, into dim indices counted from the innermost and records in valid whether they
 * form a permutation; transposeShape refuses to go on without that. reshape then writes a block of
 * twelve int32 values: bottom strides, top strides and permutation. The executor reads that block
 * to scatter the elements, so the layer, which owns it, must outlive the executor, and reshape
 * must run before createExecutor.
 */
#include "mvrwrapper/layers/transpose.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kTransposeParamUnit = "mvrwrapper/parameters/transpose_base_param";
constexpr const char* kTransposeLayerUnit = "mvrwrapper/layers/transpose_base";
constexpr size_t kBlockBytes = 12 * sizeof(int32_t);

void transposeShape(const char* unit, const TransposeParameterBase& p, const Tensor& bottom, Tensor& top) {
  MVR_REQUIRE(unit, p.valid && &top != &bottom, MVR_INVALID_ARGUMENTS);
  // The parameter block holds strides as int32.
  MVR_REQUIRE(unit, bottom.elementCount() <= static_cast<size_t>(INT32_MAX), MVR_INVALID_ARGUMENTS);
  if (top.dataType() != bottom.dataType()) top.setDataType(bottom.dataType());
  top.reshape(bottom.dim(p.permutation[0]), bottom.dim(p.permutation[1]), bottom.dim(p.permutation[2]),
              bottom.dim(p.permutation[3]));
}

// Moves elements of `size` bytes; the bottom is walked d0 innermost.
template <size_t size>
void transposeElements(const unsigned char* x, unsigned char* y, const int32_t* block, const mvr_tensor_desc& b) {
  const int32_t* topStrides = block + 4;
  const int32_t* perm = block + 8;
  size_t u[4] = {0, 0, 0, 0};
  // Inverts the mapping, so that u[k] is the step in the top for one step along bottom dim k. With
  // bottom dims 3, 2, 1, 1 and permutation 1, 0, 2, 3 the top strides are 1, 2, 6, 6 and u is 2,
  // 1, 6, 6; the element at i0 = 2, i1 = 0 goes from index 2 to index 4.
  for (int j = 0; j < 4; ++j) u[perm[j]] = static_cast<size_t>(topStrides[j]);
  size_t i = 0;
  for (size_t i3 = 0; i3 < b.dims[3]; ++i3)
    for (size_t i2 = 0; i2 < b.dims[2]; ++i2)
      for (size_t i1 = 0; i1 < b.dims[1]; ++i1) {
        const size_t row = i3 * u[3] + i2 * u[2] + i1 * u[1];
        for (size_t i0 = 0; i0 < b.dims[0]; ++i0, ++i)
          std::memcpy(y + (row + i0 * u[0]) * size, x + i * size, size);
      }
}

}  // namespace

void TransposeParameterBase::setDims(const int64_t* values, size_t n) {
  valueCount = n;
  valid = n <= 4;
  // An axis list of 0, 2, 3, 1 gives permutation 2, 0, 1, 3: the top's innermost dim is the
  // bottom's dim 2. A longer list writes only its first four values, and a shorter one leaves the
  // other entries as they were.
  for (size_t i = 0; i < n && i < 4; ++i) permutation[3 - i] = static_cast<int32_t>(3 - values[i]);
  bool seen[4] = {false, false, false, false};
  for (int32_t v : permutation) {
    // The range is tested first because v then indexes seen.
    if (v < 0 || v > 3 || seen[v]) {
      valid = false;
      break;
    }
    seen[v] = true;
  }
}

void TransposeParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  std::vector<int64_t> values(layer.transpose_param().dim().begin(), layer.transpose_param().dim().end());
  setDims(values.data(), values.size());
}

void TransposeParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("transpose_param", p);
  std::vector<int64_t> values;
  for (size_t i = 0, n = p.count("dim"); i < n; ++i) {
    // An entry that cannot be read stays -1, which setDims maps to 4 and so marks the list
    // invalid.
    int64_t v = -1;
    p.getInt64("dim", i, v);
    values.push_back(v);
  }
  setDims(values.data(), values.size());
}

void TransposeParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kTransposeParamUnit, bottoms, 1, 1, tops, 1, 1);
  transposeShape(kTransposeParamUnit, *this, *bottoms[0], *tops[0]);
}

TransposeBase::~TransposeBase() { delete block; }

void TransposeBase::bindData() {
  // A second call keeps the block, which would leak if it were replaced.
  if (block != nullptr) return;
  block = createMemory(0);
  MVR_REQUIRE(kTransposeLayerUnit, block != nullptr, MVR_NULL_POINTER);
  block->reserve(1);
  block->reserve(kBlockBytes);
}

void TransposeBase::reshape() {
  MVR_REQUIRE_COUNTS(kTransposeLayerUnit, bottoms, 1, 1, tops, 1, 1);
  auto* p = static_cast<TransposeParameterBase*>(param);
  transposeShape(kTransposeLayerUnit, *p, *bottoms[0], *tops[0]);
  if (block == nullptr) bindData();
  // The strides of a tensor with values stay under its count (checked in
  // the shape); those of an empty one, which moves nothing, are left 0, as
  // the product of its other axes may pass any integer.
  int32_t values[12];
  for (const Tensor* t : {bottoms[0], tops[0]}) {
    // transposeShape has refused a top equal to the bottom, so this comparison tells the two
    // apart. Dims 4, 3, 2, 5 from the innermost give strides 1, 4, 12, 24.
    int32_t* s = t == bottoms[0] ? values : values + 4;
    const bool empty = t->elementCount() == 0;
    s[0] = 1;
    for (int k = 1; k < 4; ++k) s[k] = empty ? 0 : s[k - 1] * static_cast<int32_t>(t->dim(k - 1));
  }
  for (int j = 0; j < 4; ++j) values[8 + j] = p->permutation[j];
  block->copyIn(values, kBlockBytes);
}

void TransposeExecutorX86_ARM::forward() {
  const auto* x = static_cast<const unsigned char*>(bottomData);
  auto* y = static_cast<unsigned char*>(topData);
  // Transposing only moves bytes, so the element size picks the routine and the data type itself
  // does not matter.
  switch (mvr_data_type_size(static_cast<uint32_t>(dataType))) {
    case 1: transposeElements<1>(x, y, block, *bottomDesc); break;
    case 2: transposeElements<2>(x, y, block, *bottomDesc); break;
    case 4: transposeElements<4>(x, y, block, *bottomDesc); break;
    case 8: transposeElements<8>(x, y, block, *bottomDesc); break;
    default: break;
  }
}

Executor* TransposeX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<TransposeExecutorX86_ARM*>(existing) : new TransposeExecutorX86_ARM();
  e->dataType = bottoms[0]->dataType();
  e->count = bottoms[0]->elementCount();
  e->bottomData = bottoms[0]->getDataPtr();
  e->topData = tops[0]->getDataPtr();
  e->block = static_cast<const int32_t*>(block->data());
  e->bottomDesc = &bottoms[0]->desc;
  e->topDesc = &tops[0]->desc;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
