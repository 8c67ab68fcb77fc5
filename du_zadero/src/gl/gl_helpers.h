// Texture copier, texture initialiser (grey level), two-pass separable
// filters (mean, minimum) and a multisample render target for ES 3.
#pragma once

#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_initializer.h"

namespace dovoradad {

class GXTextureCopier {
 public:
  // 0, or -4 when a GL object cannot be made. Draws with the current blend
  // state: callers wanting an exact copy disable blending first.
  int copy(GLuint source, int width, int height, GLuint destination);

 private:
  GXGLFrameBuffer m_framebuffer;
  GXGLShaderProgram m_program;
  GXGLBufferObj m_quad;
};

// Must be made on the GL thread: the clear program is built at once.
class InitTextureUtil : public ITextureInitializor {
 public:
  InitTextureUtil();
  ~InitTextureUtil() override;
  using ITextureInitializor::initialize;
  bool initialize(GXGLTexture& texture, bool fill_on_cpu, unsigned level) override;
  bool needsMipmaps() override { return false; }

 private:
  GXGLFrameBuffer m_framebuffer;
  GXGLShaderProgram m_program;
};

// Keeps the program of the first operation used on it: owners keep one
// object per operation.
class GXMeanFilter {
 public:
  // -1 when any argument is 0; else 0.
  int apply(GLuint source, int width, int height, GLuint destination);
  int applyMinimum(GLuint source, int width, int height, GLuint destination);

 private:
  int run(GLuint source, int width, int height, GLuint destination, const char* sampler);

  GXGLFrameBuffer m_framebuffer;
  GXGLShaderProgram m_program;
  GXGLTexture m_intermediate;
};

class GXGLMultisampleFrameBuffer {
 public:
  GXGLMultisampleFrameBuffer() = default;
  ~GXGLMultisampleFrameBuffer() { release(); }
  GXGLMultisampleFrameBuffer(const GXGLMultisampleFrameBuffer&) = delete;
  GXGLMultisampleFrameBuffer& operator=(const GXGLMultisampleFrameBuffer&) = delete;

  // texture 0 makes a colour texture of its own. False without ES 3 (no
  // multisample render buffers there).
  bool create(GLuint texture, int width, int height, int samples);
  void bind();
  void resolve();
  void release();
  GLuint texture() const { return m_texture; }
  int width() const { return m_width; }

 private:
  GLuint m_resolveFramebuffer = 0;
  GLuint m_texture = 0;
  GLuint m_resolveDepth = 0;
  int m_width = 0;
  int m_height = 0;
  unsigned char m_external = 0;
  GLuint m_msFramebuffer = 0;
  GLuint m_msColor = 0;
  GLuint m_msDepth = 0;
};

}  // namespace dovoradad
