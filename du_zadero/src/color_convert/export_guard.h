// The exception guard of exported calls: nothing thrown inside the library
// may cross the C interface, so each exported operation runs its body here
// and turns an escaping exception into a logged -4.
#pragma once

#include <exception>

#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

template <typename Body>
int RunExportGuarded(const char* operation, Body&& body) {
  try {
    return body();
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), operation);
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), operation);
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", operation);
  }
  return -4;
}

}  // namespace dovoradad
