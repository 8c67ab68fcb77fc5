// Helpers shared by the package's own engine layer types: refusals with a
// message, checked size arithmetic, the settings' integer conversions and
// float views of tensors.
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

namespace own_layer {

// Logs "<layer name>: <text>" with the engine's prefix and throws
// check_error(status). Refusals of the settings and shapes go through here.
[[noreturn]] void refuse(const char* unit, int line, const std::string& layer, int status,
                         const char* format, ...) __attribute__((format(printf, 5, 6)));

#define OWN_REFUSE(layer, status, ...) ::own_layer::refuse(kUnit, __LINE__, layer, status, __VA_ARGS__)

// The checks log the caller's unit and line.
// a * b, refused (check_error 7) when it does not fit 64 bits.
uint64_t checkedMul(const char* unit, const std::string& layer, uint64_t a, uint64_t b,
                    int line = __builtin_LINE());
// Refused when v is above INT32_MAX (the kernels' int sizes and int32 tables).
int32_t checkedInt32(const char* unit, const std::string& layer, uint64_t v, const char* what,
                     int line = __builtin_LINE());

// Schema uint32 settings held as int32: values above INT32_MAX clamp.
inline int32_t saturateU32ToI32(uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

// Appends every value of key in order; a value that does not parse adds 0.
void appendTextFloats(hpc::mvrwrapper::PrototxtNode node, const char* key, std::vector<float>& list);

// Bottom and top counts; refused otherwise.
void requireCounts(const char* unit, const hpc::mvrwrapper::LayerParameter& p, size_t minBottoms,
                   size_t maxBottoms, size_t minTops, size_t maxTops, int line = __builtin_LINE());
// Every tensor of the layer holds 32-bit floats; refused otherwise.
void requireFloat(const char* unit, const hpc::mvrwrapper::Layer& layer, int line = __builtin_LINE());

inline float* floats(const hpc::mvrwrapper::Tensor* t) { return static_cast<float*>(t->getDataPtr()); }

// Batch item count (dims[3]) and floats per item (dims[0..2]).
inline size_t batchOf(const hpc::mvrwrapper::Tensor& t) { return t.dim(3); }
inline size_t itemSizeOf(const hpc::mvrwrapper::Tensor& t) { return t.dim(0) * t.dim(1) * t.dim(2); }

// The layer's name for messages ("" before the parameter is tied).
inline const std::string& nameOf(const hpc::mvrwrapper::Layer& layer) {
  static const std::string none;
  return layer.param != nullptr ? layer.param->name : none;
}

// The engine's own helpers: executors refreshed in place, and layers that
// refuse a top written in place of a bottom they read.
using hpc::mvrwrapper::requireOutOfPlace;
using hpc::mvrwrapper::reuseExecutor;

}  // namespace own_layer
