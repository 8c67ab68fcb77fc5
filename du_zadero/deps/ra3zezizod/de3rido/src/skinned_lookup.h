// The skinned entity and scene animator behind a render object, shared by
// the bone and clip operations.
#pragma once

#include "de3rido/render_handle.h"

namespace gxrender {
class AssimpSceneAnimator;
class CAnimatedMeshEntity;
}  // namespace gxrender

namespace de3rido {

// The object's own skinned entity, else that of the first skinned renderer
// of its node tree; null without one.
gxrender::CAnimatedMeshEntity* SkinnedEntity(gx_render_object_t* object);
// The entity's skeleton animator once its model is ready; null for a null
// entity, a missing model or one still loading. Reports nothing.
gxrender::AssimpSceneAnimator* ReadyAnimator(gxrender::CAnimatedMeshEntity* entity);
// The animator of a ready model. Failures are reported with the operation's
// name; a null name reports nothing past the null object.
gxrender::AssimpSceneAnimator* FindSceneAnimator(gx_render_object_t* object, const char* operation);

}  // namespace de3rido
