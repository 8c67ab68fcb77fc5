// Background blur behind the person along the figure mask, in two looks:
// mode 0 a bokeh disc blur with glowing highlights, mode 1 a per-channel
// depth-of-field blur after a bright boost.
#pragma once

#include <cstdint>

#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

class GXBokehFilter {
 public:
  static constexpr int kPrograms0 = 4, kTextures0 = 3, kPrograms1 = 5, kTextures1 = 4;

  GXBokehFilter() = default;
  virtual ~GXBokehFilter() { releaseGL(); }
  GXBokehFilter(const GXBokehFilter&) = delete;
  GXBokehFilter& operator=(const GXBokehFilter&) = delete;

  void setMaskTexture(uint32_t texture) { maskTexture_ = texture; }
  // Where the mask lies in the upright frame: mask pixel (u, v) at
  // (offsetX + u * scaleX, offsetY + v * scaleY). Outside its box there is
  // no figure. Without a usable placement (a mask width of 0, the default)
  // the mask covers the whole frame.
  void setMaskPlacement(float offsetX, float offsetY, float scaleX, float scaleY, int maskWidth,
                        int maskHeight);
  // Mode 1 frees the mode-0 GL objects and mode 0 those of mode 1.
  void setMode(int mode);
  void setStrength(float strength) { strength_ = strength; }
  float strength() const { return strength_; }
  int mode() const { return mode_; }
  // Renders the frame into dst; 0 in every case. Without a mask, with a mode
  // other than 0 and 1, a strength that is not finite or a pass that cannot
  // draw, dst receives a copy of src.
  virtual int process(GLuint src, int width, int height, GLuint dst, int rotation);
  void releaseGL();

  // The 3 x 3 column-major turn of texture coordinates about (0.5, 0.5) by
  // rotation quarter turns (identity for 0).
  static void SegRotation(int rotation, float m[9]);

  // GL names, for tests: mode-0 and mode-1 programs and textures.
  GLuint programId(int mode, int index) const;
  GLuint textureId(int mode, int index) const;

 private:
  bool prepare(int mode, int width, int height);
  void bindPass(GXGLShaderProgram& program, GLuint target, int width, int height);
  void drawPass(GXGLShaderProgram& program);
  void runMode0(GLuint src, int width, int height, GLuint dst);
  void runMode1(GLuint src, int width, int height, GLuint dst);
  void releaseMode(int mode);

  GXTextureCopier copier_;
  GXGLFrameBuffer framebuffer_;
  GXGLBufferObj quadBuffer_;
  GXGLTexture textures0_[kTextures0];  // changed alpha, filtered, highlight
  GXGLShaderProgram programs0_[kPrograms0];
  GXGLTexture textures1_[kTextures1];  // HDR, horizontal R, G, B
  GXGLShaderProgram programs1_[kPrograms1];
  uint32_t maskTexture_ = 0;
  int mode_ = 0;
  float strength_ = 0.0f;
  float segRotation_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float placement_[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // offset x, y; scale x, y
  int maskSize_[2] = {0, 0};
};

}  // namespace beautify
}  // namespace dovoradad
