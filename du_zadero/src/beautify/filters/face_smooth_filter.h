// Skin smoothing in three modes: 0 the mean chain through each face's dense
// mesh, 1 the mean chain over the whole frame, 2 an edge-preserving blur,
// bright-face lookup, two selective blurs and a composite, weighted by a
// skin mask drawn from the faces every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

class GXFaceSmoothFilter {
 public:
  GXFaceSmoothFilter() = default;
  virtual ~GXFaceSmoothFilter() { release(); }
  GXFaceSmoothFilter(const GXFaceSmoothFilter&) = delete;
  GXFaceSmoothFilter& operator=(const GXFaceSmoothFilter&) = delete;

  void setStrength(float strength) { strength_ = strength; }
  void setMode(float mode) { mode_ = mode; }
  float strength() const { return strength_; }
  float mode() const { return mode_; }
  // Renders the smoothed frame into dst; 0 in every case. A null face array
  // is no faces.
  virtual int process(GLuint src, int width, int height, GLuint dst, const du_zadero_face_t* faces,
                      int faceCount);
  void release();

  // For tests and the pipeline's reports.
  float scale() const { return scale_; }
  const std::vector<uint16_t>& meshIndices() const { return meshIndices_; }
  const GXGLTexture& skinMask() const { return skinMaskTexture_; }
  const GXGLTexture& selectiveBlur() const { return selectiveBlurTexture_; }
  const GXGLTexture& edgeBlurH() const { return edgeBlurH_; }
  // Sampling scale: 1 without faces; else the largest distance of key points
  // 74 and 77 over 280 (0 when the strength is at most 0.001).
  static float ScaleFor(const du_zadero_face_t* faces, int faceCount, float strength);

 private:
  enum Buffer { kPositions, kTexCoords, kIndices, kWeighted, kStandard, kBufferCount };

  bool buildFaceMesh(const du_zadero_face_t& face, int width, int height);
  void copyPass(GLuint src, int width, int height, GLuint target);
  // The mean chain: source into target, through the mesh (mode 0) or the quad.
  void meanChain(GLuint source, int width, int height, GLuint target, bool mesh);
  void drawMeanPass(GXGLShaderProgram& program, GXGLFrameBuffer& framebuffer, bool mesh,
                    bool weighted);
  void drawSkinMask(GLuint src, int width, int height);
  void modeTwoChain(GLuint src, int width, int height, GLuint dst);
  void drawQuadPass(GXGLShaderProgram& program, GXGLFrameBuffer& framebuffer);

  float strength_ = 0.0f;
  float mode_ = 2.0f;
  float scale_ = 0.0f;
  GXGLFrameBuffer framebufferA_, framebufferB_;
  GXGLTexture copyTexture_, highPassTexture_, meanTexture_, blurTexture_;
  GLuint buffers_[kBufferCount] = {0, 0, 0, 0, 0};
  GXGLShaderProgram smoothProgram_, meanProgram_, meanHighPassProgram_,
      meanAlphaProgram_;
  int meshIndexCount_ = 0;
  std::vector<uint16_t> meshIndices_;
  GXGLTexture standardMaskTexture_, skinMaskTexture_;
  GXGLShaderProgram skinMaskProgram_, fillProgram_;
  GXGLTexture edgeBlurH_, edgeBlurV_;
  GXGLShaderProgram edgeBlurProgram_;
  GXGLTexture brightTexture_, brightTableTexture_;
  GXGLShaderProgram brightProgram_;
  GXGLTexture selectiveBlurTexture_;
  GXGLShaderProgram selectiveBlurMaskedProgram_, selectiveBlurProgram_, compositeProgram_;
  std::vector<float> points_, scratch_;
  GXTextureCopier copier_;
};

}  // namespace beautify
}  // namespace dovoradad
