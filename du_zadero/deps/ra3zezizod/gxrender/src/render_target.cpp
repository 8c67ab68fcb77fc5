/*
 * Wraps GL framebuffers and renderbuffers and builds from them an offscreen target that is drawn
 * to between Begin and End. Create takes one of two paths: a multisampled object whose samples are
 * resolved into a single-sample texture in End, or a plain framebuffer with an optional colour
 * texture and depth buffer. All of it acts on the GL context current on the calling thread.
 * Earlier bindings are read back from that context rather than tracked, so they can be restored
 * whoever set them.
 */
#include "gxrender/render_target.h"

#include <EGL/egl.h>

#include <algorithm>

#include "gxrender/gl_extension_manager.h"
#include "gxrender/report.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {
GLuint Binding(GLenum name) {
  // Stays 0 if the query writes nothing. GetMaxSize also uses this helper for a plain integer
  // limit, not a binding.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return static_cast<GLuint>(value);
}

// The ES 2 multisample entry points exist only as extension functions.
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC StorageMultisampleApple() {
  // Looked up on the first call only; a null result is cached as well, so callers test the pointer
  // before using it.
  static auto fn = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
      eglGetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
  return fn;
}
PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC ResolveMultisampleApple() {
  static auto fn = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
      eglGetProcAddress("glResolveMultisampleFramebufferAPPLE"));
  return fn;
}

// Takes the id by reference and zeroes it, which makes a second release of the same id a no-op.
void DeleteFramebuffer(GLuint& id) {
  if (id != 0 && glIsFramebuffer(id)) glDeleteFramebuffers(1, &id);
  id = 0;
}
void DeleteRenderbuffer(GLuint& id) {
  if (id != 0 && glIsRenderbuffer(id)) glDeleteRenderbuffers(1, &id);
  id = 0;
}
}  // namespace

// ---- CFramebufferObject ----

bool CFramebufferObject::Create() {
  // An id still held is overwritten, not deleted, so Destroy has to come before a second Create.
  id_ = 0;
  glGenFramebuffers(1, &id_);
  saved_if_needed_ = 0;
  return true;
}

void CFramebufferObject::Bind() {
  // Kept apart from saved_if_needed_, so an AttachRenderbuffer between Bind and Unbind cannot
  // change what Unbind restores. There is one slot: a second Bind before Unbind would save this
  // object's own id and lose the outer one.
  saved_by_bind_ = Binding(GL_FRAMEBUFFER_BINDING);
  glBindFramebuffer(GL_FRAMEBUFFER, id_);
}

void CFramebufferObject::Unbind() { glBindFramebuffer(GL_FRAMEBUFFER, saved_by_bind_); }

// Returns true only when the binding changed, which tells the caller whether RestoreIfNeeded is
// due.
bool CFramebufferObject::BindIfNeeded() {
  saved_if_needed_ = Binding(GL_FRAMEBUFFER_BINDING);
  if (saved_if_needed_ == id_) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, id_);
  return true;
}

bool CFramebufferObject::RestoreIfNeeded() {
  if (id_ == saved_if_needed_) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, saved_if_needed_);
  return true;
}

// Slot 0 holds colour and slot 3 depth. Other attachment points still reach GL but get no record.
CFramebufferObject::Attachment* CFramebufferObject::Record(GLenum point) {
  if (point == GL_COLOR_ATTACHMENT0) return &attachments_[0];
  if (point == GL_DEPTH_ATTACHMENT) return &attachments_[3];
  return nullptr;
}

// Works on whatever framebuffer is bound, so Bind must come first; AttachRenderbuffer, by
// contrast, binds for itself. The record keeps a plain pointer to the texture, which therefore has
// to outlive it.
void CFramebufferObject::AttachTexture(const CTexture& texture, GLenum point, GLint level) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, point, texture.target(), texture.id(), level);
  if (Attachment* a = Record(point)) {
    *a = Attachment();
    a->kind = 1;
    a->texture = &texture;
  }
}

void CFramebufferObject::AttachRenderbuffer(GLuint renderbuffer, GLenum point) {
  bool rebound = BindIfNeeded();
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, renderbuffer);
  if (rebound) RestoreIfNeeded();
  if (Attachment* a = Record(point)) {
    *a = Attachment();
    a->kind = 2;
    a->renderbuffer = renderbuffer;
  }
}

// Tests the framebuffer currently bound to GL_FRAMEBUFFER, which is this one only after Bind.
bool CFramebufferObject::CheckStatus(GLenum* status) {
  GLenum s = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status) *status = s;
  return s == GL_FRAMEBUFFER_COMPLETE;
}

void CFramebufferObject::Destroy() { DeleteFramebuffer(id_); }

// ---- CRenderBuffer ----

void CRenderBuffer::Create() {
  glGenRenderbuffers(1, &id_);
  saved_ = 0;
}

int CRenderBuffer::GetMaxSize() { return static_cast<int>(Binding(GL_MAX_RENDERBUFFER_SIZE)); }

bool CRenderBuffer::Storage(GLenum internal_format, int width, int height) {
  const int limit = GetMaxSize();
  // Refuses an oversized request before GL can raise an error for it. With a limit of 4096, a 4096
  // wide buffer passes and a 4097 wide one returns false with no storage allocated.
  if (limit < width || limit < height) return false;
  bool rebound = BindIfNeeded();
  glRenderbufferStorage(GL_RENDERBUFFER, internal_format, width, height);
  if (rebound) RestoreIfNeeded();
  return true;
}

void CRenderBuffer::Bind() { glBindRenderbuffer(GL_RENDERBUFFER, id_); }
void CRenderBuffer::Unbind() { glBindRenderbuffer(GL_RENDERBUFFER, 0); }

bool CRenderBuffer::BindIfNeeded() {
  saved_ = Binding(GL_RENDERBUFFER_BINDING);
  if (saved_ == id_) return false;
  glBindRenderbuffer(GL_RENDERBUFFER, id_);
  return true;
}

bool CRenderBuffer::RestoreIfNeeded() {
  // When BindIfNeeded found the buffer already bound, the two ids are equal and nothing is done.
  if (id_ == saved_) return false;
  glBindRenderbuffer(GL_RENDERBUFFER, saved_);
  return true;
}

void CRenderBuffer::Destroy() { DeleteRenderbuffer(id_); }

// ---- CMSAAFramebufferObject ----

CMSAAFramebufferObject::CMSAAFramebufferObject(CGLExtensionManager* extensions) : extensions_(extensions) {
  // A null manager is reported but leaves a harmless object: Create returns false and Resolve
  // returns early.
  if (!extensions_) GX3D_REPORT("==== de3rido error ==== FATAL, ExtensionManager passed to CMSAAFramebufferObject is null!");
}

// Dereferences extensions_ unchecked; Create and Resolve both test it for null before calling.
bool CMSAAFramebufferObject::Major3() const { return extensions_->GetMajorVersion() > 2; }

// A nonzero color_texture is borrowed as the resolve destination and never deleted here; zero
// makes the object create and own one.
bool CMSAAFramebufferObject::Create(GLuint color_texture, int width, int height, int samples) {
  // Must run before the fields below are overwritten, because borrowed_texture_ still describes
  // the previous texture and decides whether it is deleted.
  Release();
  if (!extensions_ || width < 1 || height < 1) return false;
  // Clamps to what the driver offers: 8 requested with a maximum of 4 gives 4.
  samples_ = std::min(extensions_->GetMaxSamples(), samples);
  // The caller's bindings come back at the end.
  const GLuint saved_fbo = Binding(GL_FRAMEBUFFER_BINDING);
  const GLuint saved_rbo = Binding(GL_RENDERBUFFER_BINDING);
  const GLuint saved_texture = Binding(GL_TEXTURE_BINDING_2D);
  resolve_texture_ = color_texture;
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  borrowed_texture_ = true;
  const bool es3 = Major3();
  // Eight-bit RGBA renderbuffers are core in ES 3 but need this extension in ES 2. Without it,
  // colour falls back to RGB565 storage and an RGB texture.
  const bool rgba8 = es3 || extensions_->HasExtension("GL_OES_rgb8_rgba8");
  const GLenum depth_format = es3 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
  // Allocates storage for the bound renderbuffer. If neither entry point is available nothing is
  // allocated, and the completeness check further down reports the framebuffer as incomplete.
  auto storage_multisample = [&](GLenum format) {
    if (es3) {
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, format, width, height);
    } else if (auto fn = StorageMultisampleApple()) {
      fn(GL_RENDERBUFFER, samples_, format, width, height);
    }
  };
  if (resolve_texture_ == 0) {
    glGenTextures(1, &resolve_texture_);
    glBindTexture(GL_TEXTURE_2D, resolve_texture_);
    // ES 2 samples textures with non-power-of-two sizes only with clamped edges and no mipmaps.
    // The default minifying filter expects mipmaps, and only level 0 is allocated here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLenum format = rgba8 ? GL_RGBA : GL_RGB;
    // ES 2 requires the internal format to equal the pixel format, so one value serves for both.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    borrowed_texture_ = false;
  }
  // The single-sample side: the texture receives the resolved colour, with a depth buffer of the
  // same size.
  glGenFramebuffers(1, &resolve_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo_);
  glGenRenderbuffers(1, &resolve_depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, resolve_depth_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_texture_, 0);
  glRenderbufferStorage(GL_RENDERBUFFER, depth_format, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, resolve_depth_);

  // The multisampled side, which is what gets drawn to. Colour and depth use the same samples_,
  // since differing counts would make the framebuffer incomplete.
  glGenFramebuffers(1, &msaa_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
  glGenRenderbuffers(1, &msaa_color_);
  glBindRenderbuffer(GL_RENDERBUFFER, msaa_color_);
  storage_multisample(rgba8 ? GL_RGBA8 : GL_RGB565);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color_);
  glGenRenderbuffers(1, &msaa_depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth_);
  storage_multisample(depth_format);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    GX3D_REPORT("==== de3rido error ==== frame buffer incomplete: %d", static_cast<int>(status));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, saved_fbo);
  glBindRenderbuffer(GL_RENDERBUFFER, saved_rbo);
  glBindTexture(GL_TEXTURE_2D, saved_texture);
  return true;
}

// Reattaches both colour buffers and binds msaa_fbo_ last, so that drawing lands in the
// multisampled storage. The previous binding is not saved here; COffscreenRenderTarget::Begin does
// that beforehand.
void CMSAAFramebufferObject::Bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_texture_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color_);
}

void CMSAAFramebufferObject::Resolve() {
  if (!extensions_) return;
  // The core and APPLE read-framebuffer enums have the same value, so this binding serves both
  // branches.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo_);
  if (Major3()) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
    const GLint w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    // ES 3 requires identical source and destination rectangles when the source is multisampled,
    // so the copy cannot also scale.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const GLenum discard[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    // Has to follow the blit: the samples become undefined, which spares tile-based GPUs from
    // writing them out to memory. The next pass must not count on the old contents.
    glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 2, discard);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  } else if (auto fn = ResolveMultisampleApple()) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, resolve_fbo_);
    // Takes no arguments: it copies from the bound read framebuffer to the bound draw framebuffer,
    // so both bindings must be in place.
    fn();
  }
  // Leaves framebuffer 0 bound, not the caller's; COffscreenRenderTarget::End rebinds the saved
  // one afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CMSAAFramebufferObject::Release() {
  DeleteFramebuffer(resolve_fbo_);
  DeleteRenderbuffer(resolve_depth_);
  // A borrowed texture is only forgotten, since its owner still uses it.
  if (!borrowed_texture_ && resolve_texture_ != 0 && glIsTexture(resolve_texture_)) {
    glDeleteTextures(1, &resolve_texture_);
  }
  resolve_texture_ = 0;
  DeleteFramebuffer(msaa_fbo_);
  DeleteRenderbuffer(msaa_color_);
  DeleteRenderbuffer(msaa_depth_);
}

// ---- COffscreenRenderTarget ----

COffscreenRenderTarget::COffscreenRenderTarget(CGLExtensionManager* extensions) : extensions_(extensions) {
  if (!extensions_) GX3D_REPORT("==== de3rido error ==== FATAL, ExtensionManager passed to CMSAAFramebufferObject is null!");
}

COffscreenRenderTarget::~COffscreenRenderTarget() { Release(); }

// flags matter only on the plain path; the multisampled object gets both colour and depth whatever
// they say.
bool COffscreenRenderTarget::Create(GLuint color_texture, int flags, int width, int height, bool multisample,
                                    int samples) {
  // Drops the old target even if the new size is then rejected.
  Release();
  width_ = width;
  height_ = height;
  if (width < 1 || height < 1) return false;
  // Without driver support, a multisample request falls through to the plain framebuffer.
  if (multisample && extensions_ && extensions_->SupportsMultisample()) {
    msaa_.reset(new CMSAAFramebufferObject(extensions_));
    msaa_->Create(color_texture, width, height, samples);
    return true;
  }
  fbo_.reset(new CFramebufferObject());
  fbo_->Create();
  // AttachTexture and CheckStatus act on the bound framebuffer, so this binding has to hold until
  // Unbind below.
  fbo_->Bind();
  bool ok = true;
  if (flags & kColorTexture) {
    color_.reset(new CTexture());
    if (color_texture != 0) {
      color_->Wrap(color_texture, GL_TEXTURE_2D, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   GL_RGBA);
      glBindTexture(GL_TEXTURE_2D, 0);
    } else {
      color_->Create2D(static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA, nullptr);
    }
    fbo_->AttachTexture(*color_, GL_COLOR_ATTACHMENT0, 0);
  }
  if (flags & kDepthBuffer) {
    depth_.reset(new CRenderBuffer());
    depth_->Create();
    ok = depth_->Storage(GL_DEPTH_COMPONENT16, width, height);
    if (ok) {
      depth_->Bind();
      fbo_->AttachRenderbuffer(depth_->id(), GL_DEPTH_ATTACHMENT);
    }
  }
  // Skipped if depth storage was refused, as ok is already false and the target is dropped anyway.
  if (ok && !fbo_->CheckStatus()) {
    GX3D_REPORT("==== de3rido error ==== frame buffer status erorr");
    ok = false;
  }
  // Comes before Release, because the binding to restore is stored inside fbo_.
  fbo_->Unbind();
  if (!ok) Release();
  return ok;
}

// Saves the framebuffer and viewport for End. There is one set of saved values, so Begin and End
// pairs may nest across different targets but not on the same one.
void COffscreenRenderTarget::Begin() {
  saved_fbo_ = static_cast<int>(Binding(GL_FRAMEBUFFER_BINDING));
  glGetIntegerv(GL_VIEWPORT, saved_viewport_);
  if (fbo_) {
    fbo_->Bind();
    if (color_) fbo_->AttachTexture(*color_, GL_COLOR_ATTACHMENT0, 0);
  } else if (msaa_) {
    msaa_->Bind();
  }
  glViewport(0, 0, width_, height_);
}

void COffscreenRenderTarget::End() {
  if (fbo_) {
    fbo_->Unbind();
  } else if (msaa_) {
    msaa_->Resolve();
  }
  // Needed after Resolve, which leaves framebuffer 0 bound; on the plain path Unbind has already
  // restored it.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_fbo_));
  glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
}

// On the multisampled path, new drawing reaches the texture only once End has resolved it. Returns
// 0 if there is no colour texture, as with flags that ask for depth alone.
GLuint COffscreenRenderTarget::GetTextureId() const {
  if (color_) return color_->id();
  if (msaa_) return msaa_->GetTextureId();
  return 0;
}

void COffscreenRenderTarget::Release() {
  // The framebuffer goes first because its attachment record points at the texture owned by
  // color_.
  fbo_.reset();
  depth_.reset();
  color_.reset();
  msaa_.reset();
}

}  // namespace gxrender
