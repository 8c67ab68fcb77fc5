/*
 * Fits a fixed 3-D point set of a cat or dog face to the tracked 2-D key points of each animal in
 * the frame. update() drops the previous frame's results, stores the upright points of each
 * matching record under its offset id and then calls solve(), which reads them back from that map.
 * A pose is therefore found only for an id whose points were stored first, and getPose() reports
 * the two missing cases separately in the log.
 */
#include "head_pose/animal_pose_calc.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "head_pose/animal_id_offset.h"
#include "head_pose/pnp_solver.h"
#include "utils/log.h"
#include "head_pose/upright_frame.h"

namespace dovoradad {

namespace {

// The cat set as stored (100 times larger than used), symmetric about x = 0:
// 0 chin, 1-8 from one side over the ears to the other (3 and 6 the ear
// tips), 9-12 eye corners, 13 nose, 14-16 mouth, 17 jaw, 18-19 eye centres.
constexpr float kCatStored[20][3] = {
    {0.0f, -1.8855f, 1.6292f},   {-5.2f, 4.1f, -1.0f},       {-6.8f, 6.2f, -2.6f},
    {-6.0348f, 8.5178f, -2.3714f}, {-2.6f, 6.4f, -0.9f},     {2.6f, 6.4f, -0.9f},
    {6.0348f, 8.5178f, -2.3714f}, {6.8f, 6.2f, -2.6f},       {5.2f, 4.1f, -1.0f},
    {-3.6f, 3.1f, 1.2f},         {-1.5f, 3.0f, 1.9f},        {1.5f, 3.0f, 1.9f},
    {3.6f, 3.1f, 1.2f},          {0.0f, 2.4517f, 3.9502f},   {-1.2f, 0.6f, 3.3f},
    {1.2f, 0.6f, 3.3f},          {0.0f, -0.5f, 2.9f},        {0.0f, -3.2f, 1.2f},
    {-2.5937f, 4.2366f, 2.0871f}, {2.5937f, 4.2366f, 2.0871f},
};

// The first three dog points as stored (x, y, z); the rest follow the face
// outline (points 3-32) and a grid over the face with the snout standing out
// (points 33-101), in the same stored axis order.
constexpr float kDogStoredHead[3][3] = {
    {-0.14534f, 0.02792f, 0.10021f},
    {-0.15411f, 0.01042f, 0.06164f},
    {-0.15236f, -0.00863f, 0.02308f},
};

}  // namespace

Eigen::MatrixXf CatReferencePoints() {
  Eigen::MatrixXf points(3, 20);
  for (int i = 0; i < 20; ++i) {
    points(0, i) = kCatStored[i][0] * 0.01f;
    points(1, i) = static_cast<float>(static_cast<double>(kCatStored[i][1] * 0.01f) + 0.005);
    points(2, i) = kCatStored[i][2] * 0.01f;
  }
  return points;
}

// Builds the set in the stored axis order and turns it at the end. The column order must match the
// order of the detected key points, since solve() pairs them by index.
Eigen::MatrixXf DogReferencePoints() {
  float stored[102][3];
  for (int i = 0; i < 33; ++i) {
    // The outline runs along an arc from 2.5 to 6.9 radians, so x goes from about -0.124 over
    // nearly 0 at point 16 to about 0.126. Points 0-2 are computed here too, but replaced below.
    const double phi = 2.5 + i * (4.4 / 32.0);
    const double x = 0.155 * std::cos(phi), z = -0.02 + 0.15 * std::sin(phi);
    stored[i][0] = static_cast<float>(x);
    stored[i][1] = static_cast<float>(0.03 * (1.0 - std::fabs(std::cos(phi))));
    stored[i][2] = static_cast<float>(z);
  }
  for (int k = 0; k < 69; ++k) {
    // Nine columns from x -0.1 to 0.1 and rows from z 0.08 down to -0.08; 69 points fill seven
    // rows and six places of the eighth. The bump peaks at x 0, z -0.03: k = 49 lies at z -0.034,
    // where the stored y is about -0.11 against -0.03 far from the snout.
    const double x = -0.1 + 0.2 * (k % 9) / 8.0, z = 0.08 - 0.16 * (k / 9) / 7.0;
    const double snout = std::exp(-(x * x + (z + 0.03) * (z + 0.03)) / 0.003);
    stored[33 + k][0] = static_cast<float>(x);
    stored[33 + k][1] = static_cast<float>(-(0.03 + 0.08 * snout));
    stored[33 + k][2] = static_cast<float>(z);
  }
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) stored[i][c] = kDogStoredHead[i][c];
  Eigen::MatrixXf points(3, 102);
  for (int i = 0; i < 102; ++i) {
    // A quarter turn about x, (x, y, z) to (x, z, -y), which keeps the handedness: point 0 becomes
    // (-0.14534, 0.10021, -0.02792).
    points(0, i) = stored[i][0];
    points(1, i) = stored[i][2];
    points(2, i) = -stored[i][1];
  }
  return points;
}

// An unsupported kind is logged and given the cat set, but kind_ keeps the number passed in. The
// weights need one entry per column of the reference set.
GXAnimalPoseCalc::GXAnimalPoseCalc(bool isOrtho, int kind) : isOrtho_(isOrtho), kind_(kind) {
  if (kind == kDog) {
    offsetType_ = kDogKindWord;
    name_ = "dog";
    referencePoints_ = DogReferencePoints();
    weights_ = Eigen::VectorXf::Ones(102);
  } else {
    if (kind != kCat) DZ_LOGE("animal kind %d not supported for pose", kind);
    offsetType_ = kCatKindWord;
    name_ = "cat";
    referencePoints_ = CatReferencePoints();
    weights_ = Eigen::VectorXf::Constant(20, 0.5f);
    // Chin, ear tips and eye centres count twice as much in the fit as the other points.
    for (int i : {0, 3, 6, 18, 19}) weights_[i] = 1.0f;
  }
}

void GXAnimalPoseCalc::update(const gx_animal_face_t* records, int count, int rotate, int width,
                              int height, float fovy) {
  if (!records) return;
  // Cleared before the checks below, so an empty or refused frame leaves no poses from an earlier
  // one.
  pointsById_.clear();
  posesById_.clear();
  if (count < 1) return;
  if (width <= 0 || height <= 0 || rotate < 0 || rotate > 3) {
    DZ_LOGE("%s pose update refused, size: %d x %d, rotate: %d", name_.c_str(), width, height,
            rotate);
    return;
  }
  const std::array<int, 2> upright = UprightSize(rotate, width, height);
  for (int i = 0; i < count; ++i) {
    const gx_animal_face_t& record = records[i];
    if (record.animal_type != kind_) continue;
    // Null key points or a negative count become zero points. The id is still stored, and solve()
    // then refuses it for the count mismatch.
    const int n = record.p_key_points ? std::max(record.key_points_count, 0) : 0;
    const int id = OffsetAnimalId(offsetType_, record.id);
    pointsById_[id] = UprightPoints(record.p_key_points, n, rotate, width, height);
    if (!solve(record, upright[0], upright[1], fovy))
      DZ_LOGE("update %s %d pose failed.", name_.c_str(), id);
  }
}

// Takes only the id from the record; the points are those update() stored for it. The size must be
// that of the upright frame, with width and height swapped for a quarter turn.
bool GXAnimalPoseCalc::solve(const gx_animal_face_t& record, int uprightWidth, int uprightHeight,
                             float fovy) {
  const int id = OffsetAnimalId(offsetType_, record.id);
  const auto it = pointsById_.find(id);
  if (it == pointsById_.end()) return false;
  const Eigen::Index n = it->second.cols(), N = referencePoints_.cols();
  if (n != N) {
    DZ_LOGE("detected %s pt and appointed %s obj pts does not match. %d, %d", name_.c_str(),
            name_.c_str(), static_cast<int>(n), static_cast<int>(N));
    return false;
  }
  // No camera without a size, or without a field of view in perspective (one that is not a
  // number makes every point NaN, and the solver then leaves the pose at zero).
  if (uprightWidth <= 0 || uprightHeight <= 0 || (!isOrtho_ && (fovy == 0.0f || !std::isfinite(fovy))))
    return false;
  Eigen::MatrixXf points = it->second;
  if (isOrtho_) {
    // Scales x by the aspect ratio, 0.5625 for an upright frame of 720 x 1280; y stays as it is.
    points.row(0) *= static_cast<float>(uprightWidth) / static_cast<float>(uprightHeight);
  } else {
    const Eigen::Matrix3f Kinv =
        solve_pose::CameraMatrix(uprightWidth, uprightHeight, fovy).inverse();
    // The inverse camera matrix takes the lens out of the points, so the solver works on viewing
    // rays and needs no frame size.
    for (Eigen::Index j = 0; j < n; ++j)
      points.col(j) = (Kinv * Eigen::Vector3f(points(0, j), points(1, j), 1.0f)).head<2>();
  }
  // Starts at zero for each frame: unlike the human face poses, these carry no history and are not
  // smoothed.
  AnimalPose pose;
  solve_pose::EstimatePose(referencePoints_, points, &weights_, pose.orientation, pose.position,
                           false, isOrtho_);
  posesById_[id] = pose;
  return true;
}

int GXAnimalPoseCalc::getPose(int offsetId, float position[3], float orientation[3]) const {
  if (pointsById_.find(offsetId) == pointsById_.end()) {
    DZ_LOGE("no %s points for %s id: %d", name_.c_str(), name_.c_str(), offsetId);
    return -4;
  }
  const auto it = posesById_.find(offsetId);
  if (it == posesById_.end()) {
    DZ_LOGE("%s pose not updated for id: %d", name_.c_str(), offsetId);
    return -4;
  }
  for (int k = 0; k < 3; ++k) {
    position[k] = it->second.position[k];
    orientation[k] = it->second.orientation[k];
  }
  return 0;
}

// Takes the tracker's own id and adds the offset itself, while getPose() expects the offset id:
// cat 3 is hasPose(3) but getPose(100003).
bool GXAnimalPoseCalc::hasPose(int animalId) const {
  return posesById_.count(OffsetAnimalId(offsetType_, animalId)) != 0;
}

}  // namespace dovoradad
