/*
 * Backs Memory with the C heap, and copies or clears host blocks on request.
 */
#include "mvrwrapper/memory.h"

#include <cstdlib>
#include <cstring>

namespace hpc {
namespace mvrwrapper {

Memory::~Memory() = default;

void Memory::allocate() { reserve(requiredSize); }

void* Memory::hostMalloc(size_t n) { return std::malloc(n); }

void Memory::hostFree(void* p) { std::free(p); }

void HostBlockMemory::copyIn(const void* src, size_t n) {
  // Without a block, or with n at 0, nothing is copied and no error is raised.
  if (n > 0 && data_ != nullptr) std::memcpy(data_, src, n);
}

void HostBlockMemory::copyOut(void* dst, size_t n) {
  if (n > 0 && data_ != nullptr) std::memcpy(dst, data_, n);
}

void HostBlockMemory::zero(size_t n) {
  if (n > 0 && data_ != nullptr) std::memset(data_, 0, n);
}

}  // namespace mvrwrapper
}  // namespace hpc
