/* Human-action detection results and the operations on them.
 *
 * A detection fills one du_zadero_human_action_t. Field order, widths and the
 * natural C alignment of every record below are the public interface: callers
 * read the records directly and step through arrays at sizeof() of each
 * element (du_zadero_face_t is 1536 bytes). An array member is a pointer and
 * an int element count; a null pointer or a count of 0 means it is absent.
 * Coordinates are pixels of the frame (x right, y down, origin top-left).
 *
 * A result built or changed by the application (faces filtered out, kept
 * from an earlier frame, made by another detector, scaled) goes to every
 * call that takes one. It is read during the call only: it, and every
 * array it points to, must stay valid until the call returns, and each
 * array must hold at least its count of elements (a negative count reads
 * as 0). Points far outside the frame are taken as they are: what an
 * effect draws from them (a reshape, a makeup mesh) may reach across it. */
#ifndef DU_ZADERO_HUMAN_ACTION_H
#define DU_ZADERO_HUMAN_ACTION_H

#include <stdint.h>

#include "du_zadero_common.h"
#include "du_zadero_image.h"

/* Opaque human-action handle. */
typedef void* du_zadero_handle_t;

/* ---- Detection configuration bits --------------------------------------
 * One 64-bit word per detection call; the same bits are a handle's served
 * bits, the action masks of faces and hands and the trigger names of effect
 * packages. */
#define DU_ZADERO_FACE_DETECT 0x0000000000000001ULL
#define DU_ZADERO_EYE_BLINK 0x0000000000000002ULL
#define DU_ZADERO_MOUTH_AH 0x0000000000000004ULL
#define DU_ZADERO_HEAD_YAW 0x0000000000000008ULL
#define DU_ZADERO_HEAD_PITCH 0x0000000000000010ULL
#define DU_ZADERO_BROW_JUMP 0x0000000000000020ULL
#define DU_ZADERO_FACE_LIPS_UPWARD 0x0000000000000040ULL
#define DU_ZADERO_FACE_LIPS_POUTED 0x0000000000000080ULL
#define DU_ZADERO_HAND_DETECT 0x0000000000000100ULL
#define DU_ZADERO_HAND_OK 0x0000000000000200ULL
#define DU_ZADERO_HAND_SCISSOR 0x0000000000000400ULL
#define DU_ZADERO_HAND_GOOD 0x0000000000000800ULL
#define DU_ZADERO_HAND_PALM 0x0000000000001000ULL
#define DU_ZADERO_HAND_PISTOL 0x0000000000002000ULL
#define DU_ZADERO_HAND_LOVE 0x0000000000004000ULL
#define DU_ZADERO_HAND_HOLDUP 0x0000000000008000ULL
#define DU_ZADERO_SEG_BACKGROUND 0x0000000000010000ULL
#define DU_ZADERO_HAND_CONGRATULATE 0x0000000000020000ULL
#define DU_ZADERO_HAND_FINGER_HEART 0x0000000000040000ULL
#define DU_ZADERO_SEG_CLOTH 0x0000000000080000ULL
#define DU_ZADERO_HAND_FINGER_INDEX 0x0000000000100000ULL
#define DU_ZADERO_HAND_FIST 0x0000000000200000ULL
#define DU_ZADERO_HAND_666 0x0000000000400000ULL
#define DU_ZADERO_HAND_BLESS 0x0000000000800000ULL
#define DU_ZADERO_DETECT_EXTRA_FACE_POINTS 0x0000000001000000ULL
#define DU_ZADERO_DETECT_EYEBALL_CENTER 0x0000000002000000ULL
#define DU_ZADERO_DETECT_EYEBALL_CONTOUR 0x0000000004000000ULL
#define DU_ZADERO_BODY_KEYPOINTS 0x0000000008000000ULL   /* colour image only */
#define DU_ZADERO_COLOR_IMAGE_28 0x0000000010000000ULL   /* colour image only */
#define DU_ZADERO_SEG_HAIR 0x0000000020000000ULL
#define DU_ZADERO_DETECT_TONGUE 0x0000000040000000ULL
#define DU_ZADERO_SEG_HEAD 0x0000000100000000ULL
#define DU_ZADERO_SEG_SKIN 0x0000000200000000ULL
#define DU_ZADERO_SEG_FACE_OCCLUSION 0x0000000400000000ULL
#define DU_ZADERO_FOOT_DETECT 0x0000000800000000ULL
#define DU_ZADERO_SEG_TROUSER_LEG 0x0000001000000000ULL
#define DU_ZADERO_HAND_ILOVEYOU 0x0000010000000000ULL
#define DU_ZADERO_HAND_SKELETON_KEYPOINTS 0x0000020000000000ULL
#define DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D 0x0000040000000000ULL
#define DU_ZADERO_SEG_MULTI 0x0000080000000000ULL
#define DU_ZADERO_HAND_DYNAMIC_GESTURE 0x0000200000000000ULL
#define DU_ZADERO_HAND_SSH 0x0000400000000000ULL
#define DU_ZADERO_AVATAR_HELPINFO 0x0000800000000000ULL
#define DU_ZADERO_FACE_RESET_ASSOCIATION 0x0001000000000000ULL
#define DU_ZADERO_HAND_THREE 0x0010000000000000ULL
#define DU_ZADERO_HAND_FOUR 0x0020000000000000ULL
#define DU_ZADERO_DETECT_FACE_MESH 0x0040000000000000ULL
#define DU_ZADERO_MOUTH_PARSE 0x0080000000000000ULL
#define DU_ZADERO_FULL_COLOR_IMAGE_57 0x0200000000000000ULL /* full-size colour only */
#define DU_ZADERO_FULL_COLOR_IMAGE_58 0x0400000000000000ULL /* full-size colour only */
#define DU_ZADERO_COLOR_IMAGE_59 0x0800000000000000ULL      /* colour image only */
#define DU_ZADERO_SEG_SKY 0x1000000000000000ULL
#define DU_ZADERO_SEG_DEPTH 0x2000000000000000ULL
#define DU_ZADERO_FULL_COLOR_IMAGE_62 0x4000000000000000ULL /* full-size colour only */
#define DU_ZADERO_WRIST_DETECT 0x8000000000000000ULL

/* Fixed masks built from the bits above. */
#define DU_ZADERO_MASK_FACE_GROUP 0x00000000470000ffULL
#define DU_ZADERO_MASK_FACE_TRACKING 0x00000000070000ffULL
#define DU_ZADERO_MASK_FACE_ACTIONS 0x00000000000000ffULL
#define DU_ZADERO_MASK_HAND_GROUP 0x0030410000f6ff00ULL
#define DU_ZADERO_MASK_HAND_STEP 0x0030670000f6ff00ULL
/* The colour image is also asked for by DU_ZADERO_FACE_RESET_ASSOCIATION. */
#define DU_ZADERO_MASK_COLOR_IMAGE 0x18706f0738ffff00ULL
#define DU_ZADERO_MASK_FULL_COLOR_IMAGE 0xe600000800000000ULL
#define DU_ZADERO_MASK_SEGMENTATION 0x3000080720090000ULL
#define DU_ZADERO_MASK_SEGMENT_KINDS 0x3080080720010000ULL

/* Trigger names of effect packages and the bit each stands for. "front"
 * names no bit. */
typedef struct du_zadero_trigger_name_t {
  const char* name;
  uint64_t bit;
} du_zadero_trigger_name_t;

#define DU_ZADERO_TRIGGER_NAME_COUNT 37
static const du_zadero_trigger_name_t du_zadero_trigger_names[DU_ZADERO_TRIGGER_NAME_COUNT]
    __attribute__((unused)) = {
        {"face_detect", DU_ZADERO_FACE_DETECT},
        {"face", DU_ZADERO_FACE_DETECT},
        {"eye_blink", DU_ZADERO_EYE_BLINK},
        {"mouth_ah", DU_ZADERO_MOUTH_AH},
        {"head_yaw", DU_ZADERO_HEAD_YAW},
        {"head_pitch", DU_ZADERO_HEAD_PITCH},
        {"brow_jump", DU_ZADERO_BROW_JUMP},
        {"face_lips_upward", DU_ZADERO_FACE_LIPS_UPWARD},
        {"face_lips_pouted", DU_ZADERO_FACE_LIPS_POUTED},
        {"hand_detect", DU_ZADERO_HAND_DETECT},
        {"hand_ok", DU_ZADERO_HAND_OK},
        {"hand_scissor", DU_ZADERO_HAND_SCISSOR},
        {"hand_good", DU_ZADERO_HAND_GOOD},
        {"hand_palm", DU_ZADERO_HAND_PALM},
        {"hand_pistol", DU_ZADERO_HAND_PISTOL},
        {"hand_love", DU_ZADERO_HAND_LOVE},
        {"hand_holdup", DU_ZADERO_HAND_HOLDUP},
        {"seg_backgound", DU_ZADERO_SEG_BACKGROUND},
        {"background", DU_ZADERO_SEG_BACKGROUND},
        {"hand_congratulate", DU_ZADERO_HAND_CONGRATULATE},
        {"hand_finger_heart", DU_ZADERO_HAND_FINGER_HEART},
        {"hand_finger_index", DU_ZADERO_HAND_FINGER_INDEX},
        {"hand_fist", DU_ZADERO_HAND_FIST},
        {"hand_666", DU_ZADERO_HAND_666},
        {"hand_bless", DU_ZADERO_HAND_BLESS},
        {"face_240_detect", DU_ZADERO_DETECT_EXTRA_FACE_POINTS},
        {"detect_extra_face_points", DU_ZADERO_DETECT_EXTRA_FACE_POINTS},
        {"detect_eyeball_center", DU_ZADERO_DETECT_EYEBALL_CENTER},
        {"detect_eyeball_contour", DU_ZADERO_DETECT_EYEBALL_CONTOUR},
        {"body_keypoints", DU_ZADERO_BODY_KEYPOINTS},
        {"foot", DU_ZADERO_FOOT_DETECT},
        {"hand_iloveyou", DU_ZADERO_HAND_ILOVEYOU},
        {"hand_ssh", DU_ZADERO_HAND_SSH},
        {"hand_three", DU_ZADERO_HAND_THREE},
        {"hand_four", DU_ZADERO_HAND_FOUR},
        {"wrist", DU_ZADERO_WRIST_DETECT},
        {"front", 0},
};

/* ---- Records ----------------------------------------------------------- */

typedef struct gx_pointf_t {
  float x;
  float y;
} gx_pointf_t;

typedef struct gx_point3f_t {
  float x;
  float y;
  float z;
} gx_point3f_t;

typedef struct gx_rect_t {
  int left;
  int top;
  int right;
  int bottom;
} gx_rect_t;

/* A 4x4 pose, 16 floats row-major acting on column vectors (x, y, z, 1).
 * Bit 0 of a wrist's or foot's pose flags is toggled by every mirror. */
typedef struct du_zadero_pose_t {
  float matrix[16];
  int flags;
} du_zadero_pose_t;

typedef struct du_zadero_106_t {
  gx_rect_t rect;
  float score;
  gx_pointf_t points_array[106];
  /* 1 for a point the face package's aligner judges seen, 0 for one it
   * judges hidden. A package whose aligner judges no point gives 1 for all
   * 106, those beyond the frame's edge or under a hand included: the eyeball
   * scores of du_zadero_face_t still tell each eye's. */
  float visibility_array[106];
  float yaw;   /* degrees */
  float pitch; /* degrees */
  float roll;  /* degrees; one in [-180, 180] stays in it through the rotation */
  float eye_dist;
  int ID;
} du_zadero_106_t;

typedef struct du_zadero_ear_t {
  gx_pointf_t* p_ear_points; /* first ear, then the second: equal halves */
  int ear_points_count;
  float left_ear_score;
  float right_ear_score;
} du_zadero_ear_t;

typedef struct du_zadero_forehead_t {
  gx_pointf_t* p_forehead_points; /* two equal halves, one per side */
  int forehead_points_count;
} du_zadero_forehead_t;

typedef struct du_zadero_face_mesh_t {
  gx_point3f_t* p_vertices;
  gx_point3f_t* p_normals;   /* vertex_count entries */
  gx_pointf_t* p_texcoords;  /* vertex_count entries, or null */
  int vertex_count;
  float inverse_scale;
  float reference_matrix[16];
  float inverse_reference_matrix[16];
  float matrix_2[16];
  float matrix_3[16];
} du_zadero_face_mesh_t;

/* Faces (triangles) of a dense face mesh: face_count triples of indices into
 * p_vertices of the face's mesh record. */
typedef struct du_zadero_mesh_list_t {
  int* p_faces; /* 3 * face_count ints */
  int face_count;
} du_zadero_mesh_list_t;

/* Extra face point layout (134 points): 0-21 the first eye's eyelid, 22-43
 * the second's; 44-56 the first eyebrow, 57-69 the second; 70-133 the lips
 * as four runs 70-86, 87-103, 104-118, 119-133, each from one mouth corner to
 * the other. */
typedef struct du_zadero_face_t {
  du_zadero_106_t face106;
  gx_pointf_t* p_extra_face_points;
  int extra_face_points_count;
  gx_pointf_t* p_tongue_points;
  float* p_tongue_points_score;
  int tongue_points_count; /* shared by both tongue arrays */
  du_zadero_face_mesh_t* p_face_mesh;
  gx_pointf_t* p_eyeball_center; /* first eye, then second */
  int eyeball_center_points_count;
  /* First eye, then second: equal halves, the second's point k the mirror
   * image of the first's (on a frontal face, the same place on the other eye
   * seen in a mirror). */
  gx_pointf_t* p_eyeball_contour;
  int eyeball_contour_points_count;
  /* The aligner's confidence in each eye's eyeball, first eye then second,
   * as its network rates the eye it was shown: low for an eye covered, whose
   * centre and contour are still given where the aligner guesses them. An
   * eye cut by the frame's edge is no sure case: the aligner can find an
   * eyeball in the pixels by the edge and rate it as seen (0.88-1.00 with
   * the iris itself beyond the edge), its contour drawn inside the frame.
   * To know an eye is in view, check its points against the frame.
   * With the 282-point package the centres, contours and scores come only
   * with the extra face points (DU_ZADERO_DETECT_EXTRA_FACE_POINTS): asked
   * for without them, they stay empty. */
  float left_eyeball_score;
  float right_eyeball_score;
  du_zadero_ear_t* p_face_ear;
  float* p_gaze_direction; /* 6 floats: x, y, z of the first eye, then the second */
  float* p_gaze_score;     /* 2 floats */
  uint64_t face_action;
  unsigned char* p_avatar_help_info; /* float count (52.0), then that many floats */
  int avatar_help_info_length;       /* bytes */
  int association_id;
  float* p_face_action_score;
  int face_action_score_count;
  du_zadero_forehead_t* p_forehead;
  int reserved[4];
  float landmark_transform[9]; /* row-major 3x3 */
  int landmark_extra;
  du_zadero_pose_t* p_pose;
} du_zadero_face_t;

/* Seven words that no operation interprets. */
typedef struct du_zadero_head_info_t {
  int info[4];
  int extra_0;
  int extra_1;
  int extra_2;
} du_zadero_head_info_t;

typedef struct du_zadero_head_t {
  du_zadero_head_info_t* p_head_info;
  du_zadero_face_mesh_t* p_head_mesh;
} du_zadero_head_t;

typedef struct gx_hand_record_t {
  int id;
  gx_rect_t rect;
  int left_right;
  gx_pointf_t* p_key_points;
  int key_points_count;
  uint64_t hand_action;
  float score; /* how sure the package is of the hand's class: its side
                  (left_right) where the package labels sides, else its
                  gesture; not a measure of a hand being there */
  gx_pointf_t* p_skeleton_keypoints;
  int skeleton_keypoints_count;
  gx_point3f_t* p_skeleton_3d_keypoints; /* centred on the hand, not pixels */
  int skeleton_3d_keypoints_count;
  int has_dynamic_gesture;
  int dynamic_gesture; /* 2 and 3 are a left/right pair */
  float dynamic_gesture_score;
  gx_pointf_t* p_aux_points;
  int aux_points_count;
} gx_hand_record_t;

/* Each point array shares its count with the score array after it. */
typedef struct du_zadero_body_t {
  int id;
  gx_pointf_t* p_key_points;
  float* p_key_points_score;
  int key_points_count;
  gx_pointf_t* p_second_points;
  float* p_second_points_score;
  int second_points_count;
  gx_point3f_t* p_key_points_3d;
  float* p_key_points_3d_score;
  int key_points_3d_count;
  int reserved_int;
  uint64_t reserved_word;
} du_zadero_body_t;

typedef struct du_zadero_nail_t {
  int id;
  int reserved_a;
  int reserved_b;
  gx_rect_t rect;
  gx_pointf_t* p_key_points;
  int key_points_count;
  du_zadero_pose_t* p_pose;
} du_zadero_nail_t;

/* Feet and wrists share one layout. left_right: 1 and 2 are the two sides
 * (exchanged by the mirror), 0 unknown. p_pose is null for feet. */
typedef struct gx_foot_record_t {
  int id;
  float score;
  gx_rect_t rect;
  gx_pointf_t* p_key_points;
  int key_points_count;
  int left_right;
  du_zadero_pose_t* p_pose;
} gx_foot_record_t;
typedef gx_foot_record_t gx_wrist_record_t;

/* A mask and its place in the frame. The render families draw no mask of
 * an entry's kind for a frame whose entry they cannot place: an offset or
 * scale that is not finite, a scale of 0 or below, a rotate outside 0-3,
 * or (when they follow a reshaped face) a placement or face that maps the
 * frame to no finite point. The frame goes on without that mask. */
typedef struct gx_segment_entry_t {
  gx_image_t* p_segment; /* the mask: grey (one byte) or float pixels, rows
                           at its stride (0: packed rows) */
  float score;
  float min_thres;
  float max_thres;
  gx_pointf_t offset; /* frame position of the mask's top-left corner */
  gx_pointf_t scale;  /* frame pixels per mask pixel */
  int rotate;         /* gx_rotate_type that stands the mask upright */
  int face_id;
  unsigned char* p_extra_info;
  int extra_info_length;
} gx_segment_entry_t;

typedef struct gx_segment_set_t {
  gx_segment_entry_t* p_figure;
  gx_segment_entry_t* p_hair;
  gx_segment_entry_t* p_multi;
  gx_segment_entry_t* p_sky;
  gx_segment_entry_t* p_skin;
  gx_segment_entry_t* p_depth;
  gx_segment_entry_t* p_mouth_parse;
  int mouth_parse_count;
  gx_segment_entry_t* p_head_segment;
  int head_segment_count;
  gx_segment_entry_t* p_face_occlusion;
  int face_occlusion_count;
  gx_segment_entry_t* p_trouser_leg;
  int trouser_leg_count;
  gx_segment_entry_t* p_cloth;
  int cloth_count;
} gx_segment_set_t;

/* The detection result. A result filled by a detection points into storage
 * of the handle, valid until its next detection, reset or destroy; never
 * pass it to du_zadero_human_action_delete. A copy owns all its arrays. */
typedef struct du_zadero_human_action_t {
  du_zadero_face_t* p_face;
  int face_count;
  du_zadero_head_t* p_head;
  int head_count;
  gx_hand_record_t* p_hand;
  int hand_count;
  du_zadero_body_t* p_body;
  int body_count;
  gx_segment_set_t* p_segments;
  du_zadero_nail_t* p_nail;
  int nail_count;
  gx_foot_record_t* p_feet;
  int feet_count;
  gx_wrist_record_t* p_wrist;
  int wrist_count;
  unsigned char* p_extra;
  int extra_length;
} du_zadero_human_action_t;

/* A frame given as up to three planes: planes[0] the luma (the whole frame
 * in the other formats); NV12 and NV21 their interleaved chroma in
 * planes[1] (planes[2] unused), I420 its U plane in planes[1] and V plane in
 * planes[2]. A 4:2:0 frame with planes[1] null lies whole in planes[0] as
 * one block, as a gx_image_t does. A stride of 0 stands for its plane's
 * packed rows. */
typedef struct gx_multiplane_image_t {
  unsigned char* planes[3];
  int strides[3];
  int width;
  int height;
  int pixel_format; /* gx_pixel_format */
} gx_multiplane_image_t;

/* ---- The handle --------------------------------------------------------
 * Model packages are chosen for a target by their model name. Creation
 * configuration: bit 18 image mode (else video), bit 16 all tracking on the
 * calling thread. Results of a detection point into the handle's storage,
 * valid until its next detection, reset or destroy. Codes: 0 ok, -1 bad
 * argument, -2 null or destroyed handle, -4 failure (also a package whose
 * model name picks no target, such as a part of a package handed in alone:
 * face_detect.model of face_video.model), -7 a model path that names no
 * file, -8 refused package (also a path that names no regular file), -31
 * not available. */

/* A null path makes a handle without a model. */
DU_ZADERO_API int du_zadero_human_action_create(const char* model_path, uint32_t config,
                                                du_zadero_handle_t* handle);
/* 0 when at least one package was accepted (or none was given: a count of
 * 0): packages that cannot be opened are logged and passed over; else the
 * last refusal's code and no handle. A negative count, or a null list with
 * a count above 0, is -1. */
DU_ZADERO_API int du_zadero_human_action_create_with_sub_models(const char** model_paths,
                                                                int count, uint32_t config,
                                                                du_zadero_handle_t* handle);
/* The bytes are read during the call only (here and in
 * add_sub_model_from_buffer: the buffer may be freed once it returns). A
 * length of 0 makes a handle without a model; a null buffer with a length
 * above 0, or a negative length, is -1. */
DU_ZADERO_API int du_zadero_human_action_create_from_buffer(const unsigned char* buffer,
                                                            int length, uint32_t config,
                                                            du_zadero_handle_t* handle);
DU_ZADERO_API int du_zadero_human_action_add_sub_model(du_zadero_handle_t handle,
                                                       const char* model_path);
DU_ZADERO_API int du_zadero_human_action_add_sub_model_from_buffer(du_zadero_handle_t handle,
                                                                   const unsigned char* buffer,
                                                                   int length);
/* Unloads the models of one target kind: 0 face 106, 1 face 282 and face
 * extra, 2 eyeball contour, 3 tongue, 7 face mesh, 8 avatar face part, 100
 * hand, 103 dynamic gesture, 609 wrist. 0 whether or not a model of the
 * kind was there; DU_ZADERO_E_INVALIDARG (-1) for any other type. */
DU_ZADERO_API int du_zadero_human_action_remove_model_by_config(du_zadero_handle_t handle,
                                                                int type);
DU_ZADERO_API void du_zadero_human_action_destroy(du_zadero_handle_t handle);

/* One frame; the result is zeroed after the argument checks. stride: the
 * bytes from one row's start to the next (of the luma plane in the 4:2:0
 * formats), at least a row; 0 stands for packed rows (width times the
 * format's bytes per pixel). rotate:
 * gx_rotate_type of the frame, the quarter turns clockwise that make it
 * upright (a frame showing its content turned 90 degrees clockwise needs
 * GX_CLOCKWISE_ROTATE_270); -1 outside 0-3. Faces and hands come back in
 * the frame as handed in. The figure, sky, hair, skin, face-occlusion,
 * cloth and head masks come back upright, placed in the pixels of the frame
 * turned upright, with rotate 0; with the kind's turn-back parameter on
 * (402, 511, 412, 433, 460, 800, 300 in that order) they come back in the
 * frame as handed in, rotate holding the frame's rotation. Planes given
 * apart must lie, at their own strides, within the frame limit together.
 * Requested bits that the loaded packages do not serve (can_detect) are
 * passed over: the call still answers 0 and their results stay empty. Each
 * such kind logs an error line ("Cannot detect ...") on every frame in image
 * mode and on the 11th, 251st, 501st and so on in video mode; feet pass
 * silently.
 * A tracker or face part that is there without a model (its package taken
 * out by remove_model_by_config, or the tracker made by a parameter of its
 * kind before any package came) counts as there: its kind logs the
 * target's own line ("cannot detect hand, hand model not in memory"; feet
 * too) on the 11th request, the 251st, the 501st and so on, in either mode.
 * Faces go to the 282-point tracker whenever the 106-point one has no
 * model: with the 106-point package taken out and no 282-point tracker
 * made, they log as a kind not served ("Cannot detect face_track_106 ..."). */
DU_ZADERO_API int du_zadero_human_action_detect(du_zadero_handle_t handle,
                                                const unsigned char* image,
                                                int pixel_format, int width, int height,
                                                int stride, int rotate, uint64_t config,
                                                du_zadero_human_action_t* result);
DU_ZADERO_API int du_zadero_human_action_detect_from_multi_plane_image(
    du_zadero_handle_t handle, const gx_multiplane_image_t* image, int rotate, uint64_t config,
    du_zadero_human_action_t* result);

/* Parameters by number. setparam: a type that no target owns is ignored
 * (0); getparam: -41 (DU_ZADERO_E_SEGMENT_TYPE) for a type that no target
 * owns, -4 when the owning target does not exist yet, else -41 too for a
 * type that is only set (face 2, 3 and 6, foot 702, wrist 907, 909 and
 * 911). setparam also answers -1, logged, for a value the owning target
 * refuses: a detection interval below 1 (face 1, hand 102, foot 701, wrist
 * 901), a wrist zoom outside (0, 1] (909), a face-mesh mode outside 0-127
 * (20) or mesh start and end scales out of order (21, 22); the setting stays
 * as it was. Face types 2 and 3 are not the handle's own: they set the
 * process-wide smoothing and head-pose hold thresholds
 * (du_zadero_set_smooth_threshold, du_zadero_set_headpose_threshold), which
 * every handle's faces then use. */
DU_ZADERO_API int du_zadero_human_action_setparam(du_zadero_handle_t handle, int type,
                                                  float value);
DU_ZADERO_API int du_zadero_human_action_getparam(du_zadero_handle_t handle, int type,
                                                  float* value);
/* Face-action threshold (value 0-1) of the first face-action bit set (bits
 * 1-7, DU_ZADERO_EYE_BLINK to DU_ZADERO_FACE_LIPS_POUTED). -1 for a value
 * outside 0-1, an action with none of those bits, a null handle or a handle
 * without a face tracker (-2 for a destroyed one); nothing is written then.
 * Only the two lips thresholds decide the handle's actions: the other five
 * are kept and read back, while blinks, mouth ah, head yaw, head pitch and
 * brow jumps are judged against the process-wide thresholds
 * (du_zadero_set_eyeblink_threshold and the others below). */
DU_ZADERO_API int du_zadero_set_human_action_threshold(du_zadero_handle_t handle,
                                                       uint64_t action, float value);
DU_ZADERO_API int du_zadero_get_human_action_threshold(du_zadero_handle_t handle,
                                                       uint64_t action, float* value);
/* kind 906: the wrist tracker's region, taken only while the region is
 * switched on (wrist parameter 907 above 0.5; it starts off): else -4 and
 * the rectangle is not kept. -1 for any other kind. */
DU_ZADERO_API int du_zadero_human_action_set_roi(du_zadero_handle_t handle, int kind,
                                                 gx_rect_t rect);
/* served receives requested & served bits; 0 when they are all served,
 * DU_ZADERO_E_NOT_LOADED (-31) when some are not (served written too). A
 * bit is served when a detection can deliver it with the packages loaded
 * now: what sits on a found face (extra face points, eyeball centres and
 * contours, tongue, face mesh, avatar help information, head and
 * face-occlusion segmentation, mouth parsing) also needs a face package
 * (106 or 282 points); dynamic gestures need the hand package. The 282-point
 * package's eyeball centres and contours come with its extra face points
 * only (see du_zadero_face_t). */
DU_ZADERO_API int du_zadero_human_action_can_detect(du_zadero_handle_t handle,
                                                    uint64_t requested, uint64_t* served);
/* Drops the tracked faces, hands, feet and wrists, the segmentation
 * histories and what earlier frames left (held results, the detectors'
 * turns over a video's frames): the frames after it are searched as a new
 * handle with the same packages and settings searches them; in video mode
 * the ids keep counting, so no target after a reset takes the id of one
 * before it (in image mode every picture numbers its targets from 0 again,
 * reset or not). 0, or -2 for a null or destroyed handle. */
DU_ZADERO_API int du_zadero_human_action_reset(du_zadero_handle_t handle);
/* mesh_kind 1 (the face mesh) is the only kind: -31 (DU_ZADERO_E_NOT_LOADED)
 * for any other kind or without a face-mesh model, here and when loading a
 * standard mesh. get_mesh_list answers -2 for a null list too. */
DU_ZADERO_API int du_zadero_human_action_get_mesh_list(du_zadero_handle_t handle, int mesh_kind,
                                                       du_zadero_mesh_list_t* list1,
                                                       du_zadero_mesh_list_t* list2);
DU_ZADERO_API int du_zadero_human_action_load_standard_mesh_obj(du_zadero_handle_t handle,
                                                                const char* path,
                                                                int mesh_kind);
DU_ZADERO_API int du_zadero_human_action_load_standard_mesh_obj_from_buffer(
    du_zadero_handle_t handle, const char* buffer, int length, int mesh_kind);
/* The foreground colours of the figure (DU_ZADERO_SEG_BACKGROUND) or sky
 * (DU_ZADERO_SEG_SKY) segmentation's last matting frame: a BGR888 image of
 * the frame's size, the frame's colours with those of partly covered pixels
 * freed of the background, to be blended with the entry's matte. The pixels
 * belong to the handle until its next detection. Only a package with a
 * matting network ("maskmatting.model") makes one: DU_ZADERO_E_NOT_LOADED,
 * with image zeroed, when the segmentation has none or no detection has
 * made one yet; -1 for another kind or one that is not loaded. A live
 * handle zeroes image first: its -1 and DU_ZADERO_E_NOT_LOADED leave it
 * zeroed. A null handle or image is -1 with nothing written (a destroyed
 * handle -2). */
DU_ZADERO_API int du_zadero_human_action_get_segment_foreground(du_zadero_handle_t handle,
                                                                uint64_t config,
                                                                gx_image_t* image);
/* Distance of a face from the camera in the face model's units, for a frame
 * of width x height turned by rotate, with a vertical field of view fov
 * (degrees, in (0, 180)). -1 (nothing written) for a null handle, face or
 * distance (-2 for a destroyed handle), sides below 1, a rotate outside 0-3,
 * a field of view outside that range, a face with a point that is not
 * finite, or points that give no finite distance. */
DU_ZADERO_API int du_zadero_human_action_calc_face_distance(du_zadero_handle_t handle,
                                                            const du_zadero_106_t* face,
                                                            int rotate, int width, int height,
                                                            float* distance, float fov);
/* GL post-processing of one segment entry of a result into the caller's RGBA
 * texture (format 6), on the thread whose GL context is current. kind is the
 * entry's segmentation bit (DU_ZADERO_SEG_...): with 0 < low < high < 1
 * thresholds the mask is smoothed against the previous frame of the same
 * kind and face (a mask of another size or rotate starts a new history),
 * blurred and mapped through the thresholds (inverted for every kind but
 * sky); otherwise it is copied. The handle keeps those
 * histories, and its GL objects, until release_gl_resource, destroy or a
 * reset (the first such call after a reset starts new histories); all
 * of them belong to one GL context (calls on one handle are serialised).
 * The mask is read by its format: grey (0, levels 0..255) or float (8,
 * values 0..1, drawn as the same levels); any other format is refused.
 * Codes: 0; -2 null or destroyed handle; -1 no entry or image, a mask of
 * another format, a stride short of its rows or a side above the context's
 * texture limit, a target that is not a texture of the current context or
 * not RGBA ("only RGBA supported for segment post process target
 * texture."); -4 a GL program cannot be made. */
DU_ZADERO_API int du_zadero_human_action_post_process_segment(
    du_zadero_handle_t handle, const gx_segment_entry_t* entry, uint64_t kind,
    const struct du_zadero_texture_t* target);
/* The refine of a sky entry (kind DU_ZADERO_SEG_SKY) that carries its
 * serialized refine parameters (probability map, colour histograms, ratio and
 * thresholds) in p_extra_info / extra_info_length: source is the texture
 * holding the frame's colours (only its id is read), upright, so the map is
 * drawn unturned. Any other kind is post_process_segment with the same
 * entry, kind and target. -1 also for a missing source or refine buffer, a
 * source or target that is not a texture of the current context, or refine
 * parameters that cannot be read. */
DU_ZADERO_API int du_zadero_human_action_gpu_segment_refine(
    du_zadero_handle_t handle, const gx_segment_entry_t* entry,
    const struct du_zadero_texture_t* source, uint64_t kind,
    const struct du_zadero_texture_t* target);
/* Deletes the GL objects of the segment post-processing (call on their GL
 * thread); the next call makes them again. 0; -2 null or destroyed handle. */
DU_ZADERO_API int du_zadero_human_action_release_gl_resource(du_zadero_handle_t handle);

/* ---- Operations on results --------------------------------------------- */

/* Deep-copies src into dst. Copying again into the same dst reuses every
 * buffer whose size did not change. 0; -1 for a null pointer (nothing
 * touched) or for a segment mask that is refused (a format other than grey
 * or float, a negative size, a stride shorter than a row, past the frame
 * limit: that entry keeps no image, the rest is copied); -4 when the copy
 * failed (what was copied stays). */
DU_ZADERO_API int du_zadero_human_action_copy(const du_zadero_human_action_t* src,
                                              du_zadero_human_action_t* dst);

/* Frees everything a copy owns and zeroes the record; null is ignored. */
DU_ZADERO_API void du_zadero_human_action_delete(du_zadero_human_action_t* result);

/* Flips the result horizontally inside a frame of the given width. Here and
 * in the rotate and resize below, bodies, nails and heads (which no
 * detection fills) and a face's pose are left as they are. Mirror and rotate
 * take every member to lie in the one frame given: masks that came back
 * upright from a frame turned a quarter turn (see detect) lie in the upright
 * frame, its sides the other way round, so they take a call of their own (a
 * result holding only p_segments) with those sides. Points map as pixel
 * positions (x to width - 1 - x). Boxes keep their size: the mirror maps
 * left, right to width - 1 - right, width - 1 - left, while the quarter
 * turns take right and bottom as the edges past the box (a turn by 1 maps
 * top, bottom to the columns height - bottom, height - top), so a box
 * turned by 2 lies one pixel right of and below a mirrored and flipped one. */
DU_ZADERO_API void du_zadero_human_action_mirror(int width, du_zadero_human_action_t* result);

/* Turns the result clockwise by rotate_type (gx_rotate_type) x 90 degrees;
 * width and height are the frame's before turning. Segment masks are turned
 * too when rotate_segments is non-zero. Other rotate types change nothing. */
DU_ZADERO_API void du_zadero_human_action_rotate(int width, int height, int rotate_type,
                                                 int rotate_segments,
                                                 du_zadero_human_action_t* result);

/* Scales the result by factor; segment masks keep their pixels and change
 * their offset and scale. A factor within 0.0001 of 1, not finite or not
 * positive changes nothing. */
DU_ZADERO_API void du_zadero_human_action_resize(float factor, du_zadero_human_action_t* result);

/* Face shape class 1-5 of a face from its 106 points alone. 0; -1 when any
 * argument is null. The handle is read no further than that: a destroyed
 * one answers as a live one. */
DU_ZADERO_API int du_zadero_human_action_get_face_shape(du_zadero_handle_t handle,
                                                        const du_zadero_face_t* face,
                                                        int* shape);

/* 128 expression flags of a result (1 when the expression holds for at least
 * one face or hand). orientation: the detection rotation 0-3; front_camera:
 * non-zero for a mirrored camera. A face with a point that is not finite
 * (among its 106, or the 134 extra points it is measured by when it has
 * them) holds only the expressions of its angles. 0; -1 for a null result
 * or table or an orientation outside 0-3 (nothing written). */
DU_ZADERO_API int du_zadero_get_expression(const du_zadero_human_action_t* result,
                                           int orientation, int front_camera,
                                           unsigned char expressions[128]);

/* Sets the threshold of one expression code from a value clamped to [0, 1]
 * (infinities to its ends). Returns 0 for every code, unknown codes change
 * nothing; -1 for NaN. */
DU_ZADERO_API int du_zadero_set_expression_threshold(int expression, float value);

/* Process-wide face-action thresholds (initially 0.5), stored as given; a
 * value that is not finite is ignored. */
DU_ZADERO_API void du_zadero_set_eyeblink_threshold(float value);
DU_ZADERO_API void du_zadero_set_mouthah_threshold(float value);
DU_ZADERO_API void du_zadero_set_headyaw_threshold(float value);
DU_ZADERO_API void du_zadero_set_headpitch_threshold(float value);
DU_ZADERO_API void du_zadero_set_browjump_threshold(float value);

/* Process-wide head-pose hold threshold (initially 0.5), stored as given (a
 * value that is not finite is ignored): the radius within which a still head
 * keeps its pose scales with it; 0 holds nothing. */
DU_ZADERO_API void du_zadero_set_headpose_threshold(float threshold);

/* Accepted for compatibility: the face landmarks' smoothing has no
 * threshold, so the value changes nothing. */
DU_ZADERO_API void du_zadero_set_smooth_threshold(float threshold);

#endif
