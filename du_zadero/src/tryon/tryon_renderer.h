// The try-on pass: the render manager's one TryOnRenderer (the renderer of
// module type 19) and the render instance each try-on module gets per face
// (one for the whole frame for hair colour). A draw copies the frame, builds
// the face's mesh and paints the module's kind.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effect/render/render_kinds.h"
#include "gl/gl_helpers.h"
#include "tryon/tryon_lips.h"
#include "tryon/tryon_mesh.h"
#include "tryon/tryon_multi_region.h"
#include "tryon/tryon_region.h"

namespace dovoradad {

class GXTryOnHaircolor;
class TryOnRenderer;

class GXTryOnRenderInstance : public ar::effect::GXRenderInstance {
 public:
  GXTryOnRenderInstance(ar::effect::GXInsideBaseModule* module, TryOnRenderer* renderer)
      : GXRenderInstance(module), renderer_(renderer) {}
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override;

 private:
  TryOnRenderer* renderer_;  // the render manager's
};

class TryOnRenderer : public ar::effect::GXKindRenderer {
 public:
  // On the GL thread with the context current.
  TryOnRenderer();
  ~TryOnRenderer() override;

  // The pass for one instance: 0, or -4 after an exception (logged).
  int render(GXTryOnRenderInstance& instance, GXRenderFrameContext& frame);
  void buildFaceMesh(GXInsideTryOnModule& module, const du_zadero_face_t& face, int W, int H,
                     const std::vector<ExtraFacePoints>* reshaped);
  void setLipOcclusion(const TryOnLipOcclusion& table);
  void setHairMaskTexture(uint32_t texture);
  void removeModules(const std::vector<int32_t>& moduleIds);

  // ---- kind renderer ----
  ar::effect::GXRenderInstance* createInstance(ar::effect::GXInsideBaseModule* module,
                                               int32_t targetId) override;
  void setMasks(const ar::effect::GXFrameMasks& masks) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;

  TryOnMesh& mesh() { return *mesh_; }
  GXTryOnHaircolor& haircolor() { return *haircolor_; }
  GXTryOnSingleRegion* singleRegion(int kind);
  GXTryOnMultiRegion* multiRegion(int kind);
  // Test kits: a mesh that reads a scripted record.
  void setMesh(std::unique_ptr<TryOnMesh> mesh) { mesh_ = std::move(mesh); }

 private:
  void drawFace(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                GXTryOnRenderInstance& instance);

  GXTextureCopier copier_;
  std::unique_ptr<TryOnMesh> mesh_;
  std::unordered_map<int, int> kinds_;
  std::unique_ptr<GXTryOnHaircolor> haircolor_;
  GXTryOnLipstick lipstick_;
  GXTryOnLipline lipline_;
  GXTryOnBlush blush_;
  GXTryOnBrow brow_;
  GXTryOnContour contour_;
  GXTryOnEyeshadow eyeshadow_;
  GXTryOnEyeliner eyeliner_;
  GXTryOnEyelash eyelash_;
  GXTryOnFoundation foundation_;
  GXTryOnStampliner stampliner_;
};

}  // namespace dovoradad
