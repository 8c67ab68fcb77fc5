// GPU colour conversion: NV21/NV12 planes to an RGBA texture (quarter turns
// and mirror) and an RGBA texture to NV21, NV12, I420 or grey bytes, with
// four bytes packed per output texel so a read-back moves the plane bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_buffer.h"
#include "gl/gl_context_guard.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {

// Conversion modes: 0 NV21 -> RGBA, 1 NV12 -> RGBA, 3 RGBA -> NV21,
// 4 RGBA -> NV12, 5 RGBA -> I420, 6 RGBA -> grey.
enum GXColorConvertMode {
  kConvertNV21ToRGBA = 0,
  kConvertNV12ToRGBA = 1,
  kConvertRGBAToNV21 = 3,
  kConvertRGBAToNV12 = 4,
  kConvertRGBAToI420 = 5,
  kConvertRGBAToGray = 6,
};

// A . B . C of column-major 3x3 matrices (element (row, col) at col*3+row).
void MultiplyMat3Triple(const float a[9], const float b[9], const float c[9], float out[9]);
// The define line after the first line break when the text has a version
// directive, else in front.
std::string InsertShaderDefine(const std::string& text, const std::string& define);
// 0, or -1 with its message (null image, format other than grey/NV12/NV21,
// null plane 0, plane 1 stride unlike plane 0's, sizes not positive, a row
// stride below the width).
int CheckMultiPlaneImage(const gx_multiplane_image_t* image);

class GXColorConvertHandle {
 public:
  // Needs a current GL context, which it records.
  GXColorConvertHandle();
  ~GXColorConvertHandle();
  GXColorConvertHandle(const GXColorConvertHandle&) = delete;
  GXColorConvertHandle& operator=(const GXColorConvertHandle&) = delete;

  int ConvertYuvBuffer2RGBATexture(int width, int height, int stride, int rotate, int mirror,
                                   const unsigned char* y, const unsigned char* chroma, int mode,
                                   int output_texture);
  int ConvertRGBATexture2YuvBuffer(int texture, int width, int height, int stride,
                                   unsigned char* y, unsigned char* chroma, int mode);
  int ConvertYuvBufferToRGBATexture(int width, int height, int rotate, int mirror,
                                    const unsigned char* buffer, int mode, int output_texture);
  int ConvertRGBATextureToBuffer(int texture, int width, int height, int mode,
                                 unsigned char* destination);
  int ResizeColorConvert(int width, int height, int mode);
  // 0, or -100 outside the handle's context (nothing sized).
  int SetSize(int width, int height);
  // The context the handle was made on.
  const GXGLContextRecord& contextRecord() const { return m_context; }
  bool PrepareColorConvertProgram(int mode);
  GXGLShaderProgram* GetColorConvertProgram(int mode);

  // For tests: the textures' sizes.
  const GXGLTexture& yOutput() const { return m_gl->yOutput; }
  const GXGLTexture& chromaOutput() const { return m_gl->chromaOutput; }
  const GXGLTexture& yInput() const { return m_gl->yInput; }
  const GXGLTexture& chromaInput() const { return m_gl->chromaInput; }

 private:
  // Every GL object of the handle; abandoned (not deleted) when the handle
  // is destroyed under another context, whose objects share the names.
  struct GLObjects {
    GXGLFrameBuffer framebuffer;
    GXGLShaderProgram nv21Program;
    GXGLShaderProgram nv12Program;
    GXGLShaderProgram yProgram;
    // The luma of planar I420, in the limited range of its chroma passes.
    GXGLShaderProgram i420YProgram;
    GXGLShaderProgram nv21ChromaProgram;
    GXGLShaderProgram nv12ChromaProgram;
    GXGLShaderProgram uProgram;
    GXGLShaderProgram vProgram;
    GXGLTexture yInput;
    GXGLTexture chromaInput;
    GXGLTexture yOutput;
    GXGLTexture chromaOutput;
    GXGLBufferObj quad;
  };

  GXGLContextRecord m_context;
  std::unique_ptr<GLObjects> m_gl;
  std::vector<unsigned char> m_yScratch;
  std::vector<unsigned char> m_chromaScratch;
};

}  // namespace dovoradad
