// Memory of the CPU backend: one 64-byte-aligned block.
#pragma once

#include "mvrwrapper/memory.h"

namespace hpc {
namespace mvrwrapper {

class CPUMemory : public HostBlockMemory {
 public:
  CPUMemory() = default;
  ~CPUMemory() override;
  // Keeps the block only when it is strictly larger than size; otherwise
  // frees it and takes a new one. On failure logs, stays empty and throws
  // insufficient_memory(size).
  void reserve(size_t size) override;
  void release() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
