// The makeup kind's render side: the render instance of one layer on one
// face, and the kind renderer the render manager owns, which holds the one
// FaceMorphRenderer all makeup modules of that manager share and runs the
// batch pass.
#pragma once

#include <memory>
#include <vector>

#include "effect/render/render_kinds.h"
#include "makeup/face_morph_renderer.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideFaceMorphModule;

// The frame as the makeup passes read it.
FaceMorphFrame ToFaceMorphFrame(const GXRenderFrameContext& context);

class GXFaceMorphRenderInstance : public GXRenderInstance {
 public:
  GXFaceMorphRenderInstance(GXInsideFaceMorphModule* module, FaceMorphRenderer* renderer);
  int update(const GXRenderFrameContext& context) override;
  // The layer on its face; 0 when drawn, -4 when its texture is not there
  // (the target then holds the input).
  int render(GXRenderFrameContext& context) override;
  FaceMorphRenderer* renderer() const { return renderer_; }

 private:
  FaceMorphRenderer* renderer_;  // not owned
};

class GXFaceMorphKindRenderer : public GXKindRenderer, public GXMakeupBatchHooks {
 public:
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  void setBatchMode(bool on) override { renderer_.setBatchMode(on ? 1 : 0); }
  void setPrepareValue(float value) override { renderer_.setDarkPixelRatio(value); }
  void setUploadClear(bool on) override { renderer_.uploadClear = on; }
  // Keeps the face-occlusion mask for the layer draws.
  void setMasks(const GXFrameMasks& masks) override;
  void setBatchInstances(std::vector<std::unique_ptr<GXRenderInstance>> instances) override;
  int renderBatch(GXRenderFrameContext& context) override;

  FaceMorphRenderer& renderer() { return renderer_; }

 private:
  FaceMorphRenderer renderer_;
  std::vector<std::unique_ptr<GXRenderInstance>> batch_;
};

// The render-kind table's maker of the makeup kind (module type 5).
std::unique_ptr<GXKindRenderer> MakeFaceMorphKindRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
