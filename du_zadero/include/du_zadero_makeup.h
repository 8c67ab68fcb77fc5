/* Makeup interface: makeup looks loaded by makeup type into a sticker
 * engine, rendered per frame, tuned and re-coloured per type. Results: 0
 * success; -1 invalid argument; -2 null handle; -3 out of memory; -4 an
 * internal failure; -100 wrong GL context; package loading codes as the
 * loader gives them (-7 for a path that names no file). */
#ifndef DU_ZADERO_MAKEUP_H
#define DU_ZADERO_MAKEUP_H

#include "du_zadero_common.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image.h"

typedef void* du_zadero_makeup_handle_t;

/* Makeup types: the eight named below. Every call that takes a type takes
 * any int as a key of its own: another value holds, replaces, tunes and
 * re-colours its packages just as a named type does, and log lines name it
 * "Unknown Makeup Type: " and its number. Only set_smooth_strength serves
 * one type alone (3). */
#define GX_MAKEUP_TYPE_EYE 1
#define GX_MAKEUP_TYPE_FACE 2
#define GX_MAKEUP_TYPE_LIP 3
#define GX_MAKEUP_TYPE_NOSE 4
#define GX_MAKEUP_TYPE_BROW 5
#define GX_MAKEUP_TYPE_EYELINER 6
#define GX_MAKEUP_TYPE_EYELASH 7
#define GX_MAKEUP_TYPE_EYEBALL 8

DU_ZADERO_API int du_zadero_makeup_create(du_zadero_makeup_handle_t* handle);
DU_ZADERO_API void du_zadero_makeup_destroy(du_zadero_makeup_handle_t handle);
/* Replaces the type's packages: they are removed first, whatever becomes of
 * the new one (one that cannot be loaded leaves the type without packages
 * and answers its code); a null or empty path without buffer only removes
 * them (-1). A negative buffer length is refused before anything is
 * removed. *package_id is written on success only. */
DU_ZADERO_API int du_zadero_makeup_set_makeup_for_type(du_zadero_makeup_handle_t handle, int type,
                                                       const char* path, int* package_id);
DU_ZADERO_API int du_zadero_makeup_set_makeup_for_type_from_buffer(
    du_zadero_makeup_handle_t handle, int type, const void* data, int length, int* package_id);
/* Adds a package for the type, keeping the others. */
DU_ZADERO_API int du_zadero_makeup_add_makeup_for_type(du_zadero_makeup_handle_t handle, int type,
                                                       const char* path, int* package_id);
DU_ZADERO_API int du_zadero_makeup_add_makeup_for_type_from_buffer(
    du_zadero_makeup_handle_t handle, int type, const void* data, int length, int* package_id);
/* -1 for a package id that is not loaded. */
DU_ZADERO_API int du_zadero_makeup_remove_makeup(du_zadero_makeup_handle_t handle,
                                                 int package_id);
DU_ZADERO_API void du_zadero_makeup_clear_makeups(du_zadero_makeup_handle_t handle);
DU_ZADERO_API int du_zadero_makeup_get_trigger_action(du_zadero_makeup_handle_t handle,
                                                      unsigned long long* out);
/* Measures the share of dark pixels in the first face's box (0.5 without a
 * face) and hands it to the renderer. -1 for a frame outside the frame
 * limit or a format outside gx_pixel_format. Frames drawn by the process
 * calls: -1 for a rotation outside 0-3, sides beyond the context's texture
 * limit, a name that is not a texture of the current context or a read-back
 * format outside 0-7 (the float format too) or of 4:2:0 (I420, NV12, NV21)
 * for a frame with an odd side, all before drawing. Grey has no read-back:
 * -4, once
 * the frame is drawn. */
DU_ZADERO_API int du_zadero_makeup_prepare(du_zadero_makeup_handle_t handle,
                                           const unsigned char* image, int pixel_format,
                                           int width, int height, int stride,
                                           const du_zadero_human_action_t* detection);
DU_ZADERO_API int du_zadero_makeup_update_internal_mask(du_zadero_makeup_handle_t handle,
                                                        const du_zadero_human_action_t* first,
                                                        const du_zadero_human_action_t* second,
                                                        int width, int height, int rotate);
DU_ZADERO_API int du_zadero_makeup_process_texture(du_zadero_makeup_handle_t handle,
                                                   unsigned int input, int width, int height,
                                                   int rotate,
                                                   const du_zadero_human_action_t* detection,
                                                   unsigned int output);
DU_ZADERO_API int du_zadero_makeup_process_and_output_texture(
    du_zadero_makeup_handle_t handle, unsigned int input, int width, int height, int rotate,
    const du_zadero_human_action_t* detection, unsigned int output, unsigned char* buffer,
    int pixel_format);
DU_ZADERO_API void du_zadero_makeup_set_strength_for_type(du_zadero_makeup_handle_t handle,
                                                          int type, float strength);
/* Lip (type 3) only. */
DU_ZADERO_API void du_zadero_makeup_set_smooth_strength(du_zadero_makeup_handle_t handle,
                                                        int type, float strength);
DU_ZADERO_API int du_zadero_makeup_set_performance_hint(du_zadero_makeup_handle_t handle,
                                                        int hint);
/* RGBA, NV12, NV21 or BGRA picture of the type's single-picture package. */
DU_ZADERO_API void du_zadero_makeup_set_resource_for_type(du_zadero_makeup_handle_t handle,
                                                          int type, int package_id,
                                                          const gx_image_t* image);
DU_ZADERO_API int du_zadero_makeup_reset_output_buffer_cache(du_zadero_makeup_handle_t handle);
/* param 0: the makeup switch (clear textures by upload). */
DU_ZADERO_API int du_zadero_makeup_set_param(du_zadero_makeup_handle_t handle, int param,
                                             int value);

#endif
