/*
 * Connects the render manager's interface for a module kind to one shared FaceMorphRenderer.
 * createInstance ties a makeup module to a face id, and the instance's render hands both to that
 * renderer with the frame converted by ToFaceMorphFrame. In the batch path setBatchInstances has
 * to come before renderBatch, which drops the instances once it has drawn.
 */
#include "makeup/face_morph_render_instance.h"

#include "makeup/face_morph_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

FaceMorphFrame ToFaceMorphFrame(const GXRenderFrameContext& context) {
  FaceMorphFrame frame;
  frame.stamp = static_cast<uint32_t>(context.frameIndex);
  frame.source = context.inputTexture;
  frame.target = context.outputTexture;
  frame.width = context.width;
  frame.height = context.height;
  frame.rotation = context.rotate;
  frame.detection = context.detection;
  frame.extraInfo = context.extraInfo;
  return frame;
}

GXFaceMorphRenderInstance::GXFaceMorphRenderInstance(GXInsideFaceMorphModule* module,
                                                     FaceMorphRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

// Nothing to advance here: the module's own update steps the playback state.
int GXFaceMorphRenderInstance::update(const GXRenderFrameContext&) { return 0; }

int GXFaceMorphRenderInstance::render(GXRenderFrameContext& context) {
  // The cast needs no check because the constructor accepts only this module type.
  auto* module = static_cast<GXInsideFaceMorphModule*>(module_);
  return renderer_->render(module, targetId_, ToFaceMorphFrame(context));
}

GXRenderInstance* GXFaceMorphKindRenderer::createInstance(GXInsideBaseModule* module,
                                                          int32_t targetId) {
  auto* makeup = dynamic_cast<GXInsideFaceMorphModule*>(module);
  if (!makeup) {
    DZ_LOGE("makeup renderer: module is not a makeup layer");
    return nullptr;
  }
  // The instance borrows the renderer_ member, so it must not render after this kind renderer is
  // gone.
  auto* instance = new GXFaceMorphRenderInstance(makeup, &renderer_);
  instance->setTargetId(targetId);
  return instance;
}

// Goes by module ids alone; the package ids are not used.
void GXFaceMorphKindRenderer::releaseRemoved(const std::vector<int32_t>&,
                                             const std::vector<int32_t>& moduleIds) {
  renderer_.removeModules(std::vector<int>(moduleIds.begin(), moduleIds.end()));
}

void GXFaceMorphKindRenderer::setMasks(const GXFrameMasks& masks) {
  const GXMaskTexture mask = masks.get(kMaskFaceOcclusion);
  FaceOcclusionMask& occlusion = renderer_.faceOcclusion;
  occlusion.id = mask.id;
  occlusion.width = mask.width;
  occlusion.height = mask.height;
  occlusion.offsetX = mask.offsetX;
  occlusion.offsetY = mask.offsetY;
  occlusion.scaleX = mask.scaleX;
  occlusion.scaleY = mask.scaleY;
}

void GXFaceMorphKindRenderer::setBatchInstances(
    std::vector<std::unique_ptr<GXRenderInstance>> instances) {
  // batch_ keeps the instances alive until renderBatch, while the entries hold only a module
  // pointer and a face id. An instance of another module type gets no entry.
  batch_ = std::move(instances);
  std::vector<FaceMorphBatchEntry> entries;
  for (const auto& instance : batch_) {
    auto* makeup = dynamic_cast<GXInsideFaceMorphModule*>(instance->getModule());
    if (makeup) entries.push_back({makeup, instance->getTargetId()});
  }
  renderer_.setBatchInstances(entries);
}

int GXFaceMorphKindRenderer::renderBatch(GXRenderFrameContext& context) {
  const int result = renderer_.renderBatch(ToFaceMorphFrame(context));
  batch_.clear();  // handed over for this frame only
  return result;
}

std::unique_ptr<GXKindRenderer> MakeFaceMorphKindRenderer(const GXRenderKindArgs&) {
  return std::make_unique<GXFaceMorphKindRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
