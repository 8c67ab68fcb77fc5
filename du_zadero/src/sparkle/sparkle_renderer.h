// The renderer of the sparkle modules of one render manager (made at the
// first sparkle instance): copies the frame (or draws the light-spot view)
// into the destination, then draws each sheet's sprites over it in one
// indexed draw, premultiplied and tinted per vertex.
#pragma once

#include <map>
#include <memory>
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

class GXSparkleFilterModule;
class SparkleRenderer;

class GXSparkleFilterRenderInstance : public GXRenderInstance {
 public:
  GXSparkleFilterRenderInstance(GXSparkleFilterModule* module, SparkleRenderer* renderer);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;

 private:
  SparkleRenderer* renderer_;  // not owned
};

class SparkleRenderer : public GXKindRenderer {
 public:
  SparkleRenderer() = default;
  ~SparkleRenderer() override = default;

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // 0, or -4 without a module.
  int render(GXSparkleFilterRenderInstance* instance, int width, int height, GLuint source,
             GLuint destination);
  size_t sheetTextureCount(int32_t moduleId) const;

 private:
  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram program_;
  std::map<int32_t, std::vector<std::unique_ptr<GXGLTexture>>> sheetTextures_;
  GXTextureDrawHelper drawHelper_;
};

std::unique_ptr<GXKindRenderer> MakeSparkleRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
