// The engine's 2D and cube textures: the GL id with the size, formats, wraps
// and filters it was made with. GL thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_headers.h"

namespace gxrender {

class CTexture {
 public:
  CTexture() = default;
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;
  // Deletes an owned id GL still knows; a borrowed one is left alone.
  ~CTexture();

  // (Re)creates the texture. Without mipmaps a GL_LINEAR_MIPMAP_LINEAR
  // minifying filter becomes GL_LINEAR; with them it becomes exactly that.
  void Create(GLenum target, uint32_t width, uint32_t height, GLenum internal_format, GLenum pixel_type,
              GLenum pixel_format, const void* pixels, float anisotropy, GLenum wrap_s, GLenum wrap_t,
              GLenum min_filter, GLenum mag_filter, bool mipmaps, GLint level, GLint border);
  void Create2D(uint32_t width, uint32_t height, GLenum format, const void* pixels);
  void Create2D(uint32_t width, uint32_t height, GLenum format, const void* pixels, bool mipmaps,
                float anisotropy);
  // Same size: sub-image update; else a new image (the stored size stays).
  void Upload(uint32_t width, uint32_t height, GLenum internal_format, GLenum pixel_type, GLenum pixel_format,
              const void* pixels, bool mipmaps, GLint level, GLint border);
  // Adopts an existing id (never deleted here); it stays bound.
  void Wrap(GLuint id, GLenum target, uint32_t width, uint32_t height, GLenum internal_format);
  bool IsValid() const;
  void Bind(GLenum unit) const;
  void UpdateRegion(const void* pixels, int width, int height, int x, int y, GLint level, GLenum pixel_format,
                    GLenum pixel_type);

  GLuint id() const { return id_; }
  GLenum target() const { return target_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  GLenum internal_format() const { return internal_format_; }
  GLenum wrap_s() const { return wrap_s_; }
  GLenum wrap_t() const { return wrap_t_; }
  GLenum min_filter() const { return min_filter_; }
  GLenum mag_filter() const { return mag_filter_; }
  bool borrowed() const { return borrowed_; }

 private:
  void DeleteOwned();
  void ApplyMipmaps(bool mipmaps);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  GLenum internal_format_ = GL_RGBA;
  GLuint id_ = 0;
  GLenum target_ = GL_TEXTURE_2D;
  GLenum wrap_s_ = GL_CLAMP_TO_EDGE;
  GLenum wrap_t_ = GL_CLAMP_TO_EDGE;
  GLenum min_filter_ = GL_LINEAR;
  bool borrowed_ = true;
  GLenum mag_filter_ = GL_LINEAR;
  GLuint saved_binding_ = 0;
};

// One level of a mip-strip cube map: image `level` holds six `size`-square
// RGBA faces, face f starting at byte f * size * size * 4.
struct CubeStripLevel {
  int level;
  uint32_t size;
};
// The levels a strip of the given width uploads: 0..5, or 0..7 with a
// level-6 image, stopping before the first level of size 0.
std::vector<CubeStripLevel> PlanCubeStrip(uint32_t width, bool has_level6);

// Faces in the order +X, -X, +Y, -Y, +Z, -Z. Always owns its id.
class CCubeTexture {
 public:
  CCubeTexture() = default;
  CCubeTexture(const CCubeTexture&) = delete;
  CCubeTexture& operator=(const CCubeTexture&) = delete;
  ~CCubeTexture();

  // Mip strip when width * 2 < height: face pointer i then holds level i
  // (levels 6 and 7 from the extra images) as six (w>>i)-square faces one
  // after another; levels of size 0 are skipped and GL_TEXTURE_MAX_LEVEL is
  // the last level uploaded. The caller checks the images' sizes.
  void Create(GLenum target, uint32_t width, uint32_t height, GLenum internal_format, GLenum pixel_type,
              GLenum pixel_format, const void* const faces[6], GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
              GLenum mag_filter, bool mipmaps, GLint level, GLint border, const void* level6,
              const void* level7);
  void UpdateFaces(GLenum pixel_type, GLenum pixel_format, const void* const faces[6], bool mipmaps, GLint level);
  void UpdateFaceRegion(GLenum face, const void* pixels, int width, int height, int x, int y, GLint level,
                        GLenum pixel_format, GLenum pixel_type);
  void Bind(GLenum unit) const;
  bool IsValid() const;

  GLuint id() const { return id_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  GLenum min_filter() const { return min_filter_; }
  int mip_level() const { return mip_level_; }
  void set_mip_level(int level) { mip_level_ = level; }

  std::string name;

 private:
  void ApplyParameters();

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  GLenum internal_format_ = GL_RGBA;
  GLuint id_ = 0;
  GLenum target_ = GL_TEXTURE_CUBE_MAP;
  GLenum wrap_s_ = GL_REPEAT;
  GLenum wrap_t_ = GL_REPEAT;
  GLenum min_filter_ = GL_LINEAR;
  GLenum mag_filter_ = GL_LINEAR;
  int mip_level_ = 0;
};

}  // namespace gxrender
