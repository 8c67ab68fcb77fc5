// The exception guard of C entries: nothing thrown inside the library may
// cross the C interface, so each entry runs its body here and turns an
// escaping exception into a logged failure code (-4 for the exported
// operations, the entry's own error code elsewhere).
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

// out_of_memory: the code of a std::bad_alloc, for entries whose codes
// name memory that ran out apart from other failures.
template <typename Body>
int RunExportGuarded(const char* operation, Body&& body, int failure, int out_of_memory) {
  try {
    return body();
  } catch (const std::bad_alloc& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), operation);
    return out_of_memory;
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), operation);
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), operation);
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", operation);
  }
  return failure;
}

template <typename Body>
int RunExportGuarded(const char* operation, Body&& body, int failure = -4) {
  return RunExportGuarded(operation, std::forward<Body>(body), failure, failure);
}

}  // namespace dovoradad
