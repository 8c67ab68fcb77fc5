// Mode 2 of the smoothing filter: the skin mask of each face and the chain
// of edge-preserving blur, bright-face lookup, selective blurs and composite.
#include "beautify/filters/face_mesh.h"
#include "beautify/filters/face_smooth_filter.h"
#include "beautify/filters/face_smooth_shaders.h"
#include "beautify/filters/filter_support.h"
#include "gl/gl_quad.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

// Adds one face to the mask; process has blackened the mask beforehand and buildFaceMesh has just
// filled the buffers for this face. Texels outside the mesh keep what earlier faces wrote. When
// the standard mask or the program is missing, it returns without drawing and this face adds
// nothing to the mask.
void GXFaceSmoothFilter::drawSkinMask(GLuint src, int width, int height) {
  if (standardMaskTexture_.m_textureId == 0 &&
      !LoadBuiltinMaskTexture("standardFaceMask", standardMaskTexture_)) {
    DZ_LOGE("load standard face mask texture failed.");
    return;
  }
  if (!EnsureProgram(skinMaskProgram_, kSkinMaskVertex, kSkinMaskFragment, "skin mask")) return;
  framebufferA_.bindTexture(skinMaskTexture_.m_textureId, width, height);
  skinMaskProgram_.use();
  const struct {
    const char* name;
    int buffer;
  } attributes[3] = {{"aPosition", kPositions}, {"aTexCoord", kTexCoords}, {"aStandardTexCoord", kStandard}};
  // Positions and frame coordinates change with the face, while the standard coordinates are
  // uploaded once and shared. All three streams follow the same point order, so one index list
  // serves them.
  for (const auto& a : attributes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[a.buffer]);
    skinMaskProgram_.setVertexAttribute(a.name, 2, nullptr);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  skinMaskProgram_.setTexture("uSrcTex", src, 0);
  skinMaskProgram_.setTexture("uStandardMaskTex", standardMaskTexture_.m_textureId, 1);
  // Hues from 0.1 to 0.89 are turned down and those around red kept; a value of 0.3 or less counts
  // as too dark.
  skinMaskProgram_.setUniform1f("uHueMin", 0.1f);
  skinMaskProgram_.setUniform1f("uHueMax", 0.89f);
  skinMaskProgram_.setUniform1f("uValThreshold", 0.3f);
  skinMaskProgram_.setUniform1f("uTransitionRange", 0.02f);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[kIndices]);
  glDrawElements(GL_TRIANGLES, meshIndexCount_, GL_UNSIGNED_SHORT, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  skinMaskProgram_.disableVertexAttributes();
  framebufferA_.unbind(0);
}

// Expects the framebuffer bound and the program in use with its textures and uniforms set; the
// unbind closes the pass.
void GXFaceSmoothFilter::drawQuadPass(GXGLShaderProgram& program, GXGLFrameBuffer& framebuffer) {
  DrawClientQuad(program, "aPosition", "aTexCoord");
  framebuffer.unbind(0);
}

// Blurs the frame while keeping edges, brightens small dark spots with that blur, blurs the result
// twice more and composites all of it with the source into dst. The skin mask must be complete
// before the call. If a texture or a program cannot be had, dst gets the plain frame instead.
void GXFaceSmoothFilter::modeTwoChain(GLuint src, int width, int height, GLuint dst) {
  const int workW = ScaledSide(width, 0.45), workH = ScaledSide(height, 0.45);
  bool ready = EnsureWorkTexture(edgeBlurH_, workW, workH) &&
               EnsureWorkTexture(edgeBlurV_, workW, workH) &&
               EnsureWorkTexture(brightTexture_, width, height);
  // The second selective blur keeps its size unless both sides change.
  if (selectiveBlurTexture_.m_textureId == 0 ||
      (selectiveBlurTexture_.m_width != workW && selectiveBlurTexture_.m_height != workH))
    ready = EnsureWorkTexture(selectiveBlurTexture_, workW, workH) && ready;
  ready = ready && EnsureProgram(edgeBlurProgram_, kEdgeBlurVertex, kEdgeBlurFragment, "edge blur") &&
          EnsureProgram(brightProgram_, PassThroughVertexShader, kBrightFragment, "bright face") &&
          EnsureProgram(selectiveBlurMaskedProgram_, kSelectiveBlurVertex,
                        kSelectiveBlurMaskedFragment, "selective blur") &&
          EnsureProgram(selectiveBlurProgram_, kSelectiveBlurVertex, kSelectiveBlurFragment,
                        "selective blur") &&
          EnsureProgram(compositeProgram_, PassThroughVertexShader, kCompositeFragment,
                        "smooth composite");
  if (!ready) {
    PassThrough(copier_, src, width, height, dst, "face smooth", "mode 2 unavailable");
    return;
  }
  const GLuint mask = skinMaskTexture_.m_textureId;
  const double scale = scale_;
  // One blur split into two passes: horizontal from src into edgeBlurH_, then vertical from there
  // into edgeBlurV_. The step is 2.5 work texels times the scale, and the shader goes four steps
  // to each side, so at scale 1 it reaches 10 work texels.
  for (int pass = 0; pass < 2; ++pass) {
    GXGLTexture& target = pass == 0 ? edgeBlurH_ : edgeBlurV_;
    framebufferA_.bindTexture(target.m_textureId, workW, workH);
    edgeBlurProgram_.use();
    edgeBlurProgram_.setTexture("uSrcTex", pass == 0 ? src : edgeBlurH_.m_textureId, 0);
    edgeBlurProgram_.setTexture("uMaskTex", mask, 1);
    edgeBlurProgram_.setUniform1f("uOffsetX", pass == 0 ? static_cast<float>(scale * 2.5 / workW) : 0.0f);
    edgeBlurProgram_.setUniform1f("uOffsetY", pass == 1 ? static_cast<float>(scale * 2.5 / workH) : 0.0f);
    // A tap loses all its weight at a colour distance of 1 / 5.24864, about 0.19.
    edgeBlurProgram_.setUniform1f("uDistanceFactor", 5.24864f);
    drawQuadPass(edgeBlurProgram_, framebufferA_);
  }

  // Both branches fill brightTexture_, because the next blur and the composite sample it either
  // way.
  if (brightTableTexture_.m_textureId == 0 &&
      !LoadBuiltinMaskTexture("brightFace", brightTableTexture_)) {
    DZ_LOGE("load bright face LUT failed.");
    copyPass(src, width, height, brightTexture_.m_textureId);  // the pass hands on its input
  } else {
    framebufferA_.bindTexture(brightTexture_.m_textureId, width, height);
    brightProgram_.use();
    brightProgram_.setTexture("uSrcTex", src, 0);
    brightProgram_.setTexture("uBlurTex", edgeBlurV_.m_textureId, 1);
    brightProgram_.setTexture("uMaskTex", mask, 2);
    brightProgram_.setTexture("uTableTex", brightTableTexture_.m_textureId, 3);
    // The shader acts on scaled differences between 0.5 and 5, which with this factor are colour
    // differences from about 0.017 to 0.17.
    brightProgram_.setUniform1f("uFactor", 28.87f);
    drawQuadPass(brightProgram_, framebufferA_);
  }

  // Steps are in frame texels although both selective blurs draw at work size: the farthest taps,
  // 10 steps out, lie 20 frame texels away at scale 1.
  const float stepX = scale_ * 2.0f / static_cast<float>(width);
  const float stepY = scale_ * 2.0f / static_cast<float>(height);
  // edgeBlurH_ is used again as a target. Its horizontal blur was last needed by the vertical
  // pass, so this must stay after that pass; from here on the texture holds the first selective
  // blur.
  framebufferA_.bindTexture(edgeBlurH_.m_textureId, workW, workH);
  selectiveBlurMaskedProgram_.use();
  selectiveBlurMaskedProgram_.setTexture("uSrcTex", brightTexture_.m_textureId, 0);
  selectiveBlurMaskedProgram_.setTexture("uMaskTex", mask, 1);
  selectiveBlurMaskedProgram_.setUniform2f("uTexelStep", stepX, stepY);
  // With 50 a tap drops out at a green difference of about 0.14, with the 25 of the next pass at
  // 0.2.
  selectiveBlurMaskedProgram_.setUniform1f("uThrFactor", 50.0f);
  drawQuadPass(selectiveBlurMaskedProgram_, framebufferA_);

  // The viewport follows the texture's own size, since it can differ from the work size when only
  // one side of the frame has changed.
  const int selW = selectiveBlurTexture_.m_width, selH = selectiveBlurTexture_.m_height;
  framebufferA_.bindTexture(selectiveBlurTexture_.m_textureId, selW, selH);
  selectiveBlurProgram_.use();
  selectiveBlurProgram_.setTexture("uSrcTex", edgeBlurH_.m_textureId, 0);
  selectiveBlurProgram_.setUniform2f("uTexelStep", stepX, stepY);
  selectiveBlurProgram_.setUniform1f("uThrFactor", 25.0f);
  drawQuadPass(selectiveBlurProgram_, framebufferA_);

  // Below 0.6 the overall mix grows and the factor rests at 0.3; above it the mix is full and the
  // factor grows. Strength 0.3 gives about 0.5 and 0.3, strength 1 gives 1 and 0.7. At 0.6 both
  // branches come to about 1 and 0.3, so there is no visible jump.
  const bool gentle = static_cast<double>(strength_) < 0.6;
  framebufferA_.bindTexture(dst, width, height);
  compositeProgram_.use();
  compositeProgram_.setTexture("uPreTex", brightTexture_.m_textureId, 0);
  compositeProgram_.setTexture("uSrcTex", src, 1);
  compositeProgram_.setTexture("uBlur1Tex", edgeBlurH_.m_textureId, 2);
  compositeProgram_.setTexture("uBlur2Tex", selectiveBlurTexture_.m_textureId, 3);
  compositeProgram_.setTexture("uMaskTex", mask, 4);
  compositeProgram_.setUniform2f("uSingleStep", scale_ * 0.5f / static_cast<float>(width),
                                 scale_ * 0.5f / static_cast<float>(height));
  compositeProgram_.setUniform1f("uSmoothStrength", gentle ? strength_ * 1.667f : 1.0f);
  compositeProgram_.setUniform1f("uSmoothFactor", gentle ? 0.3f : strength_ - 0.3f);
  compositeProgram_.setUniform1f("uSharpStrength", 0.25f);
  compositeProgram_.setUniform1f("uBrightStrength", 0.55f);
  drawQuadPass(compositeProgram_, framebufferA_);
}

}  // namespace beautify
}  // namespace dovoradad
