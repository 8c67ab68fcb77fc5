// Storage a backend supplies for tensors. Several tensors may share one
// Memory; requiredSize is the largest byte size any of them asked for.
#pragma once

#include <cstddef>

namespace hpc {
namespace mvrwrapper {

class Memory {
 public:
  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  virtual ~Memory();

  // Start of the storage; null before any reserve.
  virtual void* data() = 0;
  // Bytes currently reserved.
  virtual size_t capacity() = 0;
  // reserve(requiredSize).
  virtual void allocate();
  // At least `size` bytes afterwards, contents not kept. A backend that
  // cannot allocate logs "Allocate memory failed" and throws
  // insufficient_memory(size).
  virtual void reserve(size_t size) = 0;
  // Frees the storage; capacity 0.
  virtual void release() = 0;
  // Copies to and from the start of the storage; the caller keeps n within
  // capacity().
  virtual void copyIn(const void* src, size_t n) = 0;
  virtual void copyOut(void* dst, size_t n) = 0;
  virtual void zero(size_t n) = 0;
  // Host staging buffers for conversions; a backend with device memory can
  // hand out pinned memory here. Null when the allocation fails.
  virtual void* hostMalloc(size_t n);
  virtual void hostFree(void* p);

  size_t requiredSize = 0;
};

// A Memory over one host block: the backends differ only in how they take
// and free it. Copies and zeroing do nothing without a block.
class HostBlockMemory : public Memory {
 public:
  void* data() override { return data_; }
  size_t capacity() override { return capacity_; }
  void copyIn(const void* src, size_t n) override;
  void copyOut(void* dst, size_t n) override;
  void zero(size_t n) override;

 protected:
  void* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace mvrwrapper
}  // namespace hpc
