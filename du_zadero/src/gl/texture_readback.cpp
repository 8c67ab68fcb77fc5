#include "gl/texture_readback.h"

#include <climits>
#include <new>

#include "du_zadero_image.h"
#include "gl/gl_texture.h"
#include "utils/export_checks.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

namespace dovoradad {

GXTextureReadback::~GXTextureReadback() {
  m_converter.reset();
  releaseBuffer();
  m_framebuffer.release();
}

void GXTextureReadback::releaseBuffer() {
  m_pixels.reset();
  m_pixelsSize = 0;
}

int GXTextureReadback::read(GLuint texture, int width, int height, unsigned char* destination,
                            int pixel_format) {
  const int64_t size = static_cast<int64_t>(width) * height * 4;
  if (destination == nullptr || width <= 0 || height <= 0 || size > INT_MAX) {
    DZ_LOGE("GXTextureReadback::read - invalid argument, destination: %p, width: %d, height: %d",
            static_cast<void*>(destination), width, height);
    return -1;
  }
  // The entries refuse these before drawing; a caller of its own gets the
  // same answer rather than a conversion failure after the read.
  if (!ReadbackSidesFit(pixel_format, width, height)) {
    DZ_LOGE("GXTextureReadback::read - format %d needs even sides, not %d x %d", pixel_format,
            width, height);
    return -1;
  }
  if (pixel_format == GX_PIX_FMT_YUV420P) {
    if (!m_converter) m_converter.reset(new GXColorConvertHandle());
    return m_converter->ConvertRGBATextureToBuffer(static_cast<int>(texture), width, height,
                                                   kConvertRGBAToI420, destination);
  }
  const bool direct = pixel_format == GX_PIX_FMT_RGBA8888;
  if (direct) {
    releaseBuffer();
  } else if (!m_pixels || m_pixelsSize != size) {
    m_pixels.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!m_pixels) {
      m_pixelsSize = 0;
      DZ_LOGE("GXTextureReadback::read - cannot allocate %lld bytes",
              static_cast<long long>(size));
      return -4;
    }
  }
  m_pixelsSize = static_cast<int>(size);
  unsigned char* target = direct ? destination : m_pixels.get();

  if (!m_framebuffer.bind()) {
    // Goes on without a framebuffer of its own, as the bind already logged.
  }
  m_framebuffer.attachTexture2D(texture);
  {
    // RGBA rows are tightly packed in the destination: a pack alignment the
    // application left above 4 would pad them past its end; an application
    // pack buffer would turn the pointer into an offset.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GXGLClientMemoryGuard client(GL_PIXEL_PACK_BUFFER);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, target);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (direct) return 0;
  if (!utils_rgba_to_format(m_pixels.get(), width, height, destination, pixel_format)) {
    DZ_LOGE("convert color fail");
    return -4;
  }
  return 0;
}

}  // namespace dovoradad
