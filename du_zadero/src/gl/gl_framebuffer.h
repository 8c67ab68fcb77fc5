// Framebuffer object of the GL layer: made lazily, one colour texture at a
// time, an optional 16-bit depth render buffer, and RGBA read-back. Every
// operation that binds it leaves framebuffer 0 bound except the attach
// family, which callers follow with unbind.
#pragma once

#include "gl/gl_headers.h"

namespace dovoradad {

class GXGLRenderBuffer {
 public:
  GXGLRenderBuffer() = default;
  ~GXGLRenderBuffer();
  GXGLRenderBuffer(const GXGLRenderBuffer&) = delete;
  GXGLRenderBuffer& operator=(const GXGLRenderBuffer&) = delete;

  bool create(GLenum internal_format, int width, int height);

  GLuint m_id = 0;
  GLenum m_internalFormat = 0;
  int m_width = 0;
  int m_height = 0;
};

class GXGLFrameBuffer {
 public:
  GXGLFrameBuffer() = default;
  ~GXGLFrameBuffer();
  GXGLFrameBuffer(const GXGLFrameBuffer&) = delete;
  GXGLFrameBuffer& operator=(const GXGLFrameBuffer&) = delete;

  bool bind();
  void attachTexture2D(GLuint texture);
  void attachTexture(GLuint texture, GLenum target);
  bool bindTexture(GLuint texture, int width, int height);
  bool bindTexture(GLuint texture, int x, int y, int width, int height);
  bool bindTexture(GLuint texture, GLenum target, int x, int y, int width, int height);
  // Binds the named framebuffer; a negative name binds 0.
  void unbind(int framebuffer);
  // RGBA bytes of the attached texture into client memory; leaves the pack
  // alignment at 1.
  void readPixels(int x, int y, int width, int height, void* destination);
  void attachDepthBuffer(int width, int height);
  bool attachRenderBuffer(const GXGLRenderBuffer& buffer);
  void copyTexture(GLuint source, GLuint destination, int x, int y, int width, int height);
  bool clear(const float color[4]);
  bool clear(const float color[4], bool red, bool green, bool blue, bool alpha);
  bool checkStatus();
  bool bindPlatformTexture(void* platform_texture, int width, int height);
  void attachPlatformTexture(void* platform_texture);
  void release();

  GLuint id() const { return m_framebufferId; }
  GLuint attachedTexture() const { return m_attachedTexture; }

 private:
  bool makeName();

  GLuint m_framebufferId = 0;
  GLuint m_attachedTexture = 0;
  GLuint m_depthBuffer = 0;
};

}  // namespace dovoradad
