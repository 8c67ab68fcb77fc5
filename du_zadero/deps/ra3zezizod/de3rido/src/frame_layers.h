// What the shadow, sky-box and debug files share inside the library.
#pragma once

#include "de3rido/render_handle.h"

namespace de3rido {

// Shadow map, ground and the three shadow programs, each made when missing;
// false when any of them cannot be had.
bool EnsureShadowResources(gx_render_handle_t* handle);

}  // namespace de3rido
