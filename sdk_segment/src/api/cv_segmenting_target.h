// The C tracking target as the segmentation region tracking reads it. The
// compact tracking interface owns this record; these declarations follow its
// field order and stand in until that interface lands, which then defines
// CV_TARGET_T_DEFINED and takes them over. The detection record is the
// detectors' own.
#pragma once

#include "cv_common_image_ops.h"
#include "cv_detection_result.h"

#ifndef CV_TARGET_T_DEFINED
#define CV_TARGET_T_DEFINED

typedef struct cv_landmarks_extra_t cv_landmarks_extra_t;

typedef struct cv_landmarks_t {
  float* points;  // three floats per point: x, y, a third value
  unsigned char* occlusion;
  int point_count;
  int label;
  float score;
  float label_score;
  cv_landmarks_extra_t* extra;
  int* point_values;
  int value0;
  int value1;
} cv_landmarks_t;

typedef struct cv_target_t {
  cv_detection_result_t detection;
  cv_landmarks_t landmarks;
  int id;
} cv_target_t;

#endif  // CV_TARGET_T_DEFINED
