// A texture that, on ES 3, streams 4-byte-per-pixel images through two
// pixel-unpack buffers: the caller's pixels go into one while the texture is
// specified from the other, so each update shows the previous call's image
// (the first after the buffers are made shows its own). On ES 2 it is the
// plain texture.
#pragma once

#include "gl/gl_buffer.h"
#include "gl/gl_texture.h"

namespace dovoradad {

class GXTextureWithBuffer : public GXGLTexture {
 public:
  GXTextureWithBuffer() = default;
  ~GXTextureWithBuffer() override;

  bool createWithFilter(GLenum format, GLenum filter, int width, int height,
                        const void* pixels) override;
  bool createWithFilters(GLenum format, GLenum min_filter, GLenum mag_filter, int width,
                         int height, const void* pixels) override;
  bool createCompressed(GLenum internal_format, GLenum min_filter, GLenum mag_filter, int width,
                        int height, const void* data, int length) override;
  bool update(int width, int height, const void* pixels) override;
  bool updateCompressed(int width, int height, const void* data, int length) override;
  using GXGLTexture::update;

  int readIndex() const { return m_readIndex; }
  int writeIndex() const { return m_writeIndex; }
  const GXGLBufferObj& buffer(int index) const { return m_buffers[index & 1]; }

 private:
  // Copies size bytes into the write buffer and specifies the texture from
  // the read buffer through specify().
  template <typename Specify>
  bool streamThroughBuffers(int64_t size, const void* data, Specify specify);

  int m_readIndex = 0;
  int m_writeIndex = 0;
  GXGLBufferObj m_buffers[2];
};

}  // namespace dovoradad
