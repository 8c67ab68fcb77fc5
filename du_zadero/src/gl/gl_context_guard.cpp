/*
 * Recognises a GL context by two things together: its pointer, and a marker shader whose source
 * text carries a serial number. The constructor plants the marker and isCurrent() reads it back.
 * The check functions rest on isCurrent(), and differ in how they treat an empty slot and in what
 * they log. A slot is filled once and then keeps its record, so later checks compare against that
 * first context.
 */
#include "gl/gl_context_guard.h"

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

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

// The source text of the marker of the record with this serial.
std::string MarkerText(unsigned long long serial) {
  return "// GL context record " + std::to_string(serial) + "\n";
}

}  // namespace

GXGLContextRecord::GXGLContextRecord(void* context_in, pthread_t thread_in)
    : context(context_in), thread(thread_in) {
  static std::atomic<unsigned long long> serials{0};
  // Returning here leaves marker_ and serial_ at 0, and isCurrent() then goes by the pointer
  // alone.
  if (context == nullptr || eagl_current_context() != context) return;
  serial_ = ++serials;
  marker_ = glCreateShader(GL_VERTEX_SHADER);
  const std::string text = MarkerText(serial_);
  const char* source = text.c_str();
  // The text is only stored and never compiled here. GL copies it, so the local string may end
  // with the constructor.
  if (marker_ != 0) glShaderSource(marker_, 1, &source, nullptr);
}

GXGLContextRecord::~GXGLContextRecord() {
  if (marker_ != 0 && isCurrent()) glDeleteShader(marker_);
}

bool GXGLContextRecord::isCurrent() const {
  if (eagl_current_context() != context) return false;
  // A context that could make no shader has only its pointer to go by.
  if (context == nullptr || marker_ == 0) return true;
  // Asked first because querying an unknown name below would raise a GL error.
  if (glIsShader(marker_) != GL_TRUE) return false;
  const std::string text = MarkerText(serial_);
  GLint length = 0;
  glGetShaderiv(marker_, GL_SHADER_SOURCE_LENGTH, &length);
  // GL counts the terminating null: serial 7 gives 23 characters and a length of 24. The test also
  // keeps the read below within the buffer.
  if (length != static_cast<GLint>(text.size()) + 1) return false;
  std::vector<char> source(text.size() + 1, '\0');
  glGetShaderSource(marker_, length, nullptr, source.data());
  return text == source.data();
}

bool CheckGLContext(const GXGLContextRecord& record, const char* operation) {
  void* current = eagl_current_context();
  if (record.isCurrent()) {
    // A pending error comes from earlier calls, so it is logged without refusing the operation.
    GLenum code = glGetError();
    if (code != GL_NO_ERROR) {
      const std::string label = std::string("(CheckGLContext) before ") + operation;
      DZ_LOGE("%s - GL error code %d", label.c_str(), static_cast<int>(code));
    }
    return true;
  }
  // Same pointer, yet isCurrent() failed: the marker is gone or holds another text.
  if (current != nullptr && current == record.context) {
    DZ_LOGE("%s: GL context %p is not the one the handle was made in: that one was destroyed "
            "and a new context took its pointer",
            operation, current);
    return false;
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
  // The slot is tested before it is dereferenced.
  if (!slot || current == nullptr || slot->isCurrent()) return false;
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
