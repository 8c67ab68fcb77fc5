// The face matting renderer (one per render manager) and its render
// instance: the output is cleared to opaque black, the face square is drawn
// into the sequence frame's window, and the sequence frame over it with its
// alpha.
#pragma once

#include <memory>

#include "effect/render/render_kinds.h"
#include "face_effects/matting_geometry.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXFaceMattingModule;
class GXFaceMattingRenderer;

class GXFaceMattingRenderInstance : public GXRenderInstance {
 public:
  GXFaceMattingRenderInstance(GXFaceMattingModule* module, GXFaceMattingRenderer* renderer);
  // Copies the module's quads.
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;

  bool hasFace() const { return hasFace_; }
  FaceMattingQuad faceTexQuad, windowQuad, sequenceQuad;

 private:
  GXFaceMattingRenderer* renderer_;  // not owned
  bool hasFace_ = false;
};

class GXFaceMattingRenderer : public GXKindRenderer {
 public:
  ~GXFaceMattingRenderer() override;
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // 0 drawn; -4 when a program or the sequence frame is missing.
  int render(GXFaceMattingRenderInstance* instance, int width, int height, GLuint input,
             GLuint output, int32_t frameCounter);
  // Drops the GL objects (the sequence frame is uploaded again on next use).
  void release();

 private:
  void buildPrograms();

  GXGLTexture texture_;
  GXGLFrameBuffer framebuffer_;
  std::unique_ptr<GXGLShaderProgram> facePass_, sequencePass_;
  int32_t moduleId_ = -1;  // whose frame the texture holds
};

std::unique_ptr<GXKindRenderer> MakeFaceMattingRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
