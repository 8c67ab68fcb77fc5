// C interface of the hand library: the hand detector, the hand trackers
// (single key point and multi-key-point), the fingertip tracker and the
// multi-point fingertip aligner. Create functions leave *out untouched on
// failure; destroy and release functions ignore null; records are released
// only by the release function of their family. Codes: 0, -1 missing or
// invalid argument, -2 null handle, -3 out of memory, -4 internal failure,
// -6 unsupported pixel format, -8 unusable package, or the code of the
// failing package or image call. No exception leaves these entries.
#pragma once

#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"
#include "detector_base.h"

namespace handsdk {
class FingertipTracker;
class FingertipMultipointTracker;
}  // namespace handsdk

typedef vizov::DetectorBase<cv_detection_result_t> cv_hand_detector_t;
typedef cv_compact_tracker_t cv_hand_tracker_t;
typedef handsdk::FingertipTracker cv_fingertip_tracker_t;
typedef handsdk::FingertipMultipointTracker cv_fingertip_multipoint_t;

extern "C" {

int cv_common_hand_detector_create(cv_common_model_t package, cv_hand_detector_t** out);
int cv_common_hand_detector_create_from_file(const char* path, cv_hand_detector_t** out);
// Deletes any detector of the hand library.
void cv_common_hand_detector_destroy(cv_hand_detector_t* detector);

// The detector stays the caller's and must outlive the tracker; flags choose
// the single- or two-thread handle and the detection size.
int cv_common_hand_tracker_create(cv_common_model_t package, cv_hand_detector_t* detector,
                                  int flags, cv_hand_tracker_t** out);
int cv_common_hand_tracker_create_from_file(const char* path, cv_hand_detector_t* detector,
                                            int flags, cv_hand_tracker_t** out);
int cv_common_hand_multi_key_points_tracker_create(cv_common_model_t package,
                                                   cv_hand_detector_t* detector, int flags,
                                                   cv_hand_tracker_t** out);
void cv_common_hand_tracker_destroy(cv_hand_tracker_t* tracker);

// What a hand tracking package's aligners report, from its "parameters":
// *label_kind 0 when their class label is a gesture index, 1 when it is the
// hand's side (0 left, 1 right: "label_kind" "handedness"); *skeleton_points
// 1 when they report the hand's skeleton (the extra points of a target),
// else 0. -1 for a null argument, -8 when the settings cannot be read.
int cv_common_hand_tracker_package_info(cv_common_model_t package, int* label_kind,
                                        int* skeleton_points);

// One new record for the first target (detection label, label and id -1
// and a zeroed one-point array when there is none). GRAY8, NV21, BGRA8888,
// BGR888, RGBA8888 and RGB888 frames only (else -6).
int cv_common_hand_tracker_track(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                 cv_target_t** out);
// roi null: the whole frame.
int cv_common_hand_tracker_track_roi(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                     const cv_rect_t* roi, cv_target_t** out);
void cv_common_hand_tracker_release_result(cv_target_t* result);
// *count targets; *out a new array of them (one point each) when there are
// any, else not written.
int cv_common_hand_tracker_track_all(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                     cv_target_t** out, int* count);
int cv_common_hand_tracker_track_all_roi(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                         const cv_rect_t* roi, cv_target_t** out, int* count);
void cv_common_hand_tracker_release_results(cv_target_t* results, int count);
// Every target with all its points and the fingertip count and finger bit
// set in value0 and value1 (records of targets with a negative detection
// label stay zero); *out null when there is none. Released with
// cv_common_hand_tracker_release_results.
int cv_common_hand_multi_key_points_tracker_track(cv_hand_tracker_t* tracker,
                                                  const cv_image_t* image, cv_target_t** out,
                                                  int* count);

}  // extern "C"

extern "C" {

// Reads "parameters" ("small_scale_ratio", "detect_scale_ratio",
// "invalid_label", "inputimage_format"; -8 when unreadable or a ratio is
// not a positive number) and builds the tracker on "track_model" (-2 when
// it cannot).
int cv_common_fingertip_tracker_create(cv_common_model_t package, cv_fingertip_tracker_t** out);
int cv_common_fingertip_tracker_create_from_file(const char* path, cv_fingertip_tracker_t** out);
void cv_common_fingertip_tracker_destroy(cv_fingertip_tracker_t* tracker);
// BGR888 frames only (else -1). A new record with a one-point array: the
// hand box, class and presence score and the fingertip when a hand is
// reported, else detection label and label -1.
int cv_common_fingertip_tracker_track(cv_fingertip_tracker_t* tracker, const cv_image_t* image,
                                      cv_target_t** out);
void cv_common_fingertip_tracker_release_result(cv_target_t* result);

int cv_common_fingertip_multipoint_create(cv_common_model_t package,
                                          cv_fingertip_multipoint_t** out);
int cv_common_fingertip_multipoint_create_from_file(const char* path,
                                                    cv_fingertip_multipoint_t** out);
void cv_common_fingertip_multipoint_destroy(cv_fingertip_multipoint_t* aligner);
// The box must lie in the image (0 <= left < width, 0 <= right <= width,
// likewise vertically). A box overlapping the previous call's by IoU above
// 0.9 is replaced by that one. A new record with the fingertips and the
// two counts in value0 and value1.
int cv_common_fingertip_multipoint_detect(cv_fingertip_multipoint_t* aligner,
                                          const cv_image_t* image, const cv_rect_t* box,
                                          cv_landmarks_t** out);
void cv_common_fingertip_multipoint_release_result(cv_landmarks_t* result);

}  // extern "C"
