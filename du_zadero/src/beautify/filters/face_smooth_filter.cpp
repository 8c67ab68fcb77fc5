/*
 * Smooths skin in a frame by one of three routes chosen from the mode value. The mean chain runs
 * at reduced size through a series of small textures and ends in a full-size pass, either over the
 * whole frame or through one face mesh after another. The third route only gathers the faces into
 * a mask here and leaves the filtering to modeTwoChain. Each call of process sets the sampling
 * scale first, since both chains read it, and the mesh buffers hold one face at a time, so a face
 * is drawn before the next is built.
 */
#include "beautify/filters/face_smooth_filter.h"

#include <cmath>

#include "beautify/filters/face_mesh.h"
#include "beautify/filters/face_smooth_shaders.h"
#include "beautify/filters/filter_support.h"
#include "gl/gl_quad.h"
#include "gl/gl_texture.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

namespace {

constexpr float kSmoothThreshold = 0.001f;
// Applies to the mean chain only; modeTwoChain passes its own 0.45, so a change here leaves that
// chain's size alone.
constexpr double kWorkScale = 0.45;
// Dense points whose smoothing weight is 0: the inner part of the ring.
constexpr int kUnweightedFirst = 305, kUnweightedLast = 354;

// The && chain stops at the first program that fails, and the caller then skips the whole chain:
// no pass runs with part of the set.
bool MeanChainPrograms(GXGLShaderProgram& mean, GXGLShaderProgram& highPass,
                       GXGLShaderProgram& alpha, GXGLShaderProgram& smooth) {
  const std::string vertex = GetBuiltinScriptString("meanFilterV");
  return EnsureProgram(mean, vertex, GetBuiltinScriptString("meanFilterF"), "meanFilterF") &&
         EnsureProgram(highPass, vertex, GetBuiltinScriptString("meanFilterAndHighpass"),
                       "meanFilterAndHighpass") &&
         EnsureProgram(alpha, vertex, GetBuiltinScriptString("meanFilterAlpha"), "meanFilterAlpha") &&
         EnsureProgram(smooth, GetBuiltinScriptString("smoothV"), GetBuiltinScriptString("smoothF"),
                       "smoothF");
}

}  // namespace

// The face test comes before the strength test, so a frame without faces gives 1 even at strength
// 0. Key points (100, 200) and (268, 424) are 168 and 224 apart, a distance of 280, which gives
// scale 1.
float GXFaceSmoothFilter::ScaleFor(const du_zadero_face_t* faces, int faceCount, float strength) {
  faceCount = UsableFaceCount(faces, faceCount);
  if (faceCount == 0) return 1.0f;
  float scale = 0.0f;
  // Written as a negated comparison so that a strength that is not a number also ends here.
  if (!(strength > kSmoothThreshold)) return scale;
  for (int i = 0; i < faceCount; ++i) {
    const gx_pointf_t a = faces[i].face106.points_array[74], b = faces[i].face106.points_array[77];
    const float d = std::hypot(a.x - b.x, a.y - b.y) / 280.0f;
    if (d > scale) scale = d;  // a distance that is not a number is skipped
  }
  return scale;
}

// Also run by the destructor, so the GL context must still be current then. Zeroing the index
// buffer's name makes the next buildFaceMesh build the topology again.
void GXFaceSmoothFilter::release() {
  framebufferA_.release();
  framebufferB_.release();
  for (GXGLShaderProgram* p : {&smoothProgram_, &meanProgram_, &meanHighPassProgram_,
                               &meanAlphaProgram_, &skinMaskProgram_, &fillProgram_, &edgeBlurProgram_,
                               &brightProgram_, &selectiveBlurMaskedProgram_, &selectiveBlurProgram_,
                               &compositeProgram_})
    p->release();
  for (GXGLTexture* t : {&copyTexture_, &highPassTexture_, &meanTexture_, &blurTexture_,
                         &standardMaskTexture_, &skinMaskTexture_, &edgeBlurH_, &edgeBlurV_,
                         &brightTexture_, &brightTableTexture_, &selectiveBlurTexture_})
    t->release();
  for (GLuint& b : buffers_) DeleteBuffer(b);
}

// The index buffer's name doubles as the "already built" flag: while it is 0 the ring triangles
// are collected and the indices and standard coordinates uploaded. The other three buffers are
// refilled on each call and so belong to the latest face. Returns false when there is nothing to
// draw.
bool GXFaceSmoothFilter::buildFaceMesh(const du_zadero_face_t& face, int width, int height) {
  std::vector<uint16_t> ring;
  const bool firstBuild = buffers_[kIndices] == 0;
  BuildFaceMeshPoints(face, width, height, points_, firstBuild ? &ring : nullptr);
  if (firstBuild) {
    std::vector<float> standard;
    BuildFaceMeshTopology(ring, true, "FaceSmooth getFaceKeypoints failed.", meshIndices_, standard);
    meshIndexCount_ = static_cast<int>(meshIndices_.size());
    UploadBuffer(buffers_[kIndices], GL_ELEMENT_ARRAY_BUFFER, meshIndices_.size() * 2,
                 meshIndices_.data(), GL_STATIC_DRAW);
    UploadBuffer(buffers_[kStandard], GL_ARRAY_BUFFER, standard.size() * 4, standard.data(),
                 GL_STREAM_DRAW);
  }
  UploadBuffer(buffers_[kPositions], GL_ARRAY_BUFFER, points_.size() * 4, points_.data(),
               GL_STREAM_DRAW);
  scratch_.resize(points_.size());
  // Maps frame coordinates to texture coordinates, -1 to 0 and 1 to 1, so each vertex samples the
  // frame where it lands.
  for (size_t k = 0; k < points_.size(); ++k) scratch_[k] = points_[k] * 0.5f + 0.5f;
  UploadBuffer(buffers_[kTexCoords], GL_ARRAY_BUFFER, scratch_.size() * 4, scratch_.data(),
               GL_STREAM_DRAW);
  const size_t n = points_.size() / 2;
  // Three floats per point: x, y and the smoothing weight, which reaches the vertex shader as the
  // third component of aPosition.
  scratch_.resize(3 * n);
  for (size_t k = 0; k < n; ++k) {
    scratch_[3 * k] = points_[2 * k];
    scratch_[3 * k + 1] = points_[2 * k + 1];
    scratch_[3 * k + 2] = (k >= kUnweightedFirst && k <= kUnweightedLast) ? 0.0f : 1.0f;
  }
  UploadBuffer(buffers_[kWeighted], GL_ARRAY_BUFFER, scratch_.size() * 4, scratch_.data(),
               GL_STREAM_DRAW);
  return meshIndexCount_ > 0;
}

// The copy has to replace the target's texels; blending left on by an earlier draw would mix the
// two. Blending stays off afterwards.
void GXFaceSmoothFilter::copyPass(GLuint src, int width, int height, GLuint target) {
  glDisable(GL_BLEND);
  copier_.copy(src, width, height, target);
}

// Draws and then unbinds: the caller has already bound the framebuffer, put the program in use and
// set its uniforms. A mesh draw also needs the buffers of the face in hand from buildFaceMesh.
void GXFaceSmoothFilter::drawMeanPass(GXGLShaderProgram& program, GXGLFrameBuffer& framebuffer,
                                      bool mesh, bool weighted) {
  if (!mesh) {
    DrawClientQuad(program, "aPosition", "aTexCoord");
  } else {
    // An attribute with a null pointer reads from the buffer bound at the time of the call, so
    // each bind has to come directly before its attribute.
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[weighted ? kWeighted : kPositions]);
    program.setVertexAttribute("aPosition", weighted ? 3 : 2, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[kTexCoords]);
    program.setVertexAttribute("aTexCoord", 2, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[kIndices]);
    glDrawElements(GL_TRIANGLES, meshIndexCount_, GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    program.disableVertexAttributes();
  }
  framebuffer.unbind(0);
}

void GXFaceSmoothFilter::meanChain(GLuint source, int width, int height, GLuint target, bool mesh) {
  const int workW = ScaledSide(width, kWorkScale), workH = ScaledSide(height, kWorkScale);
  const bool ready = EnsureWorkTexture(highPassTexture_, workW, workH) &&
                     EnsureWorkTexture(meanTexture_, workW, workH) &&
                     EnsureWorkTexture(blurTexture_, workW, workH) &&
                     MeanChainPrograms(meanProgram_, meanHighPassProgram_, meanAlphaProgram_,
                                       smoothProgram_);
  if (!ready) {
    PassThrough(copier_, source, width, height, target, "face smooth", "mean chain unavailable");
    return;
  }
  // Through a face mesh the passes write only the mesh's texels, while the
  // mean taps of passes 3 and 4 and the blur read of pass 5 reach past its
  // edge: cleared, those texels hold no earlier frame's or face's values.
  if (mesh) {
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const GXGLTexture* work : {&meanTexture_, &highPassTexture_, &blurTexture_}) {
      framebufferB_.bindTexture(work->m_textureId, workW, workH);
      framebufferB_.clear(transparent);
    }
    framebufferB_.unbind(0);
  }
  // The step is 1.5 work texels times the scale: with scale 0.5 and a work width of 450 it is 0.75
  // / 450, about 0.0017.
  const float stepW = scale_ * 1.5f / static_cast<float>(workW);
  const float stepH = scale_ * 1.5f / static_cast<float>(workH);
  struct MeanPass {
    GXGLShaderProgram* program;
    GLuint input, blur, target;
    float widthOffset, heightOffset;
  };
  // Each pass steps along one axis only. The second reads both the source and the first mean;
  // after that the mean texture is free, so the third pass writes into it and the fourth reads it.
  // No pass samples the texture it draws to, and swapping passes would break that.
  const MeanPass passes[4] = {
      {&meanProgram_, source, 0, meanTexture_.m_textureId, 0.0f, stepH},
      {&meanHighPassProgram_, source, meanTexture_.m_textureId, highPassTexture_.m_textureId, stepW, 0.0f},
      {&meanAlphaProgram_, highPassTexture_.m_textureId, 0, meanTexture_.m_textureId, 0.0f, stepH},
      {&meanAlphaProgram_, meanTexture_.m_textureId, 0, blurTexture_.m_textureId, stepW, 0.0f}};
  for (const MeanPass& pass : passes) {
    framebufferB_.bindTexture(pass.target, workW, workH);
    pass.program->use();
    pass.program->setTexture("inputImageTexture", pass.input, 0);
    if (pass.blur != 0) pass.program->setTexture("blurTexture", pass.blur, 1);
    pass.program->setUniform1f("widthOffset", pass.widthOffset);
    pass.program->setUniform1f("heightOffset", pass.heightOffset);
    // The high pass reads the source at the quarters of each work texel.
    if (pass.blur != 0)
      pass.program->setUniform2f("footprintOffset", 0.25f / static_cast<float>(workW),
                                 0.25f / static_cast<float>(workH));
    drawMeanPass(*pass.program, framebufferB_, mesh, false);
  }
  // The last pass leaves the work size and draws at frame size into the target, sampling the small
  // blur texture across it.
  framebufferA_.bindTexture(target, width, height);
  smoothProgram_.use();
  smoothProgram_.setTexture("inputImageTexture", source, 0);
  smoothProgram_.setTexture("blurTex", blurTexture_.m_textureId, 1);
  // These steps count frame texels, without the 1.5 of the work passes.
  smoothProgram_.setUniform1f("widthOffset", scale_ / static_cast<float>(width));
  smoothProgram_.setUniform1f("heightOffset", scale_ / static_cast<float>(height));
  smoothProgram_.setUniform1f("strength", strength_);
  smoothProgram_.setUniform1f("sharpen", 0.05f);
  smoothProgram_.setUniform1f("smoothMode", mode_);
  smoothProgram_.setUniform4f("frequencyRangeValue", 0.2f, 0.5f, 0.9f, 0.9f);
  smoothProgram_.setUniform4f("frequencyRangeBlur", 1.0f, 0.9f, 0.5f, 0.08f);
  // Only this pass takes the weighted positions; the work passes use the plain ones.
  drawMeanPass(smoothProgram_, framebufferA_, mesh, mesh);
}

int GXFaceSmoothFilter::process(GLuint src, int width, int height, GLuint dst,
                                const du_zadero_face_t* faces, int faceCount) {
  LogGLError("before faceSmooth");
  faceCount = UsableFaceCount(faces, faceCount);
  scale_ = ScaleFor(faces, faceCount, strength_);
  const bool smoothing = strength_ > kSmoothThreshold;
  // Modes 0.5 to 1.5, both included, filter the whole frame, lower ones go by face and the rest,
  // such as 2, by mask. The whole-frame chain runs at low strength too.
  if (mode_ >= 0.5f && mode_ <= 1.5f) {
    meanChain(src, width, height, dst, false);
  } else if (mode_ < 0.5f) {
    // Mesh passes write only inside the mesh, so the rest of dst has to hold the frame beforehand.
    copyPass(src, width, height, dst);
    EnsureWorkTexture(copyTexture_, width, height);
    for (int i = 0; i < faceCount; ++i) {
      // From the second face on, the input is a snapshot of dst: it carries the faces already
      // smoothed, and a texture must not be sampled while it is drawn to.
      if (i >= 1) copyPass(dst, width, height, copyTexture_.m_textureId);
      if (smoothing && buildFaceMesh(faces[i], width, height))
        meanChain(i == 0 ? src : copyTexture_.m_textureId, width, height, dst, true);
    }
  } else {
    // The mask is painted black on each call before the faces go in, otherwise faces of the
    // previous frame would still count as skin. Black means no smoothing weight.
    EnsureWorkTexture(skinMaskTexture_, width, height);
    if (EnsureProgram(fillProgram_, kSmoothFillVertex, kSmoothFillFragment, "smooth fill")) {
      framebufferA_.bindTexture(skinMaskTexture_.m_textureId, width, height);
      fillProgram_.use();
      fillProgram_.setUniform4f("uColor", 0.0f, 0.0f, 0.0f, 1.0f);
      DrawClientQuad(fillProgram_, "aPosition", nullptr);
      framebufferA_.unbind(0);
    }
    if (faceCount == 0) {
      copyPass(src, width, height, dst);
    } else {
      // All faces are collected in one mask, then the chain runs once for the frame, with the
      // scale of the largest face.
      for (int i = 0; i < faceCount; ++i)
        if (smoothing && buildFaceMesh(faces[i], width, height)) drawSkinMask(src, width, height);
      modeTwoChain(src, width, height, dst);
    }
  }
  LogGLError("after faceSmooth");
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
