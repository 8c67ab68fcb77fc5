/*
 * Replaces the program's plain operator new and delete so that a scope can record its largest
 * request or have one refused. The four new forms share Allocate, which consults flags and limits
 * that the two watch classes set on construction and switch off on destruction. That state is
 * global, so requests from other threads count too.
 */
#include "largest_allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC takes the malloc/free pair of the replacement for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Constant-initialized, so allocations made while other globals are being constructed already find
// valid values.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_refuse_above{SIZE_MAX};
std::atomic<bool> g_counting{false};
std::atomic<long> g_requests{0};
std::atomic<long> g_refused{0};
}  // namespace

namespace {
void* Allocate(size_t n) noexcept {
  if (g_watching.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once this size is stored or another
    // thread has stored one at least as large.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
    // The size is recorded before the refusal, so bytes() reports refused requests too.
    if (n > g_refuse_above.load(std::memory_order_relaxed)) return nullptr;
  }
  // Counting starts at 1, so a g_refused of 0 matches nothing. With 3, the third request gets null
  // and the fourth goes through.
  if (g_counting.load(std::memory_order_relaxed) &&
      ++g_requests == g_refused.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  // malloc(0) may return null, which the callers would take for a failed allocation.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

// Every plain form is replaced, so that whatever form allocated a block, the
// delete that frees it pairs with malloc (the sanitizers check the pairing).
void* operator new(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace dz_test {

LargestAllocation::LargestAllocation(size_t refuse_above) {
  // The destructor leaves the last maximum in place, so each watch starts by clearing it.
  g_largest = 0;
  g_refuse_above = refuse_above;
  g_watching = true;
}
LargestAllocation::~LargestAllocation() {
  g_watching = false;
  g_refuse_above = SIZE_MAX;
}
size_t LargestAllocation::bytes() const { return g_largest.load(); }

RefusedAllocation::RefusedAllocation(long refused) {
  g_requests = 0;
  g_refused = refused;
  g_counting = true;
}
RefusedAllocation::~RefusedAllocation() {
  g_counting = false;
  g_refused = 0;
}
long RefusedAllocation::requests() const { return g_requests.load(); }

}  // namespace dz_test
