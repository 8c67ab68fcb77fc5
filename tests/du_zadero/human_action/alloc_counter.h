// Counts allocations made on the calling thread, or makes one of them fail.
#pragma once

namespace dztest {

struct AllocationCount {
  AllocationCount();
  ~AllocationCount();
  long count() const;
  long bytes() const;  // the sizes those calls asked for, summed
};

// Makes the n-th allocation on the calling thread fail (1-based) while it
// lives: nothrow forms return null, throwing forms throw std::bad_alloc.
struct AllocationFailure {
  explicit AllocationFailure(long n);
  ~AllocationFailure();
  // Whether the failing allocation was reached.
  bool reached() const;
};

}  // namespace dztest
