// The eyes of an avatar (two render objects attached as components 0 and 1)
// and the spring bones of a render object's skeleton.
#include "de3rido/de3rido_avatar.h"
#include "face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

using namespace gxrender;

namespace {

using EyeLoader = int (*)(gx_render_handle_t*, gx_render_object_t**, const void*, const char*);

// Shares the EyeLoader signature with the package variant so that AddEyes can run either one. The
// void pointer is cast back here, so `source` must be the path string that
// gx_add_eyes_to_avatar_model passed in.
int LoadEyeFromFile(gx_render_handle_t* handle, gx_render_object_t** out, const void* source, const char* name) {
  return gx_create_render_object(handle, out, static_cast<const char*>(source), name, nullptr, 1, 0, 0);
}

// Counterpart for eyes inside a package: `source` must be the gx_memory_pak_t handed to AddEyes
// together with this loader. A mismatched pair would still compile, because the type is lost on
// the way.
int LoadEyeFromPackage(gx_render_handle_t* handle, gx_render_object_t** out, const void* source, const char* name) {
  return gx_create_render_object_from_memory(handle, out, static_cast<const gx_memory_pak_t*>(source), name,
                                             nullptr, 1, 0, 0);
}

// Matrices are column-major, so the translation sits in elements 12 to 14. The other elements keep
// what Mat4's default constructor gives them.
Mat4 TranslationOf(float x, float y, float z) {
  Mat4 m;
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

// Loads both eyes with the given loader, moves them into place and attaches them to the avatar's
// slot 0. Returns -6 for a null handle or avatar and -1 for an object not yet made an avatar. A
// loader's own error code is passed through and ends the loop, so a failed left eye means the
// right one is not tried.
int AddEyes(gx_render_handle_t* handle, gx_render_object_t* avatar, EyeLoader load, const void* source,
            const float left[3], const float right[3]) {
  if (handle == nullptr || avatar == nullptr) return -6;
  if (!avatar->face3d_avatar) {
    GX3D_REPORT("==== de3rido error ==== render handle is not face3d obj, %d", __LINE__);
    return -1;
  }
  CFace3DSupport* support = Face3DSupportOf(handle);
  const char* names[2] = {"left_eye", "right_eye"};
  const float* positions[2] = {left, right};
  // `type` picks the name and the position and is also the component number: 0 is the left eye, 1
  // the right. gx_fit_avatar_model looks the eyes up under these same two numbers.
  for (int type = 0; type < 2; ++type) {
    gx_render_object_t* eye = nullptr;
    const int result = load(handle, &eye, source, names[type]);
    if (result != 0) return result;
    const float zero[3] = {0, 0, 0};
    // A null position is allowed and puts that eye at the origin.
    const float* p = positions[type] ? positions[type] : zero;
    gx_translate_render_object(handle, eye, 0, p[0], p[1], p[2]);
    // The translation goes to the attached component as well as to the object. Fitting resets the
    // transform of an eye that has no game object and builds it again from the component's offset,
    // so moving the object alone would not last.
    if (support) support->AttachComponent(0, avatar, eye, type, TranslationOf(p[0], p[1], p[2]));
  }
  return 0;
}

// The object's skinned entity and its skeleton animator; the messages name
// the operation.
AssimpSceneAnimator* SpringBoneAnimator(gx_render_object_t* object, const char* operation) {
  // An object carries its skinned entity either directly or through the skinned renderer of its
  // game object; the direct one wins. `object` must not be null, which ChangeSpringBones checks
  // beforehand.
  CAnimatedMeshEntity* entity = object->animated_entity.get();
  if (entity == nullptr && object->game_object != nullptr) {
    MeshRenderer* renderer = object->game_object->FindSkinnedMeshRenderer();
    entity = renderer ? dynamic_cast<CAnimatedMeshEntity*>(renderer->GetAnimatedMeshEntity()) : nullptr;
  }
  if (entity == nullptr) {
    GX3D_REPORT(
        "==== de3rido error ==== [%s] failed: render object has no CAnimatedMeshEntity,thus there will be no "
        "dynamicbones",
        operation);
    return nullptr;
  }
  // The animator is asked for only once the mesh is ready. While a mesh is still loading, the
  // caller gets the same null and the same report as for a model without a skeleton.
  AssimpSceneAnimator* animator = entity->mesh() && entity->mesh()->IsReady() ? entity->animator() : nullptr;
  if (animator == nullptr) {
    GX3D_REPORT(
        "==== de3rido error ==== [%s] failed: render object has no AssimpSceneAnimator,thus there will be no "
        "dynamicbones",
        operation);
  }
  return animator;
}

// Common body of the stop and restart calls, which differ only in `restart` and in the name they
// give for the messages. Bad arguments, a missing animator and a refusal by the animator all come
// back as -1; just the last two are reported.
int ChangeSpringBones(gx_render_handle_t* handle, int slot, gx_render_object_t* object, bool restart,
                      const char* operation) {
  if (handle == nullptr || object == nullptr) return -1;
  AssimpSceneAnimator* animator = SpringBoneAnimator(object, operation);
  if (animator == nullptr) return -1;
  const uint32_t id = static_cast<uint32_t>(slot);
  if (!(restart ? animator->RestartSpringBones(id) : animator->StopSpringBones(id))) {
    GX3D_REPORT("==== de3rido error ==== [%s] failed: please check", operation);
    return -1;
  }
  return 0;
}

}  // namespace

int gx_add_eyes_to_avatar_model(gx_render_handle_t* handle, gx_render_object_t* avatar, const char* eye_path,
                                const float left[3], const float right[3]) {
  return AddEyes(handle, avatar, &LoadEyeFromFile, eye_path, left, right);
}

int gx_add_eyes_to_avatar_model_from_memory(gx_render_handle_t* handle, gx_render_object_t* avatar,
                                            const gx_memory_pak_t* package, const float left[3],
                                            const float right[3]) {
  return AddEyes(handle, avatar, &LoadEyeFromPackage, package, left, right);
}

// Makes a render object from a scene node and attaches it as component `comp_type`, 0 for left and
// 1 for right. If the handle already has an object named scene name plus node name, that object is
// reused, with a report.
int gx_face3d_add_eyes_to_avatar_model_from_metascene(gx_render_handle_t* handle, MetaScene* scene,
                                                      gx_render_object_t* avatar, const char* node, int comp_type) {
  gx_render_object_t* eye = de3rido::CreateRenderObjectFromMetasceneNode(handle, scene, node, false);
  if (eye == nullptr) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_add_eyes_to_avatar_model_from_metascene failed.");
    return -1;
  }
  // The eye takes over the avatar's projection setting, replacing the 1 that a newly made object
  // starts with.
  if (avatar != nullptr) eye->projection = avatar->projection;
  eye->game_object->rootOnly = true;
  // This translation is still the node's own because the object was made with `bake` false. Baking
  // would have moved it into the vertices and reset the node, leaving no offset to attach the eye
  // with.
  const Vec3 at = eye->game_object->translation;
  if (CFace3DSupport* support = Face3DSupportOf(handle)) {
    support->AttachComponent(0, avatar, eye, comp_type, TranslationOf(at.x, at.y, at.z));
  }
  return 0;
}

// Attaches the left eye first and stops there if that fails. If the right one fails, the left
// stays attached and the error is returned.
int gx_add_avatar_eyes_from_metascene(gx_render_handle_t* handle, MetaScene* scene, const char* left_node,
                                      const char* right_node, gx_render_object_t* avatar) {
  if (handle == nullptr || scene == nullptr || left_node == nullptr || right_node == nullptr || avatar == nullptr) {
    return -1;
  }
  int result = gx_face3d_add_eyes_to_avatar_model_from_metascene(handle, scene, avatar, left_node, 0);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== add left eye to avatar failed.");
    return result;
  }
  result = gx_face3d_add_eyes_to_avatar_model_from_metascene(handle, scene, avatar, right_node, 1);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== add right eye to avatar failed.");
    return result;
  }
  return 0;
}

int gx_stop_render_object_dynamicbone(gx_render_handle_t* handle, int slot, gx_render_object_t* object) {
  return ChangeSpringBones(handle, slot, object, false, "gx_stop_render_object_dynamicbone");
}

int gx_restart_render_object_dynamicbone(gx_render_handle_t* handle, int slot, gx_render_object_t* object) {
  return ChangeSpringBones(handle, slot, object, true, "gx_restart_render_object_dynamicbone");
}
