// C interface that drives any landmark tracking handle (single- or
// two-thread) built over detection records and landmark results: options,
// one track call per frame, targets in and out as cv_target_t records.
// Entries return 0, CV_E_INVALIDARG (-1) or CV_E_HANDLE (-2) unless stated;
// no exception leaves them.
#pragma once

#include "cv_common_alignment.h"
#include "cv_detection_result.h"
#include "vizov/compact_track/cv_orientation.h"

#ifndef CV_TARGET_T_DEFINED
#define CV_TARGET_T_DEFINED
// One tracked target. Arrays handed out are made with new[] and released
// only by cv_common_tracking_compact_release_result.
typedef struct cv_target_t {
  cv_detection_result_t detection;  // frame coordinates; reserved[1]: refreshed this frame
  cv_landmarks_t landmarks;
  int id;  // low 32 bits of the target's id; -1 in a record means unassigned
} cv_target_t;
#endif  // CV_TARGET_T_DEFINED

namespace vizov {
template <typename D, typename R>
class TrackerAbstract;
struct landmarks_result;
}  // namespace vizov

typedef vizov::TrackerAbstract<cv_detection_result_t, vizov::landmarks_result>
    cv_compact_tracker_t;

// Called with one frame's detections, *select_count preset to their count,
// and the detection image's size; the first *select_count entries are kept.
typedef void (*cv_tracking_detect_filter_t)(cv_detection_result_t* results, int* select_count,
                                            int width, int height);
// Releases a frame the two-thread handle took without copying it.
typedef void (*cv_tracking_image_release_t)(cv_image_t* image);

// Options of set_param and get_param.
enum cv_tracking_compact_option {
  CV_TRACKING_COMPACT_TARGET_LIMIT = 1,     // 0 keeps the limit; capped at 32
  CV_TRACKING_COMPACT_DETECT_INTERVAL = 2,  // frames between detections
  CV_TRACKING_COMPACT_SAMPLE_RATE = 3,      // two-thread, fixed-rate catch-up
  CV_TRACKING_COMPACT_SLOT_LENGTH = 4,      // two-thread, slot deadline: milliseconds
  CV_TRACKING_COMPACT_SLOT_RATIO = 5,       // two-thread, slot deadline: percent 1..100
  CV_TRACKING_COMPACT_QUEUE_CAPACITY = 6,   // two-thread request queue
  CV_TRACKING_COMPACT_SCORE_THRESHOLD = 7,  // thousandths, 0..10000
  CV_TRACKING_COMPACT_ALIGN_INTERVAL = 11,  // align each target every K frames (set only)
  CV_TRACKING_COMPACT_ALIGN_ONLY = 12,      // next frame aligns only these ids (set only)
  CV_TRACKING_COMPACT_SKIP = 13,            // next frame skips these ids (set only)
  CV_TRACKING_COMPACT_DUPLICATE_MODE = 14,  // 0 containment ratio, 1 overlap ratio
};

extern "C" {

// Deletes the handle; null is ignored.
void cv_common_tracking_compact_destroy(cv_compact_tracker_t* handle);
// On success writes the value (option 1: the limit in force) to *out when
// out is not null.
int cv_common_tracking_compact_set_param(cv_compact_tracker_t* handle, int option, int value,
                                         int* out);
int cv_common_tracking_compact_set_param_alt(cv_compact_tracker_t* handle, int option, int value,
                                             int* out);
int cv_common_tracking_compact_get_param(cv_compact_tracker_t* handle, int option, int* out);
// Drops every target; force_detect != 0 makes the next frame detect.
void cv_common_tracking_compact_reset(cv_compact_tracker_t* handle, int force_detect);
int cv_common_tracking_compact_remove_targets(cv_compact_tracker_t* handle, int force_detect,
                                              const int* ids, int count);
int cv_common_tracking_compact_set_targets(cv_compact_tracker_t* handle, int force_detect,
                                           const cv_target_t* targets, int count);
// A null filter removes the filter.
int cv_common_tracking_compact_set_detect_filter(cv_compact_tracker_t* handle,
                                                 cv_tracking_detect_filter_t filter);
// Two-thread handles only (else CV_E_HANDLE).
int cv_common_tracking_compact_set_image_release_callback(cv_compact_tracker_t* handle,
                                                          cv_tracking_image_release_t release);
// Tracks one frame: *out receives a new array of the targets (null when
// none) and *out_count their number. Returns the handle's status.
int cv_common_tracking_compact_track(cv_compact_tracker_t* handle, const cv_image_t* image,
                                     cv_orientation orientation, cv_target_t** out,
                                     int* out_count);
// roi may be null (the whole frame).
int cv_common_tracking_compact_track_roi(cv_compact_tracker_t* handle, const cv_image_t* image,
                                         cv_orientation orientation, const cv_rect_t* roi,
                                         cv_target_t** out, int* out_count);
// When targets is not null, the *count records at *targets replace the
// handle's targets first. *count receives the number of results.
int cv_common_tracking_compact_track_with_targets(cv_compact_tracker_t* handle,
                                                  const cv_image_t* image,
                                                  cv_orientation orientation,
                                                  cv_target_t** targets, cv_target_t** out,
                                                  int* count);
// Frees every array the count records own, then the array; null is ignored.
void cv_common_tracking_compact_release_result(cv_target_t* targets, int count);

}  // extern "C"
