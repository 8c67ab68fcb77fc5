// Internal assertions.
//
// DZ_ASSERT(expr)        programming error inside the SDK: print the line and abort.
// DZ_CHECK(expr)         failed check on a caller's data: print the line and throw
//                        std::invalid_argument (the image core's convention).
// DZ_CHECK_THROW(expr, make_exception)
//                        print the line and throw what make_exception yields.
//
// Unsupported cases are spelled DZ_ASSERT(!"what is unsupported"), so the printed
// expression names the case.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace dz {

inline void assert_print(const char* file, int line, const char* expr) {
  std::fprintf(stderr, "WARNING [%s:%d]: Assert failed: %s\n", file, line, expr);
  std::fflush(stderr);
}

[[noreturn]] inline void assert_abort(const char* file, int line, const char* expr) {
  assert_print(file, line, expr);
  std::abort();
}

[[noreturn]] inline void assert_throw(const char* file, int line, const char* expr) {
  assert_print(file, line, expr);
  throw std::invalid_argument(expr);
}

}  // namespace dz

#define DZ_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::dz::assert_abort(__FILE__, __LINE__, #expr))

#define DZ_CHECK(expr) \
  ((expr) ? static_cast<void>(0) : ::dz::assert_throw(__FILE__, __LINE__, #expr))

#define DZ_CHECK_THROW(expr, make_exception)          \
  do {                                                \
    if (!(expr)) {                                    \
      ::dz::assert_print(__FILE__, __LINE__, #expr);  \
      throw make_exception;                           \
    }                                                 \
  } while (0)
