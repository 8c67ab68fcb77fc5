// The video filter's own GL context: made when the filter starts (ES 3,
// else ES 2), made current on the starting thread, kept through a second
// start while it runs, released when it stops. Only the context is
// dropped; the process-wide display stays.
#pragma once

#include <memory>

namespace glimmerix {

class EGLHelper {
 public:
  EGLHelper();
  ~EGLHelper();
  EGLHelper(const EGLHelper&) = delete;
  EGLHelper& operator=(const EGLHelper&) = delete;

  // A new context replaces the held one; with neither version none is held.
  void Init();
  // Makes the held context current unless it already is (with none held,
  // the thread is left without a context).
  void MakeCurrent();
  // Leaves the thread without a context if the held one is current, then
  // drops it.
  void Release();

  bool HasContext() const;
  // The held context's identity as the current-context query reports it.
  void* ContextHandle() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimmerix
