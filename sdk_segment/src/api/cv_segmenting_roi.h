/* Region records of the segmentation engine: the regions a caller gives for a
 * frame (rectangles or tracked targets) and the regions the engine used. */
#pragma once

#include <stdint.h>

#include "cv_common_tracking_compact_common.h"

/* Caller rectangles: `count` boxes of four floats x0, y0, x1, y1 normalised
 * to the frame. */
typedef struct cv_segmenting_rois_t {
  uint32_t count;
  float* rects;
} cv_segmenting_rois_t;

/* Rectangles and targets exclude each other. */
typedef struct cv_segmenting_roi_list_t {
  uint32_t count;
  float* rects;
  uint32_t select_num; /* targets kept as regions; 0 or above p_count: all */
  int image_width;     /* frame in whose pixels the targets are given */
  int image_height;
  uint32_t p_count;
  cv_target_t* targets;
} cv_segmenting_roi_list_t;

/* Regions of one frame. The engine allocates the arrays with new[]. */
typedef struct cv_segmenting_bbox_t {
  uint32_t count;
  float rect[4];    /* union of the crops */
  float* boxes;     /* count x 4 normalised floats */
  int* ids;         /* count target ids, -1 for a caller rectangle */
  float* keypoints; /* count x 2K normalised floats, key-point guidance only */
} cv_segmenting_bbox_t;
