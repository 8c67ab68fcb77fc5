// The 3-D key-point model of the 106-point face layout, the point lists that
// take part in the face pose, the two temporal point filters and the face pose
// entry over the PnP solver.
//
// Model stream (native byte order, no header): int32 count >= 1, count x 3
// float32 base points, then until the end of the data candidate sets, each
// int32 n >= 1 and n x 3 float32 (set j belongs to face point j).
#pragma once

#include <Eigen/Core>
#include <istream>
#include <string>
#include <vector>

namespace solve_pose {

struct KeypointModel {
  Eigen::MatrixXf basePoints;                  // 3 x N
  std::vector<Eigen::MatrixXf> candidateSets;  // 3 x n each
};

// Replaces the base points and appends the candidate sets. False for a count
// below 1, a count larger than the bytes left, or a block cut short; the model
// then holds what was read completely.
bool ReadKeypointModel(KeypointModel& model, std::istream& stream);
bool ReadKeypointModelFile(KeypointModel& model, const std::string& path);

// The model points for a pose with rotation vector r (contour points taken
// from their candidate sets by the turn of the head); true when a point moved.
bool UpdateContourPoints(const KeypointModel& model, Eigen::MatrixXf& points,
                         const Eigen::Vector3f& r);
// Column of a 3 x n set with the largest dot product with direction (first on
// ties); -1 for an empty set.
int FarthestAlong(const Eigen::MatrixXf& set, const Eigen::Vector3f& direction);
// Normalises direction (when not zero) and returns the point nearest to the
// line through the origin along it; -1 for an empty set.
int NearestToAxis(const Eigen::MatrixXf& points, Eigen::Vector3f& direction);
// Linear weights of count - 1 equally spaced points along a d x m polyline;
// returns the spacing.
float ArcLengthWeights(const Eigen::MatrixXf& points, Eigen::MatrixXf& weightsOut, int count);

// points: 2 x 106 in pixels of a width x height frame; flags bit 0 applies the
// model correction of list 1; fovy 0 selects weak perspective. Throws
// std::out_of_range for a list index other than 0 or 1.
void EstimateFacePose(const Eigen::MatrixXf& points, Eigen::Vector3f& rvecOut,
                      Eigen::Vector3f& tvecOut, const KeypointModel& model, bool useGuess,
                      int listIndex, int width, int height, float fovyDegrees,
                      unsigned char flags);

}  // namespace solve_pose

// The two lists of face points the pose is fitted to. Throws std::out_of_range
// for an index other than 0 or 1.
const std::vector<int>& GetPoseTargetIndices(int listIndex);

// In-place filters of 2 x N face points against a caller-owned history. The
// adaptive filter needs N >= 47 (it measures the spread around point 46); with
// fewer points, or a history of another size, it restarts the history from the
// points and leaves them unchanged. The blend filter restarts the same way on
// a size change.
void SmoothKeypointsAdaptive(Eigen::MatrixXf& points, std::vector<Eigen::MatrixXf>& history);
void SmoothKeypointsBlend(Eigen::MatrixXf& points, std::vector<Eigen::MatrixXf>& history);
