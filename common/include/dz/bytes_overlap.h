// Whether two byte ranges share a byte. Image operations that write their
// output while still reading their input ask it to tell a caller's buffers
// that overlap (one frame, or one a few rows off the other) from separate
// ones: only the first need the source read out before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dz {

// Either range starts inside the other (unsigned differences: no sums that
// could wrap).
inline bool BytesOverlap(const void* a, size_t a_bytes, const void* b, size_t b_bytes) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  return (x - y < b_bytes && a_bytes != 0) || (y - x < a_bytes && b_bytes != 0);
}

}  // namespace dz
