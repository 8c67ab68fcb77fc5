// Skeletons and animation clips of animated render objects, per instance
// slot: bone transforms by name or all at once, bones kept out of the
// animation, clips loaded from files or memory, playback, cross-fades,
// pauses at a percentage and the playback callback. Results as in
// de3rido.h; every call runs on the GL thread.
#pragma once

#include <cstdint>

#include "de3rido/render_handle.h"
#include "gxrender/animated_mesh_entity.h"

struct aiVectorKey;

// A bone's name (NUL-terminated when shorter than 60 bytes; never read past
// 60) and a 4x4 matrix whose order each operation states.
struct gx_bone_matrix_t {
  char name[60];
  float matrix[16];
};
static_assert(sizeof(gx_bone_matrix_t) == 124, "the bone record is 124 bytes");

// ---- bones (slot first, then the object) ----
int gx_get_render_object_root_bone_position(int slot, gx_render_object_t* object, float* x, float* y, float* z);
int gx_get_render_object_bone_count(int slot, gx_render_object_t* object, int* count);
// Row-major records in bone-name order; capacity must reach the bone count.
int gx_get_render_object_all_bone_transform(int slot, gx_render_object_t* object, int world,
                                            gx_bone_matrix_t* records, int capacity);
// Column-major. flags bit 0: with the adjustment; bit 1: bind pose; bit 2:
// world (with bit 1: the bind pose along the parent chain).
int gx_get_render_object_bone_transform(int slot, gx_render_object_t* object, int flags, gx_bone_matrix_t* record);
// Row-major: the bone's override matrix.
int gx_set_render_object_bone_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* record);
// Row-major local matrices; a later record of a name replaces an earlier one.
int gx_set_render_object_all_bone_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* records,
                                            int count, int update_world);
// Column-major; mirrored in x on both sides unless bit 0 of engine_space.
int gx_set_render_object_bone_world_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* record,
                                              int engine_space, int update_world);
int gx_reset_render_object_bone_transform(int slot, gx_render_object_t* object, const char* const* kept,
                                          int kept_count);
int gx_update_render_object_bone_world_transform(int slot, gx_render_object_t* object);
int gx_set_bone_animation_enabled(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int enable,
                                  const char* const* names, int count);
// Translations (row-major elements 3, 7, 11) of the named bones' offsets in
// every mesh the target node's skinned renderer draws.
int gx_set_skinned_bone_offsets(gx_render_handle_t* handle, gx_render_object_t* object, const char* target,
                                const gx_bone_matrix_t* records, int count);

// The position keys of the root bone "Bip001" in the clip the slot plays:
// 0 with the array (owned by the clip) and its count, -4 when there is none.
// Node objects only.
int gx_switch_animation_recursive(int slot, gx_render_object_t* object, int ignored, const aiVectorKey** keys,
                                  int* count);

// ---- clips ----
int gx_load_render_object_animation_clip(gx_render_handle_t* handle, gx_render_object_t* object, const char* path,
                                         gxrender::gx3d_animation_check_policy_t policy, int* clip_id);
int gx_load_render_object_animation_clip_from_buffer(gx_render_handle_t* handle, gx_render_object_t* object,
                                                     const void* data, int64_t size, const char* name,
                                                     gxrender::gx3d_animation_check_policy_t policy, int* clip_id);
int gx_remove_render_object_animation_clip(void* ignored, gx_render_object_t* object, int clip_id);
int gx_get_render_object_animation_count(gx_render_handle_t* handle, gx_render_object_t* object);
int gx_get_render_object_first_clip_id(gx_render_handle_t* handle, gx_render_object_t* object, int* clip_id);
int gx_is_render_object_clip_ready(gx_render_object_t* object, int clip_id);
int gx_set_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                                   int restart, int loop, float blend_seconds);
int gx_smooth_to_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                           int restart, int loop, float duration);
// Pauses at min(max(percent, 0), 100) % of the clip; a percent that is not
// finite counts as 0.
void gx_set_render_object_animation_progress(gx_render_handle_t* handle, int slot, gx_render_object_t* object,
                                             int clip_id, float percent);
int gx_stop_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int ignored);
int gx_set_render_object_animation_callback(gx_render_object_t* object, gxrender::AnimationCallback callback,
                                            void* user_data);
// Chooses how clips of the object (and of every animated entity of its scene)
// advance and when a clip played once ends: non-zero follows the clock, so
// frames may be skipped and the clip ends once its duration has elapsed;
// zero steps one key per frame and ends after the last key. Applies to the
// clip selected in slot 0 and to every clip selected later.
void gx_set_render_object_animation_flag(gx_render_handle_t* handle, gx_render_object_t* object, int flag);
