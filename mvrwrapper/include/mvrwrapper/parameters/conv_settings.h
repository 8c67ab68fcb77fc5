// Shared by the convolution-family readers and shape functions: sizes read
// from a description are checked before they reach the kernel parameter
// objects, and spatial extents are formed in 64 bits before a top is shaped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/tensor.h"

namespace hpc {
namespace mvrwrapper {

// Largest size a setting or a computed extent may take: the kernels index
// with 32-bit integers.
constexpr int64_t kMaxConvSize = INT32_MAX;

// True, with the value in out, when key is present and converts. A negative
// value or one above kMaxConvSize is logged and thrown as check_error(7).
bool readConvSize(PrototxtNode node, const char* key, int32_t& out, const char* unit);
// A message value (unsigned 32-bit); above kMaxConvSize: check_error(7).
int32_t checkedConvSize(uint64_t value, const char* unit);

// Output extent of one axis of a convolution: (in + 2 pad - (k - 1) d - 1) /
// stride + 1, or -1 when it is not in 1..kMaxConvSize (padded input smaller
// than the dilated kernel, zero stride, overflow).
int64_t convExtent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride);
// Output extent of one axis of a transposed convolution: (in - 1) stride +
// (k - 1) d + 1 - 2 pad + out_pad, or -1 outside 1..kMaxConvSize.
int64_t deconvExtent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride,
                     uint64_t outPad);
// check_error(7) (logged) unless t holds at least one element, every dim is
// at most kMaxConvSize and one image (d0 d1 d2) and the whole tensor hold
// at most kMaxConvSize elements.
void requireKernelRange(const Tensor& t, const char* unit, int line);

// Weights from the start of data (values in the tensors' element type), the
// bias from the values after them; without a bias term the bias is zeroed.
// Values setWeightsAndBias reads.
size_t weightAndBiasCount(const Tensor& weights, const Tensor& bias, bool biasTerm);
void setWeightsAndBias(Tensor& weights, Tensor& bias, bool biasTerm, const void* data);

}  // namespace mvrwrapper
}  // namespace hpc
