// C interface of the wrist library: the wrist aligner, the wrist tracker
// handle (driven and destroyed with the cv_common_tracking_compact_ entries,
// the aligner with cv_common_alignment_destroy), its region of interest,
// and the plain and delayed wrist pose fitters.
//
// Codes: 0; -1 a missing argument; -2 a missing handle or a handle of
// another kind; otherwise the code of the failed construction (-8: a package
// without its wrist entries, a network or a pose configuration the wrist
// code cannot run), of the package loader (from-file entries), -3 out of
// memory, -4 an unexpected failure. No exception leaves an entry; the
// entries take no lock (one caller at a time per handle).
#pragma once

#include <stdint.h>

#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"
#include "detector_base.h"

namespace vizov {
class AlignerWrist;
class WristPoseFittingIPPE;
class WristPoseFittingIPPEDelay;
}  // namespace vizov

// What both pose fitters need of the camera and the frame the key points
// are given in.
typedef struct cv_wrist_pose_fitting_config_t {
  float fov_y;           // vertical field of view, degrees, in (0, 180)
  int32_t image_height;  // pixels
  int32_t image_width;   // pixels
  float axis_offset;     // shift of the wrist model's origin along the forearm
} cv_wrist_pose_fitting_config_t;

typedef vizov::DetectorBase<cv_detection_result_t> cv_wrist_detector_t;

extern "C" {

// *out is written only on success; the aligner does not keep the package.
int cv_common_wrist_aligner_create(cv_common_model_t package, vizov::AlignerWrist** out);
// Loads the package (the loader's code on failure), creates, and releases
// the package in every case.
int cv_common_wrist_aligner_create_from_file(const char* path, vizov::AlignerWrist** out);
// Frees the network's runnable instance (the next alignment rebuilds it);
// null is ignored.
void cv_common_wrist_aligner_release_net(vizov::AlignerWrist* aligner);

// flags choose the single- or two-thread handle, its detection schedule and
// size. The detector is kept, not owned, and must outlive the handle; the
// package is read only during the call.
int cv_common_wrist_tracker_create(cv_common_model_t package, cv_wrist_detector_t* detector,
                                   unsigned flags, cv_compact_tracker_t** out);
// roi may be null (as cv_common_wrist_tracker_create); otherwise every
// per-target tracker starts with the region enabled.
int cv_common_wrist_tracker_create_with_roi(cv_common_model_t package,
                                            cv_wrist_detector_t* detector, unsigned flags,
                                            const cv_rect_t* roi, cv_compact_tracker_t** out);
int cv_common_wrist_tracker_create_with_roi_rect(cv_common_model_t package,
                                                 cv_wrist_detector_t* detector, unsigned flags,
                                                 cv_rect_t roi, cv_compact_tracker_t** out);
int cv_common_wrist_tracker_create_from_file(const char* path, cv_wrist_detector_t* detector,
                                             unsigned flags, cv_compact_tracker_t** out);
// Enables the region on every per-target tracker of a wrist tracker handle;
// -2 for a null handle or one with a per-target tracker that is missing or
// not a wrist tracker (the trackers before it keep the change).
int cv_common_wrist_tracker_set_roi(cv_compact_tracker_t* handle, cv_rect_t roi);
// Clears the region flag (the rectangle stays); codes as set_roi.
int cv_common_wrist_tracker_disable_roi(cv_compact_tracker_t* handle);

// A fitter over a copy of the pose configuration of the handle's first
// per-target tracker; -1 for null out or config, -2 for a null handle or a
// first per-target tracker that is missing or not a wrist tracker, -8 for a
// configuration the fitter cannot run.
int cv_common_wrist_pose_fitting_create(vizov::WristPoseFittingIPPE** out,
                                        cv_compact_tracker_t* handle,
                                        const cv_wrist_pose_fitting_config_t* config);
// The delayed fitter: its window holds 2 half_window + 1 frames.
int cv_common_wrist_pose_fitting_delay_create(vizov::WristPoseFittingIPPEDelay** out,
                                              cv_compact_tracker_t* handle,
                                              const cv_wrist_pose_fitting_config_t* config,
                                              int half_window);
// Null is ignored.
void cv_common_wrist_pose_fitting_destroy(vizov::WristPoseFittingIPPE* fitter);
void cv_common_wrist_pose_fitting_delay_destroy(vizov::WristPoseFittingIPPEDelay* fitter);

// points: the configuration's num_pts key points, three floats each (x, y
// in pixels of the configured frame, the third not read). wrist_label 0
// fits the model's side 1, any other label side 0. rotation receives a
// rotation vector (radians), translation the camera-space position. -2 for
// a null fitter; -1 for a null points or output pointer, or a scale outside
// (0, 1].
int cv_common_wrist_pose_fitting_estimate(vizov::WristPoseFittingIPPE* fitter, const float* points,
                                          int wrist_label, float* rotation, float* translation,
                                          float scale);
int cv_common_wrist_pose_fitting_estimate_unscaled(vizov::WristPoseFittingIPPE* fitter,
                                                   const float* points, int wrist_label,
                                                   float* rotation, float* translation);
// *ready is 1 when rotation and translation hold the delayed frame's pose,
// 0 while the window fills (outputs untouched).
int cv_common_wrist_pose_fitting_delay_estimate(vizov::WristPoseFittingIPPEDelay* fitter,
                                                const float* points, int wrist_label,
                                                float* rotation, float* translation,
                                                unsigned char* ready, float scale);

}  // extern "C"
