// Host Memory for tests: counts live instances, can be told to fail its
// allocations, and remembers the largest reserve.
#pragma once

#include <cstddef>

#include "mvrwrapper/memory.h"

namespace mvr_test {

class TestMemory : public hpc::mvrwrapper::Memory {
 public:
  TestMemory();
  ~TestMemory() override;

  void* data() override { return data_; }
  size_t capacity() override { return capacity_; }
  // Throws insufficient_memory(size) when failReserve is set.
  void reserve(size_t size) override;
  void release() override;
  void copyIn(const void* src, size_t n) override;
  void copyOut(void* dst, size_t n) override;
  void zero(size_t n) override;
  // Null when failHostMalloc is set.
  void* hostMalloc(size_t n) override;
  void hostFree(void* p) override;

  static int live() { return live_; }

  bool failReserve = false;
  bool failHostMalloc = false;
  int hostBuffers = 0;  // staging buffers handed out and not yet freed

 private:
  static int live_;
  unsigned char* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace mvr_test
