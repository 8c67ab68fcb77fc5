// An application-owned GL context for the demos: surfaceless EGL (no
// display needed), ES 3, made current on the calling thread.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <string>

// A surfaceless ES 3 context made current on this thread, released at the end.
class AppContext {
 public:
  AppContext() {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) return;
    display_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, &major, &minor) != EGL_TRUE) {
      display_ = EGL_NO_DISPLAY;
      return;
    }
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES3_BIT_KHR, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display_, config_attributes, &config, 1, &count) != EGL_TRUE ||
        count < 1)
      return;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attributes);
    if (context_ != EGL_NO_CONTEXT &&
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
      eglDestroyContext(display_, context_);
      context_ = EGL_NO_CONTEXT;
    }
  }
  ~AppContext() {
    if (context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    // The display is left initialised: terminating it unloads the driver,
    // whose few retained allocations then show up as leaks in sanitizer
    // builds; the process ends right after anyway.
  }
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  bool ready() const { return context_ != EGL_NO_CONTEXT; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// Whether the context is there and can hold a picture of this size in a
// texture; else says why on stderr. A panorama wider than the largest
// texture GL allows (16384 pixels on llvmpipe) cannot be drawn at all, and
// each call on it would only fail with -1.
inline bool ReadyToDraw(const AppContext& context, int width, int height, const std::string& picture) {
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return false;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (width <= largest && height <= largest) return true;
  std::fprintf(stderr, "%s is %dx%d: GL textures here are at most %d pixels on a side, so it cannot be drawn\n",
               picture.c_str(), width, height, static_cast<int>(largest));
  return false;
}
