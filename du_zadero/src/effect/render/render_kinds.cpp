/*
 * Holds the table of renderer makers by module type and the mask renderer's maker, both
 * process-wide. Each sits in a function-local static, built on first use, so load-time
 * initialisers elsewhere can fill it in any order. The maker is atomic; the table has no lock, so
 * fill it before other threads read it.
 */
#include "effect/render/render_kinds.h"

#include <atomic>

#include "effect/render/mask_render_link.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {
constexpr int kMaxRenderKindType = 28;

std::atomic<MaskRenderMaker>& MaskMaker() {
  static std::atomic<MaskRenderMaker> maker{nullptr};
  return maker;
}
}  // namespace

GXMaskTexture GXFrameMasks::get(uint64_t kind) const {
  const auto it = kinds.find(kind);
  return it == kinds.end() ? GXMaskTexture() : it->second;
}

bool RenderKindRegistry::add(int type, KindRendererMaker make, int rendererSlot,
                             bool madeWithManager) {
  if (type < 0 || type > kMaxRenderKindType || !make || table_.count(type)) return false;
  const int slot = rendererSlot < 0 ? type : rendererSlot;
  // Types on one slot must share a maker: after type 7 with slot -1 (resolved to 7), type 8 naming
  // slot 7 is refused if its maker differs.
  for (const auto& entry : table_) {
    const int other = entry.second.rendererSlot < 0 ? entry.first : entry.second.rendererSlot;
    if (other == slot && entry.second.make != make) return false;
  }
  table_[type] = RenderKindRow{make, rendererSlot, madeWithManager};
  return true;
}

void RenderKindRegistry::replace(int type, KindRendererMaker make, int rendererSlot,
                                 bool madeWithManager) {
  // Skips the range and slot checks of add.
  if (make)
    table_[type] = RenderKindRow{make, rendererSlot, madeWithManager};
  else
    table_.erase(type);
}

const RenderKindRow* RenderKindRegistry::find(int type) const {
  const auto it = table_.find(type);
  return it == table_.end() ? nullptr : &it->second;
}

RenderKindRegistry& RenderKinds() {
  static RenderKindRegistry registry;
  return registry;
}

void SetMaskRenderMaker(MaskRenderMaker make) { MaskMaker().store(make); }

MaskRenderMaker GetMaskRenderMaker() { return MaskMaker().load(); }

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
