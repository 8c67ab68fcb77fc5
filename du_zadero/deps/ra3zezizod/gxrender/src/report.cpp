/*
 * Formats error messages and passes them to the installed callback, or prints them to stdout if
 * there is none.
 */
#include "gxrender/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace gxrender {

namespace {
std::atomic<LogCallback> g_log_callback{nullptr};
}

void gx3d_set_log_callback(LogCallback callback) { g_log_callback.store(callback); }

void gx3d_report_error(const char* /*file*/, int /*line*/, const char* format, ...) {
  char small[1024];
  std::vector<char> large;
  const char* text = small;
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting pass consumes args, so a second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // n leaves out the terminator: 1023 characters fit, 1024 need the 1025-byte buffer.
  if (n >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  } else if (n < 0) {
    small[0] = '\0';
  }
  va_end(again);
  gx3d_report_text(text);
}

void gx3d_report_text(const char* text) {
  if (LogCallback cb = g_log_callback.load()) {
    cb(text);
  } else {
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
}

}  // namespace gxrender
