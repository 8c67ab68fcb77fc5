/*
 * Picks the top_k largest values along one axis, or over a whole image when no axis is set, and
 * writes their positions, their values or both. check() tests the data type and top_k and sizes
 * the workspace; createExecutor() then chooses the float or unsigned char executor, and filled()
 * copies pointers and settings into it. forward() ranks one row after another in that one
 * workspace, so its rows can't run in parallel as they stand.
 */
#include "mvrwrapper/x86_arm/layers/argmax_x86_arm.h"

#include <algorithm>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kArgmaxX86ArmUnit = "mvrwrapper/x86_arm/layers/argmax_x86_arm";

struct Entry {
  float value;
  int32_t index;
};
static_assert(sizeof(Entry) == 8, "one ranked entry is 8 bytes");

template <class E>
Executor* filled(Executor* existing, const Layer& layer) {
  const auto* p = static_cast<const ArgMaxParameterBase*>(layer.param);
  auto* e = reuseExecutor<ArgMaxExecutorX86_ARM<E>>(existing);
  e->bottomData = static_cast<const E*>(layer.bottoms[0]->getDataPtr());
  e->bottom = layer.bottoms[0];
  e->out_max_val = p->out_max_val;
  e->top_k = p->top_k;
  e->has_axis = p->has_axis;
  e->axis = p->axis;
  e->workspace = layer.workspace;
  e->topData = static_cast<E*>(layer.tops[0]->getDataPtr());
  return e;
}

}  // namespace

template <class E>
void ArgMaxExecutorX86_ARM<E>::forward() {
  const size_t count = bottom->dim(0) * bottom->dim(1) * bottom->dim(2) * bottom->dim(3);
  // Dimension 0 is the innermost while axis counts from the outermost, hence 3 - axis. For dims 4,
  // 3, 5, 2 and axis 1, A is 5, inner is 4 * 3 = 12 and there are 120 / 5 = 24 rows.
  const size_t A = has_axis ? bottom->dim(3 - axis) : bottom->dim(0) * bottom->dim(1) * bottom->dim(2);
  size_t inner = 1;
  if (has_axis)
    for (int i = 0; i < 3 - axis; ++i) inner *= bottom->dim(i);
  // An A of zero would divide by zero in the next step.
  if (A == 0 || inner == 0) return;
  const size_t rows = count / A;
  Entry* entries = static_cast<Entry*>(workspace);
  const auto stronger = [](const Entry& a, const Entry& b) { return a.value > b.value; };
  for (size_t r = 0; r < rows; ++r) {
    // In the example above, row 13 gives o = 1 and i = 1, so its entry j is read at (5 + j) * 12 +
    // 1.
    const size_t o = r / inner, i = r % inner;
    for (size_t j = 0; j < A; ++j)
      entries[j] = {static_cast<float>(bottomData[(o * A + j) * inner + i]), static_cast<int32_t>(j)};
    // partial_sort needs top_k <= A, which check() tests, and leaves the order of equal values
    // open.
    std::partial_sort(entries, entries + top_k, entries + A, stronger);
    for (size_t j = 0; j < top_k; ++j) {
      const E index = static_cast<E>(entries[j].index);
      const E value = static_cast<E>(entries[j].value);
      if (out_max_val && has_axis) {
        topData[(o * top_k + j) * inner + i] = value;
      } else if (out_max_val) {
        // With no axis, a row fills 2 * top_k places: first the indexes, then the values.
        topData[r * 2 * top_k + j] = index;
        topData[r * 2 * top_k + top_k + j] = value;
      } else {
        topData[(o * top_k + j) * inner + i] = index;
      }
    }
  }
}

template class ArgMaxExecutorX86_ARM<float>;
template class ArgMaxExecutorX86_ARM<unsigned char>;

void ArgMaxX86_ARM::check() {
  const auto* p = static_cast<const ArgMaxParameterBase*>(param);
  const Tensor& bottom = *bottoms[0];
  const int type = bottom.dataType();
  if (type == FLOAT16) MVR_LOG(kArgmaxX86ArmUnit, "ARM ArgMax not supports fp16 now.\n\n");
  if (type == UINT8 && bottom.dim(2) > 255) MVR_LOG(kArgmaxX86ArmUnit, "ArgMax uint8 not supports input_channel > 255.\n\n");
  if (type == UINT8 && p->out_max_val) MVR_LOG(kArgmaxX86ArmUnit, "ArgMax not supports output max val now.\n\n");
  // Without an executor the net would have nothing to run.
  if ((type != FLOAT32 && type != UINT8) || tops[0]->dataType() != type)
    throwCheckError(kArgmaxX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  const size_t A = p->rankedExtent(bottom);
  // The selection keeps top_k of the row's A entries in the workspace.
  if (p->top_k < 1 || p->top_k > A) throwCheckError(kArgmaxX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // Room for a single row of Entry, whose 8 bytes the static_assert pins.
  workspaceSize = 8 * A;
}

Executor* ArgMaxX86_ARM::createExecutor(Executor* existing) {
  // check() accepts FLOAT32 and UINT8 alone, so whatever isn't UINT8 here is float.
  if (bottoms[0]->dataType() == UINT8) return filled<unsigned char>(existing, *this);
  return filled<float>(existing, *this);
}

}  // namespace mvrwrapper
}  // namespace hpc
