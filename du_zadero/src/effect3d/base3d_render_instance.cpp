/*
 * Forwards each update and render call, with the instance itself as the key, to a shared 3D
 * renderer that must outlive it.
 */
#include "effect3d/base3d_render_instance.h"

#include "effect3d/sticker3d_renderer.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXBase3DRenderInstance::GXBase3DRenderInstance(GXInsideBaseModule* module,
                                               Sticker3DRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXBase3DRenderInstance::update(const GXRenderFrameContext& context) {
  // Without a renderer an update is a successful no-op, whereas render reports -1.
  if (renderer_) renderer_->updateInstance(this, context);
  return 0;
}

int GXBase3DRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_ ? renderer_->renderInstance(this, context) : -1;
}

bool GXBase3DRenderInstance::isFaceMeshEffect() const {
  return getModuleType() == 23;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
