// The renderer of the filter modules of one render manager: one program per
// colour space, the PNG-table program, and per module its table and mask
// textures. Draws the module's style with the module's current strength.
#pragma once

#include <map>
#include <memory>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideFilterModule;
class FilterRenderer;

class GXFilterRenderInstance : public GXRenderInstance {
 public:
  GXFilterRenderInstance(GXInsideFilterModule* module, FilterRenderer* renderer);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;

 private:
  FilterRenderer* renderer_;  // not owned
};

class FilterRenderer : public GXKindRenderer {
 public:
  FilterRenderer() = default;
  ~FilterRenderer() override = default;

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // 0, or -4 when the module's style or program cannot be used.
  int render(GXFilterRenderInstance* instance, const GXRenderFrameContext& context);
  void releaseModule(int32_t moduleId);

  bool ensureProgram(int colourSpace);
  bool ensurePngProgram();
  bool ensureTextures(GXInsideFilterModule* module);
  GXGLShaderProgram& programFor(int colourSpace);
  static GXGLTexture& textureFor(std::map<int32_t, std::unique_ptr<GXGLTexture>>& map,
                                 int32_t moduleId);

  size_t programCount() const { return programs_.size(); }
  size_t tableTextureCount() const { return tables_.size(); }

 private:
  GXGLFrameBuffer framebuffer_;
  std::map<int, std::unique_ptr<GXGLShaderProgram>> programs_;
  GXGLShaderProgram pngProgram_;
  std::map<int32_t, std::unique_ptr<GXGLTexture>> maskPos_;
  std::map<int32_t, std::unique_ptr<GXGLTexture>> maskNeg_;
  std::map<int32_t, std::unique_ptr<GXGLTexture>> tables_;
};

std::unique_ptr<GXKindRenderer> MakeFilterRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
