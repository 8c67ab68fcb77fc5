// The face library's C entries over the deep landmark aligner, the eyeball
// aligner and the part aligners (eyebrow, eyelid, iris, mouth, mouth mask,
// tongue, expression coefficients). Codes: 0 success, -1 a missing or invalid
// argument, -2 a null handle, -3 out of memory, -8 a model that does not
// initialise, else the code a model reports. No exception leaves an entry.
// Calls on one handle must be serialised by the caller.
#pragma once

#include "cv_common_alignment.h"
#include "cv_common_image_ops.h"
#include "cv_common_model.h"

namespace vizov {
class AlignerDeep;
class AlignmentLandmarkBase;
class EyeballAligner;
}  // namespace vizov

extern "C" {

// Deep aligner from a package; the two creates are the same entry.
int cv_common_alignment_deep_create(cv_common_model_t package, vizov::AlignerDeep** out);
int cv_common_alignment_deep_create_alt(cv_common_model_t package, vizov::AlignerDeep** out);
// Loads the package (its load code is returned as it is), creates, releases
// the package.
int cv_common_alignment_deep_create_from_file(const char* path, vizov::AlignerDeep** out);

int cv_common_alignment_eyeball_create(cv_common_model_t package, vizov::EyeballAligner** out);
// crop_width, crop_height: the crop size in units where 112 is the network
// input size. face_id keys the crop memory (negative: none). A frame other
// than GRAY8 is converted first. out: the eye centres as (x, y, 0), none
// when the model finds none; its last two fields are left as they were.
int cv_common_alignment_eyeball_align(vizov::EyeballAligner* handle, const cv_image_t* image,
                                      int crop_width, int crop_height,
                                      const cv_landmarks_extra_t* face, int face_id,
                                      cv_landmarks_t* out);
// Frees the points and per-point values of an eyeball result; null ignored.
void cv_common_alignment_eyeball_release_result(cv_landmarks_t* result);
void cv_common_alignment_eyeball_destroy(vizov::EyeballAligner* handle);

// Part aligners: -1 for a null argument, -8 when the model does not
// initialise (nothing is stored through out).
int cv_common_alignment_landmark_create_arkit(cv_common_model_t package,
                                              vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_eyebrow(cv_common_model_t package,
                                                vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_eyelid(cv_common_model_t package,
                                               vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_iris(cv_common_model_t package,
                                             vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_mouth(cv_common_model_t package,
                                              vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_tongue(cv_common_model_t package,
                                               vizov::AlignmentLandmarkBase** out);
int cv_common_alignment_landmark_create_mouth_mask(cv_common_model_t package,
                                                   vizov::AlignmentLandmarkBase** out);
// face: the face's points (at least 106) with the matrix from image
// coordinates into their frame. face_id keys the crop stabilisation. 0 once
// the arguments pass, whatever the alignment found (a failed one leaves out
// untouched or empty).
int cv_common_alignment_landmark_detect(vizov::AlignmentLandmarkBase* handle,
                                        const cv_image_t* image, const cv_landmarks_extra_t* face,
                                        int face_id, cv_landmarks_t* out);
// The face frame made from image-coordinate landmarks aligned onto the
// aligner's 106-point mean shape. No part aligner of this library carries
// such a mean shape (their packages define none), so once the arguments pass
// this answers -1000 (not implemented) and leaves out untouched.
int cv_common_alignment_landmark_detect_from_landmarks(vizov::AlignmentLandmarkBase* handle,
                                                       const cv_image_t* image,
                                                       const cv_landmarks_t* landmarks,
                                                       int face_id, cv_landmarks_t* out);
// Part aligners have a single way to run their network, run mode 0: 0 for
// mode 0, -1000 (not implemented) for any other mode, -2 for a null handle.
int cv_common_alignment_landmark_set_run_mode(vizov::AlignmentLandmarkBase* handle, int mode);
// Frees the arrays a result owns (and its extra record), not the record;
// null ignored.
void cv_common_landmarks_release(cv_landmarks_t* result);
void cv_common_alignment_landmark_destroy(vizov::AlignmentLandmarkBase* handle);

// Mouth mask: a handle whose type is not exactly the mouth-mask aligner gives
// -1. A mask record with null data gets a new[] buffer (release it with
// cv_common_alignment_mouth_mask_release_result).
// The GRAY8 mask over the mouth region in the image; offset: its top-left
// corner in image coordinates.
int cv_common_alignment_mouth_mask_detect_region(vizov::AlignmentLandmarkBase* handle,
                                                 const cv_image_t* image,
                                                 const cv_landmarks_extra_t* face, int face_id,
                                                 cv_image_t* mask, float offset[2]);
// The GRAYF32 map at the network's resolution; forward maps image
// coordinates onto the map's pixels, inverse back (row-major 3 x 3 each).
int cv_common_alignment_mouth_mask_detect(vizov::AlignmentLandmarkBase* handle,
                                          const cv_image_t* image,
                                          const cv_landmarks_extra_t* face, int face_id,
                                          cv_image_t* map, float forward[9], float inverse[9]);
int cv_common_alignment_mouth_mask_get_occ_threshold(vizov::AlignmentLandmarkBase* handle,
                                                     float* first, float* second);
void cv_common_alignment_mouth_mask_release_result(cv_image_t* mask);
void cv_common_alignment_mouth_mask_destroy(vizov::AlignmentLandmarkBase* handle);

}  // extern "C"

// Attributes, face mesh, head pose, face points, feature blobs, verification
// and feature search.
#include "cv_common_face_analysis.h"
