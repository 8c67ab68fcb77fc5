// C interface over any key-point aligner: align targets from rectangles,
// rotated rectangles or their previous landmarks, and hand each result out as
// a cv_landmarks_t record. Every entry but the two releases returns 0 or a
// negative code; no exception leaves them.
#pragma once

#include "cv_common_image_ops.h"

#ifndef CV_E_HANDLE
#define CV_E_HANDLE (-2)  // null handle, or a handle of the wrong kind
#endif
#ifndef CV_E_FAIL
#define CV_E_FAIL (-4)  // an unexpected failure inside the library
#endif
#ifndef CV_E_UNIMPLEMENTED
#define CV_E_UNIMPLEMENTED (-1000)  // the aligner does not offer the operation
#endif

// Per-record extra values; owned by its cv_landmarks_t.
typedef struct cv_landmarks_extra_t {
  float transform[9];     // image-to-patch matrix of the crop, row by row
  float* extra_points;    // three floats per point, or null
  int extra_point_count;
  int extra_value;        // the aligner's patch size
  float extra_floats[3];  // eye scores and mouth score
} cv_landmarks_extra_t;

// One target's landmarks. Arrays are made with new[] and owned by the record.
typedef struct cv_landmarks_t {
  float* points;             // three floats per point: x, y, a third value; or null
  unsigned char* occlusion;  // one per point, or null
  int point_count;
  int label;                 // class index chosen by the aligner
  float score;
  float label_score;         // probability of that class
  cv_landmarks_extra_t* extra;
  float* point_values;       // one per point (per-point scores), or null
  float value0;
  float value1;
} cv_landmarks_t;

namespace vizov {
class AlignerBase;
}  // namespace vizov

extern "C" {

// Deletes the aligner; null is ignored.
void cv_common_alignment_destroy(vizov::AlignerBase* handle);
int cv_common_alignment_get_point_count(vizov::AlignerBase* handle, int* out);
int cv_common_alignment_get_output_point_count(vizov::AlignerBase* handle, int* out);
// One record (release with count 1) holding the aligner's reference points
// with a third value 0; CV_E_UNIMPLEMENTED when the aligner has none.
int cv_common_alignment_get_reference_points(vizov::AlignerBase* handle, cv_landmarks_t** out);
// The three align entries set *out to a new array of count records. The
// frame is converted to a format the aligner accepts when needed.
int cv_common_alignment_align_by_rect(vizov::AlignerBase* handle, const cv_image_t* frame,
                                      const cv_rect_t* rects, int count, int rotation,
                                      cv_landmarks_t** out);
// degrees: one angle per rectangle.
int cv_common_alignment_align_by_rotated_rect(vizov::AlignerBase* handle, const cv_image_t* frame,
                                              const cv_rect_t* rects, const int* degrees,
                                              int count, cv_landmarks_t** out);
// Re-aligns count targets from their previous records (points, occlusion,
// the extra record's transform).
int cv_common_alignment_align_by_pose(vizov::AlignerBase* handle, const cv_image_t* frame,
                                      const cv_landmarks_t* previous, int count,
                                      cv_landmarks_t** out);
// Frees every array the count records own, then the array; null is ignored.
void cv_common_alignment_release_result(cv_landmarks_t* results, int count);

}  // extern "C"
