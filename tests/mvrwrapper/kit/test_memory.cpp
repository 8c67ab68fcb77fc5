/*
 * Backs the Memory interface with one malloc block, counts live instances and outstanding host
 * buffers, and turns the failure flags into a throw or a null.
 */
#include "test_memory.h"

#include <cstdlib>
#include <cstring>

#include "mvrwrapper/frame.h"

namespace mvr_test {

int TestMemory::live_ = 0;

TestMemory::TestMemory() { ++live_; }

TestMemory::~TestMemory() {
  std::free(data_);
  --live_;
}

void TestMemory::reserve(size_t size) {
  // A request that fits returns before failReserve is looked at, so the flag acts only when the
  // block must grow. Growing frees the old block first, so its contents are lost.
  if (size <= capacity_) return;
  if (failReserve) hpc::mvrwrapper::throwInsufficientMemory("tests/test_memory", __LINE__, size);
  std::free(data_);
  data_ = static_cast<unsigned char*>(std::malloc(size));
  if (data_ == nullptr) {
    capacity_ = 0;
    hpc::mvrwrapper::throwInsufficientMemory("tests/test_memory", __LINE__, size);
  }
  capacity_ = size;
}

void TestMemory::release() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void TestMemory::copyIn(const void* src, size_t n) {
  if (n > 0) std::memcpy(data_, src, n);
}

void TestMemory::copyOut(void* dst, size_t n) {
  if (n > 0) std::memcpy(dst, data_, n);
}

void TestMemory::zero(size_t n) {
  if (n > 0) std::memset(data_, 0, n);
}

void* TestMemory::hostMalloc(size_t n) {
  if (failHostMalloc) return nullptr;
  void* p = Memory::hostMalloc(n);
  if (p != nullptr) ++hostBuffers;
  return p;
}

void TestMemory::hostFree(void* p) {
  if (p != nullptr) --hostBuffers;
  Memory::hostFree(p);
}

}  // namespace mvr_test
