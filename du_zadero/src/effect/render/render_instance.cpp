/*
 * Forwards a render instance's index, id and type queries to its module, which must still be
 * alive; with a null module the render index is 0 and the others are -1.
 */
#include "effect/render/render_instance.h"

#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXRenderInstance::GXRenderInstance(GXInsideBaseModule* module) : module_(module) {}

int32_t GXRenderInstance::getRenderIndex() { return module_ ? module_->getRenderIndex() : 0; }

// True until a kind calls setNeedsInput(false) to draw in place.
bool GXRenderInstance::needsInputTexture() { return needsInput_; }

bool GXRenderInstance::frameFlag() { return true; }

int32_t GXRenderInstance::getModuleId() const { return module_ ? module_->getModuleId() : -1; }

int32_t GXRenderInstance::getModuleType() const { return module_ ? module_->moduleType() : -1; }

int32_t GXRenderInstance::getPackageId() const { return module_ ? module_->getPackageId() : -1; }

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
