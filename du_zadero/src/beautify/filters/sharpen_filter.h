// Sharpening in one full-screen pass, weighted by a face mask drawn every
// frame from the built-in "sharpen_face_mask" through each face's mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

class GXSharpenFilter {
 public:
  GXSharpenFilter() = default;
  virtual ~GXSharpenFilter();
  GXSharpenFilter(const GXSharpenFilter&) = delete;
  GXSharpenFilter& operator=(const GXSharpenFilter&) = delete;

  void setStrength(float strength) { strength_ = strength; }
  float strength() const { return strength_; }
  // Draws the sharpened frame into dst; 0 in every case (src copied into
  // dst, logged, when the sharpen program cannot be built).
  virtual int process(GLuint src, int width, int height, GLuint dst, const du_zadero_face_t* faces,
                      int faceCount);

  GLuint faceMaskTexture() const { return faceMaskTexture_.m_textureId; }
  int meshIndexCount() const { return meshIndexCount_; }

 private:
  void drawFaceMask(const du_zadero_face_t& face, int width, int height);

  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram sharpenProgram_;
  float strength_ = 1.0f;
  int meshIndexCount_ = 0;
  GXGLTexture standardMaskTexture_;
  GXGLTexture faceMaskTexture_;
  GXGLShaderProgram maskProgram_;
  GLuint positionBuffer_ = 0, standardBuffer_ = 0, indexBuffer_ = 0;
  std::vector<float> points_;
  GXTextureCopier copier_;
};

}  // namespace beautify
}  // namespace dovoradad
