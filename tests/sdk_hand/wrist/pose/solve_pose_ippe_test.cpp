// The planar solver: exact projections of known poses give the pose back
// (one of the two candidates), both candidates are rigid, the pair agrees
// with OpenCV's IPPE, and the invariants give an empty list.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>
#include <vector>

#include "pose_test_kit.h"
#include "wrist/pose/SolvePoseIPPE.h"

using namespace vizov;
using pose_test::AxisAngle;
using pose_test::PlanarModel;
using pose_test::Project;

namespace {

struct Pose {
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
};

// Gives the larger of two errors: the biggest difference in a rotation entry, and the biggest
// difference in a translation entry divided by the length of p.t. The division makes one limit fit
// all depths: with a translation of length 20, a limit of 1e-8 allows 2e-7 per component. The
// reference p therefore needs a nonzero translation.
double Distance(const Eigen::Matrix4d& M, const Pose& p) {
  return std::max((M.topLeftCorner<3, 3>() - p.R).cwiseAbs().maxCoeff(),
                  (M.topRightCorner<3, 1>() - p.t).cwiseAbs().maxCoeff() / p.t.norm());
}

void ExpectRigid(const Eigen::Matrix4d& M) {
  const Eigen::Matrix3d R = M.topLeftCorner<3, 3>();
  // A reflection also passes R * R^T = I, so the determinant must be checked as well: it is -1 for
  // a mirror and +1 for a rotation.
  EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_NEAR(R.determinant(), 1.0, 1e-9);
  EXPECT_EQ(M.row(3), Eigen::RowVector4d(0, 0, 0, 1));
}

// OpenCV's two IPPE solutions for the same points (identity camera).
std::vector<Pose> OpenCvIppe(const Eigen::MatrixXd& model, const Eigen::MatrixXd& img) {
  std::vector<cv::Point3d> obj;
  std::vector<cv::Point2d> pix;
  for (Eigen::Index i = 0; i < model.rows(); ++i) {
    obj.emplace_back(model(i, 0), model(i, 1), model(i, 2));
    pix.emplace_back(img(i, 0), img(i, 1));
  }
  std::vector<cv::Mat> rvecs, tvecs;
  // With an identity camera matrix and no distortion, OpenCV's pixels are the same x / z, y / z
  // values that Project returns, so both solvers see identical input.
  cv::solvePnPGeneric(obj, pix, cv::Mat::eye(3, 3, CV_64F), cv::Mat(), rvecs, tvecs, false,
                      cv::SOLVEPNP_IPPE);
  std::vector<Pose> out;
  for (size_t k = 0; k < rvecs.size(); ++k) {
    cv::Mat R;
    // OpenCV returns rotation vectors. They become matrices here because Distance compares
    // entries, and two vectors that differ by a full turn would describe the same rotation.
    cv::Rodrigues(rvecs[k], R);
    Pose p;
    cv::cv2eigen(R, p.R);
    cv::cv2eigen(tvecs[k], p.t);
    out.push_back(p);
  }
  return out;
}

}  // namespace

TEST(SolvePoseIPPE, RecoversKnownPosesAndAgreesWithOpenCv) {
  std::mt19937 rng(26106);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  SolvePoseIPPE solver;
  for (const int n : {4, 5, 8, 12})
    for (const double tilt_deg : {0.0, 20.0, 50.0, 80.0})
      for (const double depth : {1.5, 5.0, 20.0}) {
        const Eigen::MatrixXd model = PlanarModel(n, rng);
        // The tilt axis lies in the model plane and the turn about the optical axis comes after
        // it, so the angle between the plane's normal and the optical axis is exactly tilt_deg.
        // Points stay in front of the camera even in the hardest case: a corner is sqrt(2) from
        // the origin, so at 80 degrees it comes at most 1.39 nearer, less than the smallest depth
        // of 1.5.
        const Eigen::Matrix3d R = AxisAngle(Eigen::Vector3d(0, 0, 1), u(rng) * 3.0) *
                                  AxisAngle(Eigen::Vector3d(u(rng), u(rng), 0), tilt_deg * M_PI / 180);
        // The sideways offset grows with depth, which keeps the model origin's image within 0.3 of
        // the centre on each axis at every depth.
        const Eigen::Vector3d t(0.3 * u(rng) * depth, 0.3 * u(rng) * depth, depth);
        const Eigen::MatrixXd img = Project(model, R, t);
        SCOPED_TRACE(testing::Message() << n << " points, tilt " << tilt_deg << ", depth " << depth);
        const PoseCandidates c = solver.Solve(model, img);
        ASSERT_EQ(c.size(), 2u);
        for (const Eigen::Matrix4d& M : c) ExpectRigid(M);
        // A planar view has two candidate poses, and the test does not fix which comes first, so
        // the nearer one is held to the true pose.
        EXPECT_LT(std::min(Distance(c[0], {R, t}), Distance(c[1], {R, t})), 1e-8);
        const std::vector<Pose> ref = OpenCvIppe(model, img);
        ASSERT_EQ(ref.size(), 2u);
        for (const Eigen::Matrix4d& M : c)
          EXPECT_LT(std::min(Distance(M, ref[0]), Distance(M, ref[1])), 1e-6);
      }
}

// Noise leaves no pose that fits exactly, so OpenCV's pair is the reference here instead of the
// pose that made the points.
TEST(SolvePoseIPPE, AgreesWithOpenCvOnNoisyPoints) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 1e-3);
  SolvePoseIPPE solver;
  const Eigen::MatrixXd model = PlanarModel(8, rng);
  const Eigen::Matrix3d R = AxisAngle(Eigen::Vector3d(1, 0.5, 0), 0.6);
  Eigen::MatrixXd img = Project(model, R, Eigen::Vector3d(0.2, -0.1, 4.0));
  // The single index runs over all 16 coordinates, so x and y both get noise. A deviation of 1e-3
  // in the image is about 4e-3 model units at depth 4.
  for (Eigen::Index i = 0; i < img.size(); ++i) img(i) += noise(rng);
  const PoseCandidates c = solver.Solve(model, img);
  ASSERT_EQ(c.size(), 2u);
  const std::vector<Pose> ref = OpenCvIppe(model, img);
  for (const Eigen::Matrix4d& M : c) EXPECT_LT(std::min(Distance(M, ref[0]), Distance(M, ref[1])), 1e-3);
}

TEST(SolvePoseIPPE, ModelOffsetsAndFrontalViews) {
  std::mt19937 rng(3);
  SolvePoseIPPE solver;
  Eigen::MatrixXd model = PlanarModel(6, rng);
  const Eigen::Matrix3d R = AxisAngle(Eigen::Vector3d(0.2, 1, 0), 0.4);
  const Eigen::Vector3d t(0.1, 0.2, 3.0);
  const Eigen::MatrixXd img = Project(model, R, t);
  // z within the plane tolerance is accepted and absorbed by the centring.
  Eigen::MatrixXd lifted = model;
  lifted.col(2).setConstant(0.0008);
  const PoseCandidates c = solver.Solve(lifted, img);
  ASSERT_EQ(c.size(), 2u);
  // The model moved within its plane: the transforms still give the same
  // camera coordinates for the moved points.
  Eigen::MatrixXd moved = model;
  // Shifting the model by 5 along x changes the translation to t - 5 * (first column of R), so the
  // matrices differ by design and only the camera coordinates can be compared.
  moved.col(0).array() += 5.0;
  const PoseCandidates cm = solver.Solve(moved, img);
  ASSERT_EQ(cm.size(), 2u);
  const PoseCandidates c0 = solver.Solve(model, img);
  for (int k = 0; k < 2; ++k)
    for (Eigen::Index i = 0; i < model.rows(); ++i) {
      // Candidates are paired by index, so the shift must also leave their order unchanged. The
      // fourth component is 1 on both sides and adds nothing to the norm.
      const Eigen::Vector4d a = c0[k] * Eigen::Vector4d(model(i, 0), model(i, 1), 0, 1);
      const Eigen::Vector4d b = cm[k] * Eigen::Vector4d(moved(i, 0), moved(i, 1), 0, 1);
      EXPECT_LT((a - b).norm(), 1e-9);
    }
  // Fronto-parallel with the origin on the axis: Rv is the identity.
  EXPECT_TRUE(ippe::RotationTakingVectorToZ(Eigen::Vector3d(0, 0, 1)).isIdentity(0));
  // At depth 2 the frontal image is the model halved, with corner (1, 1) at (0.5, 0.5). The two
  // solutions meet in this view, yet the list must still hold two entries.
  const PoseCandidates f = solver.Solve(model, Project(model, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 2)));
  ASSERT_EQ(f.size(), 2u);
  EXPECT_LT(std::min(Distance(f[0], {Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 2)}),
                     Distance(f[1], {Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 2)})), 1e-9);
}

TEST(SolvePoseIPPE, BrokenInvariantsGiveNoCandidate) {
  std::mt19937 rng(5);
  SolvePoseIPPE solver;
  const Eigen::MatrixXd model = PlanarModel(5, rng);
  const Eigen::MatrixXd img = Project(model, AxisAngle(Eigen::Vector3d(1, 0, 0), 0.3), Eigen::Vector3d(0, 0, 3));
  Eigen::MatrixXd off_plane = model;
  // One point is lifted by 0.002, which is 2.5 times the height that ModelOffsetsAndFrontalViews
  // expects to be accepted.
  off_plane(2, 2) = 0.002;
  Eigen::MatrixXd coincident = img;
  coincident.rowwise() = img.row(0);
  Eigen::MatrixXd nan = img;
  nan(1, 1) = std::nan("");
  // Each case breaks one condition and keeps the others. The three-point case, for instance,
  // shortens the model and the image together, so the counts still agree and only their number is
  // at fault.
  const struct {
    const char* what;
    Eigen::MatrixXd model, img;
  } cases[] = {
      {"off the plane", off_plane, img},
      {"three points", model.topRows(3), img.topRows(3)},
      {"unequal counts", model, img.topRows(4)},
      {"coincident image points", model, coincident},
      {"not finite", model, nan},
      {"wrong columns", model.leftCols(2), img},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(solver.Solve(c.model, c.img).empty());
  }
}
