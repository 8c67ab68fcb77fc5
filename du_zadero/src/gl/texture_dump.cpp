/*
 * Reads a texture through a temporary framebuffer into RGBA memory and passes the pixels to the
 * BMP writer, whose result it returns.
 */
#include "gl/texture_dump.h"

#include <cstdint>
#include <memory>
#include <new>

#include "gl/gl_framebuffer.h"
#include "gl/gl_texture.h"
#include "utils/bmp_writer.h"
#include "utils/log.h"

namespace dovoradad {

int save_texture_to_bmp(GLuint texture, int width, int height, const char* path) {
  if (width <= 0 || height <= 0 || path == nullptr) {
    DZ_LOGE("save_texture_to_bmp: invalid size %d x %d", width, height);
    return 0;
  }
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  std::unique_ptr<unsigned char[]> pixels(
      bytes <= SIZE_MAX ? new (std::nothrow) unsigned char[static_cast<size_t>(bytes)] : nullptr);
  if (!pixels) {
    DZ_LOGE("save_texture_to_bmp: cannot allocate %llu bytes",
            static_cast<unsigned long long>(bytes));
    return 0;
  }
  GLint caller_framebuffer = 0, caller_alignment = 4;
  // Both values are fetched before the temporary framebuffer is bound and read from, which may
  // change them.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &caller_framebuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &caller_alignment);
  bool complete = false;
  {
    GXGLFrameBuffer framebuffer;
    if (framebuffer.bindTexture(texture, width, height)) {
      complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      if (complete) framebuffer.readPixels(0, 0, width, height, pixels.get());
    }
    framebuffer.release();
  }
  // Deleting a bound framebuffer resets the binding to 0, so the caller's is put back only after
  // the release.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(caller_framebuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, caller_alignment);
  // Still false if the bind failed or the framebuffer was incomplete; the pixels are then
  // uninitialised and must not reach the writer.
  if (!complete) {
    DZ_LOGE("save_texture_to_bmp: texture %u cannot be read", texture);
    return 0;
  }
  return save_rgba_to_bmp(width, height, pixels.get(), path);
}

}  // namespace dovoradad
