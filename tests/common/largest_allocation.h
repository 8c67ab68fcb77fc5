// The largest single allocation a scope makes: a test program that links
// this kit has every operator new go through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dz_test {

// Watches from construction to destruction (one watch at a time). While it
// watches, a request above refuse_above fails (null, or std::bad_alloc), so
// a test sees a frame-sized request without the memory being taken.
class LargestAllocation {
 public:
  explicit LargestAllocation(size_t refuse_above = SIZE_MAX);
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  // The largest size asked of operator new so far, in bytes.
  size_t bytes() const;
};

}  // namespace dz_test
