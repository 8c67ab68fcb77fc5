// Head poses of the human faces of a frame: one state per face id, the key
// points filtered over a short window and stabilised, solved against the face
// key-point model and smoothed by a motion-adaptive blend.
//
// A pose is the position (translation of the model in camera coordinates, in
// model units) and the orientation (rotation vector, radians) of the solver's
// convention. The camera is a pinhole camera over the upright frame.
#pragma once

#include <Eigen/Core>
#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "du_zadero_human_action.h"
#include "head_pose/keypoint_model.h"

namespace dovoradad {

// Time- and difference-weighted mean of the last four frames of points.
class PointHistoryFilter {
 public:
  // points: 2 x 106 upright points; returns the filtered points.
  Eigen::MatrixXf filter(const Eigen::MatrixXf& points);

 private:
  int length_ = 4;
  std::deque<Eigen::MatrixXf> frames_;
  std::array<float, 4> timeWeights_{{0.0474198f, 0.1631799f, 0.3444909f, 0.4449093f}};
};

// Reads a key-point model stored as the named built-in resource; false when
// the resource cannot be loaded or read ("init keypoints model failed").
bool LoadBuiltinKeypointModel(const std::string& name, solve_pose::KeypointModel& model);

// Distance between the centroids of points 52-63 (eyes) and 84-103 (mouth).
float eyeMouthDistance(const Eigen::MatrixXf& points);

struct FacePoseState {
  Eigen::Vector3f position = Eigen::Vector3f::Zero();
  Eigen::Vector3f orientation = Eigen::Vector3f::Zero();
  Eigen::Vector3f orientationHistory[2] = {Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero()};
  Eigen::Vector3f positionHistory[2] = {Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero()};
  int solveCount = -1;
  bool updated = false;
  int missingUpdates = 0;  // updates since the face was last in the frame
  std::vector<Eigen::MatrixXf> adaptiveHistory, blendHistory;
  Eigen::MatrixXf filteredPoints = Eigen::MatrixXf::Zero(2, 106);
  PointHistoryFilter pointWindow;
};

class GXFacePoseCalc {
 public:
  // A tracker never hands a lost face's id out again, so the state of a face
  // missing this long serves nobody; kept for ever, every id of a long run
  // (people passing, a face lost and found anew) would pile up.
  static constexpr int kMissingUpdatesKept = 30;

  // Reads the key-point model from the named built-in resource.
  explicit GXFacePoseCalc(const std::string& modelResource = "faceKeypoints");
  GXFacePoseCalc(const GXFacePoseCalc&) = delete;
  GXFacePoseCalc& operator=(const GXFacePoseCalc&) = delete;

  // Marks every state not updated and solves each face in order. A face that
  // has left keeps its state (and last pose) for kMissingUpdatesKept updates,
  // then it is let go. Null faces with a positive count, a size <= 0 or a
  // rotation outside 0-3 are refused (logged, nothing changes).
  void updateFaces(const du_zadero_face_t* faces, int count, int rotate, int width, int height,
                   float fovy);
  bool solveFace(const du_zadero_face_t& face, int rotate, int width, int height,
                 FacePoseState& state, bool hasExtraPoints, float fovy);

  // 0, or -4 (outputs zeroed) for an unknown id or a pose holding a NaN.
  int getPose(int id, float position[3], float orientation[3]) const;
  bool getFilteredPoints(int id, std::vector<gx_pointf_t>& out) const;
  // A zero point for an unknown id or an index outside 0-105.
  gx_pointf_t getFilteredPoint(int index, int id) const;
  bool isUpdated(int id) const;
  int getOrientation(int id, float orientation[3]) const;
  void resetStates();
  void clearStates();
  // 0 or 1; other values are refused and logged.
  void setPoseSolution(int value);
  void setCheckVisibility(bool value) { checkVisibility_ = value; }

  float modelRadius() const { return modelRadius_; }
  int poseSolution() const { return poseSolution_; }

 private:
  std::unordered_map<int, FacePoseState> states_;
  solve_pose::KeypointModel keypointModel_;
  float modelRadius_ = -1.0f;
  bool checkVisibility_ = false;
  int poseSolution_ = 1;
};

// Euler angles in degrees of a column-major rotation.
std::array<float, 3> rotationToEulerDegrees(const float R[9]);

}  // namespace dovoradad
