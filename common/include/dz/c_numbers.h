// Numbers in text the way files and callers expect them: '.' as the decimal
// point, no digit grouping, whatever locale the application runs in (apps
// call setlocale(LC_ALL, "") at start and their user's LC_NUMERIC then
// changes strtod and printf).
#pragma once

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>

namespace dz {

// The "C" locale, made once for the process; null only when even that
// could not be allocated (the conversions below then use the current one).
inline locale_t CNumericLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// strtod / strtof as in the "C" locale.
inline double StrtodC(const char* text, char** end) {
  const locale_t c = CNumericLocale();
  return c ? strtod_l(text, end, c) : strtod(text, end);
}

inline float StrtofC(const char* text, char** end) {
  const locale_t c = CNumericLocale();
  return c ? strtof_l(text, end, c) : strtof(text, end);
}

// snprintf as in the "C" locale (the calling thread's locale is switched
// for the call only).
inline int SnprintfC(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline int SnprintfC(char* out, size_t size, const char* format, ...) {
  const locale_t c = CNumericLocale();
  const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out, size, format, args);
  va_end(args);
  if (c) uselocale(previous);
  return n;
}

}  // namespace dz
