// Instance slots of render objects, their visibility and ids, readiness and
// the small per-object settings.
#include <algorithm>
#include <vector>

#include "de3rido/de3rido.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "handle_internal.h"
#include "skinned_lookup.h"

using namespace gxrender;
using de3rido::ReadyAnimator;
using de3rido::SkinnedEntity;

namespace {

// Appends nothing for an object without a node. Callers cast the entries to SkinnedMeshRenderer,
// which relies on the collector delivering only that type.
void SkinnedRenderers(gx_render_object_t* object, std::vector<MeshRenderer*>& out) {
  if (object->game_object) object->game_object->CollectSkinnedMeshRenderers(out);
}

// Does not check the slot; callers must have made sure it is kGxAllSlots or a valid index.
void SetVisible(gx_render_object_t* object, uint8_t visible, int slot) {
  if (slot == kGxAllSlots) {
    std::fill(std::begin(object->visible), std::end(object->visible), visible);
  } else {
    object->visible[slot] = visible;
  }
}

}  // namespace

// Takes the lowest free slot: with 0, 1 and 3 in use the new instance gets 2, so numbers of
// destroyed instances are used again. An object without a skeleton still gets its slot and a 0
// result; only the log mentions it.
int gx_create_render_object_instance(gx_render_handle_t* handle, gx_render_object_t* object, int* out_slot) {
  if (handle == nullptr || object == nullptr || out_slot == nullptr) return -1;
  int slot = 0;
  while (slot < kGxInstanceSlots && object->instances.count(slot)) ++slot;
  // When all slots are taken, *out_slot is not written.
  if (slot == kGxInstanceSlots) {
    GX3D_REPORT("==== de3rido error ==== [gx_create_render_object_instance] render object only support %d instance",
                kGxInstanceSlots);
    return -1;
  }
  object->instances.insert(slot);
  *out_slot = slot;
  // The id starts as the slot number, and gx_set_render_object_instance_id can change it later.
  object->instance_ids[slot] = slot;
  gx_set_render_object_visibility(handle, object, 1, slot);
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  // For a static object this is the normal way out: the slot is already registered and visible,
  // and there is no skeleton to create.
  if (entity == nullptr) {
    GX3D_REPORT(
        "==== de3rido error ==== [gx_create_render_object_instance] render object has no CAnimatedMeshEntity, if "
        "this should have skinningmeshrender, please check it, or ignore this log");
    return 0;
  }
  AssimpSceneAnimator* animator = ReadyAnimator(entity);
  // Also met when the animator is not ready yet. The slot then exists without a skeleton instance
  // made for it here.
  if (animator == nullptr) {
    GX3D_REPORT(
        "==== de3rido error ==== [gx_create_render_object_instance] render object has no AssimpSceneAnimator, if "
        "this should have skinningmeshrender, please check it, or ignore this log");
    return 0;
  }
  if (!animator->CreateInstance(static_cast<uint32_t>(slot))) {
    GX3D_REPORT(
        "==== de3rido error ==== [gx_create_render_object_instance] this renderobject has no any instance, should "
        "never get this log");
    return -1;
  }
  // Face data is kept per slot, so each new instance of an avatar needs its own. An error code
  // from that step is passed on as it is.
  if (object->face3d_avatar) {
    const int result = handle->face3d->CreateFace3DDataForInstance(object, slot);
    if (result != 0) {
      GX3D_REPORT("==== de3rido error ==== [gx_create_render_object_instance] creation of new face3dData failed!");
      return result;
    }
  }
  return 0;
}

// Gives the slot back and removes what hangs on it, from renderers to skeleton. Taking away the
// last instance destroys the whole object while still returning 0, so the caller must not use the
// pointer afterwards.
int gx_destroy_render_object_instance(gx_render_handle_t* handle, int slot, gx_render_object_t* object) {
  if (handle == nullptr || object == nullptr) return -1;
  // The erase doubles as the range check: a number that is not in the set ends here and never
  // reaches the array accesses below.
  if (object->instances.erase(slot) == 0) {
    GX3D_REPORT("==== de3rido error ==== render object has no this instance:%d", slot);
    return -1;
  }
  std::vector<MeshRenderer*> skinned;
  SkinnedRenderers(object, skinned);
  if (object->instances.empty()) {
    // The renderers are reached through the object, so they have to drop the slot before the
    // object goes.
    for (MeshRenderer* r : skinned) static_cast<SkinnedMeshRenderer*>(r)->RemoveInstance(slot);
    gx_destroy_render_object(handle, object);
    return 0;
  }
  // For an avatar this hides the eyes of the slot too, and it needs the face data that is removed
  // further down.
  gx_set_render_object_visibility(handle, object, 0, slot);
  if (object->game_object) {
    std::vector<MeshRenderer*> renderers;
    object->game_object->CollectMeshRenderers(renderers);
    for (MeshRenderer* r : renderers) r->RemoveInstanceMaterial(slot);
  }
  for (MeshRenderer* r : skinned) {
    static_cast<SkinnedMeshRenderer*>(r)->RemoveInstance(slot);
    r->RemoveInstanceMaterial(slot);
  }
  if (object->face3d_avatar) handle->face3d->RemoveFace3DData(object, slot);
  // The slot's skeleton goes: features bound to it must not keep its nodes.
  if (handle->face3d) handle->face3d->DetachAvatarFeatures(object, slot);
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render object has no CAnimatedMeshEntity");
    return 0;
  }
  if (AssimpSceneAnimator* animator = ReadyAnimator(entity)) {
    // The skeleton goes last, after DetachAvatarFeatures has let go of its nodes.
    animator->DestroyInstance(static_cast<uint32_t>(slot));
  } else {
    GX3D_REPORT("==== de3rido error ==== mesh entity has no AssimpSceneAnimator");
  }
  return 0;
}

// Touches only the skinned renderers. The slot stays in object->instances with its visibility and
// id, whereas gx_destroy_render_object_instance gives it up.
int gx_remove_render_object_skinning_instance(gx_render_handle_t* handle, int slot, gx_render_object_t* object) {
  if (handle == nullptr || object == nullptr) return -1;
  std::vector<MeshRenderer*> skinned;
  SkinnedRenderers(object, skinned);
  for (MeshRenderer* r : skinned) static_cast<SkinnedMeshRenderer*>(r)->RemoveInstance(slot);
  return 0;
}

int gx_set_render_object_instance_id(gx_render_handle_t* handle, gx_render_object_t* object, int id, int slot) {
  if (handle == nullptr || object == nullptr || !de3rido::IsSlot(slot)) return -1;
  // Zero or a negative id restores the default: slot 3 given id 0 gets 3. So only slot 0 can have
  // the id 0.
  object->instance_ids[slot] = id > 0 ? id : slot;
  return 0;
}

void gx_set_render_object_visibility(gx_render_handle_t* handle, gx_render_object_t* object, uint8_t visible,
                                     int slot) {
  if (handle == nullptr || object == nullptr || !de3rido::IsSlotOrAll(slot)) {
    GX3D_REPORT(
        "==== de3rido error ==== gx_set_render_object_visibility input param invalid, handle: %p, object: %p, "
        "instance: %d",
        static_cast<void*>(handle), static_cast<void*>(object), slot);
    return;
  }
  SetVisible(object, visible, slot);
  if (!object->face3d_avatar) return;
  for (int component = 0; component < 2; ++component) {
    // There is no single component for "all slots", so slot 0 is used to find the eye, and
    // SetVisible then covers all of the eye's slots. For slot 2 both the lookup and the change use
    // 2.
    gx_render_object_t* eye = handle->face3d->GetComponent(object, slot == kGxAllSlots ? 0 : slot, component, nullptr);
    if (eye != nullptr) SetVisible(eye, visible, slot);
  }
}

// Leaves an avatar's eyes as they are and ignores bad arguments without a report.
void gx_set_render_object_instance_visible(gx_render_handle_t* handle, gx_render_object_t* object, uint8_t visible,
                                           int slot) {
  if (handle == nullptr || object == nullptr || !de3rido::IsSlotOrAll(slot)) return;
  SetVisible(object, visible, slot);
}

int gx_hide_all_face_occluders(gx_render_handle_t* handle) {
  if (handle == nullptr) return -2;
  // The occluders stay in the list and keep their resources; only their visibility flags are
  // cleared.
  for (gx_render_object_t* o : handle->occluders) SetVisible(o, 0, kGxAllSlots);
  return 0;
}

int gx_is_render_object_ready(gx_render_handle_t* handle, gx_render_object_t* object) {
  if (handle == nullptr || object == nullptr) return 0;
  // The first thing the object has decides: its node, then its scene, then its model. An object on
  // a node is thus ready without waiting for the rest of the scene. A model entity that has no
  // mesh yet counts as not ready.
  if (object->game_object) return object->game_object->IsReady(true) ? 1 : 0;
  if (object->metascene) return object->metascene->IsReady() ? 1 : 0;
  CMeshEntity* entity = object->mesh_entity ? object->mesh_entity.get() : object->animated_entity.get();
  if (entity == nullptr || !entity->mesh()) return 0;
  return entity->mesh()->IsReady() ? 1 : 0;
}

int gx_check_render_object_assets(gx_render_handle_t* handle, gx_render_object_t* object) {
  // Null arguments answer 1 here but 0 in gx_is_render_object_ready. Otherwise the two agree.
  if (handle == nullptr || object == nullptr) return 1;
  return gx_is_render_object_ready(handle, object);
}

int gx_set_render_object_user_values(gx_render_handle_t* handle, gx_render_object_t* object, int user_int,
                                     float user_float) {
  if (handle == nullptr || object == nullptr) return -1;
  object->user_int = user_int;
  object->user_float = user_float;
  return 0;
}

int gx_set_render_object_occluder_node(gx_render_handle_t* handle, gx_render_object_t* object, MetaScene* scene,
                                       const char* node) {
  if (handle == nullptr) return -2;
  if (object == nullptr || scene == nullptr || node == nullptr) return -1;
  // The pointer is compared with the listed objects before anything is written through it, so an
  // object this handle does not list is refused with -4.
  if (std::find(handle->render_objects.begin(), handle->render_objects.end(), object) ==
      handle->render_objects.end()) {
    GX3D_REPORT("==== de3rido error ==== no object input loaded");
    return -4;
  }
  // Stored before the node is looked up, so the name remains on the object even when the call ends
  // with -4 for an unknown node.
  object->occluder_node_name = node;
  GameObject* found = scene->FindGameObject(node);
  if (found == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no object with name %s was found.", node);
    return -4;
  }
  found->occluder = true;
  return 0;
}
