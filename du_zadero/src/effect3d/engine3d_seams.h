// Engine steps of the 3D renderer whose engine side is not wired yet: named
// no-ops, so the renderer's sequence stays whole and each call site is one
// line to switch over.
#pragma once

#include <cstdint>

#include "de3rido/de3rido.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Drops the animation callback of an object, so it no longer reaches a
// removed module.
inline void SeamClearAnimationCallback(gx_render_handle_t*, gx_render_object_t*) {}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
