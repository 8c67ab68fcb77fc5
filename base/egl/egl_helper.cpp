/*
 * Holds one context behind an Impl and compares its handle with the thread's current one to decide
 * whether a switch or a clear is needed. Nothing here locks, so callers must serialise calls on
 * one helper.
 */
#include "egl/egl_helper.h"

#include "gl/eagl_context.h"

namespace glimmerix {

class EGLHelper::Impl {
 public:
  std::shared_ptr<dovoradad::EaglContext> context;
};

EGLHelper::EGLHelper() : impl_(new Impl()) {}

EGLHelper::~EGLHelper() {
  Release();
  impl_.reset();
}

void EGLHelper::Init() {
  std::shared_ptr<dovoradad::EaglContext> made = std::make_shared<dovoradad::EaglContext>(3);
  if (!made->valid()) made = std::make_shared<dovoradad::EaglContext>(2);
  if (!made->valid()) made.reset();
  impl_->context = made;
}

void EGLHelper::MakeCurrent() {
  void* held = ContextHandle();
  if (dovoradad::eagl_current_context() == held) return;
  if (impl_->context)
    impl_->context->makeCurrent();
  else
    dovoradad::EaglContext::clearCurrent();
}

void EGLHelper::Release() {
  if (!impl_->context) return;
  // Some other context current on this thread stays current; the clear must come before the reset,
  // while the handle can still be compared.
  if (dovoradad::eagl_current_context() == impl_->context->handle())
    dovoradad::EaglContext::clearCurrent();
  impl_->context.reset();
}

bool EGLHelper::HasContext() const { return impl_->context != nullptr; }

void* EGLHelper::ContextHandle() const {
  return impl_->context ? impl_->context->handle() : nullptr;
}

}  // namespace glimmerix
