// The exception guard of the perception libraries' C entries: an exception
// that would leave an entry is logged and becomes the entry's result code
// (a library exception its own negative code, out of memory -3, anything
// else -4).
#pragma once

#include <exception>
#include <new>

#include "imgproc/cv_common_exception.h"
#include "utils/log.h"

template <typename F>
int cv_common_guarded(const char* what, F&& body) {
  try {
    return body();
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("%s: %s", what, e.what());
    return e.code() < 0 ? e.code() : -4;
  } catch (const std::bad_alloc&) {
    DZ_LOGE("%s: out of memory", what);
    return -3;
  } catch (const std::exception& e) {
    DZ_LOGE("%s: %s", what, e.what());
    return -4;
  } catch (...) {
    DZ_LOGE("%s: unknown exception", what);
    return -4;
  }
}
