/* The detection record every detector and tracker shares (36 bytes, copied
 * as such by the C interfaces). Plain C so C records can embed it. */
#pragma once

#include <stdint.h>

#include "cv_common_image_ops.h"

typedef struct cv_detection_result_t {
  cv_rect_t rect;       /* edges in pixels of the detected image, truncated toward zero */
  float score;
  int32_t label;
  int32_t rotation;     /* quarter turns 0..3 (a turn class of the package where it has more, as the hand detector's sixteenths), -1 when not estimated */
  int32_t reserved[2];  /* the detectors write 0; trackers keep their own flags here */
} cv_detection_result_t;

#ifdef __cplusplus
static_assert(sizeof(cv_detection_result_t) == 36, "the record is copied as 36 bytes");
#else
_Static_assert(sizeof(cv_detection_result_t) == 36, "the record is copied as 36 bytes");
#endif
