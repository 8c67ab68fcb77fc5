// Tensor data accessors: copies in and out of the tensor's Memory, with the
// conversions between float and the tensor's element type.
#include <climits>
#include <cstdio>

#include "mvr_convert.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/memory.h"
#include "mvrwrapper/tensor.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kTensorDataUnit[] = "mvrwrapper/tensor";

// A host staging buffer of the Memory, given back on every path out.
class Staging {
 public:
  Staging(Memory* memory, size_t bytes) : memory_(memory) {
    data_ = memory->hostMalloc(bytes);
    if (data_ == nullptr) throwInsufficientMemory(kTensorDataUnit, __LINE__, bytes);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() { memory_->hostFree(data_); }
  template <class T>
  T* as() const { return static_cast<T*>(data_); }

 private:
  Memory* memory_;
  void* data_;
};

// The host block of a Memory that keeps its data in host memory, else null:
// conversions then read and write the tensor in place, with no staging
// block (whose fresh pages would cost more than the conversion).
void* hostBlock(Memory* memory) {
  auto* host = dynamic_cast<HostBlockMemory*>(memory);
  return host != nullptr ? host->data() : nullptr;
}

// The 8-bit kernels count elements in int: long tensors go in pieces.
constexpr size_t kQuantChunk = size_t{1} << 30;

void quantize(const float* src, size_t n, const mvr_quant_params& q, uint8_t* dst) {
  for (size_t i = 0; i < n; i += kQuantChunk) {
    const size_t m = n - i < kQuantChunk ? n - i : kQuantChunk;
    mvr_quantize_u8(src + i, static_cast<int>(m), &q, dst + i);
  }
}

void dequantize(const uint8_t* src, size_t n, const mvr_quant_params& q, float* dst) {
  for (size_t i = 0; i < n; i += kQuantChunk) {
    const size_t m = n - i < kQuantChunk ? n - i : kQuantChunk;
    mvr_dequantize_u8(src + i, static_cast<int>(m), &q, dst + i);
  }
}

// The blocking kernels take each dim as int and round channels up by 4.
bool blockedDimsFit(const mvr_tensor_desc& d, const char* operation) {
  for (int i = 0; i < 4; ++i) {
    if (d.dims[i] > static_cast<uint64_t>(INT_MAX - 3)) {
      MVR_LOG(kTensorDataUnit, "%s: dim %d of %llu is too large for blocked data.\n", operation, i,
              static_cast<unsigned long long>(d.dims[i]));
      return false;
    }
  }
  return true;
}

// Under MT_RawPtr the accessors print their refusal to standard output.
bool refusedRaw(const Tensor& t, const char* message) {
  if (!t.isRawPtr()) return false;
  logLine(stdout, kTensorDataUnit, __LINE__, "%s", message);
  return true;
}

// The tensor's Memory when it holds at least `bytes`; otherwise a log line
// and null (no Memory, not reserved yet, reshaped larger, a failed reserve).
Memory* memoryHolding(const Tensor& t, const char* operation, size_t bytes) {
  Memory* memory = t.getMemory();
  if (memory == nullptr) {
    MVR_LOG(kTensorDataUnit, "%s: the tensor has no memory.\n", operation);
    return nullptr;
  }
  const size_t held = memory->capacity();
  if (held < bytes) {
    MVR_LOG(kTensorDataUnit, "%s: memory holds %zu bytes, %zu needed.\n", operation, held, bytes);
    return nullptr;
  }
  return memory;
}

// What a float accessor copies; false when there is nothing to do.
struct FloatCopy {
  Memory* memory = nullptr;
  int type = 0;
  bool blocked = false;  // UINT8 in blocked order
  size_t bytes = 0;      // stored bytes
  size_t count = 0;      // float values
};

bool planFloatCopy(const Tensor& t, const char* operation, FloatCopy& c) {
  if (t.isRawPtr()) {
    logLine(stdout, kTensorDataUnit, __LINE__, "%s is disabled when MT_RawPtr flag is set.\n", operation);
    return false;
  }
  c.type = t.dataType();
  if (c.type != FLOAT32 && c.type != FLOAT16 && c.type != UINT8) return false;
  c.blocked = c.type == UINT8 && t.dataOrder() == MVR_ORDER_BLOCK4;
  c.bytes = c.blocked ? t.byteSize() : static_cast<size_t>(t.desc.bytes);
  c.count = t.elementCount();
  c.memory = memoryHolding(t, operation, c.bytes);
  if (c.memory == nullptr || c.bytes == 0) return false;
  return !c.blocked || blockedDimsFit(t.desc, operation);
}

}  // namespace

void Tensor::setMemoryData(const void* src) {
  if (refusedRaw(*this, "Tensor::setMemoryData is disabled when MT_RawPtr flag is set.\n")) return;
  const size_t bytes = byteSize();
  if (Memory* memory = memoryHolding(*this, "Tensor::setMemoryData", bytes)) memory->copyIn(src, bytes);
}

void Tensor::getMemoryData(void* dst) {
  if (refusedRaw(*this, "\"Tensor::getMemoryData\" is disabled when MT_RawPtr flag is set.\n")) return;
  const size_t bytes = byteSize();
  if (Memory* memory = memoryHolding(*this, "Tensor::getMemoryData", bytes)) memory->copyOut(dst, bytes);
}

void Tensor::zeroMemory() {
  if (refusedRaw(*this, "Tensor::zeroMemory is disabled when MT_RawPtr flag is set.\n")) return;
  const size_t bytes = static_cast<size_t>(desc.bytes);
  if (Memory* memory = memoryHolding(*this, "Tensor::zeroMemory", bytes)) memory->zero(bytes);
}

void Tensor::setFloatMemoryData(const float* src) {
  FloatCopy c;
  if (!planFloatCopy(*this, "Tensor::setFloatMemoryData", c)) return;
  if (c.type == FLOAT32) {
    c.memory->copyIn(src, c.bytes);
    return;
  }
  const auto convert = [&](void* to) {
    if (c.type == FLOAT16) {
      mvr_convert_f32_to_f16(src, static_cast<uint16_t*>(to), c.count);
    } else if (!c.blocked) {
      quantize(src, c.count, desc.quant, static_cast<uint8_t*>(to));
    } else {
      mvr_quantize_planar_to_block4_u8(
          src, static_cast<int>(desc.dims[3]), static_cast<int>(desc.dims[2]),
          static_cast<int>(desc.dims[1]), static_cast<int>(desc.dims[0]), &desc.quant,
          desc.quant.zero_point, static_cast<uint8_t*>(to));
    }
  };
  if (void* in_place = hostBlock(c.memory)) {
    convert(in_place);
    return;
  }
  Staging staging(c.memory, c.bytes);
  convert(staging.as<void>());
  c.memory->copyIn(staging.as<void>(), c.bytes);
}

void Tensor::getFloatMemoryData(float* dst) {
  FloatCopy c;
  if (!planFloatCopy(*this, "Tensor::getFloatMemoryData", c)) return;
  if (c.type == FLOAT32) {
    c.memory->copyOut(dst, c.bytes);
    return;
  }
  const auto convert = [&](const void* from) {
    if (c.type == FLOAT16) {
      mvr_convert_f16_to_f32(static_cast<const uint16_t*>(from), dst, c.count);
    } else if (!c.blocked) {
      dequantize(static_cast<const uint8_t*>(from), c.count, desc.quant, dst);
    } else {
      Staging planar(c.memory, c.count);
      mvr_layout_block4_to_planar_u8(
          static_cast<const uint8_t*>(from), static_cast<int>(desc.dims[3]),
          static_cast<int>(desc.dims[2]), static_cast<int>(desc.dims[1]),
          static_cast<int>(desc.dims[0]), planar.as<uint8_t>());
      dequantize(planar.as<uint8_t>(), c.count, desc.quant, dst);
    }
  };
  if (const void* in_place = hostBlock(c.memory)) {
    convert(in_place);
    return;
  }
  Staging staging(c.memory, c.bytes);
  c.memory->copyOut(staging.as<void>(), c.bytes);
  convert(staging.as<void>());
}

}  // namespace mvrwrapper
}  // namespace hpc
