// The weak-perspective solver: its Jacobian against central differences,
// weak-perspective data recovered, distant perspective poses close to
// OpenCV's iterative solver, and the inputs it refuses.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>
#include <vector>

#include "pose_test_kit.h"
#include "wrist/pose/SolvePoseLMWeak.h"
#include "wrist/pose/pose_math.h"

using namespace vizov;
using pose_test::AxisAngle;

namespace {

// A 3-D pattern (depths differ) as 3 x N columns.
Eigen::MatrixXf Pattern() {
  Eigen::MatrixXf p(3, 8);
  // The comma initialiser fills row by row, so each line holds one coordinate of all eight points.
  // The first point is (-1, -1, 0) and the last (0, 0, 0.3).
  p << -1, 1, 1, -1, 0.3, -0.5, 0.8, 0.0,  //
      -1, -1, 1, 1, 0.6, 0.2, -0.4, 0.0,   //
      0, 0.1, 0, -0.1, 0.2, -0.2, 0.05, 0.3;
  return p;
}

// One depth, t.z, divides every point, and the rotated point's own z is dropped. With no rotation
// and t = (0.1, 0.2, 4), the point (1, 1, 0) lands at (1.1 / 4, 1.2 / 4) = (0.275, 0.3), and any
// other z would land there too.
Eigen::MatrixXf WeakProject(const Eigen::MatrixXf& obj, const Eigen::Vector3f& r,
                            const Eigen::Vector3f& t) {
  const Eigen::Matrix3f R = RotationOf(r);
  Eigen::MatrixXf img(2, obj.cols());
  for (Eigen::Index j = 0; j < obj.cols(); ++j) {
    const Eigen::Vector3f P = R * obj.col(j);
    img.col(j) << (t.x() + P.x()) / t.z(), (t.y() + P.y()) / t.z();
  }
  return img;
}

// The angle of the turn that leads from A to B, in radians from 0 to pi. It does not depend on the
// order of the arguments.
double AngleBetween(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B) {
  return Eigen::AngleAxisd(A.transpose() * B).angle();
}

}  // namespace

TEST(SolvePoseLMWeak, JacobianMatchesCentralDifferences) {
  const Eigen::MatrixXf obj = Pattern();
  const Eigen::VectorXf w = Eigen::VectorXf::Ones(obj.cols());
  // The vectors cover a moderate turn, none at all, one of about 2.2e-5 and one of about 2.72
  // radians. Zero and the tiny turn matter because the Rodrigues formula divides by the angle.
  for (const Eigen::Vector3f& r : {Eigen::Vector3f(0.3f, -0.2f, 0.5f), Eigen::Vector3f(0, 0, 0),
                                  Eigen::Vector3f(1e-5f, 2e-5f, 0), Eigen::Vector3f(2.5f, 0.4f, -1.0f)}) {
    const Eigen::MatrixXf img = WeakProject(obj, Eigen::Vector3f(0.1f, 0.2f, -0.1f), Eigen::Vector3f(0.1f, 0.2f, 4));
    PnPLossWeak loss(obj, img, w);
    Eigen::VectorXf x(6);
    // The parameters are the rotation vector followed by the translation, so column 5 of the
    // Jacobian is the derivative by depth.
    x << r, 0.2f, -0.1f, 3.0f;
    Eigen::MatrixXf J;
    ASSERT_EQ(loss.df(x, J), 0);
    // Eight points give two residuals each.
    ASSERT_EQ(J.rows(), 16);
    for (int k = 0; k < 6; ++k) {
      // The step suits single precision. A residual near 0.5 is rounded by about 3e-8, which
      // division by 2h turns into 1.5e-5, well inside the limit of 2e-3. With h = 1e-6 the same
      // rounding would give 1.5e-2 and hide a correct Jacobian.
      const float h = 1e-3f;
      Eigen::VectorXf xp = x, xm = x, fp, fm;
      xp(k) += h;
      xm(k) -= h;
      ASSERT_EQ(loss(xp, fp), 0);
      ASSERT_EQ(loss(xm, fm), 0);
      const Eigen::VectorXf numeric = (fp - fm) / (2 * h);
      EXPECT_LT((numeric - J.col(k)).cwiseAbs().maxCoeff(), 2e-3f) << "r " << r.transpose() << " column " << k;
    }
  }
  // A parameter vector of another length leaves the outputs alone.
  PnPLossWeak loss(obj, WeakProject(obj, Eigen::Vector3f::Zero(), Eigen::Vector3f(0, 0, 2)), w);
  // The shapes differ from those a valid call produces and every entry is 7, so that a resize or a
  // write by the refused call would show.
  Eigen::VectorXf res = Eigen::VectorXf::Constant(3, 7.0f);
  Eigen::MatrixXf jac = Eigen::MatrixXf::Constant(2, 2, 7.0f);
  EXPECT_EQ(loss(Eigen::VectorXf::Zero(5), res), 1);
  EXPECT_EQ(loss.df(Eigen::VectorXf::Zero(7), jac), 1);
  EXPECT_EQ(res, Eigen::VectorXf::Constant(3, 7.0f));
  EXPECT_EQ(jac, Eigen::MatrixXf::Constant(2, 2, 7.0f));
}

// On weak-perspective data the affine fit is exact: its rows are the
// rotation's first two rows over the depth, so the start is the pose itself,
// depth included (0 for the translation across, which the start leaves to
// the refinement).
TEST(SolvePoseLMWeak, AffineStartIsThePoseOfWeakPerspectiveData) {
  const Eigen::MatrixXf obj = Pattern();
  for (const Eigen::Vector3f& r : {Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(0.2f, -0.3f, 0.4f),
                                  Eigen::Vector3f(-0.5f, 0.1f, 1.2f)}) {
    for (const float depth : {5.0f, 2.5f, 40.0f}) {
      SCOPED_TRACE(testing::Message() << "r " << r.transpose() << " depth " << depth);
      // The rows of the affine fit have length 1 / depth: 0.2 at depth 5, 0.4 at 2.5 and 0.025 at
      // 40. The sideways translation moves all image points alike, so it affects the fit's offset
      // and not these rows.
      const Eigen::MatrixXf img = WeakProject(obj, r, Eigen::Vector3f(0.3f, -0.2f, depth));
      // Starting from 9 makes an output that AffineStart did not write fail the checks below.
      Eigen::Vector3f r0(9, 9, 9), t0(9, 9, 9);
      SolvePoseLMWeak::AffineStart(obj, img, &r0, &t0);
      EXPECT_EQ(t0.x(), 0.0f);
      EXPECT_EQ(t0.y(), 0.0f);
      EXPECT_NEAR(t0.z(), depth, 1e-4f * depth);
      // The angle comes from an arc cosine near 1 in single precision.
      EXPECT_LT(AngleBetween(RotationOf(r0).cast<double>(), RotationOf(r).cast<double>()), 2e-3);
    }
  }
}

TEST(SolvePoseLMWeak, RecoversWeakPerspectivePoses) {
  // One solver serves all the poses, so a pose kept from an earlier call must not pull a later
  // result away from its own data.
  SolvePoseLMWeak solver;
  const Eigen::MatrixXf obj = Pattern();
  for (const Eigen::Vector3f& r : {Eigen::Vector3f(0.2f, -0.3f, 0.4f), Eigen::Vector3f(0, 0, 0.05f),
                                  Eigen::Vector3f(-0.5f, 0.1f, 1.2f)}) {
    const Eigen::Vector3f t(0.3f, -0.2f, 5.0f);
    const Eigen::MatrixXf img = WeakProject(obj, r, t);
    // Solve takes one point per row in double precision, while the helpers here keep points as
    // float columns, hence the transpose and cast on both arguments.
    const PoseCandidates c = solver.Solve(obj.transpose().cast<double>(), img.transpose().cast<double>());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_LT(AngleBetween(c[0].topLeftCorner<3, 3>(), RotationOf(r).cast<double>()), 2e-3);
    EXPECT_LT((c[0].topRightCorner<3, 1>() - t.cast<double>()).norm(), 5e-3 * t.norm());
  }
}

// Three points are enough for a fit (six values for six unknowns, up to
// the mirror pose three points cannot tell apart): the pose found puts
// them back where they were seen (to 1% of their spread of 0.4: the fit
// stops after ten evaluations).
TEST(SolvePoseLMWeak, ThreePointsAreEnoughForAFit) {
  SolvePoseLMWeak solver;
  const Eigen::MatrixXf obj = Pattern().leftCols(3);
  const Eigen::MatrixXf img =
      WeakProject(obj, Eigen::Vector3f(0.05f, -0.04f, 0.1f), Eigen::Vector3f(0.3f, -0.2f, 5.0f));
  const PoseCandidates c = solver.Solve(obj.transpose().cast<double>(), img.transpose().cast<double>());
  ASSERT_EQ(c.size(), 1u);
  // The pose goes back to a rotation vector so that WeakProject can be applied to it. Comparing
  // images instead of poses accepts the mirror pose as well.
  const Eigen::Vector3f r = VectorOf(c[0].topLeftCorner<3, 3>().cast<float>());
  const Eigen::Vector3f t = c[0].topRightCorner<3, 1>().cast<float>();
  EXPECT_LT((WeakProject(obj, r, t) - img).cwiseAbs().maxCoeff(), 4e-3f);
}

TEST(SolvePoseLMWeak, DistantPosesMatchTheIterativeSolver) {
  SolvePoseLMWeak solver;
  Eigen::MatrixXf obj = Pattern();
  const Eigen::Matrix3d R = AxisAngle(Eigen::Vector3d(0.3, 1, 0.2), 0.5);
  const Eigen::Vector3d t(0.5, -0.3, 100.0);
  // This image is a true perspective one, with each point divided by its own depth. No pattern
  // point is farther than 1.42 from the origin, so at depth 100 the single depth of the weak model
  // is off by at most about 1.4%.
  const Eigen::MatrixXd img = pose_test::Project(obj.transpose().cast<double>(), R, t);
  const PoseCandidates c = solver.Solve(obj.transpose().cast<double>(), img);
  ASSERT_EQ(c.size(), 1u);
  std::vector<cv::Point3d> o;
  std::vector<cv::Point2d> p;
  for (Eigen::Index j = 0; j < obj.cols(); ++j) {
    o.emplace_back(obj(0, j), obj(1, j), obj(2, j));
    p.emplace_back(img(j, 0), img(j, 1));
  }
  cv::Mat rvec, tvec, Rcv;
  // The false argument means no starting pose is passed in, so OpenCV's result is independent of
  // the solver under test.
  ASSERT_TRUE(cv::solvePnP(o, p, cv::Mat::eye(3, 3, CV_64F), cv::Mat(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
  cv::Rodrigues(rvec, Rcv);
  Eigen::Matrix3d Rref;
  cv::cv2eigen(Rcv, Rref);
  EXPECT_LT(AngleBetween(c[0].topLeftCorner<3, 3>(), Rref), M_PI / 180.0);
}

TEST(SolvePoseLMWeak, UnusableInputsKeepTheLastPose) {
  SolvePoseLMWeak solver;
  const Eigen::MatrixXf obj = Pattern();
  const Eigen::Vector3f t(0, 0, 3);
  // This good solve supplies the pose that the refused calls below are expected to return.
  const PoseCandidates first = solver.Solve(obj.transpose().cast<double>(),
                                            WeakProject(obj, Eigen::Vector3f(0.1f, 0, 0), t).transpose().cast<double>());
  ASSERT_EQ(first.size(), 1u);
  Eigen::MatrixXd img2 = WeakProject(obj, Eigen::Vector3f(0.1f, 0, 0), t).transpose().cast<double>();
  Eigen::MatrixXd coincident = img2;
  coincident.rowwise() = img2.row(0);
  Eigen::MatrixXd nan = img2;
  nan(2, 0) = std::nan("");
  Eigen::MatrixXd far = obj.transpose().cast<double>();
  far(4, 2) = INFINITY;
  // The cases share one solver and run in order. The coincident one stands last because its result
  // may differ from the first pose, after which the other cases could no longer be compared with
  // it.
  const struct {
    const char* what;
    Eigen::MatrixXd obj, img;
  } cases[] = {
      {"two points", obj.transpose().cast<double>().topRows(2), img2.topRows(2)},
      {"unequal counts", obj.transpose().cast<double>(), img2.topRows(5)},
      {"not finite", obj.transpose().cast<double>(), nan},
      {"object point not finite", far, img2},
      {"coincident image points", obj.transpose().cast<double>(), coincident},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PoseCandidates out = solver.Solve(c.obj, c.img);
    // Unlike SolvePoseIPPE, which returns an empty list for input it refuses, this solver still
    // has to return one pose.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].allFinite());
    // Coincident image points are finite and match the object points in number, so this case is
    // only required to give one finite pose.
    if (std::string(c.what) != "coincident image points") {
      // The comparison is exact: the earlier pose must come back bit for bit, not as a new fit
      // that lands close to it.
      EXPECT_EQ(out[0], first[0]);
    }
  }
}
