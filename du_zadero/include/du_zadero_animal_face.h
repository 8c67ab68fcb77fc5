/* Cat and dog faces: the face record, the operations on arrays of it, and the
 * tracking handle that finds and follows the faces in camera frames.
 *
 * Records handed out by a tracking handle (and their key points) belong to the
 * handle: valid until its next track call, model addition, reset or destroy.
 * Coordinates are pixels of the input frame. */
#ifndef DU_ZADERO_ANIMAL_FACE_H
#define DU_ZADERO_ANIMAL_FACE_H

#include "du_zadero_common.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image.h"

#define GX_ANIMAL_CAT 0
#define GX_ANIMAL_DOG 10

#ifndef GX_ANIMAL_FACE_T_DEFINED
#define GX_ANIMAL_FACE_T_DEFINED
/* One cat or dog face (natural alignment, fields in this order). */
typedef struct gx_animal_face_t {
  int id;                    /* target id of the species tracker */
  gx_rect_t rect;            /* cats: box of the key points; dogs: the tracker's box */
  float score;               /* alignment score */
  gx_pointf_t* p_key_points; /* cats 20, dogs 102; allocated with array new */
  int key_points_count;
  float side_values[2];      /* dogs: the alignment's per-side values; cats 0, 0 */
  float yaw;                 /* degrees */
  float pitch;               /* degrees */
  float roll;                /* degrees */
  int animal_type;           /* GX_ANIMAL_CAT or GX_ANIMAL_DOG */
} gx_animal_face_t;
#endif

/* Detection configuration bits of a track call. */
#define GX_DETECT_CAT_FACE 0x1
#define GX_DETECT_DOG_FACE 0x10

/* Parameter types of du_zadero_tracker_animal_face_setparam. */
#define GX_ANIMAL_PARAM_CAT_LIMIT 1
#define GX_ANIMAL_PARAM_CAT_DETECT_INTERVAL 2
#define GX_ANIMAL_PARAM_CAT_THRESHOLD 3
#define GX_ANIMAL_PARAM_DOG_LIMIT 101
#define GX_ANIMAL_PARAM_DOG_DETECT_INTERVAL 102
#define GX_ANIMAL_PARAM_DOG_THRESHOLD 103
#define GX_ANIMAL_PARAM_DETECT_LONG_SIDE 500

/* ---- Record operations (errors only logged) ----------------------------
 * As with the human-action results, a null array or a negative count is no
 * records (a key-point array likewise): the operation does nothing. */

/* Copies src_count records into the caller's dst records; each destination
 * gets its own key-point array (release it with du_zadero_animal_face_delete).
 * dst_count must equal src_count (else nothing is copied). The destination
 * records must be zeroed or hold key points of an earlier copy: an array of
 * the source's length is reused, any other is freed. */
DU_ZADERO_API void du_zadero_animal_face_copy(const gx_animal_face_t* src, int src_count,
                                              gx_animal_face_t* dst, int dst_count);
/* Frees the key-point arrays of the records; the records stay. */
DU_ZADERO_API void du_zadero_animal_face_delete(gx_animal_face_t* faces, int count);
/* Horizontal flip inside a frame `width` wide: left and right points trade
 * indices (a cat's eye centres 18 and 19 with its eyes), so that a mirrored
 * record reads as one tracked on the mirrored frame. */
DU_ZADERO_API void du_zadero_animal_face_mirror(int width, gx_animal_face_t* faces, int count);
/* Turns the records with a width x height frame (its sides before the turn)
 * clockwise, the roll with them; an orientation outside 0-3 changes nothing. */
DU_ZADERO_API void du_zadero_animal_face_rotate(int width, int height, gx_rotate_type orientation,
                                                gx_animal_face_t* faces, int count);
/* Scales boxes (rounded, saturated at the ends of int) and key points; a
 * scale that is not a positive finite number changes nothing. */
DU_ZADERO_API void du_zadero_animal_face_resize(gx_animal_face_t* faces, int count, float scale);

/* ---- Tracking handle ------------------------------------------------------ */

typedef void* du_zadero_animal_face_handle_t;

/* Creation configuration: bit 16 keeps all tracking on the calling thread,
 * bit 18 selects image mode. The model (path or buffer) may be absent (a
 * null path, a buffer size of 0; a null buffer with a size above 0, or a
 * negative size, is -1 and leaves no handle):
 * tracking a species whose package is not loaded answers 0 with no faces
 * for it and logs an error line ("... model not in memory!"): on every
 * call in image mode, on the 11th, 251st, 501st and so on in video mode. A
 * create given somewhere to put the handle sets it to null first, so a
 * failed one leaves null there. The bytes of a buffer (here and in
 * add_sub_model_from_buffer) are read during the call only. */
DU_ZADERO_API int du_zadero_tracker_animal_face_create(const char* model_path, unsigned int config,
                                                       du_zadero_animal_face_handle_t* out);
DU_ZADERO_API int du_zadero_tracker_animal_face_create_from_buffer(
    const unsigned char* buffer, int buffer_size, unsigned int config,
    du_zadero_animal_face_handle_t* out);
/* Packages named with "Cat" feed the cat tracker, with "Dog" the dog tracker. */
DU_ZADERO_API int du_zadero_tracker_animal_face_add_sub_model(du_zadero_animal_face_handle_t handle,
                                                              const char* model_path);
DU_ZADERO_API int du_zadero_tracker_animal_face_add_sub_model_from_buffer(
    du_zadero_animal_face_handle_t handle, const unsigned char* buffer, int buffer_size);
/* config: GX_ANIMAL_CAT or GX_ANIMAL_DOG; unloads that tracker's model (0
 * whether or not it had one); -1 for any other value. */
DU_ZADERO_API int du_zadero_tracker_animal_face_remove_model_by_config(
    du_zadero_animal_face_handle_t handle, int config);
/* stride and orientation as for du_zadero_human_action_detect (a stride of
 * 0 stands for packed rows; orientation: gx_rotate_type of the frame, the
 * quarter turns clockwise that make it upright); the faces come back in the
 * frame as handed in. */
DU_ZADERO_API int du_zadero_tracker_animal_face_track(
    du_zadero_animal_face_handle_t handle, const unsigned char* image, int pixel_format, int width,
    int height, int stride, gx_rotate_type orientation, unsigned int detect_config,
    gx_animal_face_t** p_faces, int* p_face_count);
DU_ZADERO_API int du_zadero_animal_face_detect_from_multi_plane_image(
    du_zadero_animal_face_handle_t handle, const gx_multiplane_image_t* image,
    gx_rotate_type orientation, unsigned int detect_config, gx_animal_face_t** p_faces,
    int* p_face_count);
/* Drops the tracked faces, the dogs' point histories and what earlier frames
 * left (the first frame with faces is aligned again as on a new handle):
 * the frames after it give a new handle's faces with the same models and
 * settings; the ids keep counting in video mode (in image mode every picture
 * numbers its faces from 0 again, reset or not). 0, or -2 for a null or
 * destroyed handle. */
DU_ZADERO_API int du_zadero_tracker_animal_face_reset(du_zadero_animal_face_handle_t handle);
/* Limits are clamped into 1-32 and the long side to at least 320 pixels;
 * a detect interval below 1 is refused. Each model added for a species
 * gives it a new tracker with that species' defaults: set its limit,
 * interval and threshold after its model (the long side stays). -1 for an id outside
 * GX_ANIMAL_PARAM_, such an interval or a value that is not finite;
 * tracking: -1 for an orientation outside 0-3; every call: -2 for a null or
 * destroyed handle. */
DU_ZADERO_API int du_zadero_tracker_animal_face_setparam(du_zadero_animal_face_handle_t handle,
                                                         int type, float value);
DU_ZADERO_API void du_zadero_tracker_animal_face_destroy(du_zadero_animal_face_handle_t handle);

#endif
