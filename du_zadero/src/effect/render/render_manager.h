// The render manager of one sticker engine: owns the renderers of the module
// kinds, the frame's render instances and the ping-pong textures, and draws
// the instances in render-index order from the caller's input texture into
// its output texture, keeping the segmentation masks current for the
// instances that sample them. Runs on the owner's GL thread under the
// owner's lock; it has none of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/module/package_links.h"
#include "effect/render/mask_render_link.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_draw_helper.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXRenderManager : public GXRenderManagerLink {
 public:
  // Made on the GL thread. Kinds marked to come with the manager get their
  // renderer now; the others on their first instance.
  explicit GXRenderManager(int32_t waitingMaterialLoaded,
                           const RenderKindRegistry& kinds = RenderKinds());
  ~GXRenderManager() override;
  GXRenderManager(const GXRenderManager&) = delete;
  GXRenderManager& operator=(const GXRenderManager&) = delete;

  // ---- instances of the frame ----
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  GXRenderInstance* createCombinedInstance(GXInsideBaseModule* module) override;
  // The first instance of the module and target (-1 matches only -1).
  GXRenderInstance* findInstance(int32_t moduleId, int32_t targetId) override;
  // Deletes the module's instances of one target, or of every target with -1.
  void removeInstances(int32_t moduleId, int32_t targetId);
  void updateInstances(const GXRenderFrameContext& context) override;
  void clearInstances();
  const std::vector<std::unique_ptr<GXRenderInstance>>& getInstances() const {
    return instances_;
  }

  // Draws the frame's instances and deletes them. Always 0.
  int renderFrame(const GXRenderFrameContext& context);

  // ---- masks ----
  int updateSegmentMasks(const du_zadero_human_action_t* detection, int32_t width, int32_t height,
                         int32_t rotate);
  int updateMasks(const du_zadero_human_action_t* before, const du_zadero_human_action_t* after,
                  int32_t width, int32_t height, int32_t rotate, const GXExtraInfo* extrasBefore,
                  const GXExtraInfo* extrasAfter);
  int updateMasksWithInstance(const du_zadero_human_action_t* before,
                              const du_zadero_human_action_t* after, GXRenderInstance* instance,
                              int32_t width, int32_t height, int32_t rotate);
  bool isMaskUpdated();
  void clearMaskUpdated();
  // Adopts the effect handle's mask renderer.
  void setMaskRender(const std::shared_ptr<GXMaskRenderLink>& maskRender);
  const std::shared_ptr<GXMaskRenderLink>& getMaskRender() const { return maskRender_; }

  // ---- resources and settings ----
  void releaseRemovedResources(const std::vector<int32_t>& packageIds,
                               const std::vector<int32_t>& moduleIds);
  void releasePackage3D(int32_t packageId) override;
  void retainPackage3D(int32_t packageId, GX3DPackageLink* package) override;
  std::shared_ptr<void> buildSparkleSource(uint32_t texture, int32_t width, int32_t height,
                                           int32_t coreRadius, int32_t surroundRadius) override;
  // -4 without a face-mesh model.
  int updateFaceMeshList(const int32_t* triples, int32_t count);
  // The person-clone renderer is the effect handle's (not owned; may be null).
  void setDoubleGangerRenderer(GXKindRenderer* renderer);
  void setRelease3DWhenIdle(bool release);
  // Handed to the 3D renderer now and whenever it is made.
  void setPoseCalculator(std::shared_ptr<GXPoseCalculator> poses);
  void setMakeupPrepareValue(float value);
  void setMakeupUploadClear(bool on);
  void setPerformanceHint(int32_t hint) { performanceHint_ = hint; }
  void set3DFrameTime(double ms);

  // The renderer of a module type (made or adopted), or null.
  GXKindRenderer* getRenderer(int32_t moduleType) const;
  GXMakeupBatchHooks* getMakeupRenderer() const;
  GX3DRendererHooks* get3DRenderer() const;
  int32_t getFaceMattingModuleId() const { return faceMattingModuleId_; }
  // Textures drawn into by the last frame's copies (for measurements).
  int32_t copiesOfLastFrame() const { return copies_; }

 private:
  struct FaceInfo;

  GXKindRenderer* rendererForType(int32_t type, bool make);
  GXKindRenderer* makeRenderer(int32_t slot, const RenderKindRow& row);
  void sortInstances();
  bool renderMakeupBatch(GXRenderFrameContext& context);
  void copyTexture(uint32_t source, int32_t width, int32_t height, uint32_t destination);
  void distributeMaskTextures();
  GXMaskRenderLink* ensureMaskRender();
  void dropInstance(std::unique_ptr<GXRenderInstance>& instance);

  const RenderKindRegistry& kinds_;
  GXRenderKindArgs kindArgs_;
  int32_t faceMattingModuleId_ = -1;
  std::vector<std::unique_ptr<GXRenderInstance>> instances_;
  // Renderers by slot, and the slots that made an instance this frame.
  std::map<int32_t, std::unique_ptr<GXKindRenderer>> renderers_;
  std::map<int32_t, bool> madeThisFrame_;
  GXKindRenderer* doubleGanger_ = nullptr;
  GXGLFrameBuffer copyFramebuffer_;
  std::unique_ptr<GXGLShaderProgram> copyProgram_;
  GXTextureCopier fallbackCopier_;
  GXGLTexture pingTexture_;
  GXGLTexture batchTexture_;
  int32_t performanceHint_ = 0;
  bool release3DWhenIdle_ = false;
  std::shared_ptr<GXPoseCalculator> poseCalculator_;
  float makeupPrepareValue_ = 0.5f;
  bool makeupUploadClear_ = false;
  bool has3DFrameTime_ = false;
  double frameTime3D_ = 0.0;
  GXTextureDrawHelper drawHelper_;
  std::shared_ptr<gx_image_t> sparkleImage_;
  GXGLTexture sparkleTexture_;
  std::shared_ptr<GXMaskRenderLink> maskRender_;
  int32_t copies_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
