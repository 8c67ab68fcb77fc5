/*
 * Turns the 106 key points of each face into a smoothed head pose, with one state per face id kept
 * between frames. updateFaces() ages the states, runs solveFace() for the faces present and drops
 * those missing too long. solveFace() filters the points, predicts a pose from the last two, lets
 * the solver refine it and blends the result with the previous one. The getters only read these
 * states, so they may return the pose of an earlier frame; isUpdated() tells whether the last
 * update solved the face.
 */
#include "head_pose/face_pose_calc.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

#include "utils/log.h"
#include "utils/package/memory_buffer.h"
#include "head_pose/upright_frame.h"

namespace dovoradad {

namespace {

constexpr int kFacePoints = 106;

std::string Format(const Eigen::Vector3f& v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

// Needs two rows and at least 104 columns.
float eyeMouthDistance(const Eigen::MatrixXf& points) {
  const Eigen::Vector2f eyes = points.middleCols(52, 12).rowwise().mean();
  const Eigen::Vector2f mouth = points.middleCols(84, 20).rowwise().mean();
  return (eyes - mouth).norm();
}

// The first call fills the window with copies of its own points, so it returns them practically
// unchanged; later calls drop the oldest frame. Each coordinate is averaged on its own, and frames
// far from the newest value lose weight, which steadies a still face without dragging a moving
// one.
Eigen::MatrixXf PointHistoryFilter::filter(const Eigen::MatrixXf& points) {
  while (static_cast<int>(frames_.size()) < length_) frames_.push_back(points);
  frames_.pop_front();
  frames_.push_back(points);
  // A sixteenth of the eye-mouth distance, so the filter acts alike on near and far faces. With a
  // distance of 0.16 sigma is 0.01: an old value 0.01 away keeps exp(-1), about 37 %, of its time
  // weight, one 0.03 away almost nothing.
  const float sigma = eyeMouthDistance(points) * 0.0625f;
  // Points that coincide (or are not finite) leave no scale to weigh by.
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) return points;
  const float sigma2 = sigma * sigma;
  const Eigen::MatrixXf& last = frames_.back();
  Eigen::MatrixXf out(points.rows(), points.cols());
  for (Eigen::Index k = 0; k < points.size(); ++k) {
    float sum = 0.0f, weights = 0.0f;
    for (int i = 0; i < length_; ++i) {
      const float d = frames_[i](k) - last(k);
      const float w = timeWeights_[i] * std::exp(-(d * d) / sigma2);
      sum += w * frames_[i](k);
      weights += w;
    }
    // For finite points the newest frame has d = 0 and keeps its full time weight, so the divisor
    // cannot be zero.
    out(k) = sum / weights;
  }
  return out;
}

bool LoadBuiltinKeypointModel(const std::string& name, solve_pose::KeypointModel& model) {
  std::shared_ptr<ar::GXMemoryBuffer> buffer;
  if (!ar::LoadBuiltinResource(name, buffer)) return false;
  // The length is passed explicitly, so zero bytes inside the resource do not cut the text short.
  std::istringstream in(std::string(reinterpret_cast<const char*>(buffer->data), buffer->size));
  if (!solve_pose::ReadKeypointModel(model, in)) {
    DZ_LOGE("init keypoints model failed");
    return false;
  }
  return true;
}

// If the model cannot be read or has no points, modelRadius_ stays or becomes -1, and solveFace()
// takes that as having no model.
GXFacePoseCalc::GXFacePoseCalc(const std::string& modelResource) {
  if (!LoadBuiltinKeypointModel(modelResource, keypointModel_)) return;
  Eigen::MatrixXf points;
  solve_pose::UpdateContourPoints(keypointModel_, points, Eigen::Vector3f::Zero());
  // Largest distance of a model point from the origin; the smoothing uses it to turn a change of
  // angle into a length.
  modelRadius_ = points.cols() > 0 ? points.colwise().norm().maxCoeff() : -1.0f;
}

void GXFacePoseCalc::updateFaces(const du_zadero_face_t* faces, int count, int rotate, int width,
                                 int height, float fovy) {
  if ((count > 0 && !faces) || width <= 0 || height <= 0 || rotate < 0 || rotate > 3) {
    DZ_LOGE("face pose update refused, faces: %p, count: %d, size: %d x %d, rotate: %d",
            static_cast<const void*>(faces), count, width, height, rotate);
    return;
  }
  // Each state counts as missing until its face turns up below. A refused call returns earlier and
  // does not age the states.
  for (auto& entry : states_) {
    entry.second.updated = false;
    ++entry.second.missingUpdates;
  }
  for (int i = 0; i < count; ++i) {
    const du_zadero_face_t& face = faces[i];
    FacePoseState& state = states_[face.face106.ID];
    // Being in the frame is enough to keep the state, even when the solve fails.
    state.missingUpdates = 0;
    state.updated = solveFace(face, rotate, width, height, state,
                              face.p_extra_face_points != nullptr, fovy);
  }
  // A state goes at its 31st update in a row without the face. erase() returns the next iterator,
  // so the loop must not advance again.
  for (auto it = states_.begin(); it != states_.end();)
    it = it->second.missingUpdates > kMissingUpdatesKept ? states_.erase(it) : std::next(it);
}

// Returns false without a new pose; only points that are not finite also overwrite the current
// one, with NaN, which getPose() reports as -4. The checks come before the filter so that a
// rejected frame does not enter the histories.
bool GXFacePoseCalc::solveFace(const du_zadero_face_t& face, int rotate, int width, int height,
                               FacePoseState& state, bool hasExtraPoints, float fovy) {
  // Without a model every solve would be refused and the pose would drift on
  // its own prediction: leave the state as it is.
  if (modelRadius_ < 0.0f) return false;
  const du_zadero_106_t& f = face.face106;
  // Points that are not finite give no pose: the face reads as unknown until
  // a sound frame, and neither the point window nor the pose history sees them.
  for (int i = 0; i < kFacePoints; ++i) {
    if (!std::isfinite(f.points_array[i].x) || !std::isfinite(f.points_array[i].y)) {
      state.orientation.setConstant(std::numeric_limits<float>::quiet_NaN());
      state.position.setConstant(std::numeric_limits<float>::quiet_NaN());
      return false;
    }
  }
  if (checkVisibility_) {
    for (int index : GetPoseTargetIndices(poseSolution_)) {
      if (f.visibility_array[index] < 0.5f) {
        DZ_LOGE("solove_pose target point [%d], invisible: %f", index,
                static_cast<double>(f.visibility_array[index]));
        return false;
      }
    }
  }
  int hidden = 0;
  for (int i = 0; i < kFacePoints; ++i)
    if (f.visibility_array[i] <= 0.5f) ++hidden;
  state.filteredPoints =
      state.pointWindow.filter(UprightPoints(f.points_array, kFacePoints, rotate, width, height));
  const std::array<int, 2> upright = UprightSize(rotate, width, height);

  // Counts from -1, so the third solve reaches 2, the first time both history entries come from
  // real solves.
  ++state.solveCount;
  // Hands the solver a guess of steady motion: after 0.10 and 0.12 it starts from 0.14. With empty
  // histories the first guess is zero.
  state.orientation = 2.0f * state.orientationHistory[1] - state.orientationHistory[0];
  state.position = 2.0f * state.positionHistory[1] - state.positionHistory[0];

  // Extra smoothing only while at least 15 of the 106 points are hidden. Clearing the histories
  // otherwise keeps a later occlusion from mixing in points from an earlier one.
  if (hidden >= 15) {
    SmoothKeypointsAdaptive(state.filteredPoints, state.adaptiveHistory);
    SmoothKeypointsBlend(state.filteredPoints, state.blendHistory);
  } else {
    state.adaptiveHistory.clear();
    state.blendHistory.clear();
  }

  solve_pose::EstimateFacePose(state.filteredPoints, state.orientation, state.position,
                               keypointModel_, false, poseSolution_, upright[0], upright[1], fovy,
                               hasExtraPoints ? 1 : 0);

  if (state.solveCount >= 2) {
    const Eigen::Vector3f& o1 = state.orientationHistory[1];
    const Eigen::Vector3f& p1 = state.positionHistory[1];
    // Motion since the last pose in units of 0.00133 model lengths: the rotation change times the
    // model radius plus the shift.
    const float s = ((state.orientation - o1).norm() * modelRadius_ +
                     (state.position - p1).norm()) /
                    0.0013333333f;
    // Equals s² / (s² + 1): 0 for no motion, 0.5 at s = 1, 0.9 at s = 3. The new pose then counts
    // for 0.2 + 0.8 w, that is 20 %, 60 % and 92 %, so jitter is damped and real motion follows
    // quickly.
    const float w = (std::tanh(std::log(s)) + 1.0f) * 0.5f;
    for (int k = 0; k < 3; ++k) {
      const float o = state.orientation[k], p = state.position[k];
      state.orientation[k] = w * o + (1.0f - w) * (0.19999999f * o + 0.8f * o1[k]);
      state.position[k] = w * p + (1.0f - w) * (0.19999999f * p + 0.8f * p1[k]);
    }
  }
  // Entry 0 must take the old entry 1 before that is overwritten. The smoothed pose is stored, so
  // each blend builds on the previous blend.
  state.orientationHistory[0] = state.orientationHistory[1];
  state.orientationHistory[1] = state.orientation;
  state.positionHistory[0] = state.positionHistory[1];
  state.positionHistory[1] = state.position;
  return true;
}

// The outputs are zeroed first, so they hold no NaN and no old values on failure.
int GXFacePoseCalc::getPose(int id, float position[3], float orientation[3]) const {
  for (int k = 0; k < 3; ++k) position[k] = orientation[k] = 0.0f;
  const auto it = states_.find(id);
  if (it == states_.end()) return -4;
  const FacePoseState& s = it->second;
  if (s.position.hasNaN() || s.orientation.hasNaN()) {
    DZ_LOGE("face pose NAN encountered, position: %s, orientation: %s", Format(s.position).c_str(),
            Format(s.orientation).c_str());
    return -4;
  }
  for (int k = 0; k < 3; ++k) {
    position[k] = s.position[k];
    orientation[k] = s.orientation[k];
  }
  return 0;
}

bool GXFacePoseCalc::getFilteredPoints(int id, std::vector<gx_pointf_t>& out) const {
  const auto it = states_.find(id);
  if (it == states_.end()) {
    DZ_LOGE("face id: %d not found while get filtered points", id);
    return false;
  }
  out.resize(kFacePoints);
  for (int i = 0; i < kFacePoints; ++i)
    out[i] = {it->second.filteredPoints(0, i), it->second.filteredPoints(1, i)};
  return true;
}

gx_pointf_t GXFacePoseCalc::getFilteredPoint(int index, int id) const {
  const auto it = states_.find(id);
  if (it == states_.end() || index < 0 || index >= kFacePoints) return {0.0f, 0.0f};
  return {it->second.filteredPoints(0, index), it->second.filteredPoints(1, index)};
}

bool GXFacePoseCalc::isUpdated(int id) const {
  const auto it = states_.find(id);
  return it != states_.end() && it->second.updated;
}

// Unlike getPose(), leaves the output untouched for an unknown id and passes a NaN orientation on.
int GXFacePoseCalc::getOrientation(int id, float orientation[3]) const {
  const auto it = states_.find(id);
  if (it == states_.end()) return -4;
  for (int k = 0; k < 3; ++k) orientation[k] = it->second.orientation[k];
  return 0;
}

// Keeps the known ids but zeroes their poses. solveCount returns to -1 so that the next two solves
// are not blended towards the zeroed histories.
void GXFacePoseCalc::resetStates() {
  for (auto& entry : states_) {
    FacePoseState& s = entry.second;
    s.solveCount = -1;
    s.updated = false;
    s.position.setZero();
    s.orientation.setZero();
    for (int k = 0; k < 2; ++k) {
      s.positionHistory[k].setZero();
      s.orientationHistory[k].setZero();
    }
    s.filteredPoints = Eigen::MatrixXf::Zero(2, kFacePoints);
    s.adaptiveHistory.clear();
    s.blendHistory.clear();
  }
}

void GXFacePoseCalc::clearStates() { states_.clear(); }

void GXFacePoseCalc::setPoseSolution(int value) {
  if (value != 0 && value != 1) {
    DZ_LOGE("pose solution %d not supported, keeping %d", value, poseSolution_);
    return;
  }
  poseSolution_ = value;
}

// Reads x and z half a turn away from the usual angles: diag(1, -1, -1) gives zero for all three,
// while the identity gives x at 180 degrees in magnitude. y stays within -90 to 90 because l is
// not negative.
std::array<float, 3> rotationToEulerDegrees(const float R[9]) {
  auto at = [R](int row, int col) { return R[3 * col + row]; };
  const float l = std::sqrt(at(0, 0) * at(0, 0) + at(1, 0) * at(1, 0));
  float x, z;
  const double y = std::atan2(static_cast<double>(-at(2, 0)), static_cast<double>(l));
  // With y at about ±90 degrees, x and z turn about the same axis and only their combination is
  // known, so z is set to 0 and x takes it all.
  if (l < 1e-6f) {
    x = std::atan2(at(1, 2), -at(1, 1));
    z = 0.0f;
  } else {
    x = std::atan2(-at(2, 1), -at(2, 2));
    z = std::atan2(at(1, 0), at(0, 0));
  }
  return {x * kRadToDeg, static_cast<float>(y * static_cast<double>(kRadToDeg)),
          static_cast<float>(static_cast<double>(z) * static_cast<double>(kRadToDeg))};
}

}  // namespace dovoradad
