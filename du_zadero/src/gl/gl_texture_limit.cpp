#include "gl/gl_texture_limit.h"

#include <EGL/egl.h>
#include <GLES3/gl31.h>

#include "gl/eagl_context.h"
#include "gl/gl_headers.h"
#include "gl/gl_state_snapshot.h"
#include "gl/gl_texture.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

int gl_max_texture_size() {
  void* context = eagl_current_context();
  if (context == nullptr) return 0;
  // Only the thread's last context is remembered: the library never learns
  // when a caller destroys a context, and drivers give each new one a new
  // pointer, so a record per context would grow with every context an
  // application makes (one per camera session) for the life of the process.
  struct Remembered {
    void* context = nullptr;
    int limit = 0;
  };
  thread_local Remembered last;
  if (last.context == context) return last.limit;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A context that answers nothing gets no texture rather than any.
  last = {context, limit > 0 ? static_cast<int>(limit) : 0};
  return last.limit;
}

int gl_check_texture_size(const char* entry, int width, int height) {
  const int limit = gl_max_texture_size();
  if (limit == 0) {
    // Often the first check a GL entry makes: the -100 says why only here.
    if (eagl_current_context() == nullptr) {
      DZ_LOGE("%s: no GL context is current on the calling thread; the call draws in the "
              "caller's context",
              entry);
      return -100;
    }
  }
  if (!InRange(width, 1, limit) || !InRange(height, 1, limit) ||
      int64_t{width} * height * 4 > kMaxFrameBytes) {
    DZ_LOGE("%s: texture size %d x %d outside 1 to %d", entry, width, height, limit);
    return -1;
  }
  return 0;
}

bool gl_is_texture(unsigned int name) { return name != 0 && glIsTexture(name) == GL_TRUE; }

int gl_check_output_texture(const char* entry, unsigned int name) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  GLint attached = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
  // A name of another target is refused with an error of this check's own.
  const bool taken = static_cast<GLuint>(attached) == name;
  if (!taken) glGetError();
  const GLenum status = taken ? glCheckFramebufferStatus(GL_FRAMEBUFFER) : GL_NONE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  glDeleteFramebuffers(1, &framebuffer);
  if (status == GL_FRAMEBUFFER_COMPLETE) return 0;
  DZ_LOGE("%s: output texture %u cannot be drawn into (framebuffer status 0x%x): no storage, "
          "or a format nothing draws into",
          entry, name, static_cast<unsigned>(status));
  return -1;
}

namespace {

// Level 0's width of the texture bound to GL_TEXTURE_2D as ES 3.1 and
// later tell it; -1 where the context cannot tell. ES 3.0 has no such query
// and its libraries may lack the entry, so it is looked up at run time.
int BoundLevelZeroWidth() {
  if (!IsGLES3Available()) return -1;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major == 3 && minor < 1) return -1;
  static const auto query = reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(
      eglGetProcAddress("glGetTexLevelParameteriv"));
  if (query == nullptr) return -1;
  GLint width = -1;
  query(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width;
}

}  // namespace

int gl_check_input_texture(const char* entry, unsigned int name) {
  // One binding, the caller's kept, tells both: a name made for another
  // target is refused with an error that is this check's own, taken here
  // (sampled as 2D, it would leave the caller the passes' GL errors).
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  const bool twoD = glGetError() == GL_NO_ERROR;
  const int width = twoD ? BoundLevelZeroWidth() : -1;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (!twoD) {
    DZ_LOGE("%s: input texture %u is no 2D texture: it was made for another target", entry,
            name);
    return -1;
  }
  if (width == 0) {
    DZ_LOGE("%s: input texture %u has no image: it was never given storage", entry, name);
    return -1;
  }
  SampleCallerTexture(name);
  return 0;
}

int gl_check_texture_frame(const char* entry, unsigned int input, unsigned int output, int width,
                           int height, int rotation) {
  const int size = gl_check_texture_size(entry, width, height);
  if (size != 0) return size;
  if (!RotationTaken(entry, rotation)) return -1;
  if (!gl_is_texture(input) || !gl_is_texture(output)) {
    DZ_LOGE("texture %u or %u is not a texture of the current context", input, output);
    return -1;
  }
  if (gl_check_output_texture(entry, output) != 0) return -1;
  return gl_check_input_texture(entry, input);
}

}  // namespace dovoradad
