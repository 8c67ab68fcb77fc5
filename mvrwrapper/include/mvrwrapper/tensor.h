// Tensors: the kernel library's descriptor plus storage, either a backend
// Memory or a caller's raw pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "mvr_tensor_desc.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/memory.h"

namespace hpc {
namespace mvrwrapper {

class Layer;
class NetImpl;

// Flag word of a tensor.
enum TensorFlag : uint32_t {
  MT_DeviceMask = 0xFF,    // device bit of the model whose net planned the memory
  MT_RawPtrMark = 0x100,   // set together with MT_RawPtr
  MT_Planned = 0x200,      // handed out by a net's planner, may be shared
  MT_OwnsMemory = 0x400,   // the tensor deletes its Memory
  MT_RawPtr = 0x1000,      // the memory field is a caller's data pointer
};

class Tensor {
 public:
  Tensor();
  Tensor(const Tensor&) = delete;
  Tensor& operator=(const Tensor&) = delete;
  virtual ~Tensor();

  // Shape and type through the kernel library's initialisers: packed strides,
  // unused dims 1; data order and quantisation members kept. Element count and
  // byte sizes are checked in 64 bits: an overflow logs "mvr check failed, 7"
  // and throws check_error(7), leaving the descriptor as it was.
  void setShape(int type, size_t d0);
  void setShape(int type, size_t d0, size_t d1);
  void setShape(int type, size_t d0, size_t d1, size_t d2);
  void setShape(int type, size_t d0, size_t d1, size_t d2, size_t d3);
  // The same with the current data type.
  void reshape(size_t d0);
  void reshape(size_t d0, size_t d1);
  void reshape(size_t d0, size_t d1, size_t d2);
  void reshape(size_t d0, size_t d1, size_t d2, size_t d3);
  void reshape(const size_t dims[4]);
  // Changes the data type and recomputes the byte sizes of the current shape.
  void setDataType(int type);
  // Whole descriptor except scale, min, max and zero point.
  void copyShapeFrom(const Tensor& other);

  int dataType() const { return static_cast<int>(desc.data_type); }
  int dataOrder() const { return static_cast<int>(desc.order); }
  size_t dim(int i) const { return static_cast<size_t>(desc.dims[i]); }
  size_t elementCount() const { return static_cast<size_t>(desc.count); }
  // Bytes of the storage: the byte length in planar order; in blocked order
  // d3 * d1 * round_up(d2, 4) * d0 * element size.
  size_t byteSize() const;

  void setQuantParam(uint8_t zeroPoint, float scale, float min, float max);
  // min = -zp * scale, max = 255 * scale - zp * scale with zp's full value;
  // zp stored as its low 8 bits.
  void setQuantScaleZeroPoint(unsigned zeroPoint, float scale);
  // Scale, min, max and zero point for 8-bit data from a value range; with
  // adjust the range is widened to hold 0 and nudged so 0 is a code.
  void setQuantRange(bool adjust, float lo, float hi);

  // Deletes an owned Memory (flags & 0x1400 == 0x400), then stores memory
  // and replaces the whole flag word.
  void setMemory(Memory* memory, uint32_t flags);
  // The Memory; null without one and under MT_RawPtr.
  Memory* getMemory() const;
  uint32_t getFlags() const { return flags_; }
  bool isRawPtr() const { return (flags_ & MT_RawPtr) != 0; }
  // memory->reserve(byteSize()); nothing under MT_RawPtr.
  void allocMemory();
  // Raises the Memory's requiredSize to byteSize(); nothing under MT_RawPtr.
  void recordMemoryRequirement();
  // The raw pointer, the Memory's data, or null.
  void* getDataPtr() const;

  // Data accessors. Under MT_RawPtr each prints its refusal to standard
  // output and does nothing; without a Memory, or with one holding fewer
  // bytes than the copy needs, each logs and does nothing.
  void setMemoryData(const void* src);
  void getMemoryData(void* dst);
  void zeroMemory();
  // Floats in planar order converted to the tensor's type (FLOAT16, UINT8
  // quantised with scale and min, planar or blocked); other types: nothing.
  void setFloatMemoryData(const float* src);
  void getFloatMemoryData(float* dst);

  mvr_tensor_desc desc;

 protected:
  void installRawPtr(void* data);

 private:
  void initShape(int type, size_t ndims, const size_t* dims);
  bool ownsMemory() const { return (flags_ & (MT_OwnsMemory | MT_RawPtr)) == MT_OwnsMemory; }

  void* memory_ = nullptr;
  uint32_t flags_ = 0;
};

// A tensor a net knows by name.
class NamedTensor : public Tensor {
 public:
  NamedTensor();
  // Copies the whole descriptor, quantisation included; no memory, flags 0.
  NamedTensor(const Tensor& descriptor, const std::string& name);

  // Makes the tensor read and write the caller's buffer: an owned Memory is
  // deleted; the flags keep the device byte, lose the planner and ownership
  // bits and gain MT_RawPtr.
  void setRawPtr(void* data);

  std::string name;
  NetImpl* owner = nullptr;
  std::set<Layer*> boundLayers;
};

}  // namespace mvrwrapper
}  // namespace hpc
