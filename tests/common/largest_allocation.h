// The largest single allocation a scope makes: a test program that links
// this kit has every operator new go through it.
#pragma once

#include <cstddef>

namespace dz_test {

// Watches from construction to destruction (one watch at a time).
class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  // The largest size asked of operator new so far, in bytes.
  size_t bytes() const;
};

}  // namespace dz_test
