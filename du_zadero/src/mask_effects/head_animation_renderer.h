// The renderer of the head-animation instances of one render manager: draws
// each copy of the head, cut out of the input frame through the head mask,
// at the head quad moved by the copy's matrix.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXHeadAnimationRenderer;
class GXInsideHeadAnimationModule;

class GXHeadAnimationRenderInstance : public GXRenderInstance {
 public:
  GXHeadAnimationRenderInstance(GXHeadAnimationRenderer* renderer,
                                GXInsideHeadAnimationModule* module);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  GXHeadAnimationRenderer* renderer_;  // not owned
};

class GXHeadAnimationRenderer : public GXKindRenderer {
 public:
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override { headMask_ = masks.get(kMaskHead).id; }

  void setHeadMaskTexture(GLuint id) { headMask_ = id; }
  // 0, -1 (no head in the detection) or -4.
  int render(GXRenderInstance* instance, const GXFrameRenderParams& params);

 private:
  GXGLFrameBuffer framebuffer_;
  GXGLTexture uploadedMask_;
  GLuint headMask_ = 0;
  GXGLVertexBuffer positions_, colorCoords_, maskCoords_;
  std::unique_ptr<GXGLShaderProgram> program_;
  GXTextureCopier copier_;
};

std::unique_ptr<GXKindRenderer> MakeHeadAnimationRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
