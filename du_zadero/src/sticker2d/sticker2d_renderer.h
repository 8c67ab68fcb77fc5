// Drawing of 2D stickers: the render instance each sticker target (or, under
// the performance hint, each module) gets, and the one renderer of a render
// manager through which they all draw: premultiplied quads, blend modes that
// read the frame underneath, the figure mask, and per-module caches of frame
// and hot-linked textures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_draw_helper.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInside2DStickerModule;
struct GXStickerExternalImage;
class Sticker2DRenderer;

class GX2DInstance : public GXRenderInstance {
 public:
  GX2DInstance(GXInside2DStickerModule* module, Sticker2DRenderer* renderer, bool combined);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;

  GXInside2DStickerModule* stickerModule() const { return sticker_; }
  const float* transform() const { return transform_; }
  bool isSegmentMasked() const { return segmentMasked_; }
  bool isCombined() const { return combined_; }
  int32_t rotation() const { return rotation_; }
  float fadeAlpha() const { return fadeAlpha_; }

 private:
  GXInside2DStickerModule* sticker_;  // not owned
  Sticker2DRenderer* renderer_;       // the render manager's
  float transform_[9] = {};
  bool segmentMasked_ = false;
  bool combined_ = false;
  int32_t rotation_ = 0;
  float fadeAlpha_ = 1.0f;
};

class Sticker2DRenderer : public GXKindRenderer {
 public:
  // On the GL thread.
  Sticker2DRenderer();
  ~Sticker2DRenderer() override;

  void registerModule(GXInside2DStickerModule* module, bool combined);
  void removeModule(int32_t moduleId) override;
  // A figure mask without a placement covers the whole frame.
  void setMaskTexture(uint32_t texture) { figure_ = GXMaskTexture{texture}; }
  void releaseFrameReferences();
  // 0, or -4 without a usable program.
  int render(GX2DInstance& instance, int32_t width, int32_t height, uint32_t source,
             uint32_t destination, double frameStamp);

  // ---- kind renderer ----
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  GXRenderInstance* createCombinedInstance(GXInsideBaseModule* module) override;
  void beginFrame(const GXRenderFrameContext& context, bool instancesMade) override;
  void setMasks(const GXFrameMasks& masks) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // ---- inspection (tests, benchmarks) ----
  uint32_t maskTexture() const { return figure_.id; }
  size_t frameTextureCount(int32_t moduleId) const;
  size_t frameReferenceCount(int32_t moduleId) const;
  bool hasExternalTexture(int32_t moduleId) const { return externalTextures_.count(moduleId) != 0; }
  // Texture uploads (frame, sequence and external images) since construction.
  int64_t uploadCount() const { return uploads_; }

 private:
  struct ExternalTexture {
    // The image last uploaded: each set makes a new one, so a set at the
    // same time or after the clock went back still shows.
    std::weak_ptr<GXStickerExternalImage> source;
    std::shared_ptr<GXGLTexture> texture;
  };

  GXGLShaderProgram* defaultProgram(GXInside2DStickerModule& module);
  GXGLShaderProgram* blendProgram(GXInside2DStickerModule& module);
  GXGLShaderProgram* segmentProgram();
  GXGLShaderProgram* segmentBlendProgram(GXInside2DStickerModule& module);
  uint32_t frameTexture(GXInside2DStickerModule& module, int32_t targetId, int32_t frameIndex,
                        double frameStamp);
  uint32_t stickerTexture(GXInside2DStickerModule& module, int32_t targetId, double frameStamp);

  GXGLFrameBuffer framebuffer_;
  std::unique_ptr<GXGLShaderProgram> programES2_;
  std::unique_ptr<GXGLShaderProgram> programInstanced_;
  std::unique_ptr<GXGLShaderProgram> segmentProgram_;
  std::map<uint32_t, std::shared_ptr<GXGLShaderProgram>> blendPrograms_;
  std::map<int32_t, std::shared_ptr<GXGLShaderProgram>> segmentBlendPrograms_;
  GXMaskTexture figure_;  // with its placement
  std::map<int32_t, std::vector<std::shared_ptr<GXGLTexture>>> frameTextures_;
  // Per module, the whole-frame aspect its frame textures were cut for.
  std::map<int32_t, float> frameAspects_;
  GXTextureDrawHelper copyHelper_;
  std::map<int32_t, std::unordered_set<std::shared_ptr<void>>> frameReferences_;
  std::map<int32_t, ExternalTexture> externalTextures_;
  int64_t uploads_ = 0;
};

// The renderer maker of the render-kind table.
std::unique_ptr<GXKindRenderer> MakeSticker2DRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
