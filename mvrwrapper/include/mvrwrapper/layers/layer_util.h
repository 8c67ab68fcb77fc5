// What the operator types share: refusal of malformed descriptions, shapes
// from dim arrays, memory sharing between a top and its bottom, typed data
// pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/tensor.h"

// Logs "mvr check failed, <status>" and throws check_error(status) unless
// the condition holds.
#define MVR_REQUIRE(unit, condition, status)                                          \
  do {                                                                                \
    if (!(condition)) ::hpc::mvrwrapper::throwCheckError(unit, __LINE__, status);     \
  } while (0)

// A description with another number of bottoms or tops than the type takes
// is refused with status 7 before any tensor is touched.
#define MVR_REQUIRE_COUNTS(unit, bottoms, bottomsLo, bottomsHi, tops, topsLo, topsHi)         \
  MVR_REQUIRE(unit,                                                                         \
              (bottoms).size() >= (bottomsLo) && (bottoms).size() <= (bottomsHi) &&         \
                  (tops).size() >= (topsLo) && (tops).size() <= (topsHi),                   \
              MVR_INVALID_ARGUMENTS)

namespace hpc {
namespace mvrwrapper {

constexpr size_t kAnyCount = ~size_t{0};

// The model's tensors seen as plain tensors, so one shape rule serves the
// parameter set and the layer.
inline std::vector<Tensor*> asTensors(const std::vector<ModelTensor*>& tensors) {
  return std::vector<Tensor*>(tensors.begin(), tensors.end());
}

// An axis counted from the outermost dim (0 = batch) as a dim index.
inline int dimIndexOfAxis(int axis) { return 3 - axis; }

// Four dims from a kernel shape query, data type kept.
inline void reshapeTo(Tensor& tensor, const size_t dims[4]) { tensor.reshape(dims); }

// The top reads and writes the bottom's storage (a Memory or a caller's
// pointer) without owning it.
void shareMemory(Tensor& top, const Tensor& bottom);


// The fields most executors run on: the parameter set's kernel context and
// bottom 0 and top 0 with the data pointers they had at capture time.
class KernelExecutor : public Executor {
 public:
  void capture(const Layer& layer);

  const mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

// The same with the kernel parameter object the parameter set owns.
template <typename Object>
class ObjectKernelExecutor : public KernelExecutor {
 public:
  void capture(const Layer& layer, const Object* kernelObject) {
    KernelExecutor::capture(layer);
    object = kernelObject;
  }
  const Object* object = nullptr;
};

// The layer's executor of type E, made on the first call and refreshed after.
template <typename E>
E* reuseOrMake(Executor* existing) {
  return existing != nullptr ? static_cast<E*>(existing) : new E();
}

}  // namespace mvrwrapper
}  // namespace hpc
