// Render objects that carry a dense face mesh: the handle's dictionaries,
// the model-to-detection point dictionary, and per-instance vertices, uv
// points, matrices, alpha, texture and one blend-shape weight.
#include <vector>

#include "de3rido/de3rido_avatar.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// The mesh renderer below the node, else the skinned one.
MeshRenderer* FaceMeshRenderer(GameObject* node) {
  // Null when the node has neither kind, which both callers test before asking for a mesh entity.
  // The vertex update below looks in the opposite order, so for a node with both kinds the two can
  // pick different renderers.
  MeshRenderer* renderer = node->FindMeshRenderer();
  return renderer ? renderer : node->FindSkinnedMeshRenderer();
}

// The caller id of an instance slot; false (reported) outside 0-9.
bool FaceMeshInstanceId(gx_render_object_t* object, int slot, int* id) {
  // The range check has to come before instance_ids is indexed. On failure *id is left as the
  // caller set it.
  if (!de3rido::IsSlot(slot)) {
    GX3D_REPORT("==== de3rido error ==== instance slot %d is out of range.", slot);
    return false;
  }
  *id = object->instance_ids[slot];
  return true;
}

// -2 without handle, -1 without object (both reported), else 0.
int RefuseFaceMeshArguments(gx_render_handle_t* handle, gx_render_object_t* object, const char* operation) {
  // The handle is tested first, so a call with both pointers null yields -2, not -1. Callers test
  // the result in the condition that declares it and hand any non-zero value straight back.
  if (handle == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render handle is not init for %s", operation);
    return -2;
  }
  if (object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render object is not init for %s", operation);
    return -1;
  }
  return 0;
}

}  // namespace

int gx_set_facemesh_vertex_lists_dic(gx_render_handle_t* handle, const gx_vertex_index_list_t* entries, int count) {
  if (handle == nullptr) return -2;
  if (entries == nullptr || count <= 0) {
    GX3D_REPORT("==== de3rido error ==== dic input invalid.");
    return -1;
  }
  // Input is checked before this point, so a refused call keeps the previous dictionary, while an
  // accepted one replaces it whole rather than merging.
  handle->face_mesh_vertex_lists.clear();
  for (int i = 0; i < count; ++i) {
    // The key is the entry's position in the input. Indexing happens before the null test, so with
    // entries {5, 7}, null, {9} the keys are 0, 1 and 2, and key 1 holds an empty list instead of
    // shifting the third entry down.
    std::vector<int32_t>& list = handle->face_mesh_vertex_lists[i];
    // A null index array reads as an empty list.
    if (entries[i].indices != nullptr && entries[i].count > 0) {
      list.assign(entries[i].indices, entries[i].indices + entries[i].count);
    }
  }
  return 0;
}

int gx_set_facemesh_fbx_to_detect_vertices_dic(gx_render_handle_t* handle, const gx_face_mesh_point_pair_t* pairs,
                                               int count) {
  if (handle == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render handle is not init for %s", __func__);
    return -2;
  }
  if (pairs == nullptr || count <= 0) {
    GX3D_REPORT("==== de3rido error ==== dic input invalid.");
    return -1;
  }
  handle->face_mesh_points.clear();
  // A model_vertex that occurs twice keeps the detected_point of its last pair: (4, 10) followed
  // by (4, 12) leaves 4 mapped to 12.
  for (int i = 0; i < count; ++i) handle->face_mesh_points[pairs[i].model_vertex] = pairs[i].detected_point;
  return 0;
}

// The handle is unused and may be null. Each missing link (object, node, renderer, mesh entity)
// answers 0, the same as an empty dictionary, and nothing is reported.
int gx_has_facemesh_point_dic(gx_render_handle_t*, gx_render_object_t* object) {
  if (object == nullptr || object->game_object == nullptr) return 0;
  MeshRenderer* renderer = FaceMeshRenderer(object->game_object);
  CMeshEntity* entity = renderer ? renderer->GetMeshEntity() : nullptr;
  return entity != nullptr && !entity->face_mesh_dictionary().empty() ? 1 : 0;
}

int gx_create_fbx_facemesh_point_dic_with_default_obj(gx_render_handle_t* handle, gx_render_object_t* object,
                                                      const float* points, int count) {
  if (int refused = RefuseFaceMeshArguments(handle, object, __func__)) return refused;
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no game object in render object");
    return -4;
  }
  MeshRenderer* renderer = FaceMeshRenderer(object->game_object);
  CMeshEntity* entity = renderer ? renderer->GetMeshEntity() : nullptr;
  if (entity == nullptr) return -4;
  // The points and their count are passed on as given, and the result of the build becomes the
  // result of this call, next to the -2, -1 and -4 returned above.
  return entity->BuildFaceMeshDictionary(points, count);
}

int gx_update_facemesh_morph_animation(gx_render_handle_t* handle, gx_render_object_t* object,
                                       const gx_face_morph_params_t* params, int slot) {
  // Null params are folded into the object check: a null object is passed in their place, so the
  // call ends with -1 before params is read further down.
  if (int refused = RefuseFaceMeshArguments(handle, params ? object : nullptr, __func__)) return refused;
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render object has no game object for face mesh morph anim");
    return -4;
  }
  int id = 0;
  if (!FaceMeshInstanceId(object, slot, &id)) return -1;
  // This value belongs to the handle, not to the instance, so the last call wins for all its
  // objects. It is set before the renderer lookup and therefore changes even when no mesh is found
  // below.
  handle->texture_rotation = params->texture_rotation;
  CMeshEntity* entity = nullptr;
  // The cast of a null pointer gives null, so a node without a skinned renderer takes the else
  // branch. There no blend shape weight is applied, and the instance gets just the alpha and the
  // texture.
  if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(object->game_object->FindSkinnedMeshRenderer())) {
    // One weight is passed as an array of length 1, with blend_shape_index naming the shape it is
    // for. The instance is addressed by the caller id, not by the slot number.
    skinned->SetBlendShapeWeight2(&params->weight, 1, params->blend_shape_index, id, false, false, false);
    entity = skinned->GetMeshEntity();
    if (entity == nullptr) {
      GX3D_REPORT("==== de3rido error ==== no mesh entity in skin mesh render to set face mesh animation.");
      return 0;
    }
  } else {
    MeshRenderer* renderer = object->game_object->FindMeshRenderer();
    if (renderer == nullptr) {
      GX3D_REPORT("==== de3rido error ==== no mesh render in gameobject.");
      return 0;
    }
    entity = renderer->GetMeshEntity();
    if (entity == nullptr) {
      GX3D_REPORT("==== de3rido error ==== no mesh entity in mesh render to set face mesh animation.");
      return 0;
    }
  }
  // Both branches arrive here with a non-null entity, since each returns early without one.
  entity->SetInstanceFaceMeshAlpha(id, params->alpha);
  entity->SetInstanceFaceMeshTexture(params->texture, id);
  return 0;
}

int gx_update_facemesh_object_vertices(gx_render_handle_t* handle, gx_render_object_t* object,
                                       const float* vertices, int vertex_floats, const float* uvs, int uv_floats,
                                       const float matrix[16], int slot) {
  if (int refused = RefuseFaceMeshArguments(handle, object, __func__)) return refused;
  if (vertices == nullptr || vertex_floats <= 0) {
    GX3D_REPORT("==== de3rido error ==== vertices to update is invalid.");
    return -1;
  }
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no gameojbect in renderobject.");
    return -4;
  }
  int id = 0;
  if (!FaceMeshInstanceId(object, slot, &id)) return -1;
  // The skinned renderer is preferred here. The flag remembers which kind was found, and it
  // affects nothing but the wording of the report below.
  MeshRenderer* renderer = object->game_object->FindSkinnedMeshRenderer();
  const bool skinned = renderer != nullptr;
  if (renderer == nullptr) renderer = object->game_object->FindMeshRenderer();
  if (renderer == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no skinned mesh to update such thing.");
    // A node with no renderer at all ends with 0, while a renderer without a mesh entity ends with
    // -4.
    return 0;
  }
  CMeshEntity* entity = renderer->GetMeshEntity();
  if (entity == nullptr) {
    if (skinned) {
      GX3D_REPORT("==== de3rido error ==== no mesh entity in skinmeshrenderer for object to update vertices");
    } else {
      GX3D_REPORT("==== de3rido error ==== no mesh entity in meshrenderer for object to update vertices.");
    }
    return -4;
  }
  // The count is in floats, not in points: vertex_floats = 12 copies vertices[0] to vertices[11].
  // The temporary vector means the renderer is never handed the caller's own pointer.
  renderer->UpdateFacemeshVertices(std::vector<float>(vertices, vertices + vertex_floats), id);
  Mat4 m;
  if (matrix != nullptr) {
    for (int i = 0; i < 16; ++i) m[i] = matrix[i];
  }
  // The matrix is written on every call, so a null matrix replaces the instance's earlier one with
  // a default-constructed Mat4 instead of keeping it.
  entity->SetInstanceFaceMeshMatrix(m, id);
  // A null uvs forces the count to 0 whatever uv_floats says, so the pointer and the length agree.
  entity->UpdateFaceMeshUV(uvs, uvs ? uv_floats : 0, id);
  return 0;
}

int gx_set_render_object_facemesh_index(gx_render_handle_t* handle, gx_render_object_t* object, int index) {
  if (int refused = RefuseFaceMeshArguments(handle, object, __func__)) return refused;
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no gameobject in render object.");
    return -4;
  }
  MeshRenderer* renderer = object->game_object->FindMeshRenderer();
  // The fallback is also taken when the plain renderer exists but has no mesh entity, which is a
  // wider test than the one in FaceMeshRenderer.
  if (renderer == nullptr || renderer->GetMeshEntity() == nullptr) renderer = object->game_object->FindSkinnedMeshRenderer();
  if (renderer == nullptr || renderer->GetMeshEntity() == nullptr) return 0;
  const int result = renderer->GetMeshEntity()->SetFaceMeshIndex(index);
  // The material flag below is set only once the entity has accepted the index; any other result
  // is returned with the materials untouched.
  if (result != 0) return result;
  // The lookup uses find, because indexing with -1 would add an empty entry when there is none.
  auto shared = renderer->mLegacyMaterials.find(-1);
  if (shared != renderer->mLegacyMaterials.end() && shared->second) shared->second->faceMesh = 1;
  return 0;
}
