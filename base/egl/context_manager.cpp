/*
 * Keeps one owned context in a mutex-guarded slot and hands out raw pointers to it, so a returned
 * pointer dies at the next create or release. The lock covers the slot only, not later use of the
 * pointer.
 */
#include "egl/context_manager.h"

#include <memory>
#include <mutex>

namespace glimmerix {
namespace {

struct ContextSlot {
  std::mutex lock;
  std::unique_ptr<dovoradad::EaglContext> context;
};

ContextSlot& Slot() {
  static ContextSlot* slot = new ContextSlot();  // used until the process ends
  return *slot;
}

}  // namespace

dovoradad::EaglContext* GXIOSContextManagerRoraziz::createTheContext() {
  std::unique_ptr<dovoradad::EaglContext> made(new dovoradad::EaglContext(2));
  if (!made->valid()) made.reset();
  ContextSlot& slot = Slot();
  std::lock_guard<std::mutex> hold(slot.lock);
  // A failed creation moves null in here, so it still drops the earlier context.
  slot.context = std::move(made);
  return slot.context.get();
}

bool GXIOSContextManagerRoraziz::setCurrentContext(const dovoradad::EaglContext* context) {
  return context != nullptr ? context->makeCurrent() : dovoradad::EaglContext::clearCurrent();
}

void GXIOSContextManagerRoraziz::releastTheContext() {
  dovoradad::EaglContext::clearCurrent();
  ContextSlot& slot = Slot();
  std::lock_guard<std::mutex> hold(slot.lock);
  slot.context.reset();
}

}  // namespace glimmerix
