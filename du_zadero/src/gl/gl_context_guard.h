// Binds a GL-side handle to one GL context: the first guarded operation
// records the context current on the calling thread, every later one
// requires that context to be current again (from any thread). Callers turn
// a refusal into -100 without touching GL.
#pragma once

#include <pthread.h>

#include <memory>

#include "gl/eagl_context.h"

namespace dovoradad {

// The context a handle was made in. Drivers give a new context the pointer
// of one destroyed before it (a camera screen's context made again when the
// application comes back to the foreground), and that context holds none of
// the handle's objects: the record also leaves a marker in its context, a
// shader object with a source text of its own, and the context current is
// the recorded one only while it has the pointer and the marker. The marker
// is shared like the handle's objects: a context made again in the old one's
// share group, with its pointer, passes, and the handle's objects are there.
class GXGLContextRecord {
 public:
  // context_in is the context current on the calling thread.
  GXGLContextRecord(void* context_in, pthread_t thread_in);
  // Deletes the marker when its context is current, else leaves it there.
  ~GXGLContextRecord();
  GXGLContextRecord(const GXGLContextRecord&) = delete;
  GXGLContextRecord& operator=(const GXGLContextRecord&) = delete;

  // True when the recorded context is current (no GL error is raised); a
  // record made with none current is current while none is.
  bool isCurrent() const;

  void* const context;
  const pthread_t thread;  // for messages only; never compared

 private:
  unsigned marker_ = 0;
  unsigned long long serial_ = 0;
};

using GXGLContextSlot = std::unique_ptr<GXGLContextRecord>;

// True when the recorded context is current (a pending GL error is logged
// and cleared); false with the calling-environment message otherwise.
bool CheckGLContext(const GXGLContextRecord& record, const char* operation);
// Records the current context into an empty slot (nothing when none is
// current), then checks as CheckGLContext.
bool CheckGLCallingEnvironment(GXGLContextSlot& slot, const char* operation);

// Records the current context into an empty slot (nothing when none is
// current); checks nothing.
void RecordGLContext(GXGLContextSlot& slot);

// True, with a log line, when a context other than the recorded one is
// current (false when the slot is empty or none is current).
bool OtherGLContextCurrent(const GXGLContextSlot& slot, const char* operation);

// Runs release, the teardown of the handle that owns slot, so that it deletes
// nothing of another context (object names are per context): while another
// context is current the thread has none current, and gets it back after.
// The handle's objects then stay with its own context.
template <typename Release>
void ReleaseInOwnGLContext(const GXGLContextSlot& slot, const char* operation,
                           Release&& release) {
  if (!OtherGLContextCurrent(slot, operation)) {
    release();
    return;
  }
  const EaglNoContextScope none;
  release();
}

// The free of a GL handle made with new whose glContextSlot() is its slot.
template <typename T>
void DeleteGLHandle(void* handle) {
  T* owner = static_cast<T*>(handle);
  ReleaseInOwnGLContext(owner->glContextSlot(), "destroy", [owner] { delete owner; });
}

}  // namespace dovoradad
