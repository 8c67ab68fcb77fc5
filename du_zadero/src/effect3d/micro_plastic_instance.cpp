/*
 * Connects a module to the face model that draws it: update refreshes the list of sub-meshes, and
 * render passes this instance to the model together with the frame's size, textures and detection.
 */
#include "effect3d/micro_plastic_instance.h"

#include "effect/module/inside_base_module.h"
#include "effect3d/face_mesh_model.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

GX3DMicroPlasticInstance::GX3DMicroPlasticInstance(GXInsideBaseModule* module,
                                                   FaceMeshModel* model)
    : GXRenderInstance(module), model_(model) {}

// The cast is checked at run time, so a module that is no frame source gives null.
GXMicroPlasticFrameSource* GX3DMicroPlasticInstance::frameSource() const {
  return dynamic_cast<GXMicroPlasticFrameSource*>(module_);
}

int GX3DMicroPlasticInstance::update(const GXRenderFrameContext&) {
  if (!model_) {
    DZ_LOGE("no valid facemesh renderer availabe for %s", "update");
    return -4;
  }
  // Cleared before the lookup, so a module without a model ends with an empty list, not the
  // previous frame's.
  subMeshes_.clear();
  const GXMicroPlasticFrameSource* frame = frameSource();
  const FaceMeshModel* moduleModel = frame ? frame->faceMeshModel() : nullptr;
  const int count = moduleModel ? moduleModel->subMeshCount() : 0;
  for (int s = 0; s < count; ++s) subMeshes_.push_back(s);
  return 0;
}

int GX3DMicroPlasticInstance::render(GXRenderFrameContext& context) {
  if (!model_) {
    DZ_LOGE("no valid facemesh renderer available %s", "render");
    return -4;
  }
  return model_->render(this, context.width, context.height, context.inputTexture,
                        context.outputTexture, context.detection);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
