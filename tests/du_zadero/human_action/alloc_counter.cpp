// Replaces the global array allocation functions to count the calls a
// scope makes; everything else about them stays the default behaviour.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool g_counting = false;
thread_local long g_count = 0;
thread_local long g_bytes = 0;
thread_local long g_fail_at = 0;
thread_local long g_seen = 0;

void* Allocate(std::size_t n) {
  if (g_counting) {
    // A request that is about to fail is counted too, since this runs before the failure check.
    ++g_count;
    g_bytes += static_cast<long>(n);
  }
  // g_seen advances only while a failure is armed, and the equality makes a single request fail:
  // with g_fail_at 2 the first is served, the second gets null and the third is served again.
  if (g_fail_at > 0 && ++g_seen == g_fail_at) return nullptr;
  // malloc(0) may return null, which the throwing forms would turn into bad_alloc, so an empty
  // request asks for one byte.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace dztest {

AllocationCount::AllocationCount() {
  // The totals restart here and not in the destructor, so a counter nested in another wipes the
  // outer one's totals.
  g_count = 0;
  g_bytes = 0;
  g_counting = true;
}
AllocationCount::~AllocationCount() { g_counting = false; }
long AllocationCount::count() const { return g_count; }
long AllocationCount::bytes() const { return g_bytes; }

AllocationFailure::AllocationFailure(long n) {
  // Restarting the sequence makes n relative to the construction of this object.
  g_seen = 0;
  g_fail_at = n;
}
AllocationFailure::~AllocationFailure() { g_fail_at = 0; }
bool AllocationFailure::reached() const { return g_seen >= g_fail_at; }

}  // namespace dztest
