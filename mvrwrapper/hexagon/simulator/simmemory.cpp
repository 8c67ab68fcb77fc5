#include <cstdlib>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/hexagon/simmodel.h"

namespace hpc {
namespace mvrwrapper {

SimulatorMemory::~SimulatorMemory() { std::free(data_); }

void SimulatorMemory::reserve(size_t size) {
  if (capacity_ >= size) return;
  release();
  data_ = std::malloc(size);
  if (data_ == nullptr) {
    // Capacity stays 0, so no copy is ever sized against a missing block.
    MVR_LOG("mvrwrapper/hexagon/simulator/simmemory", "malloc memory failed, %zu\n", size);
    return;
  }
  capacity_ = size;
}

void SimulatorMemory::release() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace mvrwrapper
}  // namespace hpc
