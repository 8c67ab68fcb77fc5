// Blend-shape, skinned-test and clip-switch entry points over render objects.
#include "FacePinchSupport/render_object_adjust.h"

#include "de3rido/bones_clips.h"
#include "gxrender/game_object.h"
#include "gxrender/scene_components.h"

using gxrender::GameObject;
using gxrender::SkinnedMeshRenderer;

namespace de3rido {

// Walks the collected nodes and stops at the first match, so later blend-shape meshes in the tree
// are left alone. The cast of a null or differently typed renderer yields null, which lets nodes
// without a skinned mesh pass through the loop. A null result covers both a missing node tree and
// a tree without blend shapes; the three weight setters turn it into -4.
SkinnedMeshRenderer* FindBlendShapeRenderer(gx_render_object_t* object) {
  if (object == nullptr || object->game_object == nullptr) return nullptr;
  for (GameObject* node : object->game_object->CollectSubtree(true)) {
    auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(node->skinnedRenderer());
    if (renderer != nullptr && renderer->HasBlendShapes()) return renderer;
  }
  return nullptr;
}

}  // namespace de3rido

int gx_set_render_object_extra_blend_shape_weights(gx_render_handle_t*, const float* weights, int count,
                                                   int instance, gx_render_object_t* object) {
  if (object == nullptr) return 0;
  // Tested before the renderer lookup, so a bad array gives -1 even when the object has no blend
  // shapes. A null array with a count of 0 passes.
  if (weights == nullptr && count > 0) return -1;
  SkinnedMeshRenderer* renderer = de3rido::FindBlendShapeRenderer(object);
  if (renderer == nullptr) return -4;
  // With 52 as the first index, weights[0] goes to shape 52 and weights[3] to shape 55.
  renderer->SetBlendShapeWeight2(weights, count, 52, instance, false, false, false);
  return 0;
}

int gx_set_render_object_blend_shape_weight(gx_render_handle_t*, int index, int instance,
                                            gx_render_object_t* object, int additive, float value) {
  if (object == nullptr) return 0;
  SkinnedMeshRenderer* renderer = de3rido::FindBlendShapeRenderer(object);
  if (renderer == nullptr) return -4;
  renderer->SetSingleBlendShapeWeight(index, instance, additive != 0, false, value);
  return 0;
}

int gx_set_render_object_blend_shape_weight_factor(gx_render_handle_t*, int start, int instance,
                                                   gx_render_object_t* object, float factor) {
  if (object == nullptr) return 0;
  SkinnedMeshRenderer* renderer = de3rido::FindBlendShapeRenderer(object);
  if (renderer == nullptr) return -4;
  // The setter takes an array, so the single factor is passed as an array of length 1 beginning at
  // start.
  renderer->SetBlendShapeWeightFactor(&factor, 1, start, instance, true);
  return 0;
}

int gx_is_render_object_skinned(gx_render_handle_t* handle, gx_render_object_t* object) {
  if (handle == nullptr || object == nullptr) return 1;
  // An animated entity settles the answer before the node tree is looked at, so such an object
  // needs no game_object to count as skinned.
  if (object->animated_entity) return 1;
  if (object->game_object == nullptr) return 0;
  gxrender::MeshRenderer* renderer = object->game_object->FindSkinnedMeshRenderer();
  // A renderer that has no mesh entity yet still counts as not skinned.
  return renderer != nullptr && renderer->GetMeshEntity() != nullptr ? 1 : 0;
}

int gx_switch_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                                      int loop) {
  // The 1 is the restart argument. The result code of the call is handed back unchanged.
  return gx_set_render_object_animation(handle, slot, object, clip_id, 1, loop, 0.3f);
}
