// Buffer objects of the GL layer (pixel-pack, pixel-unpack and vertex data,
// error-checked, growing on demand), a lighter silent vertex buffer, a scoped
// capability setter and the neutral-state reset the renderers start from.
#pragma once

#include <cstdint>

#include "gl/gl_headers.h"

namespace dovoradad {

class GXGLBufferObj {
 public:
  GXGLBufferObj() = default;
  ~GXGLBufferObj();
  GXGLBufferObj(const GXGLBufferObj&) = delete;
  GXGLBufferObj& operator=(const GXGLBufferObj&) = delete;

  bool create(GLenum target, int64_t size, const void* data, GLenum usage, bool unbind = true);
  // Writes size bytes at offset, growing the store (contents dropped) when
  // the write reaches past it. Negative values and totals beyond 32 bits
  // are refused.
  bool udpateSub(int64_t offset, int64_t size, const void* data, bool unbind = true);
  bool update(int64_t size, const void* data, bool unbind = true);
  bool bind();
  void unbind();
  bool isValid() const;
  uint32_t getSize() const { return m_size; }
  GLuint getId() const { return m_id; }
  GLenum getTarget() const { return m_target; }
  GLenum getUsage() const { return m_usage; }
  void release();

 private:
  GLuint m_id = 0;
  GLenum m_target = GL_PIXEL_PACK_BUFFER;
  GLenum m_usage = GL_STREAM_READ;
  uint32_t m_size = 0;
};

class GXGLVertexBuffer {
 public:
  GXGLVertexBuffer() = default;
  ~GXGLVertexBuffer();
  GXGLVertexBuffer(const GXGLVertexBuffer&) = delete;
  GXGLVertexBuffer& operator=(const GXGLVertexBuffer&) = delete;

  bool setData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
  void update(GLsizeiptr size, const void* data);
  bool resetData(GLsizeiptr size, const void* data, GLenum usage);
  void upload(GLsizeiptr size, const void* data, bool unbind);
  bool generate();
  bool bind();
  void unbind();

  GLuint m_id = 0;
  GLenum m_target = 0;
  GLenum m_usage = 0;
};

class GXGLCapabilityGuard {
 public:
  enum { kEnable = 1, kDisable = 2 };
  GXGLCapabilityGuard(GLenum capability, int wanted);
  ~GXGLCapabilityGuard();
  GXGLCapabilityGuard(const GXGLCapabilityGuard&) = delete;
  GXGLCapabilityGuard& operator=(const GXGLCapabilityGuard&) = delete;

 private:
  GLenum capability_;
  int restore_ = 0;
};

// No array or element buffer bound; depth test, culling and blending off.
void ResetGLState();

}  // namespace dovoradad
