// The face library's entries the face tracker calls: model packages, the
// detector, the landmark and template trackers, head pose, face geometry and
// post alignment. The tracker takes the table in force when it is made;
// tests install a scripted one.
#pragma once

#include "cv_common_detection.h"
#include "cv_common_face_alignment.h"
#include "cv_common_face_analysis.h"
#include "cv_common_model.h"
#include "cv_common_tracking_template.h"

namespace dovoradad {

struct GXFaceLibrary {
  // Model packages.
  int (*get_sub_package)(cv_common_model_t package, const char* entry, cv_common_model_t* out);
  int (*open_sub_package)(cv_common_model_t package, const char* entry, cv_common_model_t* out);
  void (*get_name)(cv_common_model_t package, char* name);
  void (*destroy_package)(cv_common_model_t package);

  // Detector and post aligner.
  int (*detector_create)(cv_common_model_t package, cv_detector_hunter_t** out);
  // The tracker uses the aligner through its base class only.
  int (*aligner_create)(cv_common_model_t package, vizov::AlignerBase** out);
  int (*align_by_rect)(vizov::AlignerBase* aligner, const cv_image_t* image, const cv_rect_t* rects,
                       int count, int rotation, cv_landmarks_t** out);
  int (*align_by_pose)(vizov::AlignerBase* aligner, const cv_image_t* image,
                       const cv_landmarks_t* previous, int count, cv_landmarks_t** out);
  void (*release_alignment)(cv_landmarks_t* results, int count);
  void (*destroy_aligner)(vizov::AlignerBase* aligner);

  // Landmark trackers (compact handles).
  int (*combined_occlusion_create)(cv_common_model_t first, cv_common_model_t second,
                                   cv_tracking_detector_t* detector, int flags,
                                   cv_compact_tracker_t** out);
  int (*combined_deep_create)(cv_common_model_t first, cv_common_model_t second,
                              cv_tracking_detector_t* detector, int flags,
                              cv_compact_tracker_t** out);
  int (*occlusion_create)(cv_common_model_t package, cv_tracking_detector_t* detector, int flags,
                          cv_compact_tracker_t** out);
  int (*august_create)(cv_common_model_t package, cv_tracking_detector_t* detector, int flags,
                       cv_compact_tracker_t** out);
  int (*deep_create)(cv_common_model_t package, cv_tracking_detector_t* detector, int flags,
                     cv_compact_tracker_t** out);
  int (*occlusion_set_param)(cv_compact_tracker_t* handle, int option, int value, int* out);

  // Template tracker.
  int (*template_create)(cv_common_model_t align, cv_common_model_t templ,
                         cv_tracking_detector_t* detector, int flags, cv_template_tracker_t** out);
  int (*template_set_param)(cv_template_tracker_t* handle, int option, int value, int* out);
  void (*template_reset)(cv_template_tracker_t* handle, int force_detect);
  int (*template_track)(cv_template_tracker_t* handle, const cv_image_t* image,
                        cv_orientation orientation, cv_template_target_t** out, int* out_count);
  int (*template_track_with_targets)(cv_template_tracker_t* handle, const cv_image_t* image,
                                     cv_orientation orientation, cv_template_target_t** targets,
                                     cv_template_target_t** out, int* out_count);
  int (*template_remove_targets)(cv_template_tracker_t* handle, int force_detect, const int* ids,
                                 int count);
  void (*template_release)(cv_template_target_t* targets, int count);
  void (*template_destroy)(cv_template_tracker_t* handle);

  // Head pose and face geometry.
  int (*pose_106_create)(cv_common_model_t package, doveded::PoseBase** out);
  int (*head_pose_create)(cv_common_model_t package, doveded::PoseBase** out);
  int (*pose_estimate)(doveded::PoseBase* handle, const float* points, int count, float* angles);
  void (*pose_destroy)(doveded::PoseBase* handle);
  int (*eye_distance)(const float* points, int count, float* out);
  int (*rect_from_points)(const float* points, int count, cv_rect_t* out);
};

// The library's own entries.
const GXFaceLibrary& gx_library_face_calls();
// The table new face trackers take; the library's own unless one was
// installed.
const GXFaceLibrary& gx_face_calls();
// Installs a table for face trackers made from now on (null: the library's
// own); returns the one it replaces. The table must outlive those trackers.
const GXFaceLibrary* gx_set_face_calls(const GXFaceLibrary* calls);

}  // namespace dovoradad
