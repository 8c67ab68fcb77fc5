// Clarity stage: one full-screen pass through the built-in colour table
// "clearTable", mixed with the frame by the strength.
#pragma once

#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

class GXClearFilter {
 public:
  virtual ~GXClearFilter() = default;
  void setStrength(float strength) { strength_ = strength; }
  float strength() const { return strength_; }
  // Draws src through the table into dst; 0 in every case. When the program
  // or the table is missing, src is copied into dst (logged) and the table
  // load is tried again next frame.
  virtual int process(GLuint src, int width, int height, GLuint dst);

 private:
  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram program_;
  GXGLTexture tableTexture_;
  float strength_ = 0.0f;
  GXTextureCopier copier_;
};

}  // namespace beautify
}  // namespace dovoradad
