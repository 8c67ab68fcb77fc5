// Counts array allocations made on the calling thread while enabled.
#pragma once

namespace dztest {

struct AllocationCount {
  AllocationCount();
  ~AllocationCount();
  long count() const;
};

}  // namespace dztest
