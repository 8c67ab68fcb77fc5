#include "gl/gl_context_guard.h"

#include <sstream>
#include <string>

#include "gl/eagl_context.h"
#include "gl/gl_headers.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// A thread as a standard stream prints a thread identifier: the C++
// library prints the POSIX handle as a decimal number.
std::string ThreadText(pthread_t thread) {
  std::ostringstream text;
  text << static_cast<unsigned long>(thread);
  return text.str();
}

}  // namespace

bool CheckGLContext(const GXGLContextRecord& record, const char* operation) {
  void* current = eagl_current_context();
  if (current == record.context) {
    GLenum code = glGetError();
    if (code != GL_NO_ERROR) {
      const std::string label = std::string("(CheckGLContext) before ") + operation;
      DZ_LOGE("%s - GL error code %d", label.c_str(), static_cast<int>(code));
    }
    return true;
  }
  DZ_LOGE("FATAL: CALLING ENVIRONMENT ERROR, expected thread: %s, GL Context: %p, current "
          "thread: %s, GL Context: %p",
          ThreadText(record.thread).c_str(), record.context, ThreadText(pthread_self()).c_str(),
          current);
  return false;
}

void RecordGLContext(GXGLContextSlot& slot) {
  if (slot) return;
  void* current = eagl_current_context();
  if (current != nullptr) slot.reset(new GXGLContextRecord(current, pthread_self()));
}

bool OtherGLContextCurrent(const GXGLContextSlot& slot, const char* operation) {
  void* current = eagl_current_context();
  if (!slot || current == nullptr || current == slot->context) return false;
  DZ_LOGE("%s: GL context %p is current, not the handle's own %p: its GL objects are left to that",
          operation, current, slot->context);
  return true;
}

bool CheckGLCallingEnvironment(GXGLContextSlot& slot, const char* operation) {
  RecordGLContext(slot);
  if (!slot) {
    DZ_LOGE("FATAL ERROR: no GL context when: %s", operation);
    DZ_LOGE("%s - check GL context failed.", operation);
    return false;
  }
  if (CheckGLContext(*slot, operation)) return true;
  DZ_LOGE("%s - check GL context failed.", operation);
  return false;
}

}  // namespace dovoradad
