// Exception guard of the segmentation library's C entries: whatever an engine
// step throws (allocation failures, missing network outputs) is logged and
// becomes -4, so no exception reaches a C caller.
#pragma once

#include <exception>

#include "utils/log.h"

template <typename F>
int seg_api_guarded(const char* what, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    DZ_LOGE("%s: %s", what, e.what());
  } catch (...) {
    DZ_LOGE("%s: unknown exception", what);
  }
  return -4;
}
