// The renderer of the background-edge modules of one render manager: the
// colour-strip erosions and bands, the colour-flow enlargements, the
// sticker-flow ribbon and the plain edge, each over the figure mask the
// render manager hands over after every mask update.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_cache.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideBackgroundEdgeModule;
class GXBackgroundEdgeRenderer;

class GXBackgroundEdgeRenderInstance : public GXRenderInstance {
 public:
  GXBackgroundEdgeRenderInstance(GXBackgroundEdgeRenderer* renderer,
                                 GXInsideBackgroundEdgeModule* module);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  GXBackgroundEdgeRenderer* renderer_;  // not owned
};

class GXBackgroundEdgeRenderer : public GXKindRenderer {
 public:
  static constexpr int kMaxStrips = 5;

  GXBackgroundEdgeRenderer();

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override;

  // A figure mask without a placement: it covers the whole frame.
  void setMaskTexture(GLuint id, int width, int height);
  // 0 (drawn, or nothing to draw) or -4.
  int render(GXInsideBackgroundEdgeModule* module, const GXFrameRenderParams& params);
  // The texture of the current sequence image: its id, 0 while none is
  // resident, -4 on an error.
  int64_t getEdgeTexture(GXInsideBackgroundEdgeModule* module, uint32_t stamp);

  int32_t flowCounter() const { return flowCounter_; }
  const std::array<int32_t, kMaxStrips>& stripColorIndices() const { return stripIndices_; }
  const float* segmentRotation() const { return segRot_; }
  // The last sticker-flow strip (for measurements).
  size_t ribbonVertexCount() const { return ribbonVertices_; }
  GLuint thresholdTexture() const { return threshold_.m_textureId; }
  GLuint erosionTexture(int k) const { return erosions_[k].m_textureId; }

 private:
  void drawFullScreen(GXGLShaderProgram& program, GLuint target, int width, int height);
  bool buildProgram(std::unique_ptr<GXGLShaderProgram>& program, const char* vertex,
                    const char* fragment);
  void buildErosions(int width, int height, int strips, int stripWidth);
  void drawColorStrips(const GXFrameRenderParams& params, int strips);
  void drawColorFlow(GXInsideBackgroundEdgeModule* module, const GXFrameRenderParams& params,
                     int strips);
  int drawStickerFlow(GXInsideBackgroundEdgeModule* module, const GXFrameRenderParams& params);
  int drawPlainEdge(GXInsideBackgroundEdgeModule* module, const GXFrameRenderParams& params);
  void copyInput(const GXFrameRenderParams& params);

  std::vector<std::array<float, 3>> colors_;
  int32_t stripCount_ = 0;
  GXGLFrameBuffer framebuffer_;
  std::unique_ptr<GXGLShaderProgram> plainProgram_;
  GXMaskTexture figure_;  // with its placement
  // Upright and turned frame texture coordinates into the figure mask.
  float placeUpright_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float placeTurned_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  GXGLFrameBuffer edgeFramebuffer_;
  GXGLTexture edgeMask_;
  std::unique_ptr<GXGLShaderProgram> edgeMaskProgram_;
  GXGLTexture pingPong_[2];
  GXGLTexture threshold_;
  std::unique_ptr<GXGLShaderProgram> thresholdProgram_;
  GXGLTexture erosions_[kMaxStrips];
  std::unique_ptr<GXGLShaderProgram> erosionProgram_;
  std::unique_ptr<GXGLShaderProgram> stripProgram_;
  std::unique_ptr<GXGLShaderProgram> flowProgram_;
  std::unique_ptr<GXGLShaderProgram> stripCompositeProgram_;
  std::unique_ptr<GXGLShaderProgram> flowCompositeProgram_;
  float segRot_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t flowCounter_ = 0;
  std::array<int32_t, kMaxStrips> stripIndices_ = {0, 1, 2, 3, 4};
  GXTextureCopier copier_;
  GXGLBufferObj positions_, coords_;
  std::unique_ptr<GXGLShaderProgram> materialProgram_;
  std::unordered_map<int32_t, std::unique_ptr<GXTextureCacheArray>> caches_;
  size_t ribbonVertices_ = 0;
};

std::unique_ptr<GXKindRenderer> MakeBackgroundEdgeRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
