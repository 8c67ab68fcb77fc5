// Shared pieces of the head-pose tests: the built-in face key-point model and
// exact projections of model points from a known pose.
#pragma once

#include <Eigen/Geometry>
#include <memory>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

#include "du_zadero_human_action.h"
#include "head_pose/keypoint_model.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/face_pose_calc.h"

namespace pose_test {

inline const solve_pose::KeypointModel& FaceModel() {
  static const solve_pose::KeypointModel model = [] {
    solve_pose::KeypointModel m;
    dovoradad::LoadBuiltinKeypointModel("faceKeypoints", m);
    return m;
  }();
  return model;
}

inline cv::Matx33d ToCv(const Eigen::Matrix3f& K) {
  cv::Matx33d out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out(i, j) = K(i, j);
  return out;
}

// Camera point R(r)(x, -y, -z) + t in pixels of a width x height frame:
// through the pinhole camera of the solver, or for fovy 0 the weak
// perspective form the pixel entry expects (x divided by width / height).
inline Eigen::MatrixXf ProjectToPixels(const Eigen::MatrixXf& X, const Eigen::Vector3f& r,
                                       const Eigen::Vector3f& t, int width, int height,
                                       float fovy) {
  const float theta = r.norm();
  const Eigen::Matrix3f R = theta == 0.0f ? Eigen::Matrix3f::Identity()
                                          : Eigen::AngleAxisf(theta, r / theta).toRotationMatrix();
  Eigen::MatrixXf px(2, X.cols());
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(width, height, fovy == 0.0f ? 40.0f : fovy);
  for (Eigen::Index j = 0; j < X.cols(); ++j) {
    const Eigen::Vector3f P = R * Eigen::Vector3f(X(0, j), -X(1, j), -X(2, j)) + t;
    if (fovy == 0.0f) {
      px(0, j) = P.x() / t.z() / (static_cast<float>(width) / static_cast<float>(height));
      px(1, j) = P.y() / t.z();
    } else {
      px(0, j) = K(0, 0) * P.x() / P.z() + K(0, 2);
      px(1, j) = K(1, 1) * P.y() / P.z() + K(1, 2);
    }
  }
  return px;
}

// The face model's 106 points seen from pose (r, t) in an upright
// width x height frame.
inline Eigen::MatrixXf FacePixels(const Eigen::Vector3f& r, const Eigen::Vector3f& t, int width,
                                  int height, float fovy) {
  return ProjectToPixels(FaceModel().basePoints, r, t, width, height, fovy);
}

// A face record (all points visible, no extra points) whose upright points
// are the model seen from (r, t), in the coordinates of a width x height
// input frame with the given rotation.
inline du_zadero_face_t FaceAt(int id, const Eigen::Vector3f& r, const Eigen::Vector3f& t,
                               int rotate, int width, int height, float fovy) {
  const bool turned = rotate == 1 || rotate == 3;
  const Eigen::MatrixXf up =
      FacePixels(r, t, turned ? height : width, turned ? width : height, fovy);
  du_zadero_face_t face{};
  face.face106.ID = id;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  for (int i = 0; i < 106; ++i) {
    const float X = up(0, i), Y = up(1, i);
    gx_pointf_t& p = face.face106.points_array[i];
    switch (rotate) {
      case 1: p = {Y, H - X}; break;
      case 2: p = {W - X, H - Y}; break;
      case 3: p = {W - Y, X}; break;
      default: p = {X, Y}; break;
    }
    face.face106.visibility_array[i] = 1.0f;
  }
  return face;
}

}  // namespace pose_test
