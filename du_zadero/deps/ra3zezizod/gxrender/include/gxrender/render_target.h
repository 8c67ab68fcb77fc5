// Frame buffers, render buffers, the multisampled frame buffer with its
// resolve target and the off-screen render target. GL thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/gl_headers.h"

namespace gxrender {

class CTexture;
class CGLExtensionManager;

class CFramebufferObject {
 public:
  struct Attachment {
    uint16_t kind = 0;  // 0 empty, 1 texture, 2 render buffer
    uint16_t reserved16 = 0;
    uint32_t reserved32 = 0;
    const CTexture* texture = nullptr;
    GLuint renderbuffer = 0;
  };

  CFramebufferObject() = default;
  CFramebufferObject(const CFramebufferObject&) = delete;
  CFramebufferObject& operator=(const CFramebufferObject&) = delete;
  ~CFramebufferObject() { Destroy(); }

  bool Create();
  void Bind();
  void Unbind();
  bool BindIfNeeded();
  bool RestoreIfNeeded();
  void AttachTexture(const CTexture& texture, GLenum point, GLint level);
  void AttachRenderbuffer(GLuint renderbuffer, GLenum point);
  bool CheckStatus(GLenum* status = nullptr);
  void Destroy();

  GLuint id() const { return id_; }
  const Attachment& attachment(int index) const { return attachments_[index]; }

 private:
  Attachment* Record(GLenum point);

  GLuint id_ = 0;
  GLuint saved_if_needed_ = 0;
  Attachment attachments_[6];
  GLuint saved_by_bind_ = 0;
};

class CRenderBuffer {
 public:
  CRenderBuffer() = default;
  CRenderBuffer(const CRenderBuffer&) = delete;
  CRenderBuffer& operator=(const CRenderBuffer&) = delete;
  ~CRenderBuffer() { Destroy(); }

  void Create();
  // False when either side exceeds GL_MAX_RENDERBUFFER_SIZE.
  bool Storage(GLenum internal_format, int width, int height);
  void Bind();
  void Unbind();
  bool BindIfNeeded();
  bool RestoreIfNeeded();
  static int GetMaxSize();
  void Destroy();

  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
  GLuint saved_ = 0;
};

class CMSAAFramebufferObject {
 public:
  explicit CMSAAFramebufferObject(CGLExtensionManager* extensions);
  CMSAAFramebufferObject(const CMSAAFramebufferObject&) = delete;
  CMSAAFramebufferObject& operator=(const CMSAAFramebufferObject&) = delete;
  ~CMSAAFramebufferObject() { Release(); }

  // Sizes below 1 and a missing extension manager give false and no GL
  // objects. The sample count is capped by GL_MAX_SAMPLES. An incomplete
  // multisampled frame buffer is reported and kept. The caller's frame-buffer,
  // render-buffer and texture bindings are restored.
  bool Create(GLuint color_texture, int width, int height, int samples);
  void Bind();
  // Ends with frame buffer 0 bound.
  void Resolve();
  GLuint GetFramebufferId() const { return resolve_fbo_; }
  GLuint GetTextureId() const { return resolve_texture_; }
  int samples() const { return samples_; }
  void Release();

 private:
  bool Major3() const;

  GLuint resolve_fbo_ = 0;
  GLuint resolve_texture_ = 0;
  GLuint resolve_depth_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool borrowed_texture_ = false;
  GLuint msaa_fbo_ = 0;
  GLuint msaa_color_ = 0;
  GLuint msaa_depth_ = 0;
  CGLExtensionManager* extensions_ = nullptr;
  int samples_ = 0;
};

class COffscreenRenderTarget {
 public:
  enum Flags { kColorTexture = 1, kDepthBuffer = 2 };

  explicit COffscreenRenderTarget(CGLExtensionManager* extensions);
  COffscreenRenderTarget(const COffscreenRenderTarget&) = delete;
  COffscreenRenderTarget& operator=(const COffscreenRenderTarget&) = delete;
  ~COffscreenRenderTarget();

  bool SizeChanged(int width, int height) const { return width != width_ || height != height_; }
  // False for sizes below 1, a depth size above the render-buffer limit or
  // an incomplete frame buffer; the caller's frame-buffer binding is kept.
  bool Create(GLuint color_texture, int flags, int width, int height, bool multisample, int samples);
  bool Create(int flags, int width, int height, bool multisample, int samples) {
    return Create(0, flags, width, height, multisample, samples);
  }
  void Begin();
  void End();
  GLuint GetTextureId() const;
  void Release();

  int width() const { return width_; }
  int height() const { return height_; }
  bool multisampled() const { return msaa_ != nullptr; }

 private:
  int width_ = 512;
  int height_ = 512;
  std::unique_ptr<CFramebufferObject> fbo_;
  std::unique_ptr<CRenderBuffer> depth_;
  std::unique_ptr<CTexture> color_;
  std::unique_ptr<CMSAAFramebufferObject> msaa_;
  int saved_fbo_ = 0;
  int saved_viewport_[4] = {0, 0, 512, 512};
  CGLExtensionManager* extensions_ = nullptr;
};

}  // namespace gxrender
