// The renderer of the mask-fill modules of one render manager (made at the
// first mask-fill instance): a 256 x 256 combined mask from the frame's
// segmentation masks, then the fill pass over the mask band or the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_draw_helper.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXMaskFillModule;
class MaskFillRenderer;

// The kind whose texture the render manager never supplies.
constexpr uint64_t kMaskFillExtraKind = 0x80000000000ULL;

class GXMaskFillRenderInstance : public GXRenderInstance {
 public:
  GXMaskFillRenderInstance(GXMaskFillModule* module, MaskFillRenderer* renderer);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;
  int32_t frameIndex() const { return frameIndex_; }

 private:
  MaskFillRenderer* renderer_;  // not owned
  int32_t frameIndex_ = -1;
};

class MaskFillRenderer : public GXKindRenderer {
 public:
  MaskFillRenderer() = default;
  ~MaskFillRenderer() override = default;

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // Masks without a placement: they cover the whole frame.
  void setHairMask(GLuint id) { hairMask_ = GXMaskTexture{id}; }
  void setFigureMask(GLuint id) { figureMask_ = GXMaskTexture{id}; }
  void setBand(float start, float end) {
    band_[0] = start;
    band_[1] = end;
  }
  // The combined mask in the upright frame of a width x height frame turned
  // by `rotation` quarter turns.
  void renderMask(GXMaskFillRenderInstance* instance, int rotation, int width, int height);
  void setBandQuad(int rotation, GXMaskFillRenderInstance* instance);
  int render(GLuint source, int width, int height, GLuint destination,
             GXMaskFillRenderInstance* instance, uint32_t stamp, int rotation);
  GLuint fillTexture(GXMaskFillRenderInstance* instance, uint32_t stamp);

  const float* quad() const { return quad_; }
  const float* transMat() const { return transMat_; }
  GLuint maskTexture() const { return maskTexture_.m_textureId; }

 private:
  bool ensurePrograms();

  GXTextureDrawHelper drawHelper_;
  GXGLShaderProgram fillProgram_;
  GXGLShaderProgram maskProgram_;
  GXGLTexture maskTexture_;
  float quad_[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
  float band_[2] = {1.0f, -1.0f};
  GXGLFrameBuffer maskFramebuffer_, fillFramebuffer_;
  GXGLTexture black_, white_;
  float transMat_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int lastRotation_ = 0;
  GXMaskTexture hairMask_, figureMask_;  // with their placement
  GLuint extraMask_ = 0;
  std::unordered_map<int32_t, std::vector<std::shared_ptr<GXGLTexture>>> fillTextures_;
};

std::unique_ptr<GXKindRenderer> MakeMaskFillRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
