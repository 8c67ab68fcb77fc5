// The platform GL context layer: an OpenGL ES context over one surfaceless
// EGL display per process, and the query of the context current on the
// calling thread. The display is initialised once and never terminated:
// terminating it unloads the driver while other objects may still use it.
#pragma once

namespace dovoradad {

// The context current on the calling thread as an opaque, comparable
// pointer; null when none is current.
void* eagl_current_context();

// For its lifetime the calling thread has no context current; the binding it
// had (context and surfaces, whoever made it) is made current again after.
class EaglNoContextScope {
 public:
  EaglNoContextScope();
  ~EaglNoContextScope();
  EaglNoContextScope(const EaglNoContextScope&) = delete;
  EaglNoContextScope& operator=(const EaglNoContextScope&) = delete;

 private:
  void* display_ = nullptr;
  void* draw_ = nullptr;
  void* read_ = nullptr;
  void* context_ = nullptr;
};

class EaglContext {
 public:
  // An ES context of the given major version (2 or 3), sharing objects with
  // share_with when it is given. valid() tells whether it was made.
  explicit EaglContext(int major_version, const EaglContext* share_with = nullptr);
  ~EaglContext();
  EaglContext(const EaglContext&) = delete;
  EaglContext& operator=(const EaglContext&) = delete;

  bool valid() const { return context_ != nullptr; }
  int majorVersion() const { return major_version_; }
  // The pointer eagl_current_context() returns while this context is current.
  void* handle() const { return context_; }

  // Makes the context current on the calling thread; false on failure.
  bool makeCurrent() const;
  // Leaves the calling thread with no current context.
  static bool clearCurrent();
  // Destroys the context (it is released once no thread has it current).
  void destroy();

 private:
  void* context_ = nullptr;
  int major_version_ = 0;
};

}  // namespace dovoradad
