#include "mvrwrapper/memory.h"

#include <cstdlib>

namespace hpc {
namespace mvrwrapper {

Memory::~Memory() = default;

void Memory::allocate() { reserve(requiredSize); }

void* Memory::hostMalloc(size_t n) { return std::malloc(n); }

void Memory::hostFree(void* p) { std::free(p); }

}  // namespace mvrwrapper
}  // namespace hpc
