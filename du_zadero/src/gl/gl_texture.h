// 2D texture object of the GL layer, the capability tests of the current
// context and the GL error check used after every GL step.
//
// Every operation leaves the 2D binding of the current texture unit and the
// unpack alignment as it found them (a texture that was itself bound ends
// with the unit unbound). Uploads from client memory set aside a pixel-unpack
// buffer the application left bound, so client pointers stay pointers.
#pragma once

#include <cstddef>

#include "gl/gl_headers.h"
#include "du_zadero_image.h"

namespace dovoradad {

// glGetError: a pending code is logged as "<label> - GL error code <n>" and
// false returned; true when none was pending. Reading clears the code.
bool LogGLError(const char* label);

// True when the current context's version text names ES 3 or later. False
// with no current context or a text too short to hold a version.
bool IsGLES3Available();
// The major number of an "OpenGL ES <major>.<minor>" version text; 0 for a
// null, short or non-numeric text.
int GLESMajorVersionOfText(const char* text);
// True when the extension text contains name (as a plain substring); an
// empty name is true, no current context false.
bool IsGLExtensionSupported(const char* name);
// True when the current context makes mipmaps of textures of any size (ES 3,
// or ES 2 with non-power-of-two textures).
bool CanMipmapAnySize();

// 4 for RGBA and BGRA client pixels, 1 otherwise.
GLint UnpackAlignmentForFormat(GLenum format);

// Sets GL_UNPACK_ALIGNMENT for a scope and restores the previous value.
class GXGLUnpackAlignmentGuard {
 public:
  explicit GXGLUnpackAlignmentGuard(GLint alignment);
  ~GXGLUnpackAlignmentGuard();
  GXGLUnpackAlignmentGuard(const GXGLUnpackAlignmentGuard&) = delete;
  GXGLUnpackAlignmentGuard& operator=(const GXGLUnpackAlignmentGuard&) = delete;

 private:
  GLint previous_ = 4;
};

// For a copy between client memory and GL: on ES 3, a pixel-pack or
// pixel-unpack buffer bound to target (GL_PIXEL_PACK_BUFFER or
// GL_PIXEL_UNPACK_BUFFER) is unbound for the scope and bound again after it,
// so the client pointer is not taken as an offset into that buffer.
class GXGLClientMemoryGuard {
 public:
  explicit GXGLClientMemoryGuard(GLenum target);
  ~GXGLClientMemoryGuard();
  GXGLClientMemoryGuard(const GXGLClientMemoryGuard&) = delete;
  GXGLClientMemoryGuard& operator=(const GXGLClientMemoryGuard&) = delete;

 private:
  GLenum target_;
  GLint saved_ = 0;
};

class GXGLTexture {
 public:
  GXGLTexture() = default;
  virtual ~GXGLTexture();
  GXGLTexture(const GXGLTexture&) = delete;
  GXGLTexture& operator=(const GXGLTexture&) = delete;

  bool create(GLenum internal_format, GLenum format, GLenum type, GLenum min_filter,
              GLenum mag_filter, int width, int height, const void* pixels);
  virtual bool createWithFilter(GLenum format, GLenum filter, int width, int height,
                                const void* pixels);
  virtual bool createWithFilters(GLenum format, GLenum min_filter, GLenum mag_filter, int width,
                                 int height, const void* pixels);
  virtual bool createCompressed(GLenum internal_format, GLenum min_filter, GLenum mag_filter,
                                int width, int height, const void* data, int length);
  virtual bool update(int width, int height, const void* pixels);
  // Sub-rectangle upload inside the specified size; the size is unchanged.
  bool update(int x, int y, int width, int height, const void* pixels);
  // Whole-image upload of the record's pixels at its size; its format and
  // stride are not looked at.
  bool update(const gx_image_t& image);
  virtual bool updateCompressed(int width, int height, const void* data, int length);

  bool bind();
  void unbind();
  bool setFilterMode(GLenum min_filter, GLenum mag_filter);
  void genMipmaps();
  // Deletes the GL texture; the object returns to its initial state.
  void release();

  // Public to the owning code: effects read the id and size directly.
  GLuint m_textureId = 0;
  int m_width = 0;
  int m_height = 0;
  GLenum m_internalFormat = GL_RGBA;
  GLenum m_format = GL_RGBA;
  GLenum m_type = GL_UNSIGNED_BYTE;
  GLenum m_minFilter = GL_LINEAR;
  GLenum m_magFilter = GL_LINEAR;
  GLuint m_savedBinding = 0;

 protected:
  // The whole-image upload. from_client_memory false means pixels is an
  // offset into the pixel-unpack buffer the caller bound on purpose.
  bool updateImage(int width, int height, const void* pixels, bool from_client_memory);
  bool updateCompressedImage(int width, int height, const void* data, int length,
                             bool from_client_memory);

 private:
  bool generateName();
  void bindForWork();
  void restoreBinding();
};

}  // namespace dovoradad
