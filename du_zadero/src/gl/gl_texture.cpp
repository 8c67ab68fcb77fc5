/*
 * Creates, fills and deletes 2D GL textures, and answers which GL ES version and extensions the
 * current context has. A texture object gets its GL name at the first create and records its size,
 * formats and filters; later calls are compared with that record to choose between filling
 * existing storage and specifying it anew. Uploads run inside two scope guards and between
 * bindForWork and restoreBinding, which share m_savedBinding. The context that holds the texture
 * must be current on the calling thread.
 */
#include "gl/gl_texture.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "utils/log.h"

namespace dovoradad {

// One call takes one pending code, so an error left by earlier GL work is reported under this
// label. The compressed uploads therefore call it before the upload as well as after.
bool LogGLError(const char* label) {
  GLenum code = glGetError();
  if (code == GL_NO_ERROR) return true;
  DZ_LOGE("%s - GL error code %d", label, static_cast<int>(code));
  return false;
}

int GLESMajorVersionOfText(const char* text) {
  // "OpenGL ES " is ten characters; the major number follows up to the dot.
  if (text == nullptr) return 0;
  const std::string version(text);
  if (version.size() <= 10) return 0;
  // "OpenGL ES 3.2" leaves "3" and gives 3. "OpenGL ES-CM 1.1" leaves "CM 1", which does not start
  // with a number, and gives 0. Without a dot the whole rest is parsed.
  size_t dot = version.find('.', 10);
  std::istringstream stream(version.substr(10, dot == std::string::npos ? std::string::npos
                                                                        : dot - 10));
  int major = 0;
  if (!(stream >> major)) major = 0;
  return major;
}

bool IsGLES3Available() {
  return GLESMajorVersionOfText(reinterpret_cast<const char*>(glGetString(GL_VERSION))) > 2;
}

bool IsGLExtensionSupported(const char* name) {
  if (name == nullptr || name[0] == '\0') return true;
  const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (text == nullptr) return false;
  return std::strstr(text, name) != nullptr;
}

bool CanMipmapAnySize() { return IsGLES3Available() || IsGLExtensionSupported("GL_OES_texture_npot"); }

// Rows of four-byte pixels have a length divisible by four, so alignment 4 adds no padding. A
// packed row of 5 one-byte pixels would be read as 8 bytes under alignment 4 and skew the picture.
GLint UnpackAlignmentForFormat(GLenum format) {
  return format == GL_RGBA || format == GL_BGRA_EXT ? 4 : 1;
}

GXGLUnpackAlignmentGuard::GXGLUnpackAlignmentGuard(GLint alignment) {
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

GXGLUnpackAlignmentGuard::~GXGLUnpackAlignmentGuard() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, previous_);
}

// saved_ stays 0 on the early return and when no buffer was bound, which tells the destructor to
// do nothing. ES 2 would answer the binding query with a GL error.
GXGLClientMemoryGuard::GXGLClientMemoryGuard(GLenum target) : target_(target) {
  // GL_NONE: the caller's own buffer is the source; ES 2 has no such buffers.
  if (target == GL_NONE || !IsGLES3Available()) return;
  GLenum query = target == GL_PIXEL_PACK_BUFFER ? GL_PIXEL_PACK_BUFFER_BINDING
                                                : GL_PIXEL_UNPACK_BUFFER_BINDING;
  glGetIntegerv(query, &saved_);
  if (saved_ != 0) glBindBuffer(target_, 0);
}

GXGLClientMemoryGuard::~GXGLClientMemoryGuard() {
  if (saved_ != 0) glBindBuffer(target_, static_cast<GLuint>(saved_));
}

// The context holding the texture must be current here, because glIsTexture asks the current one.
GXGLTexture::~GXGLTexture() {
  if (m_textureId != 0 && glIsTexture(m_textureId)) glDeleteTextures(1, &m_textureId);
}

bool GXGLTexture::generateName() {
  if (m_textureId == 0) glGenTextures(1, &m_textureId);
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::create - create texture failed");
    return false;
  }
  return true;
}

// There is one slot for the saved name, so a second call before restoreBinding replaces it. The
// active texture unit must stay the same in between, since both methods act on whichever unit is
// active.
void GXGLTexture::bindForWork() {
  m_savedBinding = 0;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  m_savedBinding = static_cast<GLuint>(bound);
  if (m_savedBinding != m_textureId) glBindTexture(GL_TEXTURE_2D, m_textureId);
}

// For texture 5 with 9 bound before, 9 comes back. With 5 itself bound before, the two names are
// equal and the unit ends at 0.
void GXGLTexture::restoreBinding() {
  if (m_savedBinding == m_textureId) {
    m_savedBinding = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glBindTexture(GL_TEXTURE_2D, m_savedBinding);
  }
}

// Acts on the bound texture, so it belongs after bindForWork. Core ES 2 needs edge clamping to
// sample textures whose sides are not powers of two.
static void SetSamplingParameters(GLenum min_filter, GLenum mag_filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A later call with equal size and format hands over to update, where the recorded internal
// format, type and filters stay in use. A new size or format specifies the image again under the
// same name. The result tells whether there is a name; upload errors go to the log.
bool GXGLTexture::create(GLenum internal_format, GLenum format, GLenum type, GLenum min_filter,
                         GLenum mag_filter, int width, int height, const void* pixels) {
  if (m_textureId == 0) {
    if (!generateName()) return false;
  } else if (width == m_width && height == m_height && format == m_format) {
    return update(width, height, pixels);
  }
  GXGLUnpackAlignmentGuard alignment(UnpackAlignmentForFormat(format));
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  bindForWork();
  SetSamplingParameters(min_filter, mag_filter);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format,
               type, pixels);
  restoreBinding();
  LogGLError("after texture unbind");
  m_width = width;
  m_height = height;
  m_internalFormat = internal_format;
  m_format = format;
  m_type = type;
  m_minFilter = min_filter;
  m_magFilter = mag_filter;
  return true;
}

bool GXGLTexture::createWithFilter(GLenum format, GLenum filter, int width, int height,
                                   const void* pixels) {
  return createWithFilters(format, filter, filter, width, height, pixels);
}

bool GXGLTexture::createWithFilters(GLenum format, GLenum min_filter, GLenum mag_filter,
                                    int width, int height, const void* pixels) {
  // Core ES 2 wants the internal and client formats to be equal, so one value serves as both.
  return create(format, format, GL_UNSIGNED_BYTE, min_filter, mag_filter, width, height, pixels);
}

bool GXGLTexture::createCompressed(GLenum internal_format, GLenum min_filter, GLenum mag_filter,
                                   int width, int height, const void* data, int length) {
  if (m_textureId == 0) {
    if (!generateName()) return false;
  } else if (width == m_width && height == m_height) {
    return updateCompressed(width, height, data, length);
  }
  GXGLUnpackAlignmentGuard alignment(UnpackAlignmentForFormat(internal_format));
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  bindForWork();
  SetSamplingParameters(min_filter, mag_filter);
  LogGLError("before set compressed texture data");
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, length, data);
  if (!LogGLError("after set compressed texture data")) {
    DZ_LOGE("internal format: %d, width: %d, height: %d, len: %d, ptr: %p",
            static_cast<int>(internal_format), width, height, length, data);
  }
  restoreBinding();
  m_width = width;
  m_height = height;
  m_internalFormat = internal_format;
  // Compressed data has no client format or type. These fields get their initial values, and
  // compressed updates read m_internalFormat instead.
  m_format = GL_RGBA;
  m_type = GL_UNSIGNED_BYTE;
  m_minFilter = min_filter;
  m_magFilter = mag_filter;
  return true;
}

bool GXGLTexture::update(int width, int height, const void* pixels) {
  return updateImage(width, height, pixels, true);
}

bool GXGLTexture::updateImage(int width, int height, const void* pixels,
                              bool from_client_memory) {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::update - need call create first");
    return false;
  }
  GXGLUnpackAlignmentGuard alignment(UnpackAlignmentForFormat(m_format));
  // A buffer bound by our own caller (from_client_memory false) is the source.
  GXGLClientMemoryGuard client(from_client_memory ? GL_PIXEL_UNPACK_BUFFER : GL_NONE);
  bindForWork();
  // Null pixels from client memory mean "allocate without contents": that
  // needs the whole image given again. From a bound buffer, null is offset 0.
  if (width == m_width && height == m_height && (pixels != nullptr || !from_client_memory)) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, m_format, m_type, pixels);
  } else {
    // A 640 x 480 texture given 320 x 240 pixels comes here and gets new storage in the recorded
    // formats; given 640 x 480 pixels it keeps its storage.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(m_internalFormat), width, height, 0,
                 m_format, m_type, pixels);
  }
  restoreBinding();
  m_width = width;
  m_height = height;
  return true;
}

bool GXGLTexture::update(int x, int y, int width, int height, const void* pixels) {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::update - need call create first");
    return false;
  }
  // Sums in 64 bits: a huge width must not wrap into the texture. No pixels
  // is no region: a sub-image from a null client pointer reads address 0 on
  // drivers that do not skip it.
  const int64_t right = static_cast<int64_t>(x) + width;
  const int64_t bottom = static_cast<int64_t>(y) + height;
  // The far edge is allowed: in a texture 64 wide, x 48 with width 16 gives right 64 and passes,
  // while x 49 is refused.
  if (x < 0 || y < 0 || width < 0 || height < 0 || right > m_width || bottom > m_height ||
      pixels == nullptr) {
    DZ_LOGE("GXGLTexture::update - parameter invalid");
    return false;
  }
  GXGLUnpackAlignmentGuard alignment(UnpackAlignmentForFormat(m_internalFormat));
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  bindForWork();
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, m_format, m_type, pixels);
  restoreBinding();
  return true;
}

// Goes through the virtual whole-image update, so an override sees these uploads too.
bool GXGLTexture::update(const gx_image_t& image) {
  return update(image.width, image.height, image.data);
}

bool GXGLTexture::updateCompressed(int width, int height, const void* data, int length) {
  return updateCompressedImage(width, height, data, length, true);
}

bool GXGLTexture::updateCompressedImage(int width, int height, const void* data, int length,
                                        bool from_client_memory) {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::update - need call create first");
    return false;
  }
  GXGLUnpackAlignmentGuard alignment(UnpackAlignmentForFormat(m_internalFormat));
  GXGLClientMemoryGuard client(from_client_memory ? GL_PIXEL_UNPACK_BUFFER : GL_NONE);
  bindForWork();
  LogGLError("before update compressed texture data");
  // As for the whole-image update: no data from client memory specifies the
  // image again without contents instead of a sub-image from null.
  if (width == m_width && height == m_height && (data != nullptr || !from_client_memory)) {
    // The recorded internal format also names the format of the data, so data must match what the
    // texture was created with.
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, m_internalFormat, length,
                              data);
  } else {
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, width, height, 0, length, data);
  }
  if (!LogGLError("after update compressed texture data")) {
    DZ_LOGE("update param, texture format: %d, width: %d, height: %d, len: %d, ptr: %p",
            static_cast<int>(m_internalFormat), width, height, length, data);
  }
  restoreBinding();
  m_width = width;
  m_height = height;
  return true;
}

// Pairs with unbind. Methods that bind for their own work reuse m_savedBinding, so calling them in
// between replaces the name unbind would bring back.
bool GXGLTexture::bind() {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::bind - inner GL texture is invalid");
    return false;
  }
  bindForWork();
  return true;
}

void GXGLTexture::unbind() { restoreBinding(); }

bool GXGLTexture::setFilterMode(GLenum min_filter, GLenum mag_filter) {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::setFilterMode - inner GL texture is invalid");
    return false;
  }
  // The skip relies on the recorded filters, so code that sets them on the GL texture directly
  // must record them too.
  if (min_filter == m_minFilter && mag_filter == m_magFilter) return true;
  bindForWork();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter));
  restoreBinding();
  m_minFilter = min_filter;
  m_magFilter = mag_filter;
  return true;
}

// The smaller levels are computed from level 0 as it is now, so after a later upload they are
// stale until the next call. Sampling reads them only under a mipmap minification filter.
void GXGLTexture::genMipmaps() {
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::genMipmaps - inner GL texture is invalid");
    return;
  }
  bindForWork();
  glGenerateMipmap(GL_TEXTURE_2D);
  restoreBinding();
}

void GXGLTexture::release() {
  if (m_textureId != 0 && glIsTexture(m_textureId)) glDeleteTextures(1, &m_textureId);
  // Zeroed even when glIsTexture did not know the name, so the next create makes a fresh one.
  m_textureId = 0;
  m_width = 0;
  m_height = 0;
  m_internalFormat = GL_RGBA;
  m_format = GL_RGBA;
  m_type = GL_UNSIGNED_BYTE;
  m_minFilter = GL_LINEAR;
  m_magFilter = GL_LINEAR;
  m_savedBinding = 0;
}

}  // namespace dovoradad
