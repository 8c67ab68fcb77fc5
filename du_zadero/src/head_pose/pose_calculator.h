// The effect engine's head-pose service: perspective and orthographic
// projection sets for the frame being rendered, a face pose calculator, a cat
// and a dog calculator and a fitted 3-D head model for each set.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "head_pose/animal_pose_calc.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pose_model.h"

namespace dovoradad {

struct ProjectionParams {
  float fovy = 40.0f;  // degrees
  float near = 0.01f;
  float far = 20.0f;
  float aspect = 1.0f;
  float left = -1.0f;
  float right = 1.0f;
  float bottom = -1.0f;
  float top = 1.0f;
  float orthoNear = -1.0f;
  float orthoFar = 1.0f;
  int rotate = 0;
};

// "CatOrth", "CatPers", "DogOrth", "DogPers".
const std::vector<std::string>& AnimalPoseCalcKeys();

using HeadPoseModelHolder = std::unique_ptr<solve_pose::pose_model_t, int (*)(solve_pose::pose_model_t*)>;

// A holder of the built-in "pose_model", or an empty holder (logged) when it
// cannot be loaded. Every operation below is a no-op on an empty holder.
HeadPoseModelHolder loadHeadPoseModel();
void releaseHeadPoseModel(HeadPoseModelHolder& holder);
// The camera of the projection set: 1 when applied, 0 for an empty holder or
// a degenerate projection (equal bounds, far = near, aspect or fovy 0).
int applyProjection(HeadPoseModelHolder& holder, bool ortho, int width, int height,
                    const ProjectionParams& params);
int resetHeadPoseModel(HeadPoseModelHolder& holder);
// Fits the model to count points (pixel pairs) and writes the model matrix
// (column-major) by flags: 0x10 rotation, 0x1 translation. 1, or 0 with the
// matrix unchanged.
int fitHeadPoseModel(HeadPoseModelHolder& holder, bool ortho, const float* points, int count,
                     int flags, float matrix[16]);

class GXPoseCalculator {
 public:
  GXPoseCalculator();
  ~GXPoseCalculator();
  GXPoseCalculator(const GXPoseCalculator&) = delete;
  GXPoseCalculator& operator=(const GXPoseCalculator&) = delete;

  int updateFaces(const du_zadero_human_action_t* result, int rotate, int width, int height);
  int updateAnimalFaces(const gx_animal_face_t* records, int count, int rotate, int width,
                        int height);
  int getFacePose(int id, float position[3], float orientation[3], bool ortho,
                  bool compensateRotation) const;
  int getAnimalPose(int offsetId, float position[3], float orientation[3], bool ortho, int kind,
                    bool compensateRotation) const;
  int fitPoseModel(int id, float matrix[16], int flags, bool ortho);
  int setPerspectiveProjection(bool autoFov, float fovy, float aspect, float near, float far);
  int setOrthoProjection(float left, float right, float bottom, float top, float near, float far);
  int setOrthoScale(float s);
  bool isAutoFov() const { return autoFov_; }
  const ProjectionParams& getProjection(bool ortho) const {
    return ortho ? orthographic_ : perspective_;
  }
  bool getFilteredPoints(bool ortho, int id, std::vector<gx_pointf_t>& out) const;
  void setPoseSolution(int value);
  void refreshProjections();

  const GXFacePoseCalc& faces(bool ortho) const { return ortho ? orthoFaces_ : perspectiveFaces_; }
  bool hasHeadModels() const { return perspectiveModel_ && orthoModel_; }

 private:
  void compensate(float orientation[3]) const;

  ProjectionParams perspective_, orthographic_;
  GXFacePoseCalc perspectiveFaces_, orthoFaces_;
  HeadPoseModelHolder perspectiveModel_, orthoModel_;
  // The face each head model last fitted (none yet: INT_MIN).
  int perspectiveFitId_ = INT_MIN, orthoFitId_ = INT_MIN;
  std::map<std::string, std::shared_ptr<GXAnimalPoseCalc>> animalCalcs_;
  int width_ = 0, height_ = 0;
  int rotate_ = 0;
  bool autoFov_ = true;
  float orthoScale_ = 1.0f;
};

// The GL pixel format the service's textures use (GL_RGBA).
int PoseCalculatorPixelFormat();

}  // namespace dovoradad
