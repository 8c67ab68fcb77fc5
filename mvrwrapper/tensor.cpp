// Tensor shape, quantisation members and storage ownership.
#include <cmath>
#include <cstring>

#include "dz/assert.h"
#include "dz/saturate.h"
#include "mvr_convert.h"
#include "mvr_data_type.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/tensor.h"

#include "mvrwrapper/net.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kTensorUnit[] = "mvrwrapper/tensor";

bool mulOverflows(size_t a, size_t b, size_t* out) { return __builtin_mul_overflow(a, b, out); }

// The element count and both byte sizes (planar and blocked by 4) of a shape
// must fit in 64 bits; kernels and accessors multiply them again.
bool shapeFits(int type, size_t ndims, const size_t* dims) {
  const size_t elem = mvr_data_type_size(static_cast<uint32_t>(type));
  size_t count = 1;
  size_t padded = 1;
  for (size_t i = 0; i < ndims; ++i) {
    if (mulOverflows(count, dims[i], &count)) return false;
    size_t d = dims[i];
    if (i == 2) {
      if (d > SIZE_MAX - 3) return false;
      d = (d + 3) / 4 * 4;
    }
    if (mulOverflows(padded, d, &padded)) return false;
  }
  size_t bytes;
  return !mulOverflows(count, elem, &bytes) && !mulOverflows(padded, elem, &bytes);
}

}  // namespace

Tensor::Tensor() { std::memset(&desc, 0, sizeof desc); }

Tensor::~Tensor() {
  if (ownsMemory()) delete static_cast<Memory*>(memory_);
}

void Tensor::initShape(int type, size_t ndims, const size_t* dims) {
  if (!shapeFits(type, ndims, dims)) throwCheckError(kTensorUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const uint32_t t = static_cast<uint32_t>(type);
  switch (ndims) {
    case 1: MVR_CHECK_STATUS(kTensorUnit, mvr_tensor_desc_init_1d(t, dims[0], &desc)); break;
    case 2: MVR_CHECK_STATUS(kTensorUnit, mvr_tensor_desc_init_2d(t, dims[0], dims[1], &desc)); break;
    case 3:
      MVR_CHECK_STATUS(kTensorUnit, mvr_tensor_desc_init_3d(t, dims[0], dims[1], dims[2], &desc));
      break;
    default:
      MVR_CHECK_STATUS(kTensorUnit, mvr_tensor_desc_init_4d(t, dims[0], dims[1], dims[2], dims[3], &desc));
      break;
  }
}

void Tensor::setShape(int type, size_t d0) { initShape(type, 1, &d0); }
void Tensor::setShape(int type, size_t d0, size_t d1) {
  const size_t dims[2] = {d0, d1};
  initShape(type, 2, dims);
}
void Tensor::setShape(int type, size_t d0, size_t d1, size_t d2) {
  const size_t dims[3] = {d0, d1, d2};
  initShape(type, 3, dims);
}
void Tensor::setShape(int type, size_t d0, size_t d1, size_t d2, size_t d3) {
  const size_t dims[4] = {d0, d1, d2, d3};
  initShape(type, 4, dims);
}

void Tensor::reshape(size_t d0) { setShape(dataType(), d0); }
void Tensor::reshape(size_t d0, size_t d1) { setShape(dataType(), d0, d1); }
void Tensor::reshape(size_t d0, size_t d1, size_t d2) { setShape(dataType(), d0, d1, d2); }
void Tensor::reshape(size_t d0, size_t d1, size_t d2, size_t d3) {
  setShape(dataType(), d0, d1, d2, d3);
}
void Tensor::reshape(const size_t dims[4]) { initShape(dataType(), 4, dims); }

void Tensor::setDataType(int type) {
  if (desc.ndims < 1 || desc.ndims > MVR_MAX_DIMS) {
    desc.data_type = static_cast<uint32_t>(type);  // shapeless: nothing to recompute
    return;
  }
  size_t dims[MVR_MAX_DIMS];
  for (size_t i = 0; i < desc.ndims; ++i) dims[i] = static_cast<size_t>(desc.dims[i]);
  if (desc.ndims <= 4) {
    initShape(type, static_cast<size_t>(desc.ndims), dims);
    return;
  }
  if (!shapeFits(type, static_cast<size_t>(desc.ndims), dims))
    throwCheckError(kTensorUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  uint64_t dims64[MVR_MAX_DIMS];
  for (size_t i = 0; i < desc.ndims; ++i) dims64[i] = dims[i];
  MVR_CHECK_STATUS(kTensorUnit, mvr_tensor_desc_init_packed(static_cast<uint32_t>(type), desc.ndims,
                                                      dims64, &desc));
}

void Tensor::copyShapeFrom(const Tensor& other) {
  if (&other == this) return;
  const mvr_quant_params quant = desc.quant;
  desc = other.desc;
  desc.quant = quant;
}

size_t Tensor::byteSize() const {
  if (desc.order != MVR_ORDER_BLOCK4) return static_cast<size_t>(desc.bytes);
  if (desc.count == 0) return 0;
  const size_t elem = static_cast<size_t>(desc.bytes / desc.count);
  const size_t d2 = static_cast<size_t>(desc.dims[2]);
  // Shapes set here cannot overflow; a descriptor written by hand saturates,
  // which no Memory can hold.
  size_t n = static_cast<size_t>(desc.dims[3]);
  if (d2 > SIZE_MAX - 3 || mulOverflows(n, static_cast<size_t>(desc.dims[1]), &n) ||
      mulOverflows(n, (d2 + 3) / 4 * 4, &n) || mulOverflows(n, static_cast<size_t>(desc.dims[0]), &n) ||
      mulOverflows(n, elem, &n))
    return SIZE_MAX;
  return n;
}

void Tensor::setQuantParam(uint8_t zeroPoint, float scale, float min, float max) {
  desc.quant.zero_point = zeroPoint;
  desc.quant.scale = scale;
  desc.quant.min = min;
  desc.quant.max = max;
}

void Tensor::setQuantScaleZeroPoint(unsigned zeroPoint, float scale) {
  const float zp = static_cast<float>(zeroPoint);
  desc.quant.scale = scale;
  desc.quant.min = -zp * scale;
  desc.quant.max = 255.0f * scale - zp * scale;
  desc.quant.zero_point = static_cast<uint8_t>(zeroPoint & 0xFF);
}

void Tensor::setQuantRange(bool adjust, float lo, float hi) {
  if (adjust) {
    mvr_quant_params p = desc.quant;
    p.min = lo;
    p.max = hi;
    mvr_quant_params_from_range(&p);
    desc.quant = p;
    return;
  }
  const float scale = (hi - lo) / 255.0f;
  desc.quant.scale = scale;
  desc.quant.min = lo;
  desc.quant.max = hi;
  // An empty or NaN range divides by zero: the saturating conversion turns
  // the infinity or NaN into a defined code instead of undefined behaviour.
  const int32_t zp = dz::saturate_f32_to_i32(std::round(-lo / scale));
  desc.quant.zero_point = static_cast<uint8_t>(static_cast<uint32_t>(zp) & 0xFF);
}

void Tensor::setMemory(Memory* memory, uint32_t flags) {
  if (ownsMemory() && memory_ != memory) delete static_cast<Memory*>(memory_);
  memory_ = memory;
  flags_ = flags;
}

void Tensor::installRawPtr(void* data) {
  if (ownsMemory()) delete static_cast<Memory*>(memory_);
  memory_ = data;
  flags_ = (flags_ & MT_DeviceMask) | MT_RawPtrMark | MT_RawPtr;
}

Memory* Tensor::getMemory() const { return isRawPtr() ? nullptr : static_cast<Memory*>(memory_); }

void Tensor::allocMemory() {
  if (isRawPtr()) return;
  DZ_ASSERT(memory_ != nullptr);
  static_cast<Memory*>(memory_)->reserve(byteSize());
}

void Tensor::recordMemoryRequirement() {
  if (isRawPtr()) return;
  DZ_ASSERT(memory_ != nullptr);
  Memory* memory = static_cast<Memory*>(memory_);
  const size_t size = byteSize();
  if (size > memory->requiredSize) memory->requiredSize = size;
}

void* Tensor::getDataPtr() const {
  if (isRawPtr()) return memory_;
  return memory_ == nullptr ? nullptr : static_cast<Memory*>(memory_)->data();
}

NamedTensor::NamedTensor() = default;

NamedTensor::NamedTensor(const Tensor& descriptor, const std::string& name) : name(name) {
  desc = descriptor.desc;
}

void NamedTensor::setRawPtr(void* data) {
  installRawPtr(data);
  // Executors keep the data pointers they were made with.
  if (owner != nullptr)
    for (Layer* layer : boundLayers) owner->refreshLayer(layer);
}

}  // namespace mvrwrapper
}  // namespace hpc
