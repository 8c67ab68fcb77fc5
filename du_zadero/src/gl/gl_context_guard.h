// Binds a GL-side handle to one GL context: the first guarded operation
// records the context current on the calling thread, every later one
// requires that context to be current again (from any thread). Callers turn
// a refusal into -100 without touching GL.
#pragma once

#include <pthread.h>

#include <memory>

namespace dovoradad {

struct GXGLContextRecord {
  GXGLContextRecord(void* context_in, pthread_t thread_in)
      : context(context_in), thread(thread_in) {}
  void* const context;
  const pthread_t thread;  // for messages only; never compared
};

using GXGLContextSlot = std::unique_ptr<GXGLContextRecord>;

// True when the recorded context is current (a pending GL error is logged
// and cleared); false with the calling-environment message otherwise.
bool CheckGLContext(const GXGLContextRecord& record, const char* operation);
// Records the current context into an empty slot (nothing when none is
// current), then checks as CheckGLContext.
bool CheckGLCallingEnvironment(GXGLContextSlot& slot, const char* operation);

}  // namespace dovoradad
