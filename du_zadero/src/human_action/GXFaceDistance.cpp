/*
 * Measures how far a face is from the camera by fitting its 106 points to a 3-D key-point model
 * and taking the length of the resulting translation. calcFaceDistance refuses bad arguments
 * first, so the model is loaded only for a call that can use it, and it writes *out only on
 * success. The lock covers loading alone: the solver reads model_ without it, which relies on
 * model_ never changing once loaded_ is set.
 */
#include "human_action/GXFaceDistance.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "trs_math.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

int GXFaceDistance::loadKeypointModel() {
  std::lock_guard<std::mutex> hold(lock_);
  // Callers that waited on the lock during a load leave here. A failed load keeps loaded_ false,
  // so the next call tries again.
  if (loaded_) return 0;
  std::shared_ptr<ar::GXMemoryBuffer> buffer;
  if (!ar::LoadBuiltinResource("faceKeypoints", buffer) || buffer == nullptr ||
      buffer->size == 0) {
    DZ_LOGE("load resource failed: faceKeypoints");
    return -31;
  }
  // The explicit size keeps bytes that follow a zero byte; a plain C string would end there.
  std::istringstream in(std::string(reinterpret_cast<const char*>(buffer->data), buffer->size));
  solve_pose::KeypointModel model;
  if (!solve_pose::ReadKeypointModel(model, in)) {
    DZ_LOGE("init keypoints model failed");
    return -4;
  }
  model_ = std::move(model);
  loaded_ = true;
  return 0;
}

int GXFaceDistance::calcFaceDistance(const du_zadero_106_t* face, int rotate, int width,
                                     int height, float* out, float fov) {
  if (face == nullptr || out == nullptr) return -1;
  // A frame without area or a field of view no camera has give no distance.
  if (width <= 0 || height <= 0 || !(fov > 0.0f && fov < 180.0f)) {
    // A NaN field of view also lands here, because both comparisons are false and the test negates
    // them.
    DZ_LOGE("du_zadero_human_action_calc_face_distance: frame %d x %d with a field of view of %g "
            "degrees refused (sides of 1 or more, a view inside 0 to 180)",
            width, height, static_cast<double>(fov));
    return -1;
  }
  if (rotate < 0 || rotate > 3) {
    DZ_LOGE("unknown rotateType: %d", rotate);
    return -1;
  }
  // A point that is not a number gives a pose, and so a distance, of none.
  for (int i = 0; i < 106; ++i) {
    if (!std::isfinite(face->points_array[i].x) || !std::isfinite(face->points_array[i].y)) {
      DZ_LOGE("face distance: point %d is not finite", i);
      return -1;
    }
  }
  const int rc = loadKeypointModel();
  if (rc != 0) return rc;
  Eigen::MatrixXf points(2, 106);
  for (int i = 0; i < 106; ++i) {
    const float p[2] = {face->points_array[i].x, face->points_array[i].y};
    const std::array<float, 2> up = rotate_point_by_type(p, rotate, width, height);
    points(0, i) = up[0];
    points(1, i) = up[1];
  }
  // Quarter turns swap the sides: a 1280 x 720 frame with rotate 1 reaches the solver as 720 x
  // 1280.
  const bool odd = rotate == 1 || rotate == 3;
  Eigen::Vector3f r, t;
  solve_pose::EstimateFacePose(points, r, t, model_, false, 0, odd ? height : width,
                               odd ? width : height, fov, 0);
  // A translation of (3, 4, 12) gives 13.
  const float distance = std::sqrt(t.x() * t.x() + t.y() * t.y() + t.z() * t.z());
  // Points far outside any frame can still overflow the solver.
  if (!std::isfinite(distance)) {
    DZ_LOGE("face distance: the face's points give no finite pose");
    return -1;
  }
  *out = distance;
  return 0;
}

}  // namespace dovoradad
