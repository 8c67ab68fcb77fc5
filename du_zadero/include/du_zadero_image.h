/* The image record of the exported interface and its pixel formats, and
 * the texture record of its GL calls. */
#ifndef DU_ZADERO_IMAGE_H
#define DU_ZADERO_IMAGE_H

#include "du_zadero_common.h"

typedef enum {
  GX_PIX_FMT_GRAY8 = 0,
  GX_PIX_FMT_YUV420P = 1,
  GX_PIX_FMT_NV12 = 2,
  GX_PIX_FMT_NV21 = 3,
  GX_PIX_FMT_BGRA8888 = 4,
  GX_PIX_FMT_BGR888 = 5,
  GX_PIX_FMT_RGBA8888 = 6,
  GX_PIX_FMT_RGB888 = 7,
  GX_PIX_FMT_FLOAT = 8 /* one-channel float */
} gx_pixel_format;

/* Rotation of a frame: the quarter turns clockwise that the library applies
 * to the frame to make it upright. A camera frame whose content appears
 * turned 90 degrees clockwise (the top of the scene at the frame's right
 * edge) is made upright by a further 270 degrees clockwise:
 * GX_CLOCKWISE_ROTATE_270; content turned 90 degrees counter-clockwise
 * needs GX_CLOCKWISE_ROTATE_90. Every call that takes a rotation of a frame
 * (detection, tracking, effects and the GPU conversion) means the same, and
 * results (boxes, points) are given in the caller's frame as it was handed
 * in, not in the upright one (segment masks: du_zadero_human_action_detect).
 * The image and result rotations (du_zadero_image_rotate,
 * du_zadero_human_action_rotate) turn clockwise by the same amounts. */
typedef enum {
  GX_CLOCKWISE_ROTATE_0 = 0,
  GX_CLOCKWISE_ROTATE_90 = 1,
  GX_CLOCKWISE_ROTATE_180 = 2,
  GX_CLOCKWISE_ROTATE_270 = 3
} gx_rotate_type;

/* A frame in one block of memory. A 4:2:0 frame's chroma follows its
 * height x stride bytes of luma: NV12 and NV21 as height / 2 rows of
 * interleaved pairs at the same stride; I420 as the U plane, then the V
 * plane, each height / 2 rows half a stride apart. The calls that take such
 * a frame with a stride, as a record or as pixels and a stride, read it so.
 * Give an I420 frame an even stride: half of an odd one is no whole row,
 * and the calls then do not all place the V plane alike. */
typedef struct gx_image_t {
  unsigned char* data;
  gx_pixel_format pixel_format;
  int width;
  int height;
  int stride; /* bytes per row (of the luma plane for 4:2:0) */
  double time_stamp;
} gx_image_t;

/* A GL texture and its size; pixel format 6 = RGBA. */
typedef struct du_zadero_texture_t {
  unsigned int id;
  int width;
  int height;
  int format;
} du_zadero_texture_t;

#endif
