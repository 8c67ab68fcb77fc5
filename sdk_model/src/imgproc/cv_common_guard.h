// The boundary of the perception libraries' C entries: no exception leaves
// them. The library's exception gives its own (negative) code, running out of
// memory -3, anything else -4; each is logged with the entry's name.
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
