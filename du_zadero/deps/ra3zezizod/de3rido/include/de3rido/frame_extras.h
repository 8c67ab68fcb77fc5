// The planar shadow, the sky box and the debug drawing of a render handle:
// switches and resources the effect engine's 3D modules set, and the debug
// renderer's entry points. Results as in de3rido.h; GL thread only.
#pragma once

#include <cstdint>
#include <string>

#include "de3rido/gx_memory_pak.h"
#include "de3rido/render_handle.h"

// ---- shadows ----
void gx_set_shadow_state(gx_render_handle_t* handle, int enabled, int required);
void gx_set_shadow_intensity(gx_render_handle_t* handle, float intensity);

// ---- sky box ----
int gx_load_skybox_from_file(gx_render_handle_t* handle, const char* path, int blend, float value);
// Six face records in the resource cache's cube-face order, all of one size.
int gx_load_skybox_from_faces(gx_render_handle_t* handle, const gx_memory_image_t* faces, const char* name,
                              float value, uint8_t blend);
int gx_release_skybox(gx_render_handle_t* handle);
void gx_set_background_mask_enabled(gx_render_handle_t* handle, uint8_t on);
bool gx_is_background_mask_enabled(gx_render_handle_t* handle);

// ---- background mask ----
// The caller record of gx_render_objects_to_texture that cuts the drawn
// objects by a mask: programs with segmentation occlusion take their alpha
// from the red of `maskTexture`, sampled at the fragment's place in a
// width x height target, wherever the fragment lies behind the plane through
// (x, y, headDepth) in model space that faces the camera. The engine reads it
// as its occluder record; the layout is checked there.
struct BackgroundMaskRecord {
  int32_t width = 0;
  int32_t height = 0;
  float x = 0.0f;
  float y = 0.0f;
  float headDepth = 0.0f;
  uint32_t maskTexture = 0;
};

// ---- debug drawing ----
void gx_set_debug_render_enabled(gx_render_handle_t* handle, uint8_t on);
bool gx_is_debug_render_enabled(gx_render_handle_t* handle);
void gx_set_debug_render_mode(gx_render_handle_t* handle, int mode);
void gx_set_debug_plane_axis_visible(gx_render_handle_t* handle, int visible);
void gx_set_debug_grid_plane_visible(gx_render_handle_t* handle, int visible);
void gx_set_debug_option_a(gx_render_handle_t* handle, uint8_t on);
void gx_set_debug_option_b(gx_render_handle_t* handle, uint8_t on);
void gx_set_debug_option_c(gx_render_handle_t* handle, uint8_t on);
void gx_set_debug_grid(gx_render_handle_t* handle, int a, int b, int c, int d, float e, float f);
void gx_set_debug_points(gx_render_handle_t* handle, const float* xyz, int count);
void gx_set_debug_light(gx_render_handle_t* handle, const float vector[4]);
void gx_set_debug_lines(gx_render_handle_t* handle, const float* xyz, int count);
void gx_create_debug_item(gx_render_handle_t* handle, const char* name, int kind, int max_vertices, int layout,
                          int pass_flags, int reserved);
void gx_set_debug_item_vertices(gx_render_handle_t* handle, const char* name, const float* data, int float_count,
                                int vertex_count);
void gx_set_debug_item_indices(gx_render_handle_t* handle, const char* name, const uint32_t* data, int count,
                               int extra);
void gx_set_debug_item_visible(gx_render_handle_t* handle, const char* name, int value);
void gx_set_debug_item_flag_a(gx_render_handle_t* handle, const char* name, int value);
void gx_set_debug_item_flag_b(gx_render_handle_t* handle, const char* name, int value);
void gx_set_debug_item_size(gx_render_handle_t* handle, const char* name, float size);
void gx_set_debug_item_color(gx_render_handle_t* handle, const char* name, float r, float g, float b, float a);
void gx_remove_debug_item(gx_render_handle_t* handle, const char* name);
void gx_clear_debug_item(gx_render_handle_t* handle, const char* name);
// The debug renderer's own camera looks from eye at target with the given up
// (three xyz records); the eight floats are not used.
void gx_set_debug_object_pose(gx_render_handle_t* handle, const float eye[3], const float target[3],
                              const float up[3], const float values[8]);
// Puts the debug renderer's camera back where debug drawing starts it.
void gx_reset_debug_object(gx_render_handle_t* handle);
int gx_draw_debug_items(gx_render_handle_t* handle);
void gx_hide_transient_debug_items(gx_render_handle_t* handle);
