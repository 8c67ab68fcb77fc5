// The working half of an extension: the adapter forwards every host call to
// its delegate. T is the frame record of the extension kind.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "extension_context.h"

namespace vorna {
namespace rtc {
namespace extension {

// Formats printf-style to the exact length and hands the line to the
// context's control; nothing without a control. When formatting fails the
// format text itself is handed on.
void LogToContext(const ExtensionContext* context, LOG_LEVEL level, const char* format,
                  va_list args);

template <class T>
class ExtensionDelegate {
 public:
  virtual ~ExtensionDelegate() = default;
  virtual void OnCreate(ExtensionContext* context) { context_ = context; }
  virtual void OnDestroy() = 0;
  virtual void OnStart() = 0;
  virtual void OnStop() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() = 0;
  virtual int SetProperty(const char* name, const void* data, size_t size) = 0;
  virtual int GetProperty(const char* name, void* buffer, size_t size) = 0;
  virtual bool ProcessFrame(T& frame) = 0;
  virtual void GetExtensionConfig(ExtensionConfig& config) = 0;

  void Log(LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    LogToContext(context_, level, format, args);
    va_end(args);
  }

 protected:
  ExtensionContext* context_ = nullptr;
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
