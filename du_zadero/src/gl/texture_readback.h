// Reads an RGBA texture into caller memory in a pixel format of the exported
// interface: RGBA straight into the destination, other formats through an
// RGBA buffer kept while the size stays and converted on the CPU.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/gl_color_convert.h"
#include "gl/gl_framebuffer.h"

namespace dovoradad {

class GXTextureReadback {
 public:
  GXTextureReadback() = default;
  ~GXTextureReadback();
  GXTextureReadback(const GXTextureReadback&) = delete;
  GXTextureReadback& operator=(const GXTextureReadback&) = delete;

  // 0; -1 for a null destination or a size that is not positive or does not
  // fit (I420: also an odd size); -4 when the buffer cannot be allocated or
  // the conversion fails (grey and float always). I420 goes through the GPU
  // colour converter, made on first use and kept.
  int read(GLuint texture, int width, int height, unsigned char* destination, int pixel_format);
  void releaseBuffer();
  void setOption(int flag) { (void)flag; }

  const unsigned char* buffer() const { return m_pixels.get(); }
  int bufferSize() const { return m_pixelsSize; }

 private:
  GXGLFrameBuffer m_framebuffer;
  std::unique_ptr<GXColorConvertHandle> m_converter;
  std::unique_ptr<unsigned char[]> m_pixels;
  int m_pixelsSize = 0;
};

}  // namespace dovoradad
