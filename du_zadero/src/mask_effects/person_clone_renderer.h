// The person-clone renderer (one per sticker manager, handed to its render
// manager every frame): cuts the person out of the frame with the figure
// mask and draws the cut-outs of each kind over the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effect/render/render_instance.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class DoubleGangerRenderer;
class GXDoubleGangerModule;

// The module values one frame's drawing needs, copied in update.
struct DoubleGangerFrameValues {
  int32_t kind = 3;
  bool captureNow = false;
  bool showSnapshots = false;
  bool restart = true;
  bool allTaken = false;
  int32_t ringPhase = 0;
  int32_t videoInterval = 0;
  int32_t videoLength = 0;
  int32_t copyCount = 0;
  float scale = 0.0f;
  float ratioOffset = 0.0f;
  int32_t alignment = 0;
};

class GXDoublegangerRenderInstance : public GXRenderInstance {
 public:
  GXDoublegangerRenderInstance(GXDoubleGangerModule* module, DoubleGangerRenderer* renderer);
  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;
  const DoubleGangerFrameValues& values() const { return values_; }

 private:
  DoubleGangerRenderer* renderer_;  // not owned
  DoubleGangerFrameValues values_;
};

class DoubleGangerRenderer : public GXKindRenderer {
 public:
  struct CutOut {
    std::shared_ptr<GXGLTexture> texture;
    float positions[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
  };

  DoubleGangerRenderer() = default;
  ~DoubleGangerRenderer() override;

  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const GXFrameMasks& masks) override { figure_ = masks.get(kMaskFigure); }
  void removeModule(int32_t moduleId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  // A figure mask without a placement covers the whole frame.
  void setMaskTexture(GLuint id) { figure_ = GXMaskTexture{id}; }
  int render(GLuint input, int width, int height, GLuint output,
             GXDoublegangerRenderInstance* instance, int rotation);
  // The frame where the figure mask marks the person into target.
  int cutOutFigure(GLuint input, int width, int height, GLuint target);
  int drawTexture(GLuint source, int width, int height, GLuint target, const float* positions,
                  const float* coordinates);

  const std::vector<CutOut>* cutOuts(int32_t moduleId) const;
  const float* rotationMatrix() const { return rotation_; }

 private:
  bool ensurePrograms();
  int renderVideo(GLuint input, int width, int height, GLuint output,
                  GXDoublegangerRenderInstance* instance);
  int renderImage(GLuint input, int width, int height, GLuint output,
                  GXDoublegangerRenderInstance* instance);
  int renderShadowMaster(GLuint input, int width, int height, GLuint output,
                         GXDoublegangerRenderInstance* instance);

  float rotation_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int rotationIndex_ = -1;
  std::unique_ptr<GXGLShaderProgram> cutProgram_;
  std::unique_ptr<GXGLShaderProgram> blendProgram_;
  std::unordered_map<int32_t, std::shared_ptr<GXGLTexture>> snapshots_;
  std::unordered_map<int32_t, std::vector<CutOut>> cutOuts_;
  GXGLFrameBuffer cutFramebuffer_, drawFramebuffer_;
  GXMaskTexture figure_;  // with its placement
  std::shared_ptr<InitTextureUtil> initializer_;
};

std::unique_ptr<GXKindRenderer> MakePersonCloneRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
