// The renderer of the segment-sticker modules of one render manager (made
// at the first segment-sticker instance): the mask table by kind, one
// program per blend mode, the sequence textures and colour texture of each
// module, and the eroded, softened skin mask.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/blend_mode.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideSegmentModule;
class GXInsideSegmentRenderer;

class GXInsideSegmentRenderInstance : public GXRenderInstance {
 public:
  GXInsideSegmentRenderInstance(GXInsideSegmentModule* module, GXInsideSegmentRenderer* renderer);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  GXInsideSegmentRenderer* renderer_;  // not owned
};

class GXInsideSegmentRenderer : public GXKindRenderer {
 public:
  GXInsideSegmentRenderer() = default;

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // 0, or -4 (nothing drawn: the render manager passes the input through).
  int render(GXInsideSegmentModule* module, const GXFrameRenderParams& params);
  GXGLShaderProgram* getProgram(GXInsideSegmentModule* module);
  // Texture of sequence image `index`, or the nearest earlier resident one;
  // 0 when none.
  GLuint getImageTexture(GXInsideSegmentModule* module, int index, uint32_t stamp, int& width,
                         int& height);
  GLuint getColorTexture(GXInsideSegmentModule* module);
  void releaseModules(const std::vector<int32_t>& moduleIds);
  void setMaskTexture(uint64_t kind, GLuint id) { masks_[kind].id = id; }
  const std::map<uint64_t, GXMaskTexture>& maskTable() const { return masks_; }

 private:
  GLuint whiteTexture();
  GLuint softenedSkin(GLuint mask, int width, int height);

  GXGLFrameBuffer framebuffer_;
  std::map<uint64_t, GXMaskTexture> masks_;  // with their placement
  std::map<int32_t, std::shared_ptr<GXGLShaderProgram>> programs_;
  std::map<int32_t, std::vector<std::shared_ptr<GXGLTexture>>> frameTextures_;
  std::map<int32_t, std::shared_ptr<GXGLTexture>> colorTextures_;
  GXGLTexture skinHalf_;
  GXMeanFilter meanFilter_;
  GXGLTexture skinEroded_;
  GXMeanFilter erodeFilter_;  // used only for its minimum passes
  GXGLTexture white_;
};

std::unique_ptr<GXKindRenderer> MakeSegmentStickerRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
