/* Beautify interface: one handle smooths, whitens, reddens, sharpens and
 * clears faces, adjusts contrast and saturation, blurs the background and
 * reshapes faces on the GPU. Every call runs on the caller's thread with the
 * GL context of the first processing call current; none takes a lock. */
#ifndef DU_ZADERO_BEAUTIFY_H
#define DU_ZADERO_BEAUTIFY_H

#include "du_zadero_common.h"
#include "du_zadero_human_action.h"

/* Parameter ids of du_zadero_beautify_setparam. */
typedef enum gx_beautify_type {
  GX_BEAUTIFY_REDDEN_STRENGTH = 1,        /* stored halved */
  GX_BEAUTIFY_SMOOTH_MODE = 2,            /* value truncated to an int */
  GX_BEAUTIFY_SMOOTH_STRENGTH = 3,        /* [0, 1] */
  GX_BEAUTIFY_WHITEN_STRENGTH = 4,        /* [0, 1]; selects whiten mode 0 */
  GX_BEAUTIFY_ENLARGE_EYE_RATIO = 5,      /* reshape ids 5-7, 11-13, 15, 19-41 */
  GX_BEAUTIFY_SHRINK_FACE_RATIO = 6,
  GX_BEAUTIFY_SHRINK_JAW_RATIO = 7,
  GX_BEAUTIFY_CONTRAST_STRENGTH = 8,
  GX_BEAUTIFY_SATURATION_STRENGTH = 9,    /* stored halved */
  GX_BEAUTIFY_DEHIGHLIGHT_STRENGTH = 10,  /* stored, starts no stage */
  GX_BEAUTIFY_NARROW_FACE_STRENGTH = 11,
  GX_BEAUTIFY_ROUND_EYE_RATIO = 12,
  GX_BEAUTIFY_SHRINK_CHEEKBONE_RATIO = 13,
  GX_BEAUTIFY_SHARPEN_STRENGTH = 14,
  GX_BEAUTIFY_THINNER_HEAD_RATIO = 15,
  GX_BEAUTIFY_WHITEN2_STRENGTH = 16,      /* [0, 1]; selects whiten mode 1 */
  GX_BEAUTIFY_WHITEN3_STRENGTH = 17,      /* [0, 1]; selects whiten mode 2 */
  GX_BEAUTIFY_CLEAR_STRENGTH = 18,
  GX_BEAUTIFY_SHRINK_JAWBONE_RATIO = 19,
  GX_BEAUTIFY_NARROW_NOSE_RATIO = 20,
  GX_BEAUTIFY_NOSE_LENGTH_RATIO = 21,
  GX_BEAUTIFY_CHIN_LENGTH_RATIO = 22,
  GX_BEAUTIFY_MOUTH_SIZE_RATIO = 23,
  GX_BEAUTIFY_PHILTRUM_LENGTH_RATIO = 24,
  GX_BEAUTIFY_HAIRLINE_HEIGHT_RATIO = 25,
  GX_BEAUTIFY_THIN_FACE_SHAPE_RATIO = 26,
  GX_BEAUTIFY_EYE_DISTANCE_RATIO = 27,
  GX_BEAUTIFY_EYE_ANGLE_RATIO = 28,
  GX_BEAUTIFY_OPEN_CANTHUS_RATIO = 29,
  GX_BEAUTIFY_PROFILE_RHINOPLASTY_RATIO = 30,
  GX_BEAUTIFY_BRIGHT_EYE_RATIO = 31,
  GX_BEAUTIFY_REMOVE_DARK_CIRCLES_RATIO = 32,
  GX_BEAUTIFY_REMOVE_NASOLABIAL_FOLDS_RATIO = 33,
  GX_BEAUTIFY_WHITE_TEETH_RATIO = 34,
  GX_BEAUTIFY_APPLE_MUSLE_RATIO = 35,
  GX_BEAUTIFY_OPEN_EXTERNAL_CANTHUS_RATIO = 36,
  GX_BEAUTIFY_SHRINK_ROUND_FACE_RATIO = 37,
  GX_BEAUTIFY_SHRINK_LONG_FACE_RATIO = 38,
  GX_BEAUTIFY_SHRINK_GODDESS_FACE_RATIO = 39,
  GX_BEAUTIFY_SHRINK_NATURAL_FACE_RATIO = 40,
  GX_BEAUTIFY_SHRINK_WHOLE_HEAD_RATIO = 41,
  GX_BEAUTIFY_BOKEH_MODE = 60,            /* value truncated to an int */
  GX_BEAUTIFY_BOKEH_STRENGTH = 61,
  GX_BEAUTIFY_OUTPUT_OPTION = 1000        /* accepted, no effect */
} gx_beautify_type;

typedef struct _GX_NEW_BEAUTIFY_T* du_zadero_beautify_handle_t;

/* 0; -1 for a null out; -3 when the handle cannot be allocated. */
DU_ZADERO_API int du_zadero_beautify_create(du_zadero_beautify_handle_t* out);
DU_ZADERO_API int du_zadero_beautify_destroy(du_zadero_beautify_handle_t handle);
/* Whitening ids also select the whiten mode. -1 for an unknown id or a value
 * that is not finite. */
DU_ZADERO_API int du_zadero_beautify_setparam(du_zadero_beautify_handle_t handle, int type,
                                              float value);
/* -1 for a value that is not finite. */
DU_ZADERO_API int du_zadero_beautify_set_config(du_zadero_beautify_handle_t handle, int type,
                                                float value);
/* -1 for a null out or a type never set. Type 0 switches the skin mask of
 * whitening on (|value| above the float epsilon). */
DU_ZADERO_API int du_zadero_beautify_get_config(du_zadero_beautify_handle_t handle, int type,
                                                float* out);
DU_ZADERO_API int du_zadero_beautify_get_detect_config(du_zadero_beautify_handle_t handle,
                                                       unsigned long long* out);
/* A beautify resource package (zip) with external whiten and redden tables;
 * a null path returns to the built-in tables. -7 for a path that cannot be
 * opened; -8 for one that opens but gives no resource: no regular file (a
 * folder, a device), an empty file or one above 64 MiB. The tables become
 * textures of the handle's GL context (the one current now if it has none
 * yet): -100, nothing loaded, with another context or none current. */
DU_ZADERO_API int du_zadero_beautify_load_resource(du_zadero_beautify_handle_t handle,
                                                   const char* path);
DU_ZADERO_API int du_zadero_beautify_load_resource_from_buffer(du_zadero_beautify_handle_t handle,
                                                               const char* data, int length);
/* Frames: -2 for a null or destroyed handle; -1 for a rotation outside
 * 0-3, sides beyond the context's texture limit, a source or destination
 * that is not a texture of the current context, an output format outside
 * 0-7 (the float format too) or of 4:2:0 (I420, NV12, NV21) for a frame
 * with an odd side, or a detection_out (other than detection)
 * that does not hold as many faces as detection (make it with
 * du_zadero_human_action_copy), and, while a bokeh strength
 * (GX_BEAUTIFY_BOKEH_STRENGTH) above 0.001 is set, a detection with no
 * figure segment (no p_segments, or no p_segments->p_figure): the bokeh
 * blurs around the figure mask. du_zadero_beautify_get_detect_config asks
 * for that mask only above 0.005: a strength in between needs it all the
 * same. -100 without a GL context. Grey has no read-back: -4, once the
 * frame is drawn. */
DU_ZADERO_API int du_zadero_beautify_process_texture(
    du_zadero_beautify_handle_t handle, unsigned int source, int width, int height, int rotate,
    const du_zadero_human_action_t* detection, unsigned int destination,
    du_zadero_human_action_t* detection_out);
DU_ZADERO_API int du_zadero_beautify_process_and_output_texture(
    du_zadero_beautify_handle_t handle, unsigned int source, int width, int height, int rotate,
    const du_zadero_human_action_t* detection, unsigned int destination,
    unsigned char* output_buffer, int output_format, du_zadero_human_action_t* detection_out);
DU_ZADERO_API int du_zadero_beautify_reset_output_buffer_cache(
    du_zadero_beautify_handle_t handle);
/* The output image is the call's only output: a failed read-back is the
 * result. Input rows are read at their stride: -1 for one shorter than a
 * row, 0 included. */
DU_ZADERO_API int du_zadero_beautify_process_buffer(
    du_zadero_beautify_handle_t handle, const unsigned char* image, int pixel_format, int width,
    int height, int stride, int rotate, const du_zadero_human_action_t* detection,
    unsigned char* output_image, int output_format, du_zadero_human_action_t* detection_out);
/* Not available: -40 for every call, a null handle too. */
DU_ZADERO_API int du_zadero_beautify_process_picture(du_zadero_beautify_handle_t handle,
                                                     const unsigned char* image,
                                                     int pixel_format, int width, int height,
                                                     int stride, unsigned char* output_image,
                                                     int output_format);

#endif
