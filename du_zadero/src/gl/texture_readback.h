// Reads an RGBA texture into caller memory in a pixel format of the exported
// interface: RGBA straight into the destination, other formats through an
// RGBA buffer kept while the size stays and converted on the CPU.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/gl_framebuffer.h"

namespace dovoradad {

class GXTextureReadback {
 public:
  GXTextureReadback() = default;
  ~GXTextureReadback();
  GXTextureReadback(const GXTextureReadback&) = delete;
  GXTextureReadback& operator=(const GXTextureReadback&) = delete;

  // 0; -1 for a null destination or a size that is not positive or does not
  // fit; -4 when the buffer cannot be allocated or the conversion fails (the
  // I420 path until the GPU converter is connected, grey and float always).
  int read(GLuint texture, int width, int height, unsigned char* destination, int pixel_format);
  void releaseBuffer();
  void setOption(int flag) { (void)flag; }

  const unsigned char* buffer() const { return m_pixels.get(); }
  int bufferSize() const { return m_pixelsSize; }

 private:
  GXGLFrameBuffer m_framebuffer;
  std::unique_ptr<unsigned char[]> m_pixels;
  int m_pixelsSize = 0;
};

}  // namespace dovoradad
