// The engine interface over a render handle: creation and options, render
// size and cameras, render objects with their instances and placement,
// loaded scenes, lights, the frame update and the frame itself. Results are
// 0 for success, -1 invalid argument, -2 null handle, -4 failure, unless a
// declaration says otherwise. Every call runs on the GL thread with the
// handle's context current; none may run on two threads at once.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "de3rido/gx_memory_pak.h"
#include "de3rido/render_handle.h"

namespace gxrender {
// Named here only so that a pointer to it can be declared; code that looks inside a mesh needs the
// full definition.
class CAssimpMesh;
}

// ---- handle ----
gx_render_handle_t* gx_create_render_handle(uint32_t flags);
// Scenes, render objects and occluders are owned by the handle, so every pointer to one of them
// ends with it. Face-pinch supports are listed in the handle but not owned by it.
void gx_destroy_render_handle(gx_render_handle_t* handle);
const char* gx_get_engine_version();
// There is no handle parameter, so the callback cannot differ between handles. It receives the
// text alone, with nothing to tell which handle it came from.
void gx_set_log_callback(gx_log_callback_t callback);
// The clock returns seconds as a float, and without one Now() falls back to the wall clock. Let
// the clock count from a recent start: from 131072 seconds (about 36 hours) on, neighbouring float
// values lie 1/64 second apart, which is too coarse for smooth animation.
gx_clock_callback_t gx_set_clock_callback(gx_render_handle_t* handle, gx_clock_callback_t callback);
int gx_set_animation_import_switch(void* ignored, uint8_t value);
int gx_set_render_option(gx_render_handle_t* handle, int option, int value);
// A model loaded on the loader threads can exist before it is usable. Its programs and bounds are
// set later on the GL thread, so poll gx_is_render_object_ready before relying on them.
void gx_set_async_loading(gx_render_handle_t* handle, uint8_t on);
int gx_set_model_postprocess_preset(gx_render_handle_t* handle, int preset);
int gx_set_render_capability(gx_render_handle_t* handle, int mask);
// 1 when a target was made or resized, else 0.
int gx_set_render_size(gx_render_handle_t* handle, uint32_t width, uint32_t height);
int gx_set_render_size_with_texture(gx_render_handle_t* handle, uint32_t width, uint32_t height, uint32_t texture);
int gx_set_frame_number(gx_render_handle_t* handle, const int64_t* frame);
int gx_check_render_handle(gx_render_handle_t* handle);
int gx_remove_face3d_support(gx_render_handle_t* handle);

// ---- cameras (index 0 orthographic, 1 perspective) ----
int gx_set_projection_type(gx_render_handle_t* handle, uint32_t camera);
int gx_set_perspective(gx_render_handle_t* handle, float fov, float aspect, float near_plane, float far_plane);
int gx_set_orthographic(gx_render_handle_t* handle, float left, float right, float bottom, float top,
                        float near_plane, float far_plane);
// Eye and target must differ, and up must not be parallel to the line between them; otherwise no
// view axes can be formed from the three vectors.
int gx_set_camera_lookat(gx_render_handle_t* handle, const float eye[3], const float target[3], const float up[3],
                         uint32_t camera);
int gx_set_camera_view_matrix(gx_render_handle_t* handle, const float view[16], uint32_t camera);
void gx_reset_camera(gx_render_handle_t* handle, uint32_t camera);
void gx_rotate_camera(gx_render_handle_t* handle, uint32_t camera, float a, float b, float c);
int gx_apply_camera_transform(gx_render_handle_t* handle, const float matrix[16], uint32_t camera);
// poses: eye, target, up (nine floats) per key. The camera index is the handle.
int gx_create_camera_animation(gx_render_handle_t* handle, uint64_t* out, const float* times, const float* poses,
                               int count, int kind, uint32_t camera, gx_camera_animation_callback_t callback,
                               uint64_t user_data, uint64_t user_value);
// Because the animation's handle is the camera index, 0 is a valid handle and cannot stand for "no
// animation". The render handle has one animator per camera, so no more than two animations can
// exist side by side.
int gx_update_camera_animation(gx_render_handle_t* handle, uint64_t animation, int* state, float time);
int gx_destroy_camera_animation(gx_render_handle_t* handle, uint64_t animation);

// ---- render objects ----
int gx_create_render_object(gx_render_handle_t* handle, gx_render_object_t** out, const char* path,
                            const char* name, gx_draw_callback_t callback, int projection, uint32_t flags,
                            uint8_t lighting);
// The package only points into the caller's buffers, which must live as long as the engine reads
// them. With asynchronous loading on, do not take the return of this call as the end of that
// reading.
int gx_create_render_object_from_memory(gx_render_handle_t* handle, gx_render_object_t** out,
                                        const gx_memory_pak_t* package, const char* name,
                                        gx_draw_callback_t callback, int projection, uint32_t flags,
                                        uint8_t lighting);
// The object borrows both the scene and the node, so the scene must outlive it.
int gx_create_render_object_from_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene,
                                           gx_render_object_t** out, const char* node,
                                           gx_draw_callback_t callback, int projection, uint8_t lighting);
// Unlike an object that borrows its node, a clone owns the copied node and frees it itself, since
// no scene tree lists it. Its picture is also its own texture instead of a cache entry, so clones
// do not end up sharing one under an empty name.
int gx_clone_metascene_node(gx_render_handle_t* handle, gxrender::MetaScene* scene, gx_render_object_t** out,
                            const char* node, gx_draw_callback_t callback, int projection, uint8_t animated,
                            uint8_t lighting, const gx_memory_image_t* image, const char* label);
int gx_load_face_occluder(gx_render_handle_t* handle, gx_render_object_t** out, const char* path, int projection);
int gx_load_face_occluder_from_memory(gx_render_handle_t* handle, gx_render_object_t** out,
                                      const gx_memory_pak_t* package, const char* name, int projection);
// 0, or -1 when the object is not in the handle's list (reported, not freed).
int gx_destroy_render_object(gx_render_handle_t* handle, gx_render_object_t* object);
// Occluders sit in a list of their own, apart from the ordinary render objects, and are taken out
// through this call or the next.
int gx_remove_face_occluder(gx_render_handle_t* handle, gx_render_object_t* object);
int gx_remove_all_face_occluders(gx_render_handle_t* handle);
void gx_release_all_render_objects(gx_render_handle_t* handle);

// A new object already uses slot 0, so at most nine more instances fit into its ten slots.
int gx_create_render_object_instance(gx_render_handle_t* handle, gx_render_object_t* object, int* out_slot);
// Where the object is an avatar, features worn on this slot must stop reading its skeleton before
// it goes; the bridge's DetachAvatarFeatures exists for that.
int gx_destroy_render_object_instance(gx_render_handle_t* handle, int slot, gx_render_object_t* object);
int gx_remove_render_object_skinning_instance(gx_render_handle_t* handle, int slot, gx_render_object_t* object);
// The id is a label kept beside the slot and starts out equal to it. After giving slot 3 the id
// 42, the other calls still address that instance as slot 3.
int gx_set_render_object_instance_id(gx_render_handle_t* handle, gx_render_object_t* object, int id, int slot);
// Visibility flags are stored apart from the set of used slots, so hiding an instance and
// destroying it are different states. Only slot 0 starts visible.
void gx_set_render_object_visibility(gx_render_handle_t* handle, gx_render_object_t* object, uint8_t visible,
                                     int slot);
void gx_set_render_object_instance_visible(gx_render_handle_t* handle, gx_render_object_t* object,
                                           uint8_t visible, int slot);
int gx_hide_all_face_occluders(gx_render_handle_t* handle);
// Finishing a loaded model is part of the frame checks, so keep running frames while waiting for
// this to turn true.
int gx_is_render_object_ready(gx_render_handle_t* handle, gx_render_object_t* object);
int gx_check_render_object_assets(gx_render_handle_t* handle, gx_render_object_t* object);
int gx_set_render_object_user_values(gx_render_handle_t* handle, gx_render_object_t* object, int user_int,
                                     float user_float);
int gx_set_render_object_occluder_node(gx_render_handle_t* handle, gx_render_object_t* object,
                                       gxrender::MetaScene* scene, const char* node);

// ---- placement (slot 0-9, or 10 for all) ----
void gx_set_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, const float m[16],
                                    int slot);
// The value 10 must be handled as "all slots" before any indexing, as the matrix array ends at
// index 9.
int gx_set_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object,
                                         const float m[16], int slot);
void gx_get_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, int slot,
                                    float out[16]);
void gx_reset_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, int slot);
void gx_reset_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object, int slot);
void gx_translate_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float dx,
                                float dy, float dz);
void gx_rotate_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float ax, float ay,
                             float az);
// Matrix steps do not commute, so the order of calls matters: with a move by 10 and a scale by 2,
// the origin lands at 10 or at 20 depending on which applies first.
void gx_scale_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float sx, float sy,
                            float sz);
void gx_multiply_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, const float m[16],
                                         int slot);
void gx_multiply_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object,
                                               const float m[16], int slot);

// ---- scenes ----
int gx_load_metascene(gx_render_handle_t* handle, gxrender::MetaScene** scene, const char* path, const char* name,
                      uint8_t primary);
// The package uses two kinds of key: decoded images are found by full path, other files by their
// name relative to the scene folder.
int gx_load_metascene_from_memory(gx_render_handle_t* handle, const gx_memory_pak_t* package,
                                  gxrender::MetaScene** scene, const char* name, uint8_t primary);
int gx_release_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene);
// Destroy the objects that borrow this scene or its nodes first, or they keep dangling pointers.
// Material manipulators of the listed face-pinch supports point into the scene as well and have to
// be released before it.
int gx_destroy_metascene(gx_render_handle_t* handle, gxrender::MetaScene* scene);
int gx_release_all_metascenes(gx_render_handle_t* handle);
int gx_set_metascene_active(gx_render_handle_t* handle, gxrender::MetaScene* scene, uint8_t active);
int gx_is_metascene_ready(gx_render_handle_t* handle, gxrender::MetaScene* scene);
int gx_set_metascene_node_active(gx_render_handle_t* handle, gxrender::MetaScene* scene, const char* node,
                                 uint8_t active);
int gx_has_particle_metascene(gx_render_handle_t* handle);
int gx_metascene_has_particles(gxrender::MetaScene* scene);
void gx_set_particles_enabled(void* ignored, uint8_t value);
// Neither this nor the setter is tied to a render handle, so the switch is shared by all of them.
uint8_t gx_get_particles_enabled();
// Pixels are packed RGBA, four bytes each: a 256 x 256 image has a size of 262144.
int gx_update_metascene_node_texture(gx_render_handle_t* handle, gxrender::MetaScene* scene, const char* node,
                                     const gx_memory_image_t* pixels);
int gx_update_render_object_texture(gx_render_handle_t* handle, gx_render_object_t* object,
                                    const gx_memory_image_t* pixels);

// ---- lights and GL features ----
void gx_set_environment_color(gx_render_handle_t* handle, const float rgba[4]);
// -1 for a light index outside 0-3 or a null colour.
int gx_set_light_position(gx_render_handle_t* handle, int light, float x, float y, float z);
int gx_set_light_colors(gx_render_handle_t* handle, int light, const float diffuse[4], const float specular[4]);
int gx_has_gl_extension(gx_render_handle_t* handle, const char* name);
int gx_is_multisample_supported(gx_render_handle_t* handle);

// Names containing "Butterfly" or "EvilBoss" whose projected centre lies in
// the rectangle. The name buffer holds capacity bytes; a longer name is cut.
int HitTestNamedObjects(gx_render_handle_t* handle, std::set<std::string>* hit_names, int width, int height,
                        int left, int top, int right, int bottom, int* hit, bool stop_at_first, char* name,
                        int capacity, int* name_length);

// ---- frame ----
int gx_update_render_objects(gx_render_handle_t* handle);
// The caller record is untyped, so the compiler cannot check it. For the background mask it is a
// BackgroundMaskRecord, whose field order and sizes must stay as the engine reads them.
int gx_render_objects_to_texture(gx_render_handle_t* handle, uint32_t source, uint32_t width, uint32_t height,
                                 int rotation, int flip, int front_facing, int clear_depth, uint32_t mask,
                                 uint32_t destination, uint8_t* read_back, void* caller_record);
// NV21 has a full-size luma plane and a half-size plane of interleaved V and U: 1280 x 720 luma
// goes with 640 x 360 chroma pairs. There is no caller record here, so a background mask cannot be
// passed.
int gx_render_objects_to_texture_nv21(gx_render_handle_t* handle, uint32_t luma, uint32_t chroma, uint32_t width,
                                      uint32_t height, int rotation, int flip, uint32_t destination,
                                      uint8_t* read_back);
int gx_get_scene_depth(gx_render_handle_t* handle, float* depth);

namespace de3rido {

// Scenes and render objects by the scene's render order; objects without a
// scene last.
void SortRenderObjects(gx_render_handle_t* handle);
// The handle's scene list is meant to stay in render order. Sorting moves only the pointers in it,
// so scene pointers held elsewhere remain valid.
void SortMetaScenes(gx_render_handle_t* handle);
// Every legacy material's lit flag and program from the skinned and lit
// switches and whether it has a normal map.
void SetLegacyMaterialPrograms(gx_render_handle_t* handle, gxrender::CAssimpMesh* mesh, bool skinned, bool lit);
// Until bounds are computed an object has a zero box, a single point at the origin. Merging that
// into other bounds would stretch them: a range of 5 to 8 would become 0 to 8.
void ComputeRenderObjectBounds(gx_render_object_t* object);
}  // namespace de3rido
