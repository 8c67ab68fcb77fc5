// The render instance of every 3D module kind. It keeps nothing of its own:
// update and render go to the render manager's 3D renderer.
#pragma once

#include "effect/render/render_instance.h"

namespace dovoradad {
namespace ar {
namespace effect {

class Sticker3DRenderer;

class GXBase3DRenderInstance : public GXRenderInstance {
 public:
  GXBase3DRenderInstance(GXInsideBaseModule* module, Sticker3DRenderer* renderer);

  int update(const GXRenderFrameContext& context) override;
  int render(GXRenderFrameContext& context) override;
  // Face-mesh effects (type 23) draw their own mesh over the frame.
  bool isFaceMeshEffect() const;

 private:
  Sticker3DRenderer* renderer_;  // not owned
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
