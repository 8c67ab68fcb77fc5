// The table of face-library entries the face tracker calls.
#include "track106/GXFaceLibrary.h"

#include <atomic>

#include "AlignmentDeep.h"

namespace dovoradad {

namespace {

// Null stands for the library's own table. Only the pointer is atomic; the table behind it is not
// copied.
std::atomic<const GXFaceLibrary*> g_installed_face_calls{nullptr};

// The library's aligner entries take the base class; the deep creator hands
// out the derived one, which the tracker keeps as its base.
int AlignerCreate(cv_common_model_t package, vizov::AlignerBase** out) {
  // A separate variable is needed because a pointer to a derived pointer does not convert to a
  // pointer to a base pointer. On failure *out stays untouched.
  vizov::AlignerDeep* deep = nullptr;
  const int rc = cv_common_alignment_deep_create(package, &deep);
  if (rc == 0) *out = deep;
  return rc;
}

}  // namespace

const GXFaceLibrary& gx_library_face_calls() {
  // Filled by position, so the order must match the fields of GXFaceLibrary. Entries of equal
  // signature, such as the two pose creators, would compile even when swapped.
  static const GXFaceLibrary calls = {
      &cv_common_model_get_sub_package,
      &cv_common_model_open_sub_package,
      &cv_common_model_get_name,
      &cv_common_model_destroy,
      &cv_common_detection_hunter_create,
      &AlignerCreate,
      &cv_common_alignment_align_by_rect,
      &cv_common_alignment_align_by_pose,
      &cv_common_alignment_release_result,
      &cv_common_alignment_destroy,
      &cv_common_tracking_combined_occlusion_create,
      &cv_common_tracking_combined_deep_create,
      &cv_common_tracking_occlusion_create,
      &cv_common_tracking_august_create,
      &cv_common_tracking_deep_create,
      &cv_common_tracking_occlusion_set_param,
      &cv_common_tracking_template_facial_create,
      &cv_common_tracking_template_set_param,
      &cv_common_tracking_template_reset,
      &cv_common_tracking_template_track,
      &cv_common_tracking_template_track_with_targets,
      &cv_common_tracking_template_remove_targets,
      &cv_common_tracking_template_release_result,
      &cv_common_tracking_template_destroy,
      &cv_common_pose_106_create,
      &cv_common_head_pose_create,
      &cv_common_pose_estimate,
      &cv_common_pose_destroy,
      &cv_common_face_eye_distance,
      &cv_common_face_rect_from_points,
  };
  return calls;
}

const GXFaceLibrary& gx_face_calls() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // installs a table in between.
  const GXFaceLibrary* installed = g_installed_face_calls.load();
  return installed != nullptr ? *installed : gx_library_face_calls();
}

// Passing the returned pointer back later, null included, restores the earlier state.
const GXFaceLibrary* gx_set_face_calls(const GXFaceLibrary* calls) {
  return g_installed_face_calls.exchange(calls);
}

}  // namespace dovoradad
