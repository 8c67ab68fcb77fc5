#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC takes the malloc/free pair of the replacement for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
}  // namespace

void* operator new(size_t n) {
  if (g_watching.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace dz_test {

LargestAllocation::LargestAllocation() {
  g_largest = 0;
  g_watching = true;
}
LargestAllocation::~LargestAllocation() { g_watching = false; }
size_t LargestAllocation::bytes() const { return g_largest.load(); }

}  // namespace dz_test
