/* Sticker interface: an engine of effect packages and their modules, with
 * per-module parameters, hand-built playback transitions and per-frame
 * processing of camera textures. Results: 0 success; -1 invalid argument;
 * -2 null handle; -3 out of memory or capacity; -4 not available, unknown
 * module (where stated) or an internal failure; -100 wrong GL context;
 * package loading codes as the loader gives them. */
#ifndef DU_ZADERO_STICKER_H
#define DU_ZADERO_STICKER_H

#include <stdbool.h>

#include "du_zadero_animal_face.h"
#include "du_zadero_common.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image.h"

/* Optional per-frame custom input (24 bytes). */
typedef struct du_zadero_input_params {
  float camera_quaternion[4]; /* x, y, z, w */
  unsigned char camera_flag;  /* handed to the render pass unchanged */
  int custom_event;           /* non-zero raises a custom event for the frame */
} du_zadero_input_params;

/* One hot-link region of the last rendered frame. */
typedef struct gx_sticker_hotlink_info_t {
  char name[64];     /* module base name, NUL-terminated; empty when 64 or longer */
  float corners[8];  /* four (x, y) corner points in output pixels */
} gx_sticker_hotlink_info_t;

typedef void* du_zadero_sticker_handle_t;

/* One live module. */
typedef struct gx_sticker_module_info_t {
  int module_id;
  int package_id; /* -1: none */
  int module_type;
  bool enabled;
  char name[128]; /* at most 127 characters, NUL-terminated */
} gx_sticker_module_info_t;

/* One trigger of a hand-built transition. */
typedef struct gx_transition_trigger_t {
  int type;                 /* 1 module state, 2 human action, 3 custom */
  unsigned long long value; /* state, action mask or custom mask */
  int module_id;            /* type 1: the watched module */
  bool flag;                /* type 2: the action event's flag */
} gx_transition_trigger_t;

typedef struct gx_transition_condition_t {
  int module_id;
  int pre_state; /* 1 first_frame ... 5 invisible */
  gx_transition_trigger_t* triggers;
  int trigger_count;
} gx_transition_condition_t;

/* Timing of a hand-built transition's target state. */
typedef struct gx_module_state_param_t {
  int fading_frame;
  int delay_frame;
  int lasting_frame;
  int loop_count;
} gx_module_state_param_t;

DU_ZADERO_API int du_zadero_sticker_create(du_zadero_sticker_handle_t* handle);
DU_ZADERO_API void du_zadero_sticker_destroy(du_zadero_sticker_handle_t handle);
/* Kept for source compatibility: they do nothing and answer 0 for every
 * handle. Packages come with the add calls, or with create_module and
 * move_module_to_package, which take any package id and register it when
 * no package has it. */
DU_ZADERO_API int du_zadero_sticker_create_package(du_zadero_sticker_handle_t handle);
DU_ZADERO_API int du_zadero_sticker_get_packages(du_zadero_sticker_handle_t handle);
DU_ZADERO_API int du_zadero_sticker_create_module(du_zadero_sticker_handle_t handle,
                                                  int module_type, int package_id,
                                                  int* module_id);
/* *package_id: the new package's id. A call that gets as far as loading sets
 * it to -1 when the package is not added; a bad handle, a null path or
 * buffer or a length below 1 leave it as it was. */
DU_ZADERO_API int du_zadero_sticker_add_package(du_zadero_sticker_handle_t handle,
                                                const char* path, int* package_id);
DU_ZADERO_API int du_zadero_sticker_add_package_from_buffer(du_zadero_sticker_handle_t handle,
                                                            const void* data, int length,
                                                            int* package_id);
/* Removes the loaded packages, then adds the one given; a null path only
 * removes them. The removal stands whatever becomes of the new package: one
 * that cannot be loaded (a missing file, bytes that are no package, a buffer
 * of 1 to 4 bytes) leaves the handle without packages and answers its code.
 * A null buffer or a length below 1 is refused (-1) before anything is
 * removed. */
DU_ZADERO_API int du_zadero_sticker_change_package(du_zadero_sticker_handle_t handle,
                                                   const char* path, int* package_id);
DU_ZADERO_API int du_zadero_sticker_change_package_from_buffer(du_zadero_sticker_handle_t handle,
                                                               const void* data, int length,
                                                               int* package_id);
DU_ZADERO_API int du_zadero_sticker_remove_package(du_zadero_sticker_handle_t handle,
                                                   int package_id);
DU_ZADERO_API void du_zadero_sticker_clear_packages(du_zadero_sticker_handle_t handle);
DU_ZADERO_API int du_zadero_sticker_replay_package(du_zadero_sticker_handle_t handle,
                                                   int package_id);
DU_ZADERO_API int du_zadero_sticker_move_module_to_package(du_zadero_sticker_handle_t handle,
                                                           int module_id, int package_id);
/* An id of no module is nothing to remove: 0 (as for clear_module_transition);
 * move_module_to_package (for its module id), replay_package and
 * remove_package answer -1 for an id they do not know. */
DU_ZADERO_API int du_zadero_sticker_remove_module(du_zadero_sticker_handle_t handle,
                                                  int module_id);
/* *count: capacity in, entries written out. -3 when the capacity is short:
 * the first *count modules are written all the same and *count is left as
 * it was. */
DU_ZADERO_API int du_zadero_sticker_get_modules(du_zadero_sticker_handle_t handle,
                                                gx_sticker_module_info_t* modules, int* count);
DU_ZADERO_API int du_zadero_sticker_get_needed_input_params(du_zadero_sticker_handle_t handle,
                                                            int* out);
DU_ZADERO_API int du_zadero_sticker_get_trigger_action(du_zadero_sticker_handle_t handle,
                                                       unsigned long long* out);
DU_ZADERO_API int du_zadero_sticker_get_animal_detect_config(du_zadero_sticker_handle_t handle,
                                                             unsigned long long* out);
DU_ZADERO_API int du_zadero_sticker_update_internal_mask(du_zadero_sticker_handle_t handle,
                                                         const du_zadero_human_action_t* first,
                                                         const du_zadero_human_action_t* second,
                                                         int width, int height, int rotate);
/* Frames: -1 for rotations outside 0-3, sides beyond the context's texture
 * limit, names that are not textures of the current context, or a read-back
 * format outside 0-7 (the float format too) or of 4:2:0 (I420, NV12, NV21)
 * for a frame with an odd side, all before drawing. Grey has no read-back:
 * -4, once
 * the frame is drawn. mirror: the frame is a mirror image (a front camera's),
 * detected as it is: a 2D sticker on a face, hand or other target is drawn as
 * the mirror image, about its anchor, of the sticker on the unmirrored frame;
 * a screen or whole-frame sticker is flipped where it stands. The _both
 * entries take animal_count animal faces: none is a count of 0 (the list
 * null or not); a negative count, or one above 0 with a null list, is -1
 * before the frame is drawn. */
DU_ZADERO_API int du_zadero_sticker_process_texture(du_zadero_sticker_handle_t handle,
                                                    unsigned int input, int width, int height,
                                                    int rotate, int rotate2, bool mirror,
                                                    const du_zadero_human_action_t* detection,
                                                    const du_zadero_input_params* custom,
                                                    unsigned int output);
DU_ZADERO_API int du_zadero_sticker_process_texture_both(
    du_zadero_sticker_handle_t handle, unsigned int input, int width, int height, int rotate,
    int rotate2, bool mirror, const du_zadero_human_action_t* detection,
    const du_zadero_input_params* custom, const struct gx_animal_face_t* animals,
    int animal_count, unsigned int output);
DU_ZADERO_API int du_zadero_sticker_process_and_output_texture(
    du_zadero_sticker_handle_t handle, unsigned int input, int width, int height, int rotate,
    int rotate2, bool mirror, const du_zadero_human_action_t* detection,
    const du_zadero_input_params* custom, unsigned int output, unsigned char* buffer,
    int pixel_format);
/* The name is spelt so. */
DU_ZADERO_API int du_zadero_sticker_process_and_outout_texture_both(
    du_zadero_sticker_handle_t handle, unsigned int input, int width, int height, int rotate,
    int rotate2, bool mirror, const du_zadero_human_action_t* detection,
    const du_zadero_input_params* custom, const struct gx_animal_face_t* animals,
    int animal_count, unsigned int output, unsigned char* buffer, int pixel_format);
/* The regions of the last frame; valid until the handle's next frame. */
DU_ZADERO_API int du_zadero_sticker_get_hotlink_info(du_zadero_sticker_handle_t handle,
                                                     gx_sticker_hotlink_info_t** infos,
                                                     int* count);
DU_ZADERO_API int du_zadero_sticker_set_waiting_material_loaded(du_zadero_sticker_handle_t handle,
                                                                bool wait);
/* Milliseconds between the frames of 2D stickers of packages before version
 * 3.0 (0 or less: 40); later packages step at their own frame rate. -1 for
 * an interval that is not finite. */
DU_ZADERO_API int du_zadero_sticker_set_min_interval(du_zadero_sticker_handle_t handle,
                                                     float interval_ms);
DU_ZADERO_API int du_zadero_sticker_set_performance_hint(du_zadero_sticker_handle_t handle,
                                                         int hint);
DU_ZADERO_API int du_zadero_sticker_release_gl_resource(du_zadero_sticker_handle_t handle);
DU_ZADERO_API int du_zadero_sticker_reset_output_buffer_cache(du_zadero_sticker_handle_t handle);

/* Parameters by type. A type that none of these calls knows (99999, say)
 * changes nothing and writes nothing to the outputs, and is answered so:
 * the int setter 0 from type 100 up on a live module (-1 for a type below
 * 100 other than 0, the memory budget, or for an unknown module); the float
 * setter 0 on a live module (-4 for an unknown one); the bool and pointer
 * setters 0 whatever the module (the pointer setter logs "invalid param
 * type: <type>"); the array setter and getter 0 on a live module that is
 * not a 2D sticker (-1 on one), the array size 0 on any live module (all
 * three -1 for an unknown module); the str setter and the int and bool
 * getters -1. The uint and ull setters and the uint, ull, float, str and
 * pointer getters are not implemented: -4 for every call. */
DU_ZADERO_API int du_zadero_sticker_set_param_int(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, int value);
DU_ZADERO_API int du_zadero_sticker_set_param_uint(du_zadero_sticker_handle_t handle,
                                                   int module_id, int type, unsigned int value);
DU_ZADERO_API int du_zadero_sticker_set_param_ull(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type,
                                                  unsigned long long value);
DU_ZADERO_API int du_zadero_sticker_set_param_float(du_zadero_sticker_handle_t handle,
                                                    int module_id, int type, float value);
DU_ZADERO_API int du_zadero_sticker_set_param_bool(du_zadero_sticker_handle_t handle,
                                                   int module_id, int type, bool value);
DU_ZADERO_API int du_zadero_sticker_set_param_str(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, const char* value);
/* Callbacks by type (module_id is not read; a null value clears the slot),
 * each called with the sticker handle first, cast to its own signature:
 *   2 sound load:  void (*)(void* handle, const void* data, const char* sound,
 *                  int length), the sound's bytes valid during the call only
 *   3 sound play:  void (*)(void* handle, const char* sound, int loops)
 *   4 pause, 5 stop, 7 unload, 10 resume: void (*)(void* handle, const char* sound)
 *   9 package state: void (*)(void* handle, const char* package, int package_id,
 *                  int state, int play_count), state 1 playing, 2 stopped,
 *                  3 target lost
 *   106 module state: void (*)(void* handle, const char* module, int module_id,
 *                  int state, int frame, int target_id,
 *                  unsigned long long detect_config), state 1 first_frame ...
 *                  5 invisible; detect_config the 2D sticker's target word
 *                  (a face placement 0x1, 0x2 or 0x4, a hand gesture's bits,
 *                  0x10000 the whole frame, 0 the screen; 1 cat, 16 dog) or
 *                  0 for a sound
 *   112 frame event: int (*)(void* handle, const char* module, int frame),
 *                  its result not read
 * Callbacks set here run on the thread of the call that fires them and may
 * call any function of the handle they are given, destroy included: what
 * they release is freed once the library's outermost call returns. Calls on
 * one handle run one at a time: a callback must not wait for another
 * thread's call on its handle, a destroy excepted (it never waits). Nor may
 * the callbacks of two handles, each rendering on its own thread, call each
 * other's handle (a destroy excepted): each call then waits for the other
 * handle, held by a render that waits in its own callback, for ever. Calls
 * one way (A's callbacks call B, and nothing B's callbacks do leads back to
 * A) are fine. */
DU_ZADERO_API int du_zadero_sticker_set_param_ptr(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, void (*value)(void));
DU_ZADERO_API int du_zadero_sticker_set_param_array(du_zadero_sticker_handle_t handle,
                                                    int module_id, int type, const void* values,
                                                    int count);
DU_ZADERO_API int du_zadero_sticker_get_param_int(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, int* out);
DU_ZADERO_API int du_zadero_sticker_get_param_uint(du_zadero_sticker_handle_t handle,
                                                   int module_id, int type, unsigned int* out);
DU_ZADERO_API int du_zadero_sticker_get_param_ull(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type,
                                                  unsigned long long* out);
DU_ZADERO_API int du_zadero_sticker_get_param_float(du_zadero_sticker_handle_t handle,
                                                    int module_id, int type, float* out);
DU_ZADERO_API int du_zadero_sticker_get_param_bool(du_zadero_sticker_handle_t handle,
                                                   int module_id, int type, bool* out);
DU_ZADERO_API int du_zadero_sticker_get_param_str(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, char* out, int length);
DU_ZADERO_API int du_zadero_sticker_get_param_ptr(du_zadero_sticker_handle_t handle,
                                                  int module_id, int type, void** out);
/* count values (32-bit each) into out; count must be at least 1 (-1, and
 * a line). A count unlike the list's length (get_param_array_size) writes
 * nothing, logs a line and still answers 0, as does a face-stretch module
 * with no new points: out must hold count values. */
DU_ZADERO_API int du_zadero_sticker_get_param_array(du_zadero_sticker_handle_t handle,
                                                    int module_id, int type, int count,
                                                    void* out);
DU_ZADERO_API int du_zadero_sticker_get_param_array_size(du_zadero_sticker_handle_t handle,
                                                         int module_id, int type, int* out);
/* Moves module_id to target_state (1 first_frame ... 5 invisible) with the
 * timing once the condition holds. -1 for a null condition or timing, a
 * negative trigger_count or null triggers with a positive count; -4 for an
 * unknown module_id. States and trigger types are not checked against
 * their sets: a target state outside 1-5 is taken without timing, a
 * condition's pre_state and module_id as given, and triggers of a type
 * other than 1-3 are skipped. *transition_id (may be null): the new id. */
DU_ZADERO_API int du_zadero_sticker_add_module_transition(
    du_zadero_sticker_handle_t handle, int module_id, int target_state,
    const gx_transition_condition_t* condition, const gx_module_state_param_t* timing,
    int* transition_id);
DU_ZADERO_API int du_zadero_sticker_clear_module_transition(du_zadero_sticker_handle_t handle,
                                                            int module_id);
DU_ZADERO_API int du_zadero_sticker_remove_transition(du_zadero_sticker_handle_t handle,
                                                      int transition_id);

#endif
