// The extra face points: eyelids without their contour corners, eyebrows
// and lips from three part aligners, 134 points with the standard models.
#include "human_action/GXFaceSubTarget.h"
#include "utils/log.h"
#include "utils/model_part_log.h"

namespace dovoradad {

// The order eyebrow, eyelid, mouth fixes the slots 0, 1 and 2 that detectFace passes to
// runAligner, so both must change together. The previous aligners go first, which means a failed
// load leaves the target without a model.
int GXFaceExtra::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  // Must come before the lock below: destroyHandles takes the same non-recursive mutex.
  destroyHandles();
  std::lock_guard<std::mutex> lock(mutex_);
  cv_common_model_t parts[3] = {nullptr, nullptr, nullptr};
  const char* members[3] = {"eyebrow.model", "eye.model", "lips.model"};
  for (int i = 0; i < 3; ++i) {
    const int opened = calls_->get_sub_package(package, members[i], &parts[i]);
    if (opened != 0 || parts[i] == nullptr) {
      LogMissingModelPart(package, calls_->get_name, members[i], opened);
      return -8;
    }
  }
  const int kinds[3] = {kPartEyebrow, kPartEyelid, kPartMouth};
  const char* failures[3] = {"create eyebrow extra points handle failed: %d\n",
                             "create eyelid extra points handle failed: %d\n",
                             "create mouth extra points handle failed: %d\n"};
  for (int i = 0; i < 3; ++i) {
    vizov::AlignmentLandmarkBase* aligner = nullptr;
    const int rc = calls_->create(kinds[i], parts[i], &aligner);
    if (rc != 0) {
      DZ_LOGE(failures[i], rc);
      // Aligners from earlier turns are already in the list while created_ is still false, so
      // destroyHandles would return -31 and keep them.
      destroyLocked();
      return rc;
    }
    aligners_.push_back(aligner);
  }
  created_ = true;
  return 0;
}

void GXFaceExtra::clearFace(du_zadero_face_t& face) {
  face.p_extra_face_points = nullptr;
  face.extra_face_points_count = 0;
}

int GXFaceExtra::detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                            du_zadero_face_t& face, int index, uint64_t) {
  cv_landmarks_t brow, lid, mouth;
  int code = 0;
  const int id = face.face106.ID;
  if (!runAligner(0, grey, record, id, &brow, &code)) return code;
  // runAligner has released its own failed result, so each exit frees just the results of the
  // slots before it.
  if (!runAligner(1, grey, record, id, &lid, &code)) {
    releaseResult(&brow);
    return code;
  }
  if (!runAligner(2, grey, record, id, &mouth, &code)) {
    releaseResult(&brow);
    releaseResult(&lid);
    return code;
  }
  // With 48 eyelid, 26 eyebrow and 64 lip points, g is 44 and the total is 134.
  const int g = lid.point_count - 4, b = brow.point_count, m = mouth.point_count;
  if (g > 0) {
    gx_pointf_t* out = buffers_.points(index, g + b + m);
    int k = 0;
    auto put = [&](const cv_landmarks_t& r, int j) {
      out[k++] = gx_pointf_t{r.points[3 * j], r.points[3 * j + 1]};
    };
    // Each eye's contour corners (points 0, h + 1, h + 2 and the last) are
    // the 106 points' own and are left out.
    const int h = g / 2;
    // For g = 44, h is 22: points 1 to 22 and 25 to 46 are copied, and 0, 23, 24 and 47 are
    // skipped.
    for (int j = 1; j <= h; ++j) put(lid, j);
    for (int j = h + 3; j <= g + 2; ++j) put(lid, j);
    for (int j = 0; j < b; ++j) put(brow, j);
    for (int j = 0; j < m; ++j) put(mouth, j);
    face.p_extra_face_points = out;
    face.extra_face_points_count = k;
  }
  // The points now live in buffers_, so the face's pointer outlasts these results.
  releaseResult(&brow);
  releaseResult(&lid);
  releaseResult(&mouth);
  return code;
}

}  // namespace dovoradad
