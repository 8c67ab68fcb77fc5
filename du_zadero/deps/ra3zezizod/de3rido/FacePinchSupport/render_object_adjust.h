// Blend-shape weights of a render object's skinned mesh, the skinned test and
// the clip switch used when avatars are adjusted. The handle argument is
// accepted for symmetry with the other entry points and not consulted.
#pragma once

#include <cstdint>

#include "de3rido/render_handle.h"

namespace gxrender {
class SkinnedMeshRenderer;
}

namespace de3rido {
// The first skinned renderer with blend shapes in the object's node tree
// (pre-order); null without a node tree or such a renderer.
gxrender::SkinnedMeshRenderer* FindBlendShapeRenderer(gx_render_object_t* object);
}  // namespace de3rido

// Weights from index 52 on: the expression coefficients the avatar fitting
// drives occupy the indices before it. 0; -4 without a renderer; -1 for a
// null array with weights promised; 0 for a null object.
int gx_set_render_object_extra_blend_shape_weights(gx_render_handle_t* handle, const float* weights, int count,
                                                   int instance, gx_render_object_t* object);
int gx_set_render_object_blend_shape_weight(gx_render_handle_t* handle, int index, int instance,
                                            gx_render_object_t* object, int additive, float value);
int gx_set_render_object_blend_shape_weight_factor(gx_render_handle_t* handle, int start, int instance,
                                                   gx_render_object_t* object, float factor);
// 1 when either argument is null or the object has a skinned mesh entity.
int gx_is_render_object_skinned(gx_render_handle_t* handle, gx_render_object_t* object);
// Plays the clip on the slot from its start with a 0.3 s cross-fade.
int gx_switch_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                                      int loop);
