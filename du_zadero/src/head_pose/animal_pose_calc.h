// Head poses of cat and dog faces: a fixed 3-D reference point set per kind
// fitted to the tracked key points. One calculator serves one kind in one
// projection mode; poses are keyed by offset animal id.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "human_action/animal_face_record.h"

namespace dovoradad {

struct AnimalPose {
  Eigen::Vector3f position = Eigen::Vector3f::Zero();
  Eigen::Vector3f orientation = Eigen::Vector3f::Zero();
};

class GXAnimalPoseCalc {
 public:
  static constexpr int kCat = 0;
  static constexpr int kDog = 10;

  // kind 0 (cat) or 10 (dog); any other kind serves no record.
  GXAnimalPoseCalc(bool isOrtho, int kind);

  // Replaces the stored points and poses with those of this frame's animals
  // of the calculator's kind. Null records change nothing.
  void update(const gx_animal_face_t* records, int count, int rotate, int width, int height,
              float fovy);
  bool solve(const gx_animal_face_t& record, int uprightWidth, int uprightHeight, float fovy);
  // 0, or -4 (outputs untouched) when the offset id has no points or no pose.
  int getPose(int offsetId, float position[3], float orientation[3]) const;
  bool hasPose(int animalId) const;

  const Eigen::MatrixXf& referencePoints() const { return referencePoints_; }
  const Eigen::VectorXf& weights() const { return weights_; }
  int kind() const { return kind_; }
  bool isOrtho() const { return isOrtho_; }

 private:
  uint64_t offsetType_;  // kind word of the id offset
  std::string name_;
  Eigen::VectorXf weights_;
  Eigen::MatrixXf referencePoints_;
  std::map<int, Eigen::MatrixXf> pointsById_;
  std::map<int, AnimalPose> posesById_;
  bool isOrtho_;
  int kind_;
};

// The reference sets as used (3 x 20 cat, 3 x 102 dog) and their weights.
Eigen::MatrixXf CatReferencePoints();
Eigen::MatrixXf DogReferencePoints();

}  // namespace dovoradad
