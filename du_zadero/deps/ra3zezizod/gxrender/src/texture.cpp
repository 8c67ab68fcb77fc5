/*
 * Manages OpenGL texture objects for 2D and cube images and keeps their size, filter and wrap
 * settings beside the GL name. A CTexture owns its name after Create and borrows it after Wrap,
 * and only an owned name is deleted; a cube texture owns what it creates. Create allocates storage
 * and sets parameters, the upload and update methods then replace pixels, and Bind attaches the
 * texture to a unit for drawing. The methods call GL directly, so its context must be current,
 * also when an object that still holds a name is destroyed.
 */
#include "gxrender/texture.h"

namespace gxrender {

namespace {
GLint Int(GLenum e) { return static_cast<GLint>(e); }
GLsizei Size(uint32_t v) { return static_cast<GLsizei>(v); }

// Generates mipmaps, or drops a mipmapped minifying filter when there are
// none, and applies the result.
void SettleMinFilter(GLenum target, bool mipmaps, GLenum& min_filter) {
  // The texture must already be bound to target. The filter comes in by reference, so the caller's
  // member ends up holding the value GL was given.
  if (mipmaps) {
    glGenerateMipmap(target);
  } else if (min_filter == GL_LINEAR_MIPMAP_LINEAR) {
    min_filter = GL_LINEAR;
  }
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, Int(min_filter));
}
}  // namespace

CTexture::~CTexture() { DeleteOwned(); }

// Forgets the name in either case but deletes it only when it is owned, so a wrapped texture lives
// on for its real owner.
void CTexture::DeleteOwned() {
  if (!borrowed_ && id_ != 0 && glIsTexture(id_)) glDeleteTextures(1, &id_);
  id_ = 0;
}

void CTexture::ApplyMipmaps(bool mipmaps) {
  // Asking for mipmaps overrides the stored filter with the trilinear one. A later call without
  // them turns that back into GL_LINEAR, so sampling no longer depends on smaller levels that
  // weren't rebuilt.
  if (mipmaps) min_filter_ = GL_LINEAR_MIPMAP_LINEAR;
  SettleMinFilter(target_, mipmaps, min_filter_);
  glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, Int(mag_filter_));
}

void CTexture::Create(GLenum target, uint32_t width, uint32_t height, GLenum internal_format, GLenum pixel_type,
                      GLenum pixel_format, const void* pixels, float anisotropy, GLenum wrap_s, GLenum wrap_t,
                      GLenum min_filter, GLenum mag_filter, bool mipmaps, GLint level, GLint border) {
  // Has to run before borrowed_ is cleared below, or a name that was only wrapped would be deleted
  // as if it were owned.
  DeleteOwned();
  internal_format_ = internal_format;
  width_ = width;
  height_ = height;
  target_ = target;
  wrap_s_ = wrap_s;
  wrap_t_ = wrap_t;
  min_filter_ = min_filter;
  mag_filter_ = mag_filter;
  borrowed_ = false;
  glGenTextures(1, &id_);
  glBindTexture(target_, id_);
  glTexParameteri(target_, GL_TEXTURE_WRAP_S, Int(wrap_s));
  glTexParameteri(target_, GL_TEXTURE_WRAP_T, Int(wrap_t));
  // Zero or a negative value leaves GL's default anisotropy alone.
  if (anisotropy > 0.0f) glTexParameterf(target_, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
  glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, Int(min_filter));
  glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, Int(mag_filter));
  glTexImage2D(target_, level, Int(internal_format), Size(width), Size(height), border, pixel_format, pixel_type,
               pixels);
  ApplyMipmaps(mipmaps);
  glBindTexture(target_, 0);
}

void CTexture::Create2D(uint32_t width, uint32_t height, GLenum format, const void* pixels) {
  Create2D(width, height, format, pixels, false, 0.0f);
}

void CTexture::Create2D(uint32_t width, uint32_t height, GLenum format, const void* pixels, bool mipmaps,
                        float anisotropy) {
  // The same format serves as internal and pixel format, with one byte per channel. The filters
  // start as GL_LINEAR, and ApplyMipmaps raises the minifying one if mipmaps are wanted.
  Create(GL_TEXTURE_2D, width, height, format, GL_UNSIGNED_BYTE, format, pixels, anisotropy, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, mipmaps, 0, 0);
}

void CTexture::Upload(uint32_t width, uint32_t height, GLenum internal_format, GLenum pixel_type,
                      GLenum pixel_format, const void* pixels, bool mipmaps, GLint level, GLint border) {
  // Remembers the 2D texture bound on the active unit, so that an upload in the middle of other
  // work can put it back.
  GLint saved = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
  saved_binding_ = static_cast<GLuint>(saved);
  if (saved_binding_ != id_) glBindTexture(target_, id_);
  // With the same size the existing storage is refilled; otherwise the level is allocated anew.
  if (width == width_ && height == height_) {
    glTexSubImage2D(target_, level, 0, 0, Size(width), Size(height), pixel_format, pixel_type, pixels);
  } else {
    glTexImage2D(target_, level, Int(internal_format), Size(width), Size(height), border, pixel_format, pixel_type,
                 pixels);
  }
  ApplyMipmaps(mipmaps);
  // If this texture was the one bound beforehand, nothing is left bound; otherwise the earlier
  // texture returns.
  glBindTexture(target_, saved_binding_ == id_ ? 0 : saved_binding_);
}

void CTexture::Wrap(GLuint id, GLenum target, uint32_t width, uint32_t height, GLenum internal_format) {
  // Runs while borrowed_ still describes the old name, which decides whether that name is deleted.
  DeleteOwned();
  id_ = id;
  target_ = target;
  internal_format_ = internal_format;
  borrowed_ = true;
  glBindTexture(target_, id_);
  GLint value = 0;
  // Someone else configured this texture, so its wrap and filter settings are read back from GL,
  // not assumed. It stays bound on return.
  glGetTexParameteriv(target_, GL_TEXTURE_WRAP_S, &value);
  wrap_s_ = static_cast<GLenum>(value);
  glGetTexParameteriv(target_, GL_TEXTURE_WRAP_T, &value);
  wrap_t_ = static_cast<GLenum>(value);
  glGetTexParameteriv(target_, GL_TEXTURE_MAG_FILTER, &value);
  mag_filter_ = static_cast<GLenum>(value);
  glGetTexParameteriv(target_, GL_TEXTURE_MIN_FILTER, &value);
  min_filter_ = static_cast<GLenum>(value);
  width_ = width;
  height_ = height;
}

bool CTexture::IsValid() const { return id_ != 0 && glIsTexture(id_); }

void CTexture::Bind(GLenum unit) const {
  // The unit is the GL enum, such as GL_TEXTURE0 + 2, not a plain index.
  glActiveTexture(unit);
  glBindTexture(target_, id_);
}

// Leaves the texture bound and doesn't rebuild mipmaps.
void CTexture::UpdateRegion(const void* pixels, int width, int height, int x, int y, GLint level,
                            GLenum pixel_format, GLenum pixel_type) {
  glBindTexture(target_, id_);
  glTexSubImage2D(target_, level, x, y, width, height, pixel_format, pixel_type, pixels);
}

// Lists the levels to upload, halving the size each time: width 64 without level 6 gives 64, 32,
// 16, 8, 4, 2. With level 6 the plan may reach level 7, but for width 64 it ends at level 6 with
// size 1, since 64 >> 7 is 0. Width 0 gives an empty plan.
std::vector<CubeStripLevel> PlanCubeStrip(uint32_t width, bool has_level6) {
  std::vector<CubeStripLevel> levels;
  const int last = has_level6 ? 7 : 5;
  for (int i = 0; i <= last; ++i) {
    const uint32_t size = width >> i;
    if (size == 0) break;  // every further level is empty as well
    levels.push_back({i, size});
  }
  return levels;
}

CCubeTexture::~CCubeTexture() {
  if (id_ != 0 && glIsTexture(id_)) glDeleteTextures(1, &id_);
  id_ = 0;
}

// Works on whatever is bound to target_, so the cube texture has to be bound first.
void CCubeTexture::ApplyParameters() {
  glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, Int(min_filter_));
  glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, Int(mag_filter_));
  glTexParameteri(target_, GL_TEXTURE_WRAP_S, Int(wrap_s_));
  glTexParameteri(target_, GL_TEXTURE_WRAP_T, Int(wrap_t_));
}

void CCubeTexture::Create(GLenum target, uint32_t width, uint32_t height, GLenum internal_format,
                          GLenum pixel_type, GLenum pixel_format, const void* const faces[6], GLenum wrap_s,
                          GLenum wrap_t, GLenum min_filter, GLenum mag_filter, bool mipmaps, GLint level,
                          GLint border, const void* level6, const void* level7) {
  internal_format_ = internal_format;
  // The stored size is that of level 0; UpdateFaces uses it as the extent of its uploads.
  if (level == 0) {
    width_ = width;
    height_ = height;
  }
  target_ = target;
  wrap_s_ = wrap_s;
  wrap_t_ = wrap_t;
  min_filter_ = min_filter;
  mag_filter_ = mag_filter;
  if (id_ != 0 && glIsTexture(id_)) glDeleteTextures(1, &id_);
  glGenTextures(1, &id_);
  glBindTexture(target_, id_);
  ApplyParameters();
  // An image more than twice as high as wide is taken as a strip of six square faces, one below
  // the other. The 64-bit product keeps a huge width from wrapping around.
  if (static_cast<uint64_t>(width) * 2 < height) {
    int uploaded = 0;
    for (const CubeStripLevel& plan : PlanCubeStrip(width, level6 != nullptr)) {
      const int i = plan.level;
      const uint32_t size = plan.size;
      // In a strip, faces[i] is not a cube face but the whole strip for mipmap level i; levels 6
      // and 7 come in through their own parameters.
      const void* image = i < 6 ? faces[i] : (i == 6 ? level6 : level7);
      const size_t face_bytes = static_cast<size_t>(size) * size * 4;
      for (int f = 0; f < 6; ++f) {
        // Faces lie back to back at four bytes per pixel: for size 64 a face takes 16384 bytes, so
        // face 2 starts at 32768. Without an image the level is allocated with undefined contents.
        const void* face = image ? static_cast<const unsigned char*>(image) + face_bytes * f : nullptr;
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, i, Int(internal_format), Size(size), Size(size), border,
                     pixel_format, pixel_type, face);
      }
      uploaded = i;
    }
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    // Ends the mipmap chain at the last uploaded level. Width 256 with six levels stops at size 8,
    // and GL would treat the texture as incomplete if it still expected sizes 4, 2 and 1.
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, uploaded);
  } else {
    for (int f = 0; f < 6; ++f) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, Int(internal_format), Size(width), Size(height),
                   border, pixel_format, pixel_type, faces[f]);
    }
    SettleMinFilter(target_, mipmaps, min_filter_);
  }
  glBindTexture(target_, 0);
}

void CCubeTexture::UpdateFaces(GLenum pixel_type, GLenum pixel_format, const void* const faces[6], bool mipmaps,
                               GLint level) {
  glBindTexture(target_, id_);
  ApplyParameters();
  for (int f = 0; f < 6; ++f) {
    // A null entry keeps that face's current image, so single faces can be replaced.
    if (!faces[f]) continue;
    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, 0, 0, Size(width_), Size(height_), pixel_format,
                    pixel_type, faces[f]);
  }
  if (mipmaps) glGenerateMipmap(target_);
  glBindTexture(target_, 0);
}

void CCubeTexture::UpdateFaceRegion(GLenum face, const void* pixels, int width, int height, int x, int y,
                                    GLint level, GLenum pixel_format, GLenum pixel_type) {
  glBindTexture(target_, id_);
  glTexSubImage2D(face, level, x, y, width, height, pixel_format, pixel_type, pixels);
}

void CCubeTexture::Bind(GLenum unit) const {
  glActiveTexture(unit);
  glBindTexture(target_, id_);
}

// No separate test for 0 is needed, because glIsTexture returns false for it.
bool CCubeTexture::IsValid() const { return glIsTexture(id_) == GL_TRUE; }

}  // namespace gxrender
