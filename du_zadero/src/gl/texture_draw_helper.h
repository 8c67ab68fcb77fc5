// Texture copies through an own framebuffer, the light-spot pass (a small
// bright cross against a larger one) and three single-pass image tests
// (grey threshold, one-direction and full Sobel), each optionally read back
// into a caller's image.
#pragma once

#include <memory>

#include "du_zadero_image.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {

class GXTextureDrawHelper {
 public:
  enum Program { kCopy = 0, kSobel = 1, kFullSobel = 2, kGrayThreshold = 3, kLightSpot = 4 };
  // Reach of the light-spot crosses the program loops over; larger kernel
  // sizes are cut to it.
  static constexpr int kMaxLightSpotReach = 32;

  GXTextureDrawHelper() = default;
  ~GXTextureDrawHelper();
  GXTextureDrawHelper(const GXTextureDrawHelper&) = delete;
  GXTextureDrawHelper& operator=(const GXTextureDrawHelper&) = delete;

  void prepareProgram(int kind);
  void drawTexture(GLuint texture);
  void drawTexture(const GXGLTexture& texture) { drawTexture(texture.m_textureId); }
  void copyTexture(GLuint source, int width, int height, GLuint destination);
  // A core size below 1 is taken as 1 (an empty core would divide by 0).
  void detectLightSpots(GLuint source, int width, int height, GLuint target, int core_size,
                        int extra_reach, const std::shared_ptr<gx_image_t>& output,
                        float debug_mode, float threshold);
  void thresholdGray(GLuint source, int width, int height, GLuint target,
                     const std::shared_ptr<gx_image_t>& output);
  void detectEdges(GLuint source, int width, int height, GLuint target, int direction,
                   const std::shared_ptr<gx_image_t>& output);
  void detectEdgesFull(GLuint source, int width, int height, GLuint target,
                       const std::shared_ptr<gx_image_t>& output);

 private:
  GXGLShaderProgram& program(int kind);
  void bindQuad(GXGLShaderProgram& program);
  void readBack(int width, int height, const std::shared_ptr<gx_image_t>& output);
  void sizeWorkTextures(int width, int height);
  void imageTest(int kind, GLuint source, int width, int height, GLuint target, int direction,
                 const std::shared_ptr<gx_image_t>& output);

  GXGLShaderProgram m_copyProgram;
  GXGLFrameBuffer m_framebuffer;
  GXGLShaderProgram m_lightSpotProgram;
  GXGLShaderProgram m_sobelProgram;
  GXGLShaderProgram m_grayThresholdProgram;
  GXGLShaderProgram m_fullSobelProgram;
  GXGLTexture m_work[2];
};

}  // namespace dovoradad
