/* Sticker interface: the per-frame input of the sticker engines. */
#ifndef DU_ZADERO_STICKER_H
#define DU_ZADERO_STICKER_H

#include "du_zadero_common.h"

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

#endif
