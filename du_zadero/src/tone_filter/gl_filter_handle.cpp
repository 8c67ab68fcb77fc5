// The du_zadero_gl_filter_ family: a handle holding at most one ToneFilter,
// the strength, and the objects of the buffer path and of the copy pass.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "color_convert/color_convert.h"
#include "color_convert/export_guard.h"
#include "du_zadero_gl_filter.h"
#include "gl/gl_context_guard.h"
#include "gl/gl_export_guard.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture_limit.h"
#include "gl/texture_readback.h"
#include "resources/builtin_resource_store.h"
#include "tone_filter/tone_filter.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/fair_mutex.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {

// State shared by the calls on one handle. The mutex covers the style, the copy objects and the
// read-back while a frame or a style change runs. The strength and the closing flag are atomic
// because they are also touched without it.
struct GLFilterHandle {
  ToneFilter* filter = nullptr;
  std::atomic<float> strength{1.0f};
  // Serves waiting threads in turn: a style change waits for the frame in
  // progress, never for a render loop.
  FairRecursiveMutex mutex;
  // Set under the mutex by the destroy, and tested by style and processing calls both before and
  // after they take the mutex.
  std::atomic<bool> closing{false};
  // True while the filter is an empty one that the buffer call made to hold its textures. Such a
  // handle still counts as having no style.
  bool copyOnly = false;
  // Both copy objects stay 0 until the first copy needs them, so a handle whose style is drawn
  // each time does not create them.
  GLuint copyFramebuffer = 0;
  GLuint copyProgram = 0;
  // Made on first use, either by the read-back parameter or by the first read into a buffer, so an
  // option set before the first frame is kept.
  std::unique_ptr<GXTextureReadback> readback;
  // The context of the first drawing call; drawing does not check it, the
  // destroy and style changes keep to it.
  GXGLContextSlot glContext;

  // A non-null filter alone does not mean a style, see copyOnly.
  bool hasStyle() const { return filter != nullptr && !copyOnly; }
  void copyTexture(GLuint source, int width, int height, GLuint destination);
  int filterOrCopy(GLuint source, int width, int height, GLuint destination);
  // The texture into the caller's buffer: the read-back's code, which is the
  // call's result (grey, say, has no read-back).
  int readBack(GLuint texture, int width, int height, unsigned char* out, gx_pixel_format format) {
    // Runs under the handle's mutex in both processing calls, so two threads cannot both find it
    // empty and create it twice.
    if (!readback) readback = std::make_unique<GXTextureReadback>();
    return readback->read(texture, width, height, out, format);
  }
};

namespace {

// A null path gives a filter with nothing loaded, which the buffer call uses as a holder for its
// textures. Null comes back only when a given file fails to load.
ToneFilter* createToneFilterFromFile(const char* path) {
  auto* filter = new ToneFilter();
  if (path != nullptr && !filter->loadStyleFile(path)) {
    delete filter;
    DZ_LOGE("init failed\n");
    return nullptr;
  }
  return filter;
}

// Unlike the file variant, this one has no empty filter to offer: missing data or length 0 gives
// null.
ToneFilter* createToneFilterFromBuffer(const unsigned char* data, unsigned int length) {
  if (data == nullptr || length == 0) return nullptr;
  auto* filter = new ToneFilter();
  if (!filter->loadStyleBuffer(data, length)) {
    delete filter;
    DZ_LOGE("init failed\n");
    return nullptr;
  }
  return filter;
}

void destroyToneFilter(ToneFilter* filter) { delete filter; }

// Returns 0 when compilation fails, with the shader already deleted, so the caller has nothing to
// free for it.
GLuint CompileCopyShader(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Leaves the new texture bound on the active unit, so the caller picks the unit beforehand and
// unbinds afterwards. Null pixels allocate storage with undefined contents, which suits a texture
// that is about to be drawn into.
GLuint MakeFilterTexture(int width, int height, const void* pixels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // RGBA rows are width * 4 bytes, so alignment 4 adds no padding: width 3 gives 12 bytes. Under
  // an alignment of 8 GL would step 16 bytes per row and skew the image.
  GXGLUnpackAlignmentGuard alignment(4);
  // While a buffer is bound to GL_PIXEL_UNPACK_BUFFER, GL takes the pixel pointer as an offset
  // into that buffer and not as an address in client memory.
  GXGLClientMemoryGuard unpack(GL_PIXEL_UNPACK_BUFFER);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The default minifying filter expects mipmaps. With just level 0 uploaded, the texture would be
  // incomplete and would not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// A call on the handle, holding it until the call ends; empty for a null,
// destroyed or unknown one.
HandleCall<GLFilterHandle> AsFilter(du_zadero_gl_filter_handle_t handle) {
  return HandleCall<GLFilterHandle>(handle);
}

// glIsTexture is false for a name that was generated but never bound, so such a name is refused as
// well.
bool IsTextureName(unsigned int name) { return name != 0 && glIsTexture(name) == GL_TRUE; }

// Common path of both style setters, which differ only in the make function. Returns 0, or -4 when
// the handle is closing or the style cannot be made. The mutex is held throughout, so a frame sees
// either the old style or the new one.
int SetStyle(GLFilterHandle* h, ToneFilter* (*make)(GLFilterHandle*, const void*, unsigned int),
             const void* source, unsigned int length, bool remove_only) {
  if (h->closing) return -4;
  std::lock_guard<FairRecursiveMutex> lock(h->mutex);
  if (h->closing) return -4;
  // The old style's GL objects are the handle's context's: with another one
  // current they are left, never that context's objects of the same names.
  const auto release_style = [h] {
    // h->filter is read when the inner lambda runs, so this has to be called before the pointer is
    // replaced; otherwise the new style would be deleted.
    ReleaseInOwnGLContext(h->glContext, "gl_filter set style",
                          [h] { destroyToneFilter(h->filter); });
  };
  // Removal also drops the empty filter of the buffer path together with its texture names. The
  // next buffer call then makes a fresh one.
  if (remove_only) {
    h->copyOnly = false;
    release_style();
    h->filter = nullptr;
    return 0;
  }
  // A style that cannot be loaded is refused: the handle keeps the one it had.
  ToneFilter* made = make(h, source, length);
  if (made == nullptr) {
    DZ_LOGE("gl_filter set style failed\n");
    return -4;
  }
  // Without this reset a handle that had processed a buffer before getting its style would go on
  // copying, because hasStyle would stay false.
  h->copyOnly = false;
  release_style();
  h->filter = made;
  return 0;
}

}  // namespace

// Draws the source over the whole width x height viewport of the destination. The framebuffer and
// program are made on the first copy and kept. Each exit leaves framebuffer 0 bound, and a failure
// to build the program leaves copyProgram at 0, so the next copy tries again.
void GLFilterHandle::copyTexture(GLuint source, int width, int height, GLuint destination) {
  // The name is also checked against the current context, since drawing may come with a context
  // that does not know it; a new one is generated then.
  if (copyFramebuffer == 0 || !glIsFramebuffer(copyFramebuffer)) glGenFramebuffers(1, &copyFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
  // With blending on, source pixels with alpha below 1 would mix with what the destination held
  // before. The copy has to replace it.
  glDisable(GL_BLEND);
  if (copyProgram == 0 || !glIsProgram(copyProgram)) {
    const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
    const std::string common = GetBuiltinScriptString("commonFragment");
    if (vertex.empty() || common.empty()) {
      DZ_LOGE("filter copy texture, get shader source failed.");
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    // The define has to stand ahead of the shared source to be in force for its whole text, and
    // the newline ends the directive.
    const std::string fragment = "#define DISABLE_BLEND\n" + common;
    const GLuint fs = CompileCopyShader(GL_FRAGMENT_SHADER, fragment.c_str());
    // The vertex shader is compiled only once the fragment shader has succeeded, so on failure the
    // fragment shader is the only one that can be left to delete.
    const GLuint vs = fs != 0 ? CompileCopyShader(GL_VERTEX_SHADER, vertex.c_str()) : 0;
    if (fs == 0 || vs == 0) {
      DZ_LOGE("filter copy texture, compile shader failed.");
      if (fs != 0) glDeleteShader(fs);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    copyProgram = glCreateProgram();
    glAttachShader(copyProgram, vs);
    glAttachShader(copyProgram, fs);
    glLinkProgram(copyProgram);
    // Deleting attached shaders only marks them; GL frees them when the program goes, so no names
    // need to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(copyProgram, GL_LINK_STATUS, &linked);
    if (!linked) {
      DZ_LOGE("filter copy texture, link shader program failed.");
      glDeleteProgram(copyProgram);
      // Back to 0 so that the deleted name is not taken for a usable program by the next copy.
      copyProgram = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
  }
  glUseProgram(copyProgram);
  const GLint position = glGetAttribLocation(copyProgram, "position");
  const GLint coordinate = glGetAttribLocation(copyProgram, "inputTextureCoordinate");
  // Two tightly packed floats per vertex, four vertices for the strip. The arrays are in client
  // memory and are read at the draw call; the pointers count as addresses only while no
  // GL_ARRAY_BUFFER is bound.
  glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, kTonePositionsB);
  glEnableVertexAttribArray(static_cast<GLuint>(position));
  glVertexAttribPointer(static_cast<GLuint>(coordinate), 2, GL_FLOAT, GL_FALSE, 0,
                        kToneTexCoordsB);
  glEnableVertexAttribArray(static_cast<GLuint>(coordinate));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glUniform1i(glGetUniformLocation(copyProgram, "inputImageTexture"), 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
  glViewport(0, 0, width, height);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glFlush();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisableVertexAttribArray(static_cast<GLuint>(position));
  glDisableVertexAttribArray(static_cast<GLuint>(coordinate));
}

// Under the mutex: the style's pass, or a copy when the handle has no style
// or its style cannot be drawn (the destination must not keep a stale frame).
int GLFilterHandle::filterOrCopy(GLuint source, int width, int height, GLuint destination) {
  // Recorded ahead of the branch, because a plain copy creates context-bound objects too.
  RecordGLContext(glContext);
  if (!hasStyle()) {
    copyTexture(source, width, height, destination);
    return 0;
  }
  // The strength is loaded once per pass, so a change made during the pass shows from the next
  // one. A non-zero result goes back as it is, without a copy.
  const int result = filter->process(source, width, height, destination, strength.load());
  if (result == 0 && !filter->drawn()) copyTexture(source, width, height, destination);
  return result;
}

}  // namespace ar
}  // namespace dovoradad

using dovoradad::RunExportGuarded;
using dovoradad::ar::AsFilter;
using dovoradad::ar::GLFilterHandle;

extern "C" {

// Makes no GL call, so no context has to be current yet. Returns -2 without a place for the handle
// and -3 when memory runs out; the place is set to null first, so a failed create leaves no stale
// value in it.
int du_zadero_gl_filter_create(du_zadero_gl_filter_handle_t* handle) {
  if (handle == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_gl_filter_create", "place for the handle", -2);
  }
  *handle = nullptr;
  return RunExportGuarded("du_zadero_gl_filter_create", [&] {
    // The nothrow form turns a failed allocation of the handle into the -3 below in place of an
    // exception.
    auto* h = new (std::nothrow) GLFilterHandle();
    if (h == nullptr) return -3;
    *handle = dovoradad::PublishHandle(h);
    return 0;
  });
}

int du_zadero_gl_filter_set_style(du_zadero_gl_filter_handle_t handle, const char* path) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  return RunExportGuarded("du_zadero_gl_filter_set_style", [&] {
    // A null or empty path takes the style off and returns 0; it is not treated as a load error.
    const bool remove = path == nullptr || path[0] == '\0';
    return dovoradad::ar::SetStyle(
        h.get(),
        [](GLFilterHandle*, const void* p, unsigned int) {
          return dovoradad::ar::createToneFilterFromFile(static_cast<const char*>(p));
        },
        path, 0, remove);
  });
}

int du_zadero_gl_filter_set_style_from_buffer(du_zadero_gl_filter_handle_t handle,
                                              const unsigned char* data, unsigned int length) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  return RunExportGuarded("du_zadero_gl_filter_set_style_from_buffer", [&] {
    // The adapter restores the byte type that SetStyle passes as void. Null data or length 0 means
    // removal here, so createToneFilterFromBuffer's own refusal is not reached from this call.
    return dovoradad::ar::SetStyle(
        h.get(),
        [](GLFilterHandle*, const void* p, unsigned int n) {
          return dovoradad::ar::createToneFilterFromBuffer(static_cast<const unsigned char*>(p),
                                                           n);
        },
        data, length, data == nullptr || length == 0);
  });
}

// The strength is stored without the mutex, so it can be set while a frame is being processed and
// does not wait for it. The read-back option does wait. An unknown id gives -1.
int du_zadero_gl_filter_set_param(du_zadero_gl_filter_handle_t handle, int id, float value) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  return RunExportGuarded("du_zadero_gl_filter_set_param", [&] {
    if (id == GX_GL_FILTER_PARAM_READBACK) {
      // The read-back object is shared with the processing calls.
      std::lock_guard<dovoradad::FairRecursiveMutex> lock(h->mutex);
      if (!h->readback) h->readback = std::make_unique<dovoradad::GXTextureReadback>();
      // Any value clearly away from zero switches the option on, whatever its sign: 1 and -1 both
      // do, 0 does not, and NaN fails the comparison and switches it off.
      h->readback->setOption(std::fabs(value) > 1.1920929e-7f);
      return 0;
    }
    if (id == GX_GL_FILTER_PARAM_STRENGTH) {
      // Clamped into 0..1: infinities to its ends, NaN to full strength.
      float v = std::isnan(value) ? 1.0f : std::fmin(value, 1.0f);
      // Written as a negated comparison, it also turns -0 into plain 0. For example 1.7 was cut to
      // 1 above and stays, 0.4 passes through, and -0.3 becomes 0.
      if (!(v > 0.0f)) v = 0.0f;
      h->strength.store(v);
      return 0;
    }
    DZ_LOGE("param not exist\n");
    return -1;
  });
}

// Whether there is a style is reported as 1 or -1, not as 1 or 0. The read-back option can be set
// but not queried: its id falls through to -1.
int du_zadero_gl_filter_get_param(du_zadero_gl_filter_handle_t handle, int id, float* value) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  if (value == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_gl_filter_get_param", "place for the value");
  }
  if (id == GX_GL_FILTER_PARAM_HAS_STYLE) {
    *value = h->hasStyle() ? 1.0f : -1.0f;
    return 0;
  }
  if (id == GX_GL_FILTER_PARAM_STRENGTH) {
    *value = h->strength.load();
    return 0;
  }
  DZ_LOGE("param not exist while du_zadero_gl_filter_get_param");
  return -1;
}

// Checks the arguments, then draws or copies into the destination, and reads it back if a buffer
// is given. Drawing and reading share one hold of the mutex, so no other call on the handle can
// draw in between.
int du_zadero_gl_filter_process_texture_and_output_buffer(du_zadero_gl_filter_handle_t handle,
                                                          unsigned int source, int width,
                                                          int height, unsigned int destination,
                                                          unsigned char* out_buffer,
                                                          gx_pixel_format out_format) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  // The false marks the buffer as optional, in contrast to the true in the buffer call; the
  // texture-only variant relies on this when it passes null.
  if (!dovoradad::OutputTaken("du_zadero_gl_filter_process_texture_and_output_buffer", out_buffer,
                              dovoradad::EnumValue(out_format), false, width, height)) {
    return -1;
  }
  return dovoradad::RunGLExportGuarded("du_zadero_gl_filter_process_texture", [&] {
    const int size =
        dovoradad::gl_check_texture_size("du_zadero_gl_filter_process_texture", width, height);
    if (size != 0) return size;
    // Source and destination must differ, because sampling a texture that is also the render
    // target is a feedback loop with undefined results in GL.
    if (!dovoradad::ar::IsTextureName(source) || !dovoradad::ar::IsTextureName(destination) ||
        source == destination) {
      DZ_LOGE("gl filter: source %u and destination %u are not two textures of the current "
              "context",
              source, destination);
      return -1;
    }
    if (dovoradad::gl_check_output_texture("gl filter", destination) != 0) return -1;
    if (dovoradad::gl_check_input_texture("gl filter", source) != 0) return -1;
    if (h->closing) return -4;
    std::lock_guard<dovoradad::FairRecursiveMutex> lock(h->mutex);
    // Tested again because the flag may have been set while this thread waited for the mutex.
    if (h->closing) return -4;
    const int result = h->filterOrCopy(source, width, height, destination);
    // A failed pass is not read back. When there is a buffer, the read-back's code becomes the
    // result, so a non-zero return can also follow a pass that did draw.
    if (result != 0 || out_buffer == nullptr) return result;
    return h->readBack(destination, width, height, out_buffer, out_format);
  });
}

// With no buffer nothing is read back, so the format given here has no effect on the destination
// texture.
int du_zadero_gl_filter_process_texture(du_zadero_gl_filter_handle_t handle, unsigned int source,
                                        int width, int height, unsigned int destination) {
  return du_zadero_gl_filter_process_texture_and_output_buffer(handle, source, width, height,
                                                               destination, nullptr,
                                                               GX_PIX_FMT_RGBA8888);
}

// Takes pixels through the GPU and back: convert to RGBA, upload to the input texture, draw or
// copy to the output texture, read that into the caller's buffer. Both textures are kept on the
// filter and reused while the size stays the same.
int du_zadero_gl_filter_process_buffer(du_zadero_gl_filter_handle_t handle,
                                       const unsigned char* input, gx_pixel_format input_format,
                                       int width, int height, int stride,
                                       unsigned char* out_buffer, gx_pixel_format out_format) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  const int format = dovoradad::EnumValue(input_format);
  if (!dovoradad::OutputTaken("du_zadero_gl_filter_process_buffer", out_buffer,
                              dovoradad::EnumValue(out_format), true, width,
                              height) ||
      dovoradad::CheckFrameLogged("du_zadero_gl_filter_process_buffer", input, format, width, height,
                                  stride) != 0 ||
      !dovoradad::StrideGiven("du_zadero_gl_filter_process_buffer", stride)) {
    return -1;
  }
  return dovoradad::RunGLExportGuarded("du_zadero_gl_filter_process_buffer", [&] {
    const int size =
        dovoradad::gl_check_texture_size("du_zadero_gl_filter_process_buffer", width, height);
    if (size != 0) return size;
    unsigned char* rgba = nullptr;
    // Converted before the mutex is taken, so this CPU work does not hold up other calls on the
    // handle.
    const int converted = dovoradad::ConvertBufferToRGBA(input, format, width, height, stride, &rgba);
    if (converted != 0) {
      DZ_LOGE("get RGBA image failed: %d\n", converted);
      return converted;
    }
    // The converted pointer can be the caller's input itself, which must not be freed. The
    // destructor covers each return below, including the closing ones.
    struct Release {
      unsigned char* rgba;
      const unsigned char* input;
      ~Release() {
        if (rgba != input) delete[] rgba;
      }
    } release{rgba, input};
    if (h->closing) return -4;
    std::lock_guard<dovoradad::FairRecursiveMutex> lock(h->mutex);
    if (h->closing) return -4;
    // The two textures are members of ToneFilter, so a handle without a style needs an empty
    // filter to keep them. copyOnly makes the pass below a plain copy.
    if (h->filter == nullptr) {
      h->filter = dovoradad::ar::createToneFilterFromFile(nullptr);
      h->copyOnly = true;
    }
    // The reference stays valid to the end because a style change needs the same mutex before it
    // can replace the filter.
    dovoradad::ar::ToneFilter& f = *h->filter;
    // Both textures go when either side changes: from 1280x720 to 720x1280 the area is equal, but
    // the storage does not fit. The names drop to 0, which sends the code below to its creating
    // branches.
    if (f.bufferWidth != width || f.bufferHeight != height) {
      if (f.bufferInput != 0 && glIsTexture(f.bufferInput)) glDeleteTextures(1, &f.bufferInput);
      if (f.bufferOutput != 0 && glIsTexture(f.bufferOutput)) glDeleteTextures(1, &f.bufferOutput);
      f.bufferInput = f.bufferOutput = 0;
      f.bufferWidth = width;
      f.bufferHeight = height;
    }
    glActiveTexture(GL_TEXTURE0);
    // At an unchanged size the pixels go into the existing storage. A name the current context
    // does not know leads to a new texture, even when the size matches.
    if (f.bufferInput != 0 && glIsTexture(f.bufferInput)) {
      glBindTexture(GL_TEXTURE_2D, f.bufferInput);
      dovoradad::GXGLUnpackAlignmentGuard alignment(4);
      dovoradad::GXGLClientMemoryGuard unpack(GL_PIXEL_UNPACK_BUFFER);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
      f.bufferInput = dovoradad::ar::MakeFilterTexture(width, height, rgba);
    }
    if (f.bufferOutput == 0 || !glIsTexture(f.bufferOutput)) {
      // Created on unit 1 and unbound there, since MakeFilterTexture leaves its texture bound.
      // Unit 0 is made active again for the drawing that follows.
      glActiveTexture(GL_TEXTURE1);
      f.bufferOutput = dovoradad::ar::MakeFilterTexture(width, height, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const int result = h->filterOrCopy(f.bufferInput, width, height, f.bufferOutput);
    if (result != 0) return result;
    return h->readBack(f.bufferOutput, width, height, out_buffer, out_format);
  });
}

void du_zadero_gl_filter_destroy(du_zadero_gl_filter_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it, at
  // once or as the last call running on it returns.
  dovoradad::RetireHandle<GLFilterHandle>(handle, [](void* live) {
    GLFilterHandle* h = static_cast<GLFilterHandle*>(live);
    RunExportGuarded("du_zadero_gl_filter_destroy", [&] {
      dovoradad::ReleaseInOwnGLContext(h->glContext, "du_zadero_gl_filter_destroy", [h] {
        {
          // Held in an inner block so that the lock is released before the handle is deleted; the
          // mutex is a member of the handle, and unlocking it afterwards would touch freed memory.
          std::lock_guard<dovoradad::FairRecursiveMutex> lock(h->mutex);
          h->closing = true;
          dovoradad::ar::destroyToneFilter(h->filter);
          h->filter = nullptr;
          // A name is deleted only if GL still knows it as an object of that kind; 0 means that no
          // copy ever created it.
          if (h->copyProgram != 0 && glIsProgram(h->copyProgram))
            dovoradad::DeleteProgramAndUnbind(h->copyProgram);
          if (h->copyFramebuffer != 0 && glIsFramebuffer(h->copyFramebuffer))
            glDeleteFramebuffers(1, &h->copyFramebuffer);
          h->readback.reset();
        }
        delete h;
      });
      return 0;
    });
  });
}

// Drops the buffer held by the read-back but keeps the read-back object itself. The mutex keeps
// this from happening in the middle of a frame's read. A handle that has no read-back yet returns
// 0 as well.
int du_zadero_gl_filter_reset_output_buffer_cache(du_zadero_gl_filter_handle_t handle) {
  const auto h = AsFilter(handle);
  if (!h) return -2;
  return RunExportGuarded("du_zadero_gl_filter_reset_output_buffer_cache", [&] {
    std::lock_guard<dovoradad::FairRecursiveMutex> lock(h->mutex);
    if (h->readback) h->readback->releaseBuffer();
    return 0;
  });
}

}  // extern "C"
