/* The body of a C entry of the kernel library that uses C++ containers runs
 * through mvr_guard::run: an exception must not cross the C boundary, where
 * it would end the caller's process. A failed allocation, or a size no
 * container can hold (a count taken from a descriptor), becomes
 * MVR_FAILED_ALLOCATION with a line on standard error; any other exception
 * MVR_FAILED_EXECUTION, likewise logged. */
#ifndef MVR_GUARD_H
#define MVR_GUARD_H

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "mvr_status.h"

namespace mvr_guard {

template <typename Body>
mvr_status run(const char* entry, const Body& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", entry);
  } catch (const std::length_error&) {
    std::fprintf(stderr, "%s: a size beyond any allocation\n", entry);
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected exception\n", entry);
    return MVR_FAILED_EXECUTION;
  }
  return MVR_FAILED_ALLOCATION;
}

}  // namespace mvr_guard

#endif
