/*
 * Renders into textures through one framebuffer name, which the first bind or attach call
 * generates. The bindTexture overloads end in one that binds, attaches and sets the viewport; the
 * caller then draws and unbinds. Textures are borrowed and just their name is remembered, while
 * the framebuffer and the depth buffer made here are deleted by release, which the destructor runs
 * too. The GL context the names belong to has to be current for all of this, destruction included.
 */
#include "gl/gl_framebuffer.h"

#include "gl/gl_texture.h"
#include "utils/log.h"

namespace dovoradad {

namespace {
const char kInvalidFramebuffer[] = "GXGLFrameBuffer - frame buffer is invalid";
}

GXGLRenderBuffer::~GXGLRenderBuffer() {
  if (m_id != 0 && glIsRenderbuffer(m_id)) glDeleteRenderbuffers(1, &m_id);
  m_id = 0;
}

// A repeated call drops the old buffer first, so a framebuffer that used it has to attach the new
// one again.
bool GXGLRenderBuffer::create(GLenum internal_format, int width, int height) {
  if (m_id != 0) {
    if (glIsRenderbuffer(m_id)) glDeleteRenderbuffers(1, &m_id);
    m_id = 0;
  }
  glGenRenderbuffers(1, &m_id);
  // glRenderbufferStorage acts on the bound render buffer, so the new name is bound first.
  glBindRenderbuffer(GL_RENDERBUFFER, m_id);
  glRenderbufferStorage(GL_RENDERBUFFER, internal_format, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // attachRenderBuffer chooses the attachment from this format.
  m_internalFormat = internal_format;
  m_width = width;
  m_height = height;
  return true;
}

GXGLFrameBuffer::~GXGLFrameBuffer() { release(); }

bool GXGLFrameBuffer::makeName() {
  // A name that could not be generated stays 0, so the next call tries again.
  if (m_framebufferId == 0) glGenFramebuffers(1, &m_framebufferId);
  return m_framebufferId != 0;
}

bool GXGLFrameBuffer::bind() {
  if (!makeName()) {
    DZ_LOGE(kInvalidFramebuffer);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  return true;
}

void GXGLFrameBuffer::attachTexture2D(GLuint texture) { attachTexture(texture, GL_TEXTURE_2D); }

void GXGLFrameBuffer::attachTexture(GLuint texture, GLenum target) {
  if (!makeName()) {
    DZ_LOGE(kInvalidFramebuffer);
    DZ_LOGE("bind FBO failed");
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  // Remembered so that copyTexture can put it back after borrowing the attachment.
  m_attachedTexture = texture;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
}

bool GXGLFrameBuffer::bindTexture(GLuint texture, int width, int height) {
  return bindTexture(texture, GL_TEXTURE_2D, 0, 0, width, height);
}

bool GXGLFrameBuffer::bindTexture(GLuint texture, int x, int y, int width, int height) {
  return bindTexture(texture, GL_TEXTURE_2D, x, y, width, height);
}

// The viewport set here stays after unbind: a caller returning to a target of another size sets
// its own.
bool GXGLFrameBuffer::bindTexture(GLuint texture, GLenum target, int x, int y, int width,
                                  int height) {
  if (!bind()) return false;
  attachTexture(texture, target);
  glViewport(x, y, width, height);
  return true;
}

void GXGLFrameBuffer::unbind(int framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer < 0 ? 0u : static_cast<GLuint>(framebuffer));
}

void GXGLFrameBuffer::readPixels(int x, int y, int width, int height, void* destination) {
  if (m_framebufferId == 0) {
    DZ_LOGE("framebuffer is invalid.");
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  // Rows of RGBA bytes then follow each other without padding. With an alignment of 8, a row of 3
  // pixels (12 bytes) would take 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  {
    // While a pixel pack buffer is bound, glReadPixels takes its last argument as an offset into
    // that buffer, so the guard's scope encloses the read.
    GXGLClientMemoryGuard client(GL_PIXEL_PACK_BUFFER);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GXGLFrameBuffer::attachDepthBuffer(int width, int height) {
  // Later calls keep the same render buffer and give it new storage of the new size.
  if (!glIsRenderbuffer(m_depthBuffer)) glGenRenderbuffers(1, &m_depthBuffer);
  if (!makeName()) {
    DZ_LOGE(kInvalidFramebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// The buffer stays the caller's and has to outlive its use here. Just the two depth formats are
// accepted; others are logged and give false.
bool GXGLFrameBuffer::attachRenderBuffer(const GXGLRenderBuffer& buffer) {
  if (!bind()) return false;
  bool attached = false;
  if (buffer.m_internalFormat == GL_DEPTH_COMPONENT16 ||
      buffer.m_internalFormat == GL_DEPTH_COMPONENT24) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer.m_id);
    attached = true;
  } else {
    DZ_LOGE("frame buffer attach error texture format %d!",
            static_cast<int>(buffer.m_internalFormat));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return attached;
}

void GXGLFrameBuffer::copyTexture(GLuint source, GLuint destination, int x, int y, int width,
                                  int height) {
  const GLuint previous = m_attachedTexture;
  if (!makeName()) {
    DZ_LOGE(kInvalidFramebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  }
  attachTexture2D(source);
  glBindTexture(GL_TEXTURE_2D, destination);
  // Defines level 0 of the destination anew at width x height, so it needs no storage beforehand.
  // With x = 10, its first column comes from source column 10.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, width, height, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  attachTexture2D(previous);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GXGLFrameBuffer::clear(const float color[4]) {
  return clear(color, true, true, true, true);
}

// Clears whichever framebuffer is bound, not necessarily this one, so bind or bindTexture comes
// first. The mask limits the clear to the chosen channels and is left fully open afterwards.
bool GXGLFrameBuffer::clear(const float color[4], bool red, bool green, bool blue, bool alpha) {
  glColorMask(red, green, blue, alpha);
  glClearColor(color[0], color[1], color[2], color[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return true;
}

bool GXGLFrameBuffer::checkStatus() {
  if (m_framebufferId == 0) {
    DZ_LOGE("invalid FBO id: %d", 0);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  bool complete = status == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    DZ_LOGE("FBO is complete");
  } else {
    // Printed in hexadecimal: 8cd7 is GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, nothing
    // attached.
    DZ_LOGE("FBO incomplete: %x", status);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

bool GXGLFrameBuffer::bindPlatformTexture(void*, int width, int height) {
  if (!bind()) return false;
  DZ_LOGE("platform specific, not implemented yet.");
  glViewport(0, 0, width, height);
  return true;
}

void GXGLFrameBuffer::attachPlatformTexture(void*) {
  DZ_LOGE("platform specific, not implemented yet.");
}

void GXGLFrameBuffer::release() {
  if (m_framebufferId != 0 && glIsFramebuffer(m_framebufferId)) {
    glDeleteFramebuffers(1, &m_framebufferId);
  }
  if (m_depthBuffer != 0 && glIsRenderbuffer(m_depthBuffer)) {
    glDeleteRenderbuffers(1, &m_depthBuffer);
  }
  // With the names at 0 a second release does nothing, and the next bind starts with a fresh
  // framebuffer.
  m_framebufferId = 0;
  m_attachedTexture = 0;
  m_depthBuffer = 0;
}

}  // namespace dovoradad
