/*
 * Range checks and size arithmetic shared by layers of the convolution kind. Settings are narrowed
 * to int32_t only after a check against kMaxConvSize, and the extent functions report an
 * impossible geometry as -1 instead of throwing.
 */
#include "mvrwrapper/parameters/conv_settings.h"

#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {
namespace {

bool inRange(int64_t v) { return v >= 1 && v <= kMaxConvSize; }

// Each operand is at most 2^32 here, so no product below overflows 64 bits.
bool small(uint64_t v) { return v <= (uint64_t{1} << 32); }

}  // namespace

// Returns false and leaves `out` untouched when the key is missing or does not convert, so the
// caller's default stands. A value out of range throws.
bool readConvSize(PrototxtNode node, const char* key, int32_t& out, const char* unit) {
  int64_t value = 0;
  if (!node.getInt64(key, value)) return false;
  if (value < 0 || value > kMaxConvSize) {
    logLine(stderr, unit, __LINE__, "%s out of range: %lld\n", key, static_cast<long long>(value));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  out = static_cast<int32_t>(value);
  return true;
}

int32_t checkedConvSize(uint64_t value, const char* unit) {
  if (value > static_cast<uint64_t>(kMaxConvSize)) {
    logLine(stderr, unit, __LINE__, "setting out of range: %llu\n", static_cast<unsigned long long>(value));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  return static_cast<int32_t>(value);
}

// Output size along one axis, or -1 if the dilated kernel does not fit the padded input. With in
// 224, pad 1, k 3, dilation 1 and stride 2 the span is 226 - 3 = 223, giving 223 / 2 + 1 = 112.
int64_t convExtent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride) {
  if (!small(in) || !small(pad) || !small(k) || !small(dilation) || stride == 0 || k == 0) return -1;
  const int64_t span = static_cast<int64_t>(in + 2 * pad) - static_cast<int64_t>((k - 1) * dilation + 1);
  if (span < 0) return -1;
  const int64_t out = span / static_cast<int64_t>(stride) + 1;
  return inRange(out) ? out : -1;
}

// The reverse direction: in 112, pad 1, k 4, dilation 1, stride 2 and outPad 0 give 222 + 3 + 1 -
// 2 = 224.
int64_t deconvExtent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride,
                     uint64_t outPad) {
  if (!small(in) || !small(pad) || !small(k) || !small(dilation) || !small(stride) || !small(outPad) ||
      in == 0 || k == 0)
    return -1;
  const int64_t out = static_cast<int64_t>((in - 1) * stride + (k - 1) * dilation + 1 + outPad) -
                      2 * static_cast<int64_t>(pad);
  return inRange(out) ? out : -1;
}

void requireKernelRange(const Tensor& t, const char* unit, int line) {
  const uint64_t* d = t.desc.dims;
  // An empty tensor has no storage: the kernels would be handed null.
  bool ok = t.desc.count != 0;
  for (int i = 0; i < 4; ++i) ok = ok && d[i] <= static_cast<uint64_t>(kMaxConvSize);
  // Each product is formed only after its factors passed, as && stops at the first failure.
  ok = ok && d[0] * d[1] <= static_cast<uint64_t>(kMaxConvSize) &&
       d[0] * d[1] * d[2] <= static_cast<uint64_t>(kMaxConvSize) &&
       t.desc.count <= static_cast<uint64_t>(kMaxConvSize);
  if (!ok) throwCheckError(unit, line, MVR_INVALID_ARGUMENTS);
}

size_t weightAndBiasCount(const Tensor& weights, const Tensor& bias, bool biasTerm) {
  return weights.elementCount() + (biasTerm ? bias.elementCount() : 0);
}

// `data` is one block with the bias right behind the weights. The offset is in bytes, so it fits
// any element type.
void setWeightsAndBias(Tensor& weights, Tensor& bias, bool biasTerm, const void* data) {
  weights.setMemoryData(data);
  if (biasTerm)
    bias.setMemoryData(static_cast<const char*>(data) + weights.byteSize());
  else
    bias.zeroMemory();
}

}  // namespace mvrwrapper
}  // namespace hpc
