// The face stretch renderer (one per render manager) and its per-face
// render instance. The first face's instance warps the whole frame through
// a 10-pixel grid whose vertices the stretch program moves from the control
// points of every face, then moves the faces' points alike; the other
// faces' instances pass the frame through.
#pragma once

#include <memory>
#include <vector>

#include "effect/render/render_kinds.h"
#include "face_effects/face_pass.h"
#include "face_effects/stretch_geometry.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class FaceStretchRenderer;
class GXInsideFaceStretchModule;

class GXFaceStretchRenderInstance : public GXRenderInstance {
 public:
  GXFaceStretchRenderInstance(GXInsideFaceStretchModule* module, FaceStretchRenderer* renderer);
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  FaceStretchRenderer* renderer_;  // not owned
};

class FaceStretchRenderer : public GXKindRenderer {
 public:
  ~FaceStretchRenderer() override;
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;

  // 0 drawn or passed through; -4 when the standard face cannot be loaded,
  // or the frame was copied because no stretch program fits (a solution
  // other than 1 or 2, or more control points than the uniform budget).
  int render(GXFaceStretchRenderInstance* instance, GXRenderFrameContext& context);

  // Vertex-uniform vectors the control points may use; 0 (the default)
  // asks GL.
  void setUniformBudget(int vectors) { budget_ = vectors; }
  const StretchControls& controls() const { return controls_; }
  int programControlCount() const { return programCount_; }
  // Draw calls of the last render (grid and copies).
  int drawCalls() const { return drawCalls_; }

 private:
  bool ensureGrid(int width, int height);
  bool ensureProgram(int count, int solution);
  int uniformBudget();

  int solutionInUse_ = 1;
  int programCount_ = -1;
  GLuint buffers_[3] = {0, 0, 0};
  int gridWidth_ = 0, gridHeight_ = 0;
  GLsizei indexCount_ = 0;
  GXGLFrameBuffer framebuffer_;
  GXFaceCopyPass copy_;
  std::unique_ptr<GXGLShaderProgram> program_;
  GXGLTexture frameCopy_;
  std::vector<float> standard_;
  StretchControls controls_;
  int budget_ = 0;
  int drawCalls_ = 0;
};

std::unique_ptr<GXKindRenderer> MakeFaceStretchRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
