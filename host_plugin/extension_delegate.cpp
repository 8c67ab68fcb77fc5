#include "extension_delegate.h"

#include <cstdio>
#include <string>

namespace vorna {
namespace rtc {
namespace extension {

void LogToContext(const ExtensionContext* context, LOG_LEVEL level, const char* format,
                  va_list args) {
  if (context == nullptr || format == nullptr) return;
  // Read once: the provider may replace it meanwhile.
  IExtensionControl* const control = context->control.load();
  if (control == nullptr) return;
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    control->log(level, format);
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  va_list write;
  va_copy(write, args);
  const int written = std::vsnprintf(&text[0], text.size(), format, write);
  va_end(write);
  if (written < 0) {
    control->log(level, format);
    return;
  }
  text.resize(static_cast<size_t>(written));
  control->log(level, text.c_str());
}

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
