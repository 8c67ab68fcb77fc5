// The guard of C entries that draw: the exception guard, with the caller's
// GL state saved before the body and put back after it, thrown or not.
#pragma once

#include "color_convert/export_guard.h"
#include "gl/gl_state_snapshot.h"

namespace dovoradad {

template <typename Body>
int RunGLExportGuarded(const char* operation, Body&& body, int failure = -4) {
  return RunExportGuarded(
      operation, [&] { return KeepingCallerGLState(body); }, failure);
}

}  // namespace dovoradad
