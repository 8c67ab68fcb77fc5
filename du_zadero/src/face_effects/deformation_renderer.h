// The deformation renderer (one per render manager) and its per-face render
// instance: one full-frame pass per face and part through the "deformation"
// program, then the same warp applied to the face's points in the frame's
// detection.
#pragma once

#include <map>
#include <memory>

#include "effect/render/render_kinds.h"
#include "face_effects/face_pass.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class DeformationRenderer;
class GXInsideDeformationModule;

class GXDeformationRenderInstance : public GXRenderInstance {
 public:
  GXDeformationRenderInstance(GXInsideDeformationModule* module, DeformationRenderer* renderer);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  DeformationRenderer* renderer_;  // not owned
};

class DeformationRenderer : public GXKindRenderer {
 public:
  ~DeformationRenderer() override;
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // 0 drawn (or copied when the face or its circle is missing); -4 when the
  // program cannot be built.
  int render(GXDeformationRenderInstance* instance, GXRenderFrameContext& context);
  // The module's table texture (rebuilt when its tables changed); 0 when it
  // has no tables.
  GLuint tableTexture(GXInsideDeformationModule* module);

 private:
  std::unique_ptr<GXGLShaderProgram> program_;
  GXGLFrameBuffer framebuffer_;
  GXFaceCopyPass copy_;
  std::map<int32_t, std::unique_ptr<GXGLTexture>> tables_;
};

std::unique_ptr<GXKindRenderer> MakeDeformationRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
