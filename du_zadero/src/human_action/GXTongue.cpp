// The tongue sub-target: tongue points and per-point scores of faces whose
// aligner is confident a tongue is shown.
#include "human_action/GXFaceSubTarget.h"
#include "utils/log.h"

namespace dovoradad {

int GXTongue::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  destroyHandles();
  std::lock_guard<std::mutex> lock(mutex_);
  vizov::AlignmentLandmarkBase* aligner = nullptr;
  const int rc = calls_->create(kPartTongue, package, &aligner);
  if (rc != 0) {
    DZ_LOGE("create tongue handle failed: %d\n", rc);
    return rc;
  }
  aligners_.push_back(aligner);
  created_ = true;
  return 0;
}

void GXTongue::clearFace(du_zadero_face_t& face) {
  face.p_tongue_points = nullptr;
  face.p_tongue_points_score = nullptr;
  face.tongue_points_count = 0;
}

int GXTongue::detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                         du_zadero_face_t& face, int index, uint64_t) {
  cv_landmarks_t out;
  int code = 0;
  if (!runAligner(0, grey, record, face.face106.ID, &out, &code)) return code;
  const int k = out.point_count;
  // The aligner's second per-face value is its confidence that a tongue shows.
  if (out.score > 0.02f) {
    gx_pointf_t* points = buffers_.points(index, k);
    float* scores = buffers_.values(index, k);
    for (int j = 0; j < k; ++j) {
      points[j] = gx_pointf_t{out.points[3 * j], out.points[3 * j + 1]};
      // Scores are the visibility bytes; a model without them scores 0.
      scores[j] = out.occlusion != nullptr ? static_cast<float>(out.occlusion[j]) : 0.0f;
    }
    face.p_tongue_points = points;
    face.p_tongue_points_score = scores;
    face.tongue_points_count = k;
  }
  releaseResult(&out);
  return code;
}

}  // namespace dovoradad
