// Replaces the global array allocation functions to count the calls a
// scope makes; everything else about them stays the default behaviour.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool g_counting = false;
thread_local long g_count = 0;

void* Allocate(std::size_t n) {
  if (g_counting) ++g_count;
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
  g_count = 0;
  g_counting = true;
}
AllocationCount::~AllocationCount() { g_counting = false; }
long AllocationCount::count() const { return g_count; }

}  // namespace dztest
