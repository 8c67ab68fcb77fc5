// Closed-form planar pose (infinitesimal plane-based pose estimation) from a
// homography estimated on isotropically normalised points. Returns both
// candidates, unranked; an empty list when an invariant fails (a model point
// off the plane, fewer than four points, unequal counts, degenerate image
// points, values that are not finite).
#pragma once

#include "wrist/pose/SolvePoseBase.h"

namespace vizov {

class SolvePoseIPPE : public SolvePoseBase {
 public:
  PoseCandidates Solve(const Eigen::MatrixXd& objectPoints,
                       const Eigen::MatrixXd& imagePoints) override;
};

// Steps of the solver, public for tests. Each returns false where an
// invariant fails.
namespace ippe {

// The shortest rotation taking direction a to +z.
Eigen::Matrix3d RotationTakingVectorToZ(const Eigen::Vector3d& a);

// Normalised points (2 x n, one per column) and the normalising and
// denormalising transforms of an n x 2 point set.
bool NormalizeIsotropic(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalised,
                        Eigen::Matrix3d* normalising, Eigen::Matrix3d* denormalising);

// H (H(2,2) = 1) taking the n x 2 model points to the n x 2 image points.
bool HomographyFromPlanarPoints(const Eigen::MatrixXd& model, const Eigen::MatrixXd& image,
                                Eigen::Matrix3d* H);

}  // namespace ippe
}  // namespace vizov
