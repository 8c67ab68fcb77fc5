// Avatars in the engine interface: render objects whose face the face3d
// library drives, their eyes, their fitting to tracked faces, the face-mesh
// operations and worn features. Results as in de3rido.h; the avatar
// operations also use -6 (null handle or object), -8 (empty feature list)
// and -250 (an entry that is not available).
#pragma once

#include <cstdint>

#include "de3rido/de3rido.h"

struct gx_memory_file_t;
class CFace3DSupport;
namespace gxrender {
class CAssimpMesh;
class GameObject;
class SkinnedMeshRenderer;
}  // namespace gxrender

// ---- avatar models and eyes ----
int gx_create_avatar_model(gx_render_handle_t* handle, const char* model_path, const char* blend_shape_path,
                           const char* name, gx_render_object_t** out, int projection);
// blend_shapes: the blend-shape file image, or null / empty data for none.
int gx_create_avatar_model_from_memory(gx_render_handle_t* handle, const gx_memory_pak_t* package,
                                       const gx_memory_file_t* blend_shapes, const char* name,
                                       gx_render_object_t** out, int projection);
// mode 2 keeps the node's transforms; any other mode bakes them into the meshes.
// Meshes of the node that other nodes of the scene draw too are copied for it
// first, so the bake and the fits change what the avatar shows only.
int gx_face3d_create_avatar_model_from_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene,
                                                 const char* node, const gx_memory_file_t* blend_shapes,
                                                 gx_render_object_t** out, int mode, int projection);
int gx_attach_avatar_model(gx_render_handle_t* handle, const char* blend_shape_path, gx_render_object_t* object);
int gx_attach_avatar_model_from_object(gx_render_handle_t* handle, const void* unused, gx_render_object_t* object);
int gx_add_eyes_to_avatar_model(gx_render_handle_t* handle, gx_render_object_t* avatar, const char* eye_path,
                                const float left[3], const float right[3]);
int gx_add_eyes_to_avatar_model_from_memory(gx_render_handle_t* handle, gx_render_object_t* avatar,
                                            const gx_memory_pak_t* package, const float left[3],
                                            const float right[3]);
int gx_face3d_add_eyes_to_avatar_model_from_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene,
                                                      gx_render_object_t* avatar, const char* node, int comp_type);
int gx_add_avatar_eyes_from_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene, const char* left_node,
                                      const char* right_node, gx_render_object_t* avatar);
int gx_stop_render_object_dynamicbone(gx_render_handle_t* handle, int slot, gx_render_object_t* object);
int gx_restart_render_object_dynamicbone(gx_render_handle_t* handle, int slot, gx_render_object_t* object);

// ---- fitting ----
// head_pose: three angles in degrees, or null; coefficients: at least 52,
// elements 0-51 rewritten with the fitted ones, 1 and 8 lowered for the eyes.
int gx_fit_avatar_model(gx_render_handle_t* handle, int slot, gx_render_object_t* avatar, int apply_head_pose,
                        const float* head_pose, float* coefficients, int mode);
int gx_reset_avatar_expression(gx_render_handle_t* handle, gx_render_object_t* avatar);
int gx_set_face3d_fit_version(gx_render_handle_t* handle, int version);
int gx_avatar_call_unavailable(gx_render_handle_t* handle, const void* pointer);

// ---- face-mesh objects ----
struct gx_vertex_index_list_t {
  const int32_t* indices;
  uint64_t unused;
  int32_t count;
};
struct gx_face_mesh_point_pair_t {
  int32_t model_vertex;
  int32_t detected_point;
};
struct gx_face_morph_params_t {
  int32_t texture_rotation;
  int32_t blend_shape_index;
  int32_t unused;
  float alpha;
  float weight;
  uint32_t texture;
};
int gx_set_facemesh_vertex_lists_dic(gx_render_handle_t* handle, const gx_vertex_index_list_t* entries, int count);
int gx_set_facemesh_fbx_to_detect_vertices_dic(gx_render_handle_t* handle, const gx_face_mesh_point_pair_t* pairs,
                                               int count);
int gx_has_facemesh_point_dic(gx_render_handle_t* handle, gx_render_object_t* object);
int gx_create_fbx_facemesh_point_dic_with_default_obj(gx_render_handle_t* handle, gx_render_object_t* object,
                                                      const float* points, int count);
// slot: 0-9 (-1 outside).
int gx_update_facemesh_morph_animation(gx_render_handle_t* handle, gx_render_object_t* object,
                                       const gx_face_morph_params_t* params, int slot);
int gx_update_facemesh_object_vertices(gx_render_handle_t* handle, gx_render_object_t* object,
                                       const float* vertices, int vertex_floats, const float* uvs, int uv_floats,
                                       const float matrix[16], int slot);
int gx_set_render_object_facemesh_index(gx_render_handle_t* handle, gx_render_object_t* object, int index);

// ---- worn features ----
// document: the feature document's JSON text (NUL-terminated).
int gx_add_feature_to_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                   gx_render_object_t* feature, const char* document);
int gx_clone_feature_to_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                     gx_render_object_t* feature, int* out_slot);
int gx_remove_feature_from_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                        int feature_slot, gx_render_object_t* feature);
int gx_set_avatar_feature_visibility(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                     int feature_slot, gx_render_object_t* feature, uint8_t visible);
// Places every visible feature of the avatar instance on its bone.
int UpdateAvatarFeatures(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar);

namespace de3rido {
int CreateAvatarModelFromMemory(CFace3DSupport* support, gx_render_object_t* object,
                                const gx_memory_file_t* blend_shapes);
gx_render_object_t* CreateRenderObjectFromMetasceneNode(gx_render_handle_t* handle, gxrender::MetaScene* scene,
                                                        const char* node, bool bake);
// Moves the subtree's transforms into its mesh vertices (positions by W,
// normals, tangents and bitangents by the inverse transpose).
void BakeNodeTransformIntoMeshes(gxrender::GameObject* node, const gxrender::Mat4& parent);
// The mesh asset that receives fitted vertices, or null.
gxrender::CAssimpMesh* GetFittingMesh(gx_render_object_t* avatar);
// Rx(x)·Ry(y)·Rz(z), angles in degrees.
gxrender::Mat4 EyeRotation(float x, float y, float z);
// The first skinned renderer of the object's subtree that has blend shapes.
gxrender::SkinnedMeshRenderer* BlendShapeRenderer(gx_render_object_t* object);
}  // namespace de3rido
