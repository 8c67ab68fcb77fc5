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

#endif
