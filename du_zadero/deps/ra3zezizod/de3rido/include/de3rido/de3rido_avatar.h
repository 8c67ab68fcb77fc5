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

namespace de3rido {
int CreateAvatarModelFromMemory(CFace3DSupport* support, gx_render_object_t* object,
                                const gx_memory_file_t* blend_shapes);
gx_render_object_t* CreateRenderObjectFromMetasceneNode(gx_render_handle_t* handle, gxrender::MetaScene* scene,
                                                        const char* node, bool bake);
// Moves the subtree's transforms into its mesh vertices (positions by W,
// normals, tangents and bitangents by the inverse transpose).
void BakeNodeTransformIntoMeshes(gxrender::GameObject* node, const gxrender::Mat4& parent);
// The first skinned renderer of the object's subtree that has blend shapes.
gxrender::SkinnedMeshRenderer* BlendShapeRenderer(gx_render_object_t* object);
}  // namespace de3rido
