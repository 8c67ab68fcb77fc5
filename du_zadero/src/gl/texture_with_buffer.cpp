/*
 * Uploads images through a pair of pixel-unpack buffers on ES 3 and leaves the rest to the base
 * texture. The create methods first make the texture through the base class and then pass the
 * pixels to the matching update, because streaming needs an existing texture id. Both updates
 * check their arguments, settle the byte size and meet in streamThroughBuffers(), whose buffers
 * and two indices carry state from one call to the next.
 */
#include "gl/texture_with_buffer.h"

#include <cstdint>

#include "utils/log.h"

namespace dovoradad {

GXTextureWithBuffer::~GXTextureWithBuffer() {
  for (GXGLBufferObj& buffer : m_buffers) buffer.release();
}

bool GXTextureWithBuffer::createWithFilter(GLenum format, GLenum filter, int width, int height,
                                           const void* pixels) {
  return createWithFilters(format, filter, filter, width, height, pixels);
}

bool GXTextureWithBuffer::createWithFilters(GLenum format, GLenum min_filter, GLenum mag_filter,
                                            int width, int height, const void* pixels) {
  if (!create(format, format, GL_UNSIGNED_BYTE, min_filter, mag_filter, width, height, pixels)) {
    DZ_LOGE("create GXTextureWithBuffer failed");
    return false;
  }
  return update(width, height, pixels);
}

template <typename Specify>
bool GXTextureWithBuffer::streamThroughBuffers(int64_t size, const void* data, Specify specify) {
  // The application's own unpack buffer is bound again after our steps.
  GLint application = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &application);
  GXGLBufferObj& first = m_buffers[0];
  // Both buffers have exactly the size of one image. Another byte size makes them anew and
  // restarts the indices, so the image of that call is shown at once instead of one call later.
  if (!first.isValid() || first.getSize() != size) {
    for (GXGLBufferObj& buffer : m_buffers) {
      buffer.create(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW, true);
    }
    m_readIndex = 0;
    m_writeIndex = 0;
  }
  m_buffers[m_writeIndex].udpateSub(0, size, data, true);
  GXGLBufferObj& read = m_buffers[m_readIndex];
  read.bind();
  specify();
  // If our buffer stayed bound, GL would take a client pointer given to a later texture upload as
  // an offset into it.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(application));
  // With both indices at 0 the first image is written to and read from buffer 0, which leaves read
  // 0 and write 1. The second call fills buffer 1 and shows buffer 0; the third fills 0 and shows
  // 1.
  m_readIndex = m_writeIndex;
  m_writeIndex = (m_writeIndex + 1) % 2;
  return true;
}

bool GXTextureWithBuffer::update(int width, int height, const void* pixels) {
  if (width < 0 || height < 0) {
    DZ_LOGE("GXTextureWithBuffer::update - invalid size %d x %d", width, height);
    return false;
  }
  // Null pixels allocate without contents: nothing to stream.
  if (!IsGLES3Available() || pixels == nullptr) return GXGLTexture::update(width, height, pixels);
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::update - need call create first");
    return false;
  }
  // Four bytes per pixel whatever the format: 23170 x 23170 gives 2147395600 bytes and passes the
  // limit below, 23171 x 23171 gives 2147580964 and is refused.
  const int64_t size = static_cast<int64_t>(width) * height * 4;
  if (size > INT32_MAX) {
    DZ_LOGE("GXTextureWithBuffer::update - image too large: %d x %d", width, height);
    return false;
  }
  // The null pointer means offset 0 in the bound read buffer, not an image without contents.
  return streamThroughBuffers(size, pixels,
                              [&] { updateImage(width, height, nullptr, false); });
}

bool GXTextureWithBuffer::createCompressed(GLenum internal_format, GLenum min_filter,
                                           GLenum mag_filter, int width, int height,
                                           const void* data, int length) {
  DZ_LOGE("create compressed GXTextureWithBuffer, format: %d", static_cast<int>(internal_format));
  // Null data here; the contents follow through updateCompressed() below.
  if (!GXGLTexture::createCompressed(internal_format, min_filter, mag_filter, width, height,
                                     nullptr, length)) {
    DZ_LOGE("create compressed texture failed.");
    return false;
  }
  return updateCompressed(width, height, data, length);
}

bool GXTextureWithBuffer::updateCompressed(int width, int height, const void* data,
                                           int length) {
  DZ_LOGE("update compressed GXTextureWithBuffer");
  if (width < 0 || height < 0 || length < 0) {
    DZ_LOGE("GXTextureWithBuffer::updateCompressed - invalid size %d x %d, %d bytes", width,
            height, length);
    return false;
  }
  if (!IsGLES3Available() || data == nullptr) {
    return GXGLTexture::updateCompressed(width, height, data, length);
  }
  if (m_textureId == 0) {
    DZ_LOGE("GXGLTexture::update - need call create first");
    return false;
  }
  DZ_LOGE("pbo write index: %d, read index: %d, image width: %d, height: %d, data size: %d",
          m_writeIndex, m_readIndex, width, height, length);
  return streamThroughBuffers(length, data, [&] {
    updateCompressedImage(width, height, nullptr, length, false);
  });
}

}  // namespace dovoradad
