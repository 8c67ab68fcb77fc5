// The render instance of the 3D micro-reshape module: each frame it lists the
// sub-meshes of the module's model and draws them through the model (the
// render manager's, not owned) over the frame.
#pragma once

#include <vector>

#include "effect/render/render_instance.h"

namespace dovoradad {
namespace ar {
namespace effect {

class FaceMeshModel;
class GXMicroPlasticFrameSource;

class GX3DMicroPlasticInstance : public GXRenderInstance {
 public:
  GX3DMicroPlasticInstance(GXInsideBaseModule* module, FaceMeshModel* model);

  // Sub-mesh list = 0 .. n-1 for the module's model; -4 without a model.
  int update(const GXRenderFrameContext& context) override;
  // FaceMeshModel::render with the frame's values; -4 without a model.
  int render(GXRenderFrameContext& context) override;

  void addSubMesh(int index) { subMeshes_.push_back(index); }
  const std::vector<int>& subMeshes() const { return subMeshes_; }
  FaceMeshModel* model() const { return model_; }
  // The module's per-frame data, or null when the module gives none.
  GXMicroPlasticFrameSource* frameSource() const;

 private:
  FaceMeshModel* model_;  // not owned
  std::vector<int> subMeshes_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
