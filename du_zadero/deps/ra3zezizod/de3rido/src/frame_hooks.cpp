// Passes of the frame that belong to the shadow, sky-box and debug layer.
// Each is called at its place in the frame and draws nothing until that
// layer fills it in.
#include "handle_internal.h"

namespace de3rido {

void ShadowFitAndDepthPass(gx_render_handle_t*) {}
void SkyBoxPass(gx_render_handle_t*, uint32_t, int) {}
void DebugRendererPass(gx_render_handle_t*) {}
void DebugBoundsPass(gx_render_handle_t*) {}
void ShadowGroundPass(gx_render_handle_t*) {}

}  // namespace de3rido
