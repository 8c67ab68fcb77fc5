// The face library's tracking C interface: creation of every face tracker
// kind (landmark handles over the deep, occlusion, combined and cascade
// per-target trackers; facial and universal template handles), their
// options, the template handles' per-frame calls and C result records, and
// box refinement. Landmark handles are driven, reset and destroyed through
// the compact tracking interface.
//
// Codes: 0, -1 a missing or invalid argument, -2 a null or unsuitable
// handle, -3 out of memory, -8 a package that is not a usable model, else
// the code a model reports (-4 for an unexpected failure). No exception
// leaves an entry; on failure no handle is written. The caller serialises
// the calls on one handle.
#pragma once

#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"
#include "cv_detection_result.h"

namespace vizov {
template <typename D>
class DetectorBase;
struct template_facial_result;
struct track_state;
class PoseRefine;
struct refined_box;
}  // namespace vizov

typedef vizov::DetectorBase<cv_detection_result_t> cv_tracking_detector_t;
typedef vizov::TrackerAbstract<cv_detection_result_t, vizov::template_facial_result>
    cv_template_tracker_t;
typedef vizov::TrackerAbstract<cv_detection_result_t, vizov::track_state>
    cv_template_universal_tracker_t;
typedef vizov::PoseRefine cv_template_refine_t;

// One face of a facial template handle. Arrays are made with new[] and
// released only by cv_common_tracking_template_release_result.
typedef struct cv_template_target_t {
  cv_detection_result_t detection;  // frame coordinates
  int id;                           // low 32 bits of the target's id
  cv_rect_t track_rect;             // the template state's box
  float track_score;
  float angle;                      // degrees
  int feature_count;
  float* features;                  // the template, feature_count values (never null)
  cv_landmarks_t landmarks;         // points, occlusion, scores, extra record
} cv_template_target_t;

// One object of a universal template handle (no features handed out).
typedef struct cv_template_universal_target_t {
  cv_detection_result_t detection;
  int id;
  cv_rect_t track_rect;
  float track_score;
  float angle;
  int feature_count;  // 0
  float* features;    // null
} cv_template_universal_target_t;

// Options of the face tracking setters and getters beyond the handle
// options 1 to 6 of the compact interface.
enum cv_tracking_face_option {
  CV_TRACKING_FACE_STABILISATION = 8,     // occlusion aligner: thousandths, 1..999
  CV_TRACKING_FACE_PARTIAL_RUN = 9,       // occlusion aligner: 0 or 1 (others store 0)
  CV_TRACKING_FACE_COMBINED_SCORE = 10,   // combined aligner: thousandths, 0..10000
  CV_TRACKING_FACE_NO_ROTATION = 15,      // template trackers: 0 estimates the roll of new targets
  CV_TRACKING_FACE_LAYER_LIST_RUN = 16,   // occlusion aligner: 0 or 1
};

extern "C" {

// ---- landmark handles ----
int cv_common_tracking_deep_create(cv_common_model_t package, cv_tracking_detector_t* detector,
                                   int flags, cv_compact_tracker_t** out);
int cv_common_tracking_deep_create_direct(cv_common_model_t package,
                                          cv_tracking_detector_t* detector, int flags,
                                          cv_compact_tracker_t** out);
// Loads the package (its load code is returned as it is), creates, releases
// the package.
int cv_common_tracking_deep_create_from_file(const char* path, cv_tracking_detector_t* detector,
                                             int flags, cv_compact_tracker_t** out);

int cv_common_tracking_occlusion_create(cv_common_model_t package,
                                        cv_tracking_detector_t* detector, int flags,
                                        cv_compact_tracker_t** out);
int cv_common_tracking_occlusion_create_direct(cv_common_model_t package,
                                               cv_tracking_detector_t* detector, int flags,
                                               cv_compact_tracker_t** out);
int cv_common_tracking_occlusion_create_from_file(const char* path,
                                                  cv_tracking_detector_t* detector, int flags,
                                                  cv_compact_tracker_t** out);
int cv_common_tracking_combined_occlusion_create(cv_common_model_t first, cv_common_model_t second,
                                                 cv_tracking_detector_t* detector, int flags,
                                                 cv_compact_tracker_t** out);
int cv_common_tracking_combined_occlusion_create_direct(cv_common_model_t first,
                                                        cv_common_model_t second,
                                                        cv_tracking_detector_t* detector,
                                                        int flags, cv_compact_tracker_t** out);
int cv_common_tracking_combined_deep_create(cv_common_model_t first, cv_common_model_t second,
                                            cv_tracking_detector_t* detector, int flags,
                                            cv_compact_tracker_t** out);
int cv_common_tracking_combined_deep_create_direct(cv_common_model_t first,
                                                   cv_common_model_t second,
                                                   cv_tracking_detector_t* detector, int flags,
                                                   cv_compact_tracker_t** out);
int cv_common_tracking_august_create(cv_common_model_t package, cv_tracking_detector_t* detector,
                                     int flags, cv_compact_tracker_t** out);
int cv_common_tracking_august_create_direct(cv_common_model_t package,
                                            cv_tracking_detector_t* detector, int flags,
                                            cv_compact_tracker_t** out);

// Options 8, 9, 16 on handles over occlusion aligners; out (may be null)
// receives the value applied.
int cv_common_tracking_occlusion_set_param(cv_compact_tracker_t* handle, int option, int value,
                                           int* out);
// Option 10 on handles over combined aligners.
int cv_common_tracking_combined_deep_set_param(cv_compact_tracker_t* handle, int option,
                                               int value, int* out);
int cv_common_tracking_combined_occlusion_set_param(cv_compact_tracker_t* handle, int option,
                                                    int value, int* out);

// ---- facial template handles ----
int cv_common_tracking_template_facial_create(cv_common_model_t align, cv_common_model_t templ,
                                              cv_tracking_detector_t* detector, int flags,
                                              cv_template_tracker_t** out);
int cv_common_tracking_template_facial_create_direct(cv_common_model_t align,
                                                     cv_common_model_t templ,
                                                     cv_tracking_detector_t* detector, int flags,
                                                     cv_template_tracker_t** out);
int cv_common_tracking_template_facial_create_from_file(const char* align_path,
                                                        const char* template_path,
                                                        cv_tracking_detector_t* detector,
                                                        int flags, cv_template_tracker_t** out);
void cv_common_tracking_template_destroy(cv_template_tracker_t* handle);
// Options 1 to 6, 8, 9, 15, 16.
int cv_common_tracking_template_set_param(cv_template_tracker_t* handle, int option, int value,
                                          int* out);
int cv_common_tracking_template_get_param(cv_template_tracker_t* handle, int option, int* out);

// Track one frame: *out receives a new array (null when none), *out_count
// its length. Returns the handle's status.
int cv_common_tracking_template_track(cv_template_tracker_t* handle, const cv_image_t* image,
                                      cv_orientation orientation, cv_template_target_t** out,
                                      int* out_count);
// region may be null (the whole frame).
int cv_common_tracking_template_track_roi(cv_template_tracker_t* handle, const cv_image_t* image,
                                          cv_orientation orientation, const cv_rect_t* region,
                                          cv_template_target_t** out, int* out_count);
// When targets is not null, the *out_count records at *targets replace the
// handle's targets first (each template must be as long as the handle's
// template, else -1 with nothing changed).
int cv_common_tracking_template_track_with_targets(cv_template_tracker_t* handle,
                                                   const cv_image_t* image,
                                                   cv_orientation orientation,
                                                   cv_template_target_t** targets,
                                                   cv_template_target_t** out, int* out_count);
int cv_common_tracking_template_track_with_targets_roi(cv_template_tracker_t* handle,
                                                       const cv_image_t* image,
                                                       cv_orientation orientation,
                                                       const cv_rect_t* region,
                                                       cv_template_target_t** targets,
                                                       cv_template_target_t** out,
                                                       int* out_count);
void cv_common_tracking_template_reset(cv_template_tracker_t* handle, int force_detect);
int cv_common_tracking_template_remove_targets(cv_template_tracker_t* handle, int force_detect,
                                               const int* ids, int count);
int cv_common_tracking_template_set_detect_filter(cv_template_tracker_t* handle,
                                                  cv_tracking_detect_filter_t filter);
int cv_common_tracking_template_set_image_release_callback(cv_template_tracker_t* handle,
                                                           cv_tracking_image_release_t release);
void cv_common_tracking_template_release_result(cv_template_target_t* targets, int count);

// ---- universal template handles ----
int cv_common_tracking_template_universal_create(cv_common_model_t pose, cv_common_model_t refine,
                                                 cv_common_model_t templ,
                                                 cv_tracking_detector_t* detector, int flags,
                                                 cv_template_universal_tracker_t** out);
int cv_common_tracking_template_universal_create_direct(cv_common_model_t pose,
                                                        cv_common_model_t refine,
                                                        cv_common_model_t templ,
                                                        cv_tracking_detector_t* detector,
                                                        int flags,
                                                        cv_template_universal_tracker_t** out);
int cv_common_tracking_template_universal_create_from_file(const char* pose_path,
                                                           const char* refine_path,
                                                           const char* template_path,
                                                           cv_tracking_detector_t* detector,
                                                           int flags,
                                                           cv_template_universal_tracker_t** out);
void cv_common_tracking_template_universal_destroy(cv_template_universal_tracker_t* handle);
// Options 1 to 6 and 15.
int cv_common_tracking_template_universal_set_param(cv_template_universal_tracker_t* handle,
                                                    int option, int value, int* out);
int cv_common_tracking_template_universal_get_param(cv_template_universal_tracker_t* handle,
                                                    int option, int* out);
int cv_common_tracking_template_universal_track(cv_template_universal_tracker_t* handle,
                                                const cv_image_t* image,
                                                cv_orientation orientation,
                                                cv_template_universal_target_t** out,
                                                int* out_count);
int cv_common_tracking_template_universal_track_roi(cv_template_universal_tracker_t* handle,
                                                    const cv_image_t* image,
                                                    cv_orientation orientation,
                                                    const cv_rect_t* region,
                                                    cv_template_universal_target_t** out,
                                                    int* out_count);
void cv_common_tracking_template_universal_reset(cv_template_universal_tracker_t* handle,
                                                 int force_detect);
int cv_common_tracking_template_universal_remove_targets(cv_template_universal_tracker_t* handle,
                                                         int force_detect, const int* ids,
                                                         int count);
int cv_common_tracking_template_universal_set_detect_filter(
    cv_template_universal_tracker_t* handle, cv_tracking_detect_filter_t filter);
int cv_common_tracking_template_universal_set_image_release_callback(
    cv_template_universal_tracker_t* handle, cv_tracking_image_release_t release);
void cv_common_tracking_template_universal_release_result(cv_template_universal_target_t* targets,
                                                          int count);

// ---- box refinement ----
int cv_common_tracking_template_refine_create(cv_common_model_t roll, cv_common_model_t refine,
                                              cv_template_refine_t** out);
// The refined boxes scoring at least the refinement's low threshold: *out a
// new array (null when none), *out_count their number.
int cv_common_tracking_template_refine_detect(cv_template_refine_t* handle,
                                              const cv_image_t* image, cv_orientation orientation,
                                              const cv_detection_result_t* boxes, int count,
                                              vizov::refined_box** out, int* out_count);
void cv_common_tracking_template_refine_destroy(cv_template_refine_t* handle);
void cv_common_tracking_template_refine_release_result(vizov::refined_box* boxes, int count);

}  // extern "C"
