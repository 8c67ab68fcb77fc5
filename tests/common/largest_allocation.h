// The largest single allocation a scope makes, or a refusal of one request
// by its place in the sequence: a test program that links this kit has every
// operator new go through it.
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

// Counts the requests to operator new from construction to destruction (one
// watch at a time, either kind) and refuses the refused-th of them (1-based;
// 0 refuses none), as a phone that runs out of memory there would: null for
// the nothrow forms, std::bad_alloc for the others. A test sweeps refused
// from 1 to the count a good call makes to reach every allocation of it.
class RefusedAllocation {
 public:
  explicit RefusedAllocation(long refused);
  ~RefusedAllocation();
  RefusedAllocation(const RefusedAllocation&) = delete;
  RefusedAllocation& operator=(const RefusedAllocation&) = delete;
  // The requests seen so far, the refused one included.
  long requests() const;
};

}  // namespace dz_test
