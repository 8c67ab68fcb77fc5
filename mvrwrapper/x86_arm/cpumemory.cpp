#include "mvrwrapper/x86_arm/cpumemory.h"


#include "mvr_memory.h"
#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {

CPUMemory::~CPUMemory() { uniARMFree(data_); }

void CPUMemory::reserve(size_t size) {
  if (capacity_ > size) return;
  release();
  void* block = nullptr;
  if (!uniARMMalloc(&block, size))
    throwInsufficientMemory("mvrwrapper/x86_arm/cpumemory", __LINE__, size);
  data_ = block;
  capacity_ = size;
}

void CPUMemory::release() {
  uniARMFree(data_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace mvrwrapper
}  // namespace hpc
