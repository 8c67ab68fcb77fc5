// Small pieces the operator classes share: tops shaped from a kernel shape
// query, settings blocks of a text layer, executors refreshed in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/tensor.h"

namespace hpc {
namespace mvrwrapper {

// Reshapes t to the first ndims of dims (innermost first, as the kernel
// library's shape queries give them); more than four dims is refused (7).
void reshapeToDims(Tensor& t, size_t ndims, const size_t* dims, const char* unit);

// Logs the message, then "mvr check failed" with 7, and throws check_error(7).
[[noreturn]] void refuseLayer(const char* unit, int line, const char* message);

// Throws check_error(7), with a log line of `unit`, when a top of the layer
// is one of its first `read` bottoms (those it reads). For a layer whose
// values come from other positions of its input, or whose top has another
// shape, writing in place replaces input it has still to read (a fuzzed
// NNUpsample in place overlapped its own copies, a HeatMap2Coord wrote past
// the end of its input).
void requireOutOfPlace(const LayerParameter& layer, const char* unit, int line, size_t read = SIZE_MAX);

// The named settings block of a text layer; an empty node when absent, so
// every read from it leaves the default.
PrototxtNode settingsBlock(PrototxtNode layer, const char* key);

// Copies the next stretch of weight data (the tensor's byte size) into the
// tensor; returns where the following stretch starts.
const void* loadWeightStretch(Tensor& weight, const void* data);

// Number of bottoms a text layer names.
inline size_t textBottomCount(PrototxtNode layer) { return layer.count("bottom"); }

inline float* floatData(const Tensor* t) {
  return t == nullptr ? nullptr : static_cast<float*>(t->getDataPtr());
}

// The executor of type E to refresh: `existing` when it is one, otherwise a
// new E (an executor of another type is deleted).
template <class E>
E* reuseExecutor(Executor* existing) {
  if (existing != nullptr && typeid(*existing) == typeid(E)) return static_cast<E*>(existing);
  delete existing;
  return new E();
}

}  // namespace mvrwrapper
}  // namespace hpc
