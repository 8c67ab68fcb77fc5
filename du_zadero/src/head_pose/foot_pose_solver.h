// Pose of a tracked foot from its 11 key points against a fixed 3-D foot
// model (mirrored in x for label 2), for placing shoe models; and the two
// device queries of the 3-D effects.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>

#include "du_zadero_human_action.h"

namespace dovoradad {

class FootPoseSolver {
 public:
  FootPoseSolver();

  // 1 when solved; 0 (logged, outputs untouched) for a record without 11 key
  // points, label 0, a size <= 0 or a rotation outside 0-3.
  int SolvePose(const gx_foot_record_t& foot, int rotate, int width, int height, float tvecOut[3],
                float rvecOut[3], float fovyDegrees) const;
  int SolveModelView(const gx_foot_record_t& foot, int rotate, int width, int height,
                     float matrixOut[16], float fovyDegrees) const;
  int SolvePoseAndModelView(const gx_foot_record_t& foot, int rotate, int width, int height,
                            float matrixOut[16], float tvecOut[3], float rvecOut[3],
                            float fovyDegrees) const;

  const Eigen::MatrixXf& model() const { return model_; }
  const Eigen::VectorXf& weights() const { return weights_; }

 private:
  Eigen::MatrixXf model_;  // 3 x 11
  Eigen::VectorXf weights_;
};

// diag(1, -1, -1, 1) [M(r) t; 0 1], column-major.
std::array<float, 16> PoseToModelView(const float t[3], const float r[3]);

// Physical memory in bytes (0 when unknown).
uint64_t DevicePhysicalMemory();
// The process's temporary directory with a trailing slash ($TMPDIR when it
// is an absolute path, else /tmp/); valid for the life of the process.
const char* TemporaryDirectoryPath();

}  // namespace dovoradad
