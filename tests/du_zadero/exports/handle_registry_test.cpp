// Every handle family through the library's exports: a handle that was
// destroyed, one of another family and a pointer never handed out are all
// answered -2 by every export taking the handle, and a second destroy is
// harmless; each -2 writes one log line that names the pointer refused. Runs
// under the sanitizers: any read through such a pointer fails the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "du_zadero_animal_face.h"
#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_object_tracker.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

using Make = int (*)(void** out);
using Drop = int (*)(void* handle);  // the destroy's code, 0 for a void one
using Call = int (*)(void* handle);
using Touch = void (*)(void* handle);

// An export whose answer does not depend on the handle, which it never reads
// (a query this library does not offer, a setting it does not keep): the
// same code for every handle, live, destroyed or never made.
struct Fixed {
  // A plain function pointer: the lambdas in the table capture nothing, so they convert to one.
  // For the same reason they cannot reach a test's locals and write their results into file-level
  // variables or into locals of their own.
  Call call;
  // The exact answer expected on a live handle, on a destroyed one, on one of another family and
  // on a pointer never made. A null handle may get this code or -1, since an export may check its
  // arguments before it gives its fixed answer.
  int code;
};

// One row of the table that the first test walks. Rows are filled by position, and the members
// with a default may be left off the end: the color_convert row stops after calls, while the
// object_tracker row has to write two empty lists to reach null_is_nothing. Exports are sorted by
// what they answer to a bad handle: -2 puts them in calls, no return value in touches, one
// constant code in fixed.
struct Family {
  // Names the family in failure traces, and is also compared with "human_action" to decide whether
  // the foreign handle counts as a bad one for this row. Renaming that row without changing the
  // comparison would hand the family a live handle of its own as a bad one.
  const char* name;
  // When this is null the live part of the test is skipped, and so is the destroyed handle: the
  // row is then tried with the pointer never made, the foreign handle and null.
  Make make;  // null: the family cannot be made without a model package
  // For the exports that return void the wrapper returns a constant 0, so checking the code proves
  // something just for effect, beautify and color_convert. For the others a destroy is judged by
  // the log and by the sanitizers.
  Drop drop;
  // The order matters in two ways. The calls run one after another on the same live handle, so an
  // earlier one can change the state a later one meets. And null_is_nothing refers to them by
  // position, so a new call put ahead of a listed one shifts its index; adding at the end keeps
  // the indices right.
  std::vector<Call> calls;  // exports that take the handle, each expected -2
  // Exports that return nothing: a bad handle must leave them harmless (the
  // sanitizers see any read through it).
  std::vector<Touch> touches = {};
  // Kept apart from calls because these answers say nothing about the handle: a -2 is not expected
  // here and no log line is looked for.
  std::vector<Fixed> fixed = {};
  // Indices of calls for which a null handle means nothing to do (0).
  std::vector<size_t> null_is_nothing = {};
};

// Targets for the values the exports write. The tests never read them back, so the rows can share
// them and their contents from an earlier call do not matter.
float g_value = 0.0f;
unsigned long long g_bits = 0;
int g_int = 0;
int g_id = 0;
// Room for a 16 x 16 frame at four bytes a pixel, 1024 bytes with a row stride of 64. The smaller
// formats use the front of it: GRAY8 takes 256 bytes and NV21 takes 256 + 128 = 384.
unsigned char g_pixels[16 * 16 * 4] = {};
// Where the exports that give back pixels write on a live handle. The largest format asked for is
// RGBA8888 at 16 x 16, which fills these 1024 bytes exactly, so a larger frame in the table needs
// a larger array here.
unsigned char g_out[16 * 16 * 4] = {};
// Passed as a package or model buffer together with its length, 4. The pointer and the length are
// both valid, so a -2 on a bad handle cannot be put down to an empty buffer.
const unsigned char kBytes[4] = {1, 2, 3, 4};
// Static storage with an empty initialiser, so it is a detection with nothing found. The mask
// updates get it as both of their detection arguments.
du_zadero_human_action_t g_detection = {};

// A 16 x 16 NV21 frame in g_pixels.
gx_multiplane_image_t Nv21() {
  // The empty braces zero the planes and strides that are not set below. The pixels are not
  // copied: the image points into g_pixels, which lives as long as the program, so returning the
  // struct by value is fine.
  gx_multiplane_image_t image{};
  image.planes[0] = g_pixels;
  // NV21 keeps its interleaved chroma after the brightness plane: the first plane ends at byte
  // 256, and the second has 8 rows of 16 bytes, so it ends at byte 384 of the 1024.
  image.planes[1] = g_pixels + 16 * 16;
  image.strides[0] = 16;
  // The chroma plane has half the rows but the same row length, because each of its 8 pairs across
  // holds two bytes.
  image.strides[1] = 16;
  image.width = 16;
  image.height = 16;
  image.pixel_format = GX_PIX_FMT_NV21;
  return image;
}

// Builds the table afresh on each call. The arguments are chosen to give the export something well
// formed to look at, not to make the call succeed: paths such as "/none" are there to be passed
// along, and a live handle may answer with any code but -2.
std::vector<Family> Families() {
  return {
      {"human_action",
       [](void** out) { return du_zadero_human_action_create(nullptr, 0, out); },
       [](void* h) { du_zadero_human_action_destroy(h); return 0; },
       {[](void* h) { return du_zadero_human_action_reset(h); },
        [](void* h) { return du_zadero_human_action_setparam(h, 1, 0.5f); },
        [](void* h) { return du_zadero_human_action_getparam(h, 1, &g_value); },
        [](void* h) { return du_zadero_set_human_action_threshold(h, 2, 0.5f); },
        [](void* h) { return du_zadero_get_human_action_threshold(h, 2, &g_value); },
        [](void* h) { return du_zadero_human_action_add_sub_model(h, "/nonexistent"); },
        [](void* h) { return du_zadero_human_action_remove_model_by_config(h, 0); },
        [](void* h) {
          unsigned char pixels[16 * 16] = {};
          du_zadero_human_action_t result;
          return du_zadero_human_action_detect(h, pixels, 0, 16, 16, 16, 0, 1, &result);
        },
        [](void* h) {
          // A local of its own, not g_bits: the export takes a uint64_t pointer, and where
          // uint64_t is unsigned long the address of an unsigned long long does not convert to it.
          uint64_t served = 0;
          return du_zadero_human_action_can_detect(h, 1, &served);
        },
        [](void* h) {
          gx_image_t image{};
          return du_zadero_human_action_get_segment_foreground(h, 1, &image);
        },
        [](void* h) { return du_zadero_human_action_release_gl_resource(h); },
        [](void* h) { return du_zadero_human_action_add_sub_model_from_buffer(h, kBytes, 4); },
        [](void* h) { return du_zadero_human_action_set_roi(h, 0, gx_rect_t{0, 0, 8, 8}); },
        [](void* h) {
          du_zadero_mesh_list_t first{}, second{};
          return du_zadero_human_action_get_mesh_list(h, 0, &first, &second);
        },
        [](void* h) { return du_zadero_human_action_load_standard_mesh_obj(h, "/none", 0); },
        [](void* h) {
          // The length is that of the text without its terminating zero: "v 0 0 0" has 7
          // characters.
          return du_zadero_human_action_load_standard_mesh_obj_from_buffer(h, "v 0 0 0", 7, 0);
        },
        [](void* h) {
          gx_segment_entry_t entry{};
          du_zadero_texture_t target{};
          return du_zadero_human_action_post_process_segment(h, &entry, 1, &target);
        },
        [](void* h) {
          gx_segment_entry_t entry{};
          du_zadero_texture_t source{}, target{};
          return du_zadero_human_action_gpu_segment_refine(h, &entry, &source, 1, &target);
        }},
       {},
       {{[](void* h) {
           // Listed under fixed with code 0, so the same success is expected even when the handle
           // is destroyed or foreign.
           du_zadero_face_t face{};
           return du_zadero_human_action_get_face_shape(h, &face, &g_int);
         },
         0}}},
      {"effect",
       [](void** out) { return du_zadero_effect_create_handle(0, out); },
       [](void* h) { return du_zadero_effect_destroy_handle(h); },
       {[](void* h) { return du_zadero_effect_set_param(h, 1, 1.0f); },
        [](void* h) { return du_zadero_effect_clear_packages(h); },
        [](void* h) { return du_zadero_effect_get_detect_config(h, &g_bits); },
        [](void* h) { return du_zadero_effect_set_beauty_strength(h, 101, 0.5f); },
        [](void* h) { return du_zadero_effect_render(h, nullptr, nullptr); },
        [](void* h) { return du_zadero_effect_add_package(h, "/none", &g_id); },
        [](void* h) {
          // The buffer is empty, with a null pointer and no size. A bad handle must still be
          // answered -2, so this also pins the order of checks: the handle's verdict comes out
          // ahead of any complaint about the buffer.
          gx_effect_buffer_t buffer{};
          return du_zadero_effect_add_package_from_buffer(h, &buffer, &g_id);
        },
        [](void* h) { return du_zadero_effect_change_package(h, "/none", &g_id); },
        [](void* h) {
          gx_effect_buffer_t buffer{};
          return du_zadero_effect_change_package_from_buffer(h, &buffer, &g_id);
        },
        [](void* h) { return du_zadero_effect_remove_package(h, 1); },
        [](void* h) { return du_zadero_effect_replay_package(h, 1); },
        [](void* h) {
          gx_effect_package_info_t info{};
          return du_zadero_effect_get_package_info(h, 1, &info);
        },
        [](void* h) {
          // The array has one element and the capacity passed is 1, so a live handle has no leave
          // to write past it. The two numbers must change together.
          gx_effect_module_info_t modules[1] = {};
          return du_zadero_effect_get_modules_in_package(h, 1, modules, 1);
        },
        [](void* h) {
          gx_effect_module_info_t info{};
          return du_zadero_effect_get_module_info(h, &info);
        },
        [](void* h) {
          gx_effect_module_info_t info{};
          return du_zadero_effect_set_module_info(h, &info);
        },
        [](void* h) { return du_zadero_effect_set_package_beauty_group_strength(h, 1, 0, 0.5f); },
        [](void* h) { return du_zadero_effect_set_module_state_change_callback(h, nullptr); },
        [](void* h) { return du_zadero_effect_set_packaged_state_change_callback(h, nullptr); },
        [](void* h) { return du_zadero_effect_get_overlapped_beauty_count(h, &g_int); },
        [](void* h) {
          gx_effect_beauty_info_t beauties[1] = {};
          return du_zadero_effect_get_overlapped_beauty(h, beauties, 1);
        },
        [](void* h) { return du_zadero_effect_get_beauty_strength(h, 101, &g_value); },
        [](void* h) { return du_zadero_effect_set_beauty_mode(h, 101, 0); },
        [](void* h) { return du_zadero_effect_get_beauty_mode(h, 101, &g_int); },
        [](void* h) { return du_zadero_effect_set_beauty_param(h, 1, 0.5f); },
        [](void* h) { return du_zadero_effect_get_beauty_param(h, 1, &g_value); },
        [](void* h) {
          TryOnParam param{};
          return du_zadero_effect_set_tryon_param(h, 0, &param);
        },
        [](void* h) {
          TryOnParam param{};
          return du_zadero_effect_get_tryon_param(h, 0, &param);
        },
        [](void* h) { return du_zadero_effect_set_beauty(h, 101, "/none"); },
        [](void* h) {
          gx_effect_buffer_t buffer{};
          return du_zadero_effect_set_beauty_from_buffer(h, 101, &buffer);
        },
        [](void* h) { return du_zadero_effect_get_custom_event_config(h, &g_bits); },
        [](void* h) {
          gx_effect_quaternion_t quaternion{};
          return du_zadero_effect_get_default_camera_quaternion(h, 0, &quaternion);
        },
        [](void* h) { return du_zadero_effect_get_animal_detect_config(h, &g_bits); },
        [](void* h) { return du_zadero_effect_get_custom_param_config(h, &g_bits); },
        [](void* h) { return du_zadero_effect_release_cached_resource(h); },
        [](void* h) { return du_zadero_effect_reset_output_buffer_cache(h); },
        [](void* h) {
          gx_effect_3d_beauty_part_t parts[1] = {};
          return du_zadero_effect_set_3d_beauty_parts_strength(h, parts, 1);
        },
        [](void* h) {
          du_zadero_mesh_list_t list{};
          return du_zadero_effect_set_face_mesh_list(h, &list);
        },
        [](void* h) {
          gx_effect_3d_beauty_part_t parts[1] = {};
          return du_zadero_effect_get_3d_beauty_parts(h, parts, 1);
        },
        [](void* h) {
          int count = 0;
          return gx_moobile_effect_get_3d_beauty_parts_count(h, &count);
        }},
       {},
       {{[](void* h) { return du_zadero_effect_get_param(h, 1, &g_value); }, -39}}},
      {"sticker",
       [](void** out) { return du_zadero_sticker_create(out); },
       [](void* h) { du_zadero_sticker_destroy(h); return 0; },
       {[](void* h) { return du_zadero_sticker_remove_package(h, 1); },
        [](void* h) { return du_zadero_sticker_get_trigger_action(h, &g_bits); },
        [](void* h) { return du_zadero_sticker_set_min_interval(h, 1.0f); },
        [](void* h) { return du_zadero_sticker_release_gl_resource(h); },
        [](void* h) { return du_zadero_sticker_create_module(h, 0, 1, &g_id); },
        [](void* h) { return du_zadero_sticker_add_package(h, "/none", &g_id); },
        [](void* h) { return du_zadero_sticker_add_package_from_buffer(h, kBytes, 4, &g_id); },
        [](void* h) { return du_zadero_sticker_change_package(h, "/none", &g_id); },
        [](void* h) {
          return du_zadero_sticker_change_package_from_buffer(h, kBytes, 4, &g_id);
        },
        [](void* h) { return du_zadero_sticker_replay_package(h, 1); },
        [](void* h) { return du_zadero_sticker_move_module_to_package(h, 1, 1); },
        [](void* h) { return du_zadero_sticker_remove_module(h, 1); },
        [](void* h) {
          gx_sticker_module_info_t modules[1] = {};
          // Passed by address, and set to the length of the array above first, so that the export
          // never meets an unset count.
          int count = 1;
          return du_zadero_sticker_get_modules(h, modules, &count);
        },
        [](void* h) { return du_zadero_sticker_get_needed_input_params(h, &g_int); },
        [](void* h) { return du_zadero_sticker_get_animal_detect_config(h, &g_bits); },
        [](void* h) {
          // The one zeroed detection stands for both arguments, which works because neither handle
          // nor detection carries a real frame here.
          return du_zadero_sticker_update_internal_mask(h, &g_detection, &g_detection, 16, 16,
                                                        0);
        },
        [](void* h) {
          return du_zadero_sticker_process_texture_both(h, 0, 16, 16, 0, 0, false, &g_detection,
                                                        nullptr, nullptr, 0, 0);
        },
        [](void* h) {
          return du_zadero_sticker_process_and_outout_texture_both(
              h, 0, 16, 16, 0, 0, false, &g_detection, nullptr, nullptr, 0, 0, g_out,
              GX_PIX_FMT_RGBA8888);
        },
        [](void* h) {
          gx_sticker_hotlink_info_t* infos = nullptr;
          return du_zadero_sticker_get_hotlink_info(h, &infos, &g_int);
        },
        [](void* h) { return du_zadero_sticker_set_waiting_material_loaded(h, true); },
        [](void* h) { return du_zadero_sticker_set_performance_hint(h, 0); },
        [](void* h) { return du_zadero_sticker_reset_output_buffer_cache(h); },
        [](void* h) { return du_zadero_sticker_set_param_int(h, 1, 0, 1); },
        [](void* h) { return du_zadero_sticker_set_param_float(h, 1, 0, 1.0f); },
        [](void* h) { return du_zadero_sticker_set_param_bool(h, 1, 0, true); },
        [](void* h) { return du_zadero_sticker_set_param_str(h, 1, 0, "x"); },
        [](void* h) { return du_zadero_sticker_set_param_ptr(h, 1, 0, nullptr); },
        [](void* h) { return du_zadero_sticker_set_param_array(h, 1, 0, &g_value, 1); },
        [](void* h) { return du_zadero_sticker_get_param_int(h, 1, 0, &g_int); },
        [](void* h) {
          bool value = false;
          return du_zadero_sticker_get_param_bool(h, 1, 0, &value);
        },
        [](void* h) { return du_zadero_sticker_get_param_array(h, 1, 0, 1, &g_value); },
        [](void* h) { return du_zadero_sticker_get_param_array_size(h, 1, 0, &g_int); },
        [](void* h) {
          gx_transition_condition_t condition{};
          gx_module_state_param_t timing{};
          return du_zadero_sticker_add_module_transition(h, 1, 0, &condition, &timing, &g_id);
        },
        [](void* h) { return du_zadero_sticker_clear_module_transition(h, 1); },
        [](void* h) { return du_zadero_sticker_remove_transition(h, 1); }},
       {[](void* h) { du_zadero_sticker_clear_packages(h); }},
       {{[](void* h) { return du_zadero_sticker_create_package(h); }, 0},
        {[](void* h) { return du_zadero_sticker_get_packages(h); }, 0},
        {[](void* h) { return du_zadero_sticker_set_param_uint(h, 1, 0, 1u); }, -4},
        {[](void* h) { return du_zadero_sticker_set_param_ull(h, 1, 0, 1ull); }, -4},
        {[](void* h) {
           unsigned int value = 0;
           return du_zadero_sticker_get_param_uint(h, 1, 0, &value);
         },
         -4},
        {[](void* h) { return du_zadero_sticker_get_param_ull(h, 1, 0, &g_bits); }, -4},
        {[](void* h) { return du_zadero_sticker_get_param_float(h, 1, 0, &g_value); }, -4},
        {[](void* h) {
           char text[8] = {};
           return du_zadero_sticker_get_param_str(h, 1, 0, text, 8);
         },
         -4},
        {[](void* h) {
           void* value = nullptr;
           return du_zadero_sticker_get_param_ptr(h, 1, 0, &value);
         },
         -4}}},
      {"makeup",
       [](void** out) { return du_zadero_makeup_create(out); },
       [](void* h) { du_zadero_makeup_destroy(h); return 0; },
       {[](void* h) { return du_zadero_makeup_remove_makeup(h, 1); },
        [](void* h) { return du_zadero_makeup_get_trigger_action(h, &g_bits); },
        [](void* h) { return du_zadero_makeup_set_param(h, 0, 1); },
        [](void* h) { return du_zadero_makeup_reset_output_buffer_cache(h); },
        [](void* h) { return du_zadero_makeup_set_makeup_for_type(h, 1, "/none", &g_id); },
        [](void* h) {
          return du_zadero_makeup_set_makeup_for_type_from_buffer(h, 1, kBytes, 4, &g_id);
        },
        [](void* h) { return du_zadero_makeup_add_makeup_for_type(h, 1, "/none", &g_id); },
        [](void* h) {
          return du_zadero_makeup_add_makeup_for_type_from_buffer(h, 1, kBytes, 4, &g_id);
        },
        [](void* h) {
          return du_zadero_makeup_update_internal_mask(h, &g_detection, &g_detection, 16, 16,
                                                       0);
        },
        [](void* h) {
          return du_zadero_makeup_process_and_output_texture(h, 0, 16, 16, 0, &g_detection, 0,
                                                             g_out, GX_PIX_FMT_RGBA8888);
        },
        [](void* h) { return du_zadero_makeup_set_performance_hint(h, 0); }},
       {[](void* h) { du_zadero_makeup_clear_makeups(h); },
        [](void* h) { du_zadero_makeup_set_strength_for_type(h, 1, 0.5f); },
        [](void* h) { du_zadero_makeup_set_smooth_strength(h, 1, 0.5f); },
        [](void* h) { du_zadero_makeup_set_resource_for_type(h, 1, 1, nullptr); }}},
      {"beautify",
       [](void** out) {
         // Beautify has a handle type of its own while the table deals in void pointers, so the
         // address of the table's slot is cast on creation and the handle itself is cast back in
         // each call of this row.
         return du_zadero_beautify_create(reinterpret_cast<du_zadero_beautify_handle_t*>(out));
       },
       [](void* h) {
         return du_zadero_beautify_destroy(static_cast<du_zadero_beautify_handle_t>(h));
       },
       {[](void* h) {
          return du_zadero_beautify_setparam(static_cast<du_zadero_beautify_handle_t>(h), 3, 0.5f);
        },
        [](void* h) {
          return du_zadero_beautify_get_detect_config(static_cast<du_zadero_beautify_handle_t>(h),
                                                      &g_bits);
        },
        [](void* h) {
          return du_zadero_beautify_get_config(static_cast<du_zadero_beautify_handle_t>(h), 0,
                                               &g_value);
        },
        [](void* h) {
          return du_zadero_beautify_load_resource(static_cast<du_zadero_beautify_handle_t>(h),
                                                  "/none");
        },
        [](void* h) {
          return du_zadero_beautify_load_resource_from_buffer(
              static_cast<du_zadero_beautify_handle_t>(h), "x", 1);
        },
        [](void* h) {
          return du_zadero_beautify_reset_output_buffer_cache(
              static_cast<du_zadero_beautify_handle_t>(h));
        }},
       {},
       {{[](void* h) {
           // The row stride is 64 bytes, 16 pixels of 4 bytes. The source and the target are
           // separate arrays, so the call has no overlap to deal with.
           return du_zadero_beautify_process_picture(static_cast<du_zadero_beautify_handle_t>(h),
                                                     g_pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                     g_out, GX_PIX_FMT_RGBA8888);
         },
         -40}}},
      {"animal_face",
       [](void** out) { return du_zadero_tracker_animal_face_create(nullptr, 0, out); },
       [](void* h) { du_zadero_tracker_animal_face_destroy(h); return 0; },
       {[](void* h) { return du_zadero_tracker_animal_face_reset(h); },
        [](void* h) { return du_zadero_tracker_animal_face_setparam(h, 1, 2.0f); },
        [](void* h) { return du_zadero_tracker_animal_face_remove_model_by_config(h, 1); },
        [](void* h) { return du_zadero_tracker_animal_face_add_sub_model(h, "/none"); },
        [](void* h) {
          return du_zadero_tracker_animal_face_add_sub_model_from_buffer(h, kBytes, 4);
        },
        [](void* h) {
          // The image struct is a local, but the planes it points to are the shared pixels. The
          // faces pointer starts as null and is not used after the call.
          const gx_multiplane_image_t image = Nv21();
          gx_animal_face_t* faces = nullptr;
          return du_zadero_animal_face_detect_from_multi_plane_image(
              h, &image, GX_CLOCKWISE_ROTATE_0, 0x10, &faces, &g_int);
        }}},
      {"face_attribute", nullptr,
       [](void* h) { du_zadero_face_attribute_destroy(h); return 0; },
       {[](void* h) {
         // This family has no live handle in the test, so the four detect calls here run with bad
         // handles and with null, and their pixels are there to keep the other arguments well
         // formed.
         unsigned char pixels[16 * 16 * 4] = {};
         du_zadero_attributes_t* attributes = nullptr;
         return du_zadero_face_attribute_detect(h, pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                nullptr, 0, &attributes);
       },
       [](void* h) {
         du_zadero_attributes_t* attributes = nullptr;
         return du_zadero_face_attribute_detect2(h, g_pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                 nullptr, 0, &attributes);
       },
       [](void* h) {
         float* attributes = nullptr;
         return du_zadero_face_attribute_detect_ext(h, g_pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                    nullptr, 0, &attributes);
       },
       [](void* h) {
         float* attributes = nullptr;
         return du_zadero_face_attribute_detect_ext2(h, g_pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                     nullptr, 0, &attributes);
       }}},
      {"object_tracker",
       [](void** out) { return du_zadero_object_tracker_create(out); },
       [](void* h) { du_zadero_object_tracker_destroy(h); return 0; },
       {[](void* h) { return du_zadero_object_tracker_reset(h); },
        [](void* h) { return du_zadero_object_tracker_set_track_interval(h, 2); },
        [](void* h) {
          // The four values all lie below 16, the side of the frame, so the target stays inside
          // the picture. The frame is GRAY8 with a stride of 16 and reads as the first 256 bytes
          // of g_pixels.
          gx_rect_t target{2, 2, 10, 10};
          return du_zadero_object_tracker_set_target(h, g_pixels, GX_PIX_FMT_GRAY8, 16, 16, 16,
                                                     &target);
        },
        [](void* h) {
          gx_rect_t result{};
          return du_zadero_object_tracker_track(h, g_pixels, GX_PIX_FMT_GRAY8, 16, 16, 16,
                                                &result, &g_value);
        }},
       {},
       {},
       {0}},
      {"color_convert",
       [](void** out) { return du_zadero_color_convert_create(out); },
       [](void* h) { return du_zadero_color_convert_destroy(h); },
       {[](void* h) { return du_zadero_color_convert_set_size(h, 16, 16); },
        [](void* h) {
          // One and a half bytes a pixel: 256 for brightness and 128 for chroma, 384 in total.
          unsigned char nv21[16 * 16 * 3 / 2] = {};
          return du_zadero_nv21_buffer_to_rgba_tex(h, 16, 16, 0, 0, nv21, 1);
        },
        [](void* h) {
          const gx_multiplane_image_t image = Nv21();
          return du_zadero_convert_yuv_buffer_2_rgba_tex(h, &image, 0, 0, 1);
        },
        [](void* h) { return du_zadero_rgba_tex_to_nv21_tex(h, 1, 16, 16, g_out); },
        [](void* h) {
          // Here the image describes where the output goes. GRAY8 has a single plane, so the
          // others stay null, and 16 rows of 16 bytes take 256 of the 1024 bytes in g_out.
          gx_multiplane_image_t image{};
          image.planes[0] = g_out;
          image.strides[0] = 16;
          image.width = 16;
          image.height = 16;
          image.pixel_format = GX_PIX_FMT_GRAY8;
          return du_zadero_convert_rgba_tex_2_gray8_buffer(h, 1, &image);
        }}},
      {"gl_filter",
       [](void** out) { return du_zadero_gl_filter_create(out); },
       [](void* h) { du_zadero_gl_filter_destroy(h); return 0; },
       {[](void* h) { return du_zadero_gl_filter_set_param(h, 0, 0.5f); },
        [](void* h) { return du_zadero_gl_filter_get_param(h, 0, &g_value); },
        [](void* h) { return du_zadero_gl_filter_reset_output_buffer_cache(h); },
        [](void* h) { return du_zadero_gl_filter_set_style(h, "/none"); },
        [](void* h) { return du_zadero_gl_filter_set_style_from_buffer(h, kBytes, 4); },
        [](void* h) {
          return du_zadero_gl_filter_process_texture_and_output_buffer(h, 0, 16, 16, 0, g_out,
                                                                       GX_PIX_FMT_RGBA8888);
        }}},
  };
}

// Writes the pointer with %p so that the text can be searched for in the log. The checks hold only
// while the library prints "handle " and the pointer in this same form, for null as well, whose %p
// text depends on the C library.
std::string HandleNamed(const void* handle) {
  char pointer[32];
  std::snprintf(pointer, sizeof(pointer), "%p", handle);
  return std::string("handle ") + pointer;
}

// A -2 the caller can read the cause of: an error line naming the pointer.
void ExpectHandleRefusalLogged(const std::string& log, const void* handle) {
  // Keeps the position of the first mention, because the next check searches backwards from it.
  const size_t at = log.find(HandleNamed(handle));
  EXPECT_NE(at, std::string::npos) << "log: " << log;
  // rfind with a start position finds the last match that begins at or before it, so the error
  // prefix has to come ahead of the pointer. In "error ==== handle P" the pointer text is at 11
  // and the prefix is found at 0; a prefix that merely follows the pointer does not count.
  EXPECT_NE(log.rfind("error ==== ", at), std::string::npos) << "log: " << log;
}

// Destroying a null or already destroyed handle is harmless, so it writes
// no refusal: a log full of them would hide the refusals that matter.
void ExpectNoHandleRefusalLogged(const std::string& log, const void* handle) {
  EXPECT_EQ(log.find(HandleNamed(handle)), std::string::npos) << "log: " << log;
}

class HandleRegistryTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. A context is current for one thread, and the
  // tests run on this same thread, so the calls on live handles find it.
  static void SetUpTestSuite() { ASSERT_EQ(outside_make_context_current(), 0); }
};

TEST_F(HandleRegistryTest, DestroyedForeignAndUnknownHandlesAreRefusedByEveryExport) {
  const std::vector<Family> families = Families();
  // A handle of another family: a live human-action handle.
  void* foreign = nullptr;
  // Made before the loop and kept alive to its end, so a refusal of it must come from its family
  // and not from its being dead.
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &foreign), 0);
  // A real, aligned address of 64 zeroed bytes on the stack. It is neither null nor misaligned, so
  // refusing it takes knowledge of which handles were given out.
  long long never_made[8] = {};
  dz_exports::LogFile log("handles");
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    // The pointers that once were, or never were, live (null handles are
    // each family's own argument rule: some entries answer -1 for them).
    std::vector<void*> bad = {never_made};
    // In its own family the foreign handle is valid: the calls would not answer -2, and the
    // destroy below would free it while later rows still need it.
    if (std::string(family.name) != "human_action") bad.push_back(foreign);
    // Holds the live handle first, and earns its name after the drop. Like the list of bad
    // pointers it is new for each family, since a later create may be given the same address
    // again.
    void* destroyed = nullptr;
    if (family.make != nullptr) {
      ASSERT_EQ(family.make(&destroyed), 0);
      ASSERT_NE(destroyed, nullptr);
      // A live handle passes the check (whatever the call then answers).
      for (size_t i = 0; i < family.calls.size(); ++i) {
        // Checks just that the code is not -2. Many arguments name nothing real, so other errors
        // are fine here; without this loop an export that refused every handle would pass the
        // test.
        EXPECT_NE(family.calls[i](destroyed), -2) << "call " << i << " on a live handle";
      }
      for (Touch touch : family.touches) touch(destroyed);
      for (const Fixed& f : family.fixed) EXPECT_EQ(f.call(destroyed), f.code) << "live";
      // Comes after the live calls and before the handle joins the bad ones. No handle is created
      // between here and the end of the bad loop, so the address cannot become valid again
      // meanwhile.
      EXPECT_EQ(family.drop(destroyed), 0);
      bad.push_back(destroyed);
    }
    // Most families go round three times: never made, foreign, destroyed. The human_action row
    // lacks the foreign handle and the face_attribute row the destroyed one, so they go round
    // twice.
    for (void* handle : bad) {
      for (size_t i = 0; i < family.calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        // The text returned here is thrown away, so that a line from an earlier call with the same
        // pointer cannot satisfy the check after this one.
        log.Fresh();
        EXPECT_EQ(family.calls[i](handle), -2) << "on " << handle;
        ExpectHandleRefusalLogged(log.Fresh(), handle);
      }
      for (Touch touch : family.touches) touch(handle);
      for (const Fixed& f : family.fixed) EXPECT_EQ(f.call(handle), f.code) << handle;
      // A second destroy (or one of a pointer never made) frees nothing.
      log.Fresh();
      // The log is emptied just before, because the exports above may have named this same pointer
      // in a refusal, which would fail the check that the destroy stays silent.
      const int dropped = family.drop(handle);
      EXPECT_TRUE(dropped == 0 || dropped == -2) << dropped;
      ExpectNoHandleRefusalLogged(log.Fresh(), handle);
    }
    // A null handle: refused as a bad argument or a bad handle, never used.
    for (size_t i = 0; i < family.calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i) + " on null");
      log.Fresh();
      const int code = family.calls[i](nullptr);
      // Null may be refused as an argument, -1, or as a handle, -2. The log line is asked for in
      // the second case alone; after a -1 the unread text is dropped when the next round begins.
      if (code == -2) ExpectHandleRefusalLogged(log.Fresh(), nullptr);
      // Looks the call's index up in the family's list. For object_tracker the list is {0}, so on
      // call 0, the reset, an answer of 0 is accepted, while the same answer from call 1 fails.
      const bool nothing = std::find(family.null_is_nothing.begin(), family.null_is_nothing.end(),
                                     i) != family.null_is_nothing.end();
      EXPECT_TRUE(code == -1 || code == -2 || (nothing && code == 0))
          << "call " << i << " on null: " << code;
    }
    for (Touch touch : family.touches) touch(nullptr);
    for (const Fixed& f : family.fixed) {
      const int code = f.call(nullptr);
      EXPECT_TRUE(code == f.code || code == -1) << "null: " << code;
    }
    log.Fresh();
    // Whichever of the three codes comes back, the log must not name the null handle: a destroy of
    // null may report an error to its caller but writes no refusal.
    const int dropped = family.drop(nullptr);
    EXPECT_TRUE(dropped == 0 || dropped == -1 || dropped == -2) << dropped;
    ExpectNoHandleRefusalLogged(log.Fresh(), nullptr);
  }
  // Released last, since each family after human_action was given it as a live handle of the wrong
  // kind.
  du_zadero_human_action_destroy(foreign);
}

// Both handles are alive throughout the checks, so a refusal here can rest on the family alone.
// The same query is used in both directions, and then on the right family to show that it does
// work there.
TEST_F(HandleRegistryTest, HandlesOfOneFamilyStayApart) {
  // Sticker and makeup handles are the same kind of engine inside, but one
  // is not accepted for the other.
  void* sticker = nullptr;
  void* makeup = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  unsigned long long bits = 0;
  EXPECT_EQ(du_zadero_makeup_get_trigger_action(sticker, &bits), -2);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(makeup, &bits), -2);
  // The handle just refused by the makeup export still answers its own family, so the refusal
  // neither changed nor dropped it.
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(sticker, &bits), 0);
  du_zadero_makeup_destroy(sticker);  // not a makeup handle: nothing freed
  // The makeup destroy returns nothing to check, so this second query is what shows that the
  // sticker survived it.
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(sticker, &bits), 0);
  du_zadero_sticker_destroy(sticker);
  du_zadero_makeup_destroy(makeup);
}

}  // namespace
