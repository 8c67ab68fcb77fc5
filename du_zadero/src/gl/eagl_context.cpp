/*
 * Opens one surfaceless EGL display on first use and creates, binds and destroys ES contexts on
 * it. Display() does the opening once and hands the shared record to the EaglContext methods,
 * which depend on its ready flag or on a context made from it. Binding is per thread, so
 * makeCurrent, clearCurrent and EaglNoContextScope affect just the calling thread.
 * EaglNoContextScope works on whatever display and context it finds bound, not on the shared
 * display.
 */
#include "gl/eagl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <mutex>

#include "utils/log.h"

namespace dovoradad {

namespace {

// While ready is false, display is still EGL_NO_DISPLAY and no context may be created from this
// record.
struct SurfacelessDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  bool ready = false;
};

// The display lives in the EGL library this one brought in. Unloading this
// library would unload that one too, and with it the display while its driver
// threads run on: every later load would start another display. Kept loaded,
// the next load finds the display initialised.
void PinEglLibrary() {
  Dl_info info{};
  // dladdr turns the address of an EGL function into the path of its library. RTLD_NOLOAD makes
  // dlopen find the copy already loaded instead of loading one, and RTLD_NODELETE marks that copy
  // as staying.
  if (dladdr(reinterpret_cast<void*>(&eglInitialize), &info) == 0 || info.dli_fname == nullptr ||
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) {
    DZ_LOGE("EGL: cannot keep the EGL library loaded");
  }
}

// One display for the whole process, opened on first use.
const SurfacelessDisplay& Display() {
  static SurfacelessDisplay shared;
  static std::once_flag once;
  // An early return from the lambda still counts as done, so a failed opening is not tried again
  // in this process. Threads arriving meanwhile wait until it has finished.
  std::call_once(once, [] {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
      DZ_LOGE("EGL: eglGetPlatformDisplayEXT is not available");
      return;
    }
    EGLDisplay display =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
      DZ_LOGE("EGL: no surfaceless display, error 0x%x", eglGetError());
      return;
    }
    // An ES 3 capable config serves version-2 contexts too; a driver without
    // one still gets ES 2.
    EGLint count = 0;
    for (EGLint renderable : {EGL_OPENGL_ES3_BIT_KHR, EGL_OPENGL_ES2_BIT}) {
      // The surface type has to be stated: left out, it defaults to window support, which a
      // display without windows need not offer.
      const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                   renderable, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                   EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
      if (eglChooseConfig(display, attributes, &shared.config, 1, &count) == EGL_TRUE &&
          count > 0) {
        break;
      }
    }
    if (count < 1) {
      DZ_LOGE("EGL: no ES config, error 0x%x", eglGetError());
      return;
    }
    // Set only after the display and a config are both there, so each earlier return leaves the
    // record unready.
    shared.display = display;
    shared.ready = true;
    PinEglLibrary();
  });
  return shared;
}

}  // namespace

void* eagl_current_context() {
  EGLContext current = eglGetCurrentContext();
  return current == EGL_NO_CONTEXT ? nullptr : current;
}

// The surfaces are queried before the release, as afterwards there would be none to find. The
// fields are filled only once the release has worked; otherwise context_ stays null and the
// destructor restores nothing.
EaglNoContextScope::EaglNoContextScope() {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLContext context = eglGetCurrentContext();
  if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT) return;
  EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
  EGLSurface read = eglGetCurrentSurface(EGL_READ);
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) != EGL_TRUE) {
    DZ_LOGE("EGL: cannot release the current context, error 0x%x", eglGetError());
    return;
  }
  display_ = display;
  draw_ = draw;
  read_ = read;
  context_ = context;
}

// Has to run on the thread that built the object, because eglMakeCurrent binds to the calling
// thread.
EaglNoContextScope::~EaglNoContextScope() {
  if (context_ == nullptr) return;
  if (eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(draw_),
                     static_cast<EGLSurface>(read_),
                     static_cast<EGLContext>(context_)) != EGL_TRUE) {
    DZ_LOGE("EGL: cannot make context %p current again, error 0x%x", context_, eglGetError());
  }
}

// On failure context_ stays null, which valid() reports. A share_with whose own context is null is
// treated like none: the new context is made, but shares nothing.
EaglContext::EaglContext(int major_version, const EaglContext* share_with)
    : major_version_(major_version) {
  const SurfacelessDisplay& shared = Display();
  if (!shared.ready) return;
  // The API choice is per thread: every creating thread states it.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, major_version, EGL_NONE};
  EGLContext share = share_with != nullptr && share_with->context_ != nullptr
                         ? static_cast<EGLContext>(share_with->context_)
                         : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(shared.display, shared.config, share, attributes);
  if (context == EGL_NO_CONTEXT) {
    DZ_LOGE("EGL: cannot create an ES %d context, error 0x%x", major_version, eglGetError());
    return;
  }
  context_ = context;
}

EaglContext::~EaglContext() { destroy(); }

// With no surface bound there is no default framebuffer, so drawing has to go into a framebuffer
// object.
bool EaglContext::makeCurrent() const {
  if (context_ == nullptr) return false;
  const SurfacelessDisplay& shared = Display();
  return eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// Without the shared display nothing is released: the result then just tells whether the thread
// had no context anyway.
bool EaglContext::clearCurrent() {
  const SurfacelessDisplay& shared = Display();
  if (!shared.ready) return eglGetCurrentContext() == EGL_NO_CONTEXT;
  return eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ==
         EGL_TRUE;
}

void EaglContext::destroy() {
  if (context_ == nullptr) return;
  const SurfacelessDisplay& shared = Display();
  // Destroying a context that is still current only marks it for deletion, so this thread lets go
  // of it first. The null set below makes a second call, such as the destructor's, do nothing.
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) clearCurrent();
  eglDestroyContext(shared.display, static_cast<EGLContext>(context_));
  context_ = nullptr;
}

}  // namespace dovoradad
