/* The public effect and sticker headers compile as C and keep their layouts. */
#include <stddef.h>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"

/* A wrong size or offset stops the build, so a layout change cannot reach a test run. Here the
   four fields from 256 on are 4 bytes apart and end the record at 272. */
_Static_assert(sizeof(gx_effect_3d_beauty_part_t) == 272, "part record size");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, part_index) == 256, "part index");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength) == 260, "strength");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength_min) == 264, "minimum");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength_max) == 268, "maximum");
_Static_assert(sizeof(du_zadero_input_params) == 24, "input record size");
_Static_assert(offsetof(du_zadero_input_params, camera_flag) == 16, "flag byte");
/* The event starts at 20, which leaves 4 bytes for the flag with its padding, and 4 more for the
   event up to the size of 24. */
_Static_assert(offsetof(du_zadero_input_params, custom_event) == 20, "event");
_Static_assert(sizeof(TryOnRegionParam) == 24, "try-on region record size");
_Static_assert(offsetof(TryOnParam, lipstickFinish) == 32, "finish after the four floats");
_Static_assert(offsetof(TryOnParam, regions) == 40, "regions after the region count");
/* The regions lie inside the record, so its size grows with the limit: a limit of 3 would give 40
   + 24 * 3 = 112 bytes. */
_Static_assert(sizeof(TryOnParam) == 40 + 24 * TRYON_MAX_REGION_COUNT, "try-on record size");
_Static_assert(sizeof(gx_effect_buffer_t) == 16, "buffer record");
_Static_assert(sizeof(gx_effect_package_info_t) == 280, "package info size");
_Static_assert(offsetof(gx_effect_package_info_t, name) == 4, "package name");
/* From the name at 4 to the state at 260 there are 256 bytes. */
_Static_assert(offsetof(gx_effect_package_info_t, state) == 260, "package state");
_Static_assert(offsetof(gx_effect_package_info_t, module_count) == 264, "module count");
_Static_assert(offsetof(gx_effect_package_info_t, play_count) == 268, "play count");
_Static_assert(sizeof(gx_effect_module_info_t) == 312, "module info size");
_Static_assert(offsetof(gx_effect_module_info_t, name) == 12, "module name");
/* The name again has 256 bytes before the next checked field, 12 to 268. */
_Static_assert(offsetof(gx_effect_module_info_t, strength) == 268, "module strength");
_Static_assert(offsetof(gx_effect_module_info_t, target_id) == 272, "target");
_Static_assert(offsetof(gx_effect_module_info_t, state) == 276, "module state");
_Static_assert(offsetof(gx_effect_module_info_t, frame_index) == 280, "frame index");
_Static_assert(offsetof(gx_effect_module_info_t, detect_config) == 288, "configuration");
_Static_assert(offsetof(gx_effect_module_info_t, data_type) == 296, "data type");
_Static_assert(offsetof(gx_effect_module_info_t, data) == 304, "data");
/* 268 is not a multiple of 8, so no member may need 8-byte alignment; one that did would pad the
   record to 272. */
_Static_assert(sizeof(gx_effect_beauty_info_t) == 268, "beauty info size");
_Static_assert(offsetof(gx_effect_beauty_info_t, package_name) == 8, "beauty package name");
_Static_assert(offsetof(gx_effect_beauty_info_t, reserved) == 264, "beauty reserved");
_Static_assert(sizeof(gx_effect_texture_t) == 16, "texture record size");
/* Size, flag offset and event offset equal those of du_zadero_input_params above: 24, 16 and 20. */
_Static_assert(sizeof(gx_effect_custom_param_t) == 24, "custom record size");
_Static_assert(offsetof(gx_effect_custom_param_t, camera_flag) == 16, "custom flag");
_Static_assert(offsetof(gx_effect_custom_param_t, custom_event) == 20, "custom event");
_Static_assert(sizeof(gx_effect_render_in_param_t) == 64, "render input size");
_Static_assert(offsetof(gx_effect_render_in_param_t, animal_face_count) == 16, "animal count");
_Static_assert(offsetof(gx_effect_render_in_param_t, rotate) == 20, "rotation");
_Static_assert(offsetof(gx_effect_render_in_param_t, rotate2) == 24, "second rotation");
_Static_assert(offsetof(gx_effect_render_in_param_t, need_mirror) == 28, "mirror");
/* The fields from here to the time stamp are 8 bytes apart, the step of 64-bit pointers. */
_Static_assert(offsetof(gx_effect_render_in_param_t, p_custom_param) == 32, "custom");
_Static_assert(offsetof(gx_effect_render_in_param_t, p_tex) == 40, "source texture");
_Static_assert(offsetof(gx_effect_render_in_param_t, p_image) == 48, "source picture");
_Static_assert(offsetof(gx_effect_render_in_param_t, time_stamp_ms) == 56, "time stamp");
_Static_assert(sizeof(gx_effect_render_out_param_t) == 24, "render output size");
/* Callers carry these numbers in their compiled code, so renumbering would break them without any
   compile error. */
_Static_assert(EFFECT_BEAUTY_BASE_WHITTEN == 101 && EFFECT_BEAUTY_FILTER == 501, "numbering");

/* Returns the size as the C compiler sees it, for the C++ test to compare with its own. */
int dz_public_records_check_c(void) { return (int)sizeof(du_zadero_input_params); }
