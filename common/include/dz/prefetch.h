// A cache hint for a row walk that reads faster than the hardware streamer
// fetches. The address may lie past the buffer (the hint never faults), so it
// is formed as an integer, not by pointer arithmetic.
#pragma once

#include <cstdint>

namespace dz {

inline void prefetch_at(const void* p, int64_t ahead) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) +
                                                   static_cast<uintptr_t>(ahead)));
}

}  // namespace dz
