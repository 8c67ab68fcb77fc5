/* Effect interface: beauty types and the records of the effect handle. */
#ifndef DU_ZADERO_EFFECT_H
#define DU_ZADERO_EFFECT_H

#include "du_zadero_animal_face.h"
#include "du_zadero_common.h"
#include "du_zadero_human_action.h"

/* Beauty controls of the effect handle, by group: 1xx base, 2xx reshape,
 * 3xx plastic, 4xx makeup, 501 filter, 6xx tone. 410 and 701 ... 711 (try-on
 * regions) and 801 (three-dimensional reshaping) are numbers without names. */
typedef enum {
  EFFECT_BEAUTY_BASE_WHITTEN = 101,
  EFFECT_BEAUTY_BASE_REDDEN = 102,
  EFFECT_BEAUTY_BASE_FACE_SMOOTH = 103,

  EFFECT_BEAUTY_RESHAPE_SHRINK_FACE = 201,
  EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE = 202,
  EFFECT_BEAUTY_RESHAPE_SHRINK_JAW = 203,
  EFFECT_BEAUTY_RESHAPE_NARROW_FACE = 204,
  EFFECT_BEAUTY_RESHAPE_ROUND_EYE = 205,

  EFFECT_BEAUTY_PLASTIC_THINNER_HEAD = 301,
  EFFECT_BEAUTY_PLASTIC_THIN_FACE = 302,
  EFFECT_BEAUTY_PLASTIC_CHIN_LENGTH = 303,
  EFFECT_BEAUTY_PLASTIC_HAIRLINE_HEIGHT = 304,
  EFFECT_BEAUTY_PLASTIC_APPLE_MUSLE = 305,
  EFFECT_BEAUTY_PLASTIC_NARROW_NOSE = 306,
  EFFECT_BEAUTY_PLASTIC_NOSE_LENGTH = 307,
  EFFECT_BEAUTY_PLASTIC_PROFILE_RHINOPLASTY = 308,
  EFFECT_BEAUTY_PLASTIC_MOUTH_SIZE = 309,
  EFFECT_BEAUTY_PLASTIC_PHILTRUM_LENGTH = 310,
  EFFECT_BEAUTY_PLASTIC_EYE_DISTANCE = 311,
  EFFECT_BEAUTY_PLASTIC_EYE_ANGLE = 312,
  EFFECT_BEAUTY_PLASTIC_OPEN_CANTHUS = 313,
  EFFECT_BEAUTY_PLASTIC_BRIGHT_EYE = 314,
  EFFECT_BEAUTY_PLASTIC_REMOVE_DARK_CIRCLES = 315,
  EFFECT_BEAUTY_PLASTIC_REMOVE_NASOLABIAL_FOLDS = 316,
  EFFECT_BEAUTY_PLASTIC_WHITE_TEETH = 317,
  EFFECT_BEAUTY_PLASTIC_SHRINK_CHEEKBONE = 318,
  EFFECT_BEAUTY_PLASTIC_OPEN_EXTERNAL_CANTHUS = 319,
  EFFECT_BEAUTY_PLASTIC_SHRINK_JAWBONE = 320,
  EFFECT_BEAUTY_PLASTIC_SHRINK_ROUND_FACE = 321,
  EFFECT_BEAUTY_PLASTIC_SHRINK_LONG_FACE = 322,
  EFFECT_BEAUTY_PLASTIC_SHRINK_GODDESS_FACE = 323,
  EFFECT_BEAUTY_PLASTIC_SHRINK_NATURAL_FACE = 324,
  EFFECT_BEAUTY_PLASTIC_SHRINK_WHOLE_HEAD = 325,

  EFFECT_BEAUTY_MAKEUP_HAIR_DYE = 401,
  EFFECT_BEAUTY_MAKEUP_LIP = 402,
  EFFECT_BEAUTY_MAKEUP_CHEEK = 403,
  EFFECT_BEAUTY_MAKEUP_NOSE = 404,
  EFFECT_BEAUTY_MAKEUP_EYE_BROW = 405,
  EFFECT_BEAUTY_MAKEUP_EYE_SHADOW = 406,
  EFFECT_BEAUTY_MAKEUP_EYE_LINE = 407,
  EFFECT_BEAUTY_MAKEUP_EYE_LASH = 408,
  EFFECT_BEAUTY_MAKEUP_EYE_BALL = 409,
  EFFECT_BEAUTY_MAKEUP_EYE_PAINTING = 411,

  EFFECT_BEAUTY_FILTER = 501,

  EFFECT_BEAUTY_TONE_CONTRAST = 601,
  EFFECT_BEAUTY_TONE_SATURATION = 602,
  EFFECT_BEAUTY_TONE_SHARPEN = 603,
  EFFECT_BEAUTY_TONE_CLEAR = 604,
  EFFECT_BEAUTY_TONE_BOKEH = 605
} gx_effect_beauty_type;

/* One part of the three-dimensional face reshaping (272 bytes). */
typedef struct gx_effect_3d_beauty_part_t {
  char name[256]; /* NUL-terminated */
  int part_index;
  float strength;
  float strength_min; /* -1.0 when the part has a shape for negative values, else 0 */
  float strength_max; /* 1.0 */
} gx_effect_3d_beauty_part_t;

/* Try-on products: one region of a multi-region product (24 bytes). Colours
 * are on the 0..255 scale. */
typedef struct TryOnRegionParam {
  int areaIndex; /* face area of the materials it changes */
  float strength;
  float color[4]; /* R, G, B, A */
} TryOnRegionParam;

/* Room for regions in TryOnParam; set and get touch no more. */
#define TRYON_MAX_REGION_COUNT 8

/* The run-time parameters of a loaded try-on product (every field 4 bytes
 * wide). Fields a product does not use are neither read nor written. */
typedef struct TryOnParam {
  float color[4]; /* R, G, B, A, 0..255 */
  float strength;
  float lineWidthRatio; /* lip line */
  float midtone;        /* hair colour */
  float highlight;      /* hair colour, lipstick */
  int lipstickFinish;   /* lipstick: 0 creamy, 1 matte, 2 lustre, 3 frost, 4 metal */
  int regionCount;      /* written by get: the regions of contour, eye shadow, eye liner */
  TryOnRegionParam regions[TRYON_MAX_REGION_COUNT];
} TryOnParam;

/* ---- effect handle ---- */

typedef void* du_zadero_effect_handle_t;

/* Creation configuration: image mode (package images load before the frame
 * draws; face-overlap history forgotten every frame). Other bits are ignored. */
#define GX_EFFECT_CONFIG_IMAGE_MODE 0x2u

/* Numbered parameters of du_zadero_effect_set_param. */
typedef enum {
  EFFECT_PARAM_MIN_FRAME_INTERVAL = 0,   /* milliseconds between 2D sticker frames of
                                            packages before version 3.0 (0 or less:
                                            40); later ones keep their own rate */
  EFFECT_PARAM_MAX_MEMORY_BUDGET_MB = 1, /* package memory budget, 500 at creation */
  EFFECT_PARAM_QUATERNION_SMOOTH_FRAME = 2,
  EFFECT_PARAM_USE_INPUT_TIMESTAMP = 3,
  EFFECT_PARAM_DISABLE_RENDER_SWITCH = 4,
  EFFECT_PARAM_BEAUTY_OVERLAP_MODE = 5,
  EFFECT_PARAM_RENDER_INDEX_MODE = 6, /* accepted; no effect */
  EFFECT_PARAM_3D_POSE_SOLUTION = 7 /* 0 or 1; any other value -1 */
} gx_effect_param_type;

/* Public module types of gx_effect_module_info_t. */
typedef enum {
  EFFECT_MODULE_STICKER_2D = 0,
  EFFECT_MODULE_SOUND = 1,
  EFFECT_MODULE_SEGMENT = 20
} gx_effect_module_type;

/* Module states of gx_effect_module_info_t. */
typedef enum {
  EFFECT_MODULE_LOADED = 0,
  EFFECT_MODULE_FIRST_FRAME = 1,
  EFFECT_MODULE_PLAYING = 2,
  EFFECT_MODULE_PAUSED = 3,
  EFFECT_MODULE_LAST_FRAME = 4,
  EFFECT_MODULE_INVISIBLE = 5,
  EFFECT_MODULE_RESUMED = 6,
  EFFECT_MODULE_UNLOADED = 7
} gx_effect_module_state;

/* Data types of gx_effect_module_info_t. */
typedef enum {
  EFFECT_MODULE_DATA_NONE = 0,
  EFFECT_MODULE_DATA_SOUND_BUFFER = 1, /* data: gx_effect_sound_data_t* */
  EFFECT_MODULE_DATA_INTEGER = 2,
  EFFECT_MODULE_DATA_IMAGE = 3 /* data: gx_image_t* */
} gx_effect_module_data_type;

/* Bytes handed to the from-buffer calls: read during the call, and what the
 * library keeps of them it copies, so the caller may free or reuse them as
 * soon as the call returns. */
typedef struct gx_effect_buffer_t {
  const void* data;
  int length;
} gx_effect_buffer_t;

/* Package information (280 bytes). */
typedef struct gx_effect_package_info_t {
  int package_id;
  char name[256];   /* NUL-terminated, at most 255 characters */
  int state;        /* 0 playing, 1 stopped, 2 target lost */
  int module_count;
  int play_count;   /* package-state callback only; 0 in queries */
  char reserved[8];
} gx_effect_package_info_t;

/* Module information (312 bytes). */
typedef struct gx_effect_module_info_t {
  int type; /* gx_effect_module_type */
  int module_id;
  int package_id;
  char name[256]; /* module base name, NUL-terminated, at most 255 characters */
  float strength;
  int target_id;
  int state; /* gx_effect_module_state */
  int frame_index;
  char reserved0[4];
  /* Queries: the detection bits the module asks for. State callbacks: a 2D
   * sticker's target word instead (a face placement 0x1, 0x2 or 0x4, a hand
   * gesture's bits, 0x10000 the whole frame, 0 the screen; 1 cat, 16 dog),
   * 0 for a sound. */
  unsigned long long detect_config;
  int data_type; /* gx_effect_module_data_type */
  char reserved1[4];
  union {
    void* pointer;
    long long integer;
  } data;
} gx_effect_module_info_t;

/* Sound bytes of a sound-load record; valid during the callback only. */
typedef struct gx_effect_sound_data_t {
  const void* data;
  int length;
} gx_effect_sound_data_t;

/* A package beauty item overriding an application setting (268 bytes). */
typedef struct gx_effect_beauty_info_t {
  int type; /* gx_effect_beauty_type */
  float strength;
  char package_name[256];
  int reserved;
} gx_effect_beauty_info_t;

/* A GL texture (16 bytes). */
typedef struct gx_effect_texture_t {
  unsigned int id;
  int width;
  int height;
  int reserved;
} gx_effect_texture_t;

/* Camera orientation and custom event of a frame (24 bytes). */
typedef struct gx_effect_custom_param_t {
  float camera_quaternion[4]; /* w, x, y, z */
  unsigned char camera_flag;
  int custom_event;
} gx_effect_custom_param_t;

/* Quaternion w, x, y, z. */
typedef struct gx_effect_quaternion_t {
  float w, x, y, z;
} gx_effect_quaternion_t;

/* Render input (64 bytes). */
typedef struct gx_effect_render_in_param_t {
  du_zadero_human_action_t* p_human;
  struct gx_animal_face_t* p_animal_face;
  int animal_face_count;
  int rotate;  /* gx_rotate_type: the frame's turns to upright, as detected */
  int rotate2; /* handed to the sticker engines unchanged */
  unsigned char need_mirror; /* the sticker engines' mirror flag (du_zadero_sticker.h) */
  gx_effect_custom_param_t* p_custom_param;
  gx_effect_texture_t* p_tex;
  gx_image_t* p_image;
  double time_stamp_ms;
} gx_effect_render_in_param_t;

/* Render output (24 bytes). p_human (may be null) receives the frame's
 * detection as the effects moved it (reshaping), deep-copied as by
 * du_zadero_human_action_copy: it must be a zeroed record or one of an
 * earlier copy (never a result filled by a detection), and the caller frees
 * its arrays with du_zadero_human_action_delete. */
typedef struct gx_effect_render_out_param_t {
  gx_effect_texture_t* p_tex;
  gx_image_t* p_image;
  du_zadero_human_action_t* p_human;
} gx_effect_render_out_param_t;

/* State callbacks run on the thread of the call that fired them (a render,
 * a package change) and may call any function of the handle they are given:
 * a callback that destroys the handle, or clears or removes packages, gets
 * its answer at once, and what it released is freed when the library's
 * outermost call returns (du_zadero_common.h). Calls on one handle run one
 * at a time: a callback must not wait for another thread's call on its
 * handle, a destroy excepted (it never waits). Nor may the callbacks of two
 * handles, each rendering on its own thread, call each other's handle (a
 * destroy excepted): each call then waits for the other handle, held by a
 * render that waits in its own callback, for ever. Calls one way (A's
 * callbacks call B, and nothing B's callbacks do leads back to A) are
 * fine. */
typedef void (*du_zadero_effect_module_state_callback)(du_zadero_effect_handle_t handle,
                                                       const gx_effect_module_info_t* info);
typedef void (*du_zadero_effect_package_state_callback)(du_zadero_effect_handle_t handle,
                                                        const gx_effect_package_info_t* info);

DU_ZADERO_API int du_zadero_effect_create_handle(unsigned int config,
                                                 du_zadero_effect_handle_t* out);
DU_ZADERO_API int du_zadero_effect_destroy_handle(du_zadero_effect_handle_t handle);
/* Setters of this family refuse values that are not finite (-1); a package
 * strength for a package that is not loaded, or a mesh list with a negative
 * count, is -1 too. */
DU_ZADERO_API int du_zadero_effect_set_param(du_zadero_effect_handle_t handle, int param,
                                             float value);
/* Not available: -39 for every handle. */
DU_ZADERO_API int du_zadero_effect_get_param(du_zadero_effect_handle_t handle, int param,
                                             float* value);
/* Package and module ids are handed out across the process, not per
 * handle: each is unique among every handle's packages (or modules), and a
 * handle's first package need not be 1. */
DU_ZADERO_API int du_zadero_effect_add_package(du_zadero_effect_handle_t handle,
                                               const char* path, int* package_id);
DU_ZADERO_API int du_zadero_effect_add_package_from_buffer(du_zadero_effect_handle_t handle,
                                                           const gx_effect_buffer_t* buffer,
                                                           int* package_id);
/* Removes the loaded packages, then adds the one given (a null or empty path
 * only removes them). The removal stands whatever becomes of the new package: one
 * that cannot be loaded leaves the handle without packages and answers the
 * loader's code. The buffer call refuses a null record, null data or a
 * length below 1 (-1) before anything is removed. */
DU_ZADERO_API int du_zadero_effect_change_package(du_zadero_effect_handle_t handle,
                                                  const char* path, int* package_id);
DU_ZADERO_API int du_zadero_effect_change_package_from_buffer(du_zadero_effect_handle_t handle,
                                                              const gx_effect_buffer_t* buffer,
                                                              int* package_id);
DU_ZADERO_API int du_zadero_effect_remove_package(du_zadero_effect_handle_t handle,
                                                  int package_id);
DU_ZADERO_API int du_zadero_effect_clear_packages(du_zadero_effect_handle_t handle);
DU_ZADERO_API int du_zadero_effect_replay_package(du_zadero_effect_handle_t handle,
                                                  int package_id);
DU_ZADERO_API int du_zadero_effect_get_package_info(du_zadero_effect_handle_t handle,
                                                    int package_id,
                                                    gx_effect_package_info_t* info);
/* module_count must be the package's module count (its info's
 * module_count), else -1 and nothing written. Each record gets its type,
 * ids, name, strength and detection configuration, target 0, state
 * EFFECT_MODULE_INVISIBLE, frame 0 and data 0; data_type is left as the
 * caller had it (set it to EFFECT_MODULE_DATA_NONE before the call to read
 * it). */
DU_ZADERO_API int du_zadero_effect_get_modules_in_package(du_zadero_effect_handle_t handle,
                                                          int package_id,
                                                          gx_effect_module_info_t* modules,
                                                          int module_count);
/* Not available: -2 for a null handle, else -39. */
DU_ZADERO_API int du_zadero_effect_get_module_info(du_zadero_effect_handle_t handle,
                                                   gx_effect_module_info_t* info);
/* A 2D sticker module (type EFFECT_MODULE_STICKER_2D, data_type
 * EFFECT_MODULE_DATA_IMAGE) takes the gx_image_t at data.pointer as its
 * external image, copied: RGBA or RGB with rows at a stride of at least a
 * row (0 is refused here) and at most 1 GiB of pixels; a null pointer
 * removes it; -1 for a module_id of no 2D sticker module. A record of type
 * EFFECT_MODULE_SOUND with state EFFECT_MODULE_LAST_FRAME tells that the
 * sound named in name has ended (module_id is not read). -1 for any other
 * record. */
DU_ZADERO_API int du_zadero_effect_set_module_info(du_zadero_effect_handle_t handle,
                                                   const gx_effect_module_info_t* info);
DU_ZADERO_API int du_zadero_effect_set_package_beauty_group_strength(
    du_zadero_effect_handle_t handle, int package_id, int beauty_group, float strength);
DU_ZADERO_API int du_zadero_effect_set_module_state_change_callback(
    du_zadero_effect_handle_t handle, du_zadero_effect_module_state_callback callback);
DU_ZADERO_API int du_zadero_effect_set_packaged_state_change_callback(
    du_zadero_effect_handle_t handle, du_zadero_effect_package_state_callback callback);
DU_ZADERO_API int du_zadero_effect_get_overlapped_beauty_count(du_zadero_effect_handle_t handle,
                                                               int* count);
/* count must be the overlapped count (..._get_overlapped_beauty_count), else
 * -1 and nothing written. */
DU_ZADERO_API int du_zadero_effect_get_overlapped_beauty(du_zadero_effect_handle_t handle,
                                                         gx_effect_beauty_info_t* beauties,
                                                         int count);
/* Type 801 (three-dimensional reshaping) answers 0 whatever becomes of the
 * strength: it goes to the loaded reshaping, and without one it is dropped
 * (a log line), not kept for one loaded later. */
DU_ZADERO_API int du_zadero_effect_set_beauty_strength(du_zadero_effect_handle_t handle,
                                                       int type, float strength);
/* *strength is written with 0 first: a type with no strength answers -1
 * and reads 0. */
DU_ZADERO_API int du_zadero_effect_get_beauty_strength(du_zadero_effect_handle_t handle,
                                                       int type, float* strength);
DU_ZADERO_API int du_zadero_effect_set_beauty_mode(du_zadero_effect_handle_t handle, int type,
                                                   int mode);
DU_ZADERO_API int du_zadero_effect_get_beauty_mode(du_zadero_effect_handle_t handle, int type,
                                                   int* mode);
/* One parameter, 0: the whitening's skin-mask switch. 0 (the default) whitens
 * the whole frame through its table; non-zero whitens only where the frame's
 * skin segment (p_segments->p_skin of the detection result) says skin, and the
 * handle then asks for that segment (du_zadero_effect_get_detect_config); a
 * frame with no skin segment is whitened whole. Any other param, or a value
 * that is not finite, answers -1. */
DU_ZADERO_API int du_zadero_effect_set_beauty_param(du_zadero_effect_handle_t handle, int param,
                                                    float value);
/* *value is written with 0 before a known param is read: one never set
 * answers its code and reads 0. */
DU_ZADERO_API int du_zadero_effect_get_beauty_param(du_zadero_effect_handle_t handle, int param,
                                                    float* value);
/* Try-on types, each the kind of product its packages hold (loaded with
 * du_zadero_effect_set_beauty): 701 hair colour, 702 lipstick, 703 lip
 * line, 704 blush, 705 brow, 706 foundation, 707 contour, 708 eye shadow,
 * 709 eye liner, 710 eyelash, 711 stamp liner. -1 for a null record or
 * another type, -31 while no package is loaded for the type. A record with
 * a field that the product reads (colour, strength, its own fields, the
 * regions it has) and that is not finite is refused whole: -1, nothing
 * applied. The set answers 0 once a package is loaded for the type even
 * when it holds no product of that kind (a lipstick loaded as 701): it then
 * reaches nothing, and the get answers -31. */
DU_ZADERO_API int du_zadero_effect_set_tryon_param(du_zadero_effect_handle_t handle, int type,
                                                   const TryOnParam* param);
DU_ZADERO_API int du_zadero_effect_get_tryon_param(du_zadero_effect_handle_t handle, int type,
                                                   TryOnParam* param);
/* A null or empty path clears the type's resource. */
DU_ZADERO_API int du_zadero_effect_set_beauty(du_zadero_effect_handle_t handle, int type,
                                              const char* path);
DU_ZADERO_API int du_zadero_effect_set_beauty_from_buffer(du_zadero_effect_handle_t handle,
                                                          int type,
                                                          const gx_effect_buffer_t* buffer);
DU_ZADERO_API int du_zadero_effect_get_detect_config(du_zadero_effect_handle_t handle,
                                                     unsigned long long* config);
DU_ZADERO_API int du_zadero_effect_get_custom_event_config(du_zadero_effect_handle_t handle,
                                                           unsigned long long* config);
/* Default camera orientations as w, x, y, z. Flag 0: the inverse of
 * A = Rx(-90 degrees) * Rz(90 degrees), about (0.5, 0.5, -0.5, -0.5), the
 * one a frame takes when it brings no custom parameters; any other flag:
 * that inverse times the inverse of a half turn about y, about (-0.5, -0.5,
 * -0.5, -0.5). The handle is only checked (-2), never used; -1 for a null
 * quaternion. */
DU_ZADERO_API int du_zadero_effect_get_default_camera_quaternion(
    du_zadero_effect_handle_t handle, int flag, gx_effect_quaternion_t* quaternion);
DU_ZADERO_API int du_zadero_effect_get_animal_detect_config(du_zadero_effect_handle_t handle,
                                                            unsigned long long* config);
DU_ZADERO_API int du_zadero_effect_get_custom_param_config(du_zadero_effect_handle_t handle,
                                                           unsigned long long* config);
/* -1 also for: a rotation outside 0-3, sides beyond the context's texture
 * limit, a texture id that is not a texture of the current context, one
 * texture as both input and output (input and output image pixels may
 * overlap), an input image whose stride (0: packed rows) is negative or
 * shorter than a row, an input image other than RGBA or RGB, an output image of a format
 * outside gx_pixel_format or, without an output texture, without pixels, an
 * output image whose stride is negative or shorter than a row, or an I420,
 * NV12 or NV21 output image with padded rows (its stride must be 0 or its
 * width: those are read back packed) or an odd width or height; and, while a bokeh strength
 * (EFFECT_BEAUTY_TONE_BOKEH) above 0.001 is set, a frame whose detection
 * has no figure segment (no p_human, or no p_segments->p_figure): the bokeh
 * blurs around the figure mask. du_zadero_effect_get_detect_config asks for
 * that mask (DU_ZADERO_SEG_BACKGROUND) only above 0.005: a strength in
 * between needs it all the same. Animal faces: none is an animal_face_count
 * of 0 (p_animal_face null or not); a negative count, or one above 0 with a
 * null p_animal_face, is -1, as the sticker entries answer. Input rows are
 * read at their stride. Grey and float output images have no read-back:
 * -4, once the frame is drawn. */
DU_ZADERO_API int du_zadero_effect_render(du_zadero_effect_handle_t handle,
                                          const gx_effect_render_in_param_t* input,
                                          gx_effect_render_out_param_t* output);
DU_ZADERO_API int du_zadero_effect_release_cached_resource(du_zadero_effect_handle_t handle);
DU_ZADERO_API int du_zadero_effect_reset_output_buffer_cache(du_zadero_effect_handle_t handle);
/* A part whose strength is not finite refuses the whole list (-1, nothing
 * applied); -2 for no parts. */
DU_ZADERO_API int du_zadero_effect_set_3d_beauty_parts_strength(
    du_zadero_effect_handle_t handle, const gx_effect_3d_beauty_part_t* parts, int count);
DU_ZADERO_API int du_zadero_effect_set_face_mesh_list(du_zadero_effect_handle_t handle,
                                                      const du_zadero_mesh_list_t* list);
/* The name is spelt so. Without a loaded three-dimensional reshaping: -4,
 * and *count 0. */
DU_ZADERO_API int gx_moobile_effect_get_3d_beauty_parts_count(du_zadero_effect_handle_t handle,
                                                              int* count);
/* The first count parts, or all of them when there are fewer (count them
 * first); -4 and nothing written without a loaded three-dimensional
 * reshaping. */
DU_ZADERO_API int du_zadero_effect_get_3d_beauty_parts(du_zadero_effect_handle_t handle,
                                                       gx_effect_3d_beauty_part_t* parts,
                                                       int count);

#endif
