// The exception guard of C entries: nothing thrown inside the library may
// cross the C interface, so each entry runs its body here and turns an
// escaping exception into a logged failure code (-4 for the exported
// operations, the entry's own error code elsewhere).
#pragma once

#include <exception>

#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

template <typename Body>
int RunExportGuarded(const char* operation, Body&& body, int failure = -4) {
  try {
    return body();
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), operation);
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), operation);
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", operation);
  }
  return failure;
}

}  // namespace dovoradad
