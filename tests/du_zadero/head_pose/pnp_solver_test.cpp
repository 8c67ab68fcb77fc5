// PnP solver: poses recovered from exact projections, agreement with OpenCV's
// iterative solver on noisy points, the analytic Jacobian against OpenCV's
// Rodrigues derivatives, and the rotation conversions' edge cases.
#include "head_pose/pnp_solver.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <random>

#include "pose_test_kit.h"

namespace {

using solve_pose::EstimatePose;
using solve_pose::EstimatePoseInImage;

constexpr float kPi = 3.14159265358979f;

// Independent of the solver's own conversion, so the tests do not check that code against itself.
// The zero vector needs its own branch: dividing by its norm would give an axis that is not a
// number.
Eigen::Matrix3f RotationOf(const Eigen::Vector3f& r) {
  const float theta = r.norm();
  if (theta == 0.0f) return Eigen::Matrix3f::Identity();
  return Eigen::AngleAxisf(theta, r / theta).toRotationMatrix();
}

// The same n and seed give the same cloud, so tests can rebuild it. Depth spans 0.6 of the width,
// which keeps the points well away from a plane.
Eigen::MatrixXf Cloud(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Eigen::MatrixXf X(3, n);
  for (int j = 0; j < n; ++j) {
    // Separate declarators are evaluated left to right, so the draws reach x, y and z in a fixed
    // order.
    const float x = u(rng), y = u(rng), z = 0.6f * u(rng);
    X(0, j) = x, X(1, j) = y, X(2, j) = z;
  }
  return X;
}

// Camera point R (x, -y, -z) + t, projected to normalised coordinates.
Eigen::MatrixXf Project(const Eigen::MatrixXf& X, const Eigen::Vector3f& r,
                        const Eigen::Vector3f& t, bool weak) {
  const Eigen::Matrix3f R = RotationOf(r);
  Eigen::MatrixXf uv(2, X.cols());
  for (Eigen::Index j = 0; j < X.cols(); ++j) {
    const Eigen::Vector3f P = R * Eigen::Vector3f(X(0, j), -X(1, j), -X(2, j)) + t;
    // The weak form uses one depth for the whole object. A point at camera x = 1 and depth 4 with
    // t.z = 5 gives 0.2 there and 0.25 in full perspective.
    const float depth = weak ? t.z() : P.z();
    uv(0, j) = P.x() / depth;
    uv(1, j) = P.y() / depth;
  }
  return uv;
}

// Applies the focal lengths and the principal point only, which is enough because K has no skew.
Eigen::MatrixXf ToPixels(const Eigen::MatrixXf& uv, const Eigen::Matrix3f& K) {
  Eigen::MatrixXf px(2, uv.cols());
  for (Eigen::Index j = 0; j < uv.cols(); ++j) {
    px(0, j) = K(0, 0) * uv(0, j) + K(0, 2);
    px(1, j) = K(1, 1) * uv(1, j) + K(1, 2);
  }
  return px;
}

struct PoseCase {
  const char* name;
  Eigen::Vector3f r;
  // Selects the projection that makes the points and the model the solver fits to them; the two
  // have to agree for the residual to vanish.
  bool weak;
};

// Exact projections leave no residual, so each failure here points at the starting estimate, the
// minimiser or the conversion back to a vector. The quarter and half turns are angles where
// rotation formulas tend to degenerate.
TEST(PnPSolver, RecoversPosesFromExactProjections) {
  const Eigen::Vector3f t(0.15f, -0.2f, 6.0f);
  const float d60 = 60.0f * kPi / 180.0f;
  const PoseCase cases[] = {
      {"identity", Eigen::Vector3f::Zero(), false},
      {"gimbal (R02 = 1)", Eigen::Vector3f(0, kPi / 2, 0), false},
      {"half turn x", Eigen::Vector3f(kPi, 0, 0), false},
      {"half turn y", Eigen::Vector3f(0, kPi, 0), false},
      {"half turn z", Eigen::Vector3f(0, 0, kPi), false},
      {"yaw +60", Eigen::Vector3f(0, d60, 0), false},
      {"yaw -60", Eigen::Vector3f(0, -d60, 0), false},
      {"pitch +60 roll", Eigen::Vector3f(d60, 0, 0.3f), false},
      {"oblique -60", Eigen::Vector3f(-0.6f, -0.6f, -0.6f).normalized() * d60, false},
      {"weak perspective identity", Eigen::Vector3f::Zero(), true},
      {"weak perspective oblique", Eigen::Vector3f(0.3f, -0.5f, 0.2f), true},
  };
  // No point is farther than about 1.54 from the cloud's centre, and t.z is 6, so every point
  // stays in front of the camera in all the turns.
  const Eigen::MatrixXf X = Cloud(30, 7);
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Eigen::MatrixXf uv = Project(X, c.r, t, c.weak);
    Eigen::Vector3f r, tt;
    const float residual = EstimatePose(X, uv, nullptr, r, tt, false, c.weak);
    EXPECT_LT(residual, 1e-4f);
    EXPECT_LE(r.norm(), kPi + 1e-5f);  // wrapped into (-pi, pi]
    // Compared as matrices, because a half turn about an axis and about its opposite are the same
    // rotation but different vectors.
    EXPECT_TRUE(RotationOf(r).isApprox(RotationOf(c.r), 1e-4f))
        << RotationOf(r) << "\n vs \n" << RotationOf(c.r);
    // Relative to the distance: with t about 6 long this allows an error of 6e-4.
    EXPECT_LT((tt - t).norm(), 1e-4f * t.norm()) << tt.transpose();
  }
}

// An object close to the camera and far off its axis: the solve gives the
// pose, and the residual it returns is that pose's (exact projections: none).
TEST(PnPSolver, CloseObjectsOffTheAxisKeepTheirResidual) {
  // With t.x = -1 at depth 0.9 the centre lies about 48 degrees off the axis, and the cloud is as
  // large as its distance, so a weak-perspective approximation is poor here.
  const Eigen::MatrixXf X = Cloud(30, 7);
  const struct {
    Eigen::Vector3f r, t;
  } cases[] = {{{0.1f, 0.0f, 0.05f}, {-1.0f, 0.1f, 0.9f}},
               {{0.1f, 0.4f, 0.05f}, {-1.0f, 0.1f, 0.9f}},
               {{0.1f, 0.4f, 0.05f}, {-1.0f, 0.1f, 1.0f}},
               {{0.1f, 0.4f, 0.05f}, {0.5f, 0.1f, 0.9f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r.transpose() << " / " << c.t.transpose());
    Eigen::Vector3f r, t;
    // Checked together with the pose below: a small residual with a wrong pose, or a right pose
    // with a stale residual, would each fail.
    EXPECT_LT(EstimatePose(X, Project(X, c.r, c.t, false), nullptr, r, t, false, false), 1e-4f);
    EXPECT_TRUE(RotationOf(r).isApprox(RotationOf(c.r), 1e-4f));
    EXPECT_LT((t - c.t).norm(), 1e-4f);
  }
}

TEST(PnPSolver, PixelEntryMatchesOpenCvIterativeOnNoisyPoints) {
  const int width = 1280, height = 720;
  const float fovy = 40.0f;
  // OpenCV gets this same matrix, so a difference between the results cannot come from the camera.
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(width, height, fovy);
  const cv::Matx33d Kcv = pose_test::ToCv(K);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  // Weights 2 / 1 / 0.5 weigh the cost 4 / 1 / 0.25: duplicated 16 / 4 / 1 times.
  const float weightOf[3] = {2.0f, 1.0f, 0.5f};
  // OpenCV's solver takes no weights, so a weight w is imitated by repeating the point 4 * w * w
  // times: 2 gives 16, 1 gives 4 and 0.5 gives 1. The common factor 4 keeps the counts whole and
  // does not move the minimum.
  const int copiesOf[3] = {16, 4, 1};
  const Eigen::Vector3f poses[][2] = {
      {Eigen::Vector3f(0.1f, 0.2f, -0.05f), Eigen::Vector3f(0.2f, 0.1f, 5.0f)},
      {Eigen::Vector3f(-0.4f, 0.9f, 0.3f), Eigen::Vector3f(-0.3f, 0.2f, 7.0f)},
      {Eigen::Vector3f(0.02f, -0.01f, 0.0f), Eigen::Vector3f(0.0f, 0.0f, 4.0f)},
  };
  for (bool weighted : {false, true}) {
    for (const auto& pose : poses) {
      SCOPED_TRACE(::testing::Message() << "weighted " << weighted << " r " << pose[0].transpose());
      const Eigen::MatrixXf X = Cloud(24, 3);
      Eigen::MatrixXf px = ToPixels(Project(X, pose[0], pose[1], false), K);
      // The generator runs on from pass to pass, so each pose sees its own noise, with a standard
      // deviation of 0.3 pixels. With noise the residual is not zero, and the two solvers have to
      // find the same minimum.
      for (Eigen::Index j = 0; j < px.size(); ++j) px(j) += noise(rng);
      Eigen::VectorXf w = Eigen::VectorXf::Ones(X.cols());
      std::vector<cv::Point3d> obj;
      std::vector<cv::Point2d> img;
      for (Eigen::Index j = 0; j < X.cols(); ++j) {
        // Unweighted runs use kind 1 throughout: weight 1 and four equal copies of each point, the
        // same cost as single points up to a factor.
        const int kind = weighted ? static_cast<int>(j % 3) : 1;
        w[j] = weightOf[kind];
        for (int c = 0; c < copiesOf[kind]; ++c) {
          // The solver under test turns the model's y and z over by itself; OpenCV does not, so
          // the flip is applied to its input. Without it the two rotations would differ.
          obj.emplace_back(X(0, j), -X(1, j), -X(2, j));
          img.emplace_back(px(0, j), px(1, j));
        }
      }
      cv::Vec3d rcv, tcv;
      ASSERT_TRUE(cv::solvePnP(obj, img, Kcv, cv::noArray(), rcv, tcv, false, cv::SOLVEPNP_ITERATIVE));
      Eigen::Vector3f r, t;
      EstimatePoseInImage(px, r, t, X, w, false, width, fovy, height);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r[i], rcv[i], 1e-3);
        // The tolerance grows with depth, which is the least certain component: at a depth of 7 it
        // is 7e-3.
        EXPECT_NEAR(t[i], tcv[i], 1e-3 * std::max(1.0, std::fabs(tcv[2])));
      }
    }
  }
}

// Covers the rotation's first derivatives from zero through tiny angles, where dividing by the
// angle loses precision, up to a turn of about 2.7 radians, close to pi.
TEST(PnPSolver, DerivativesMatchOpenCvRodriguesJacobian) {
  const Eigen::Vector3f rs[] = {
      {0, 0, 0},          {1e-6f, -2e-6f, 5e-7f}, {1e-3f, 2e-3f, -1e-3f},
      {0.05f, -0.02f, 0.01f}, {0.4f, -0.7f, 0.2f},   {2.5f, 0.3f, -1.0f},
  };
  for (const Eigen::Vector3f& r : rs) {
    SCOPED_TRACE(::testing::Message() << "r " << r.transpose());
    cv::Mat R, J;
    cv::Rodrigues(cv::Mat(cv::Vec3d(r.x(), r.y(), r.z())), R, J);  // J: 3 x 9
    Eigen::Matrix3f M, dM[3];
    solve_pose::RotationAndDerivatives(r, M, &dM[0], &dM[1], &dM[2]);
    // M is R times this diagonal, so both the matrix and its derivatives differ from OpenCV's by
    // the sign of columns 1 and 2.
    const float flip[3] = {1.0f, -1.0f, -1.0f};  // diag(1, -1, -1) on the columns
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        // The derivative for component k of r is row k of J, which lists the matrix entries row by
        // row; entry (1, 2) is therefore in column 3 * 1 + 2 = 5.
        EXPECT_NEAR(M(row, col), R.at<double>(row, col) * flip[col], 2e-6);
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(dM[k](row, col), J.at<double>(k, 3 * row + col) * flip[col], 2e-6)
              << "k " << k << " entry " << row << "," << col;
      }
  }
}

TEST(PnPSolver, AnalyticAndNumericJacobiansAgree) {
  const Eigen::MatrixXf X = Cloud(8, 5);
  const Eigen::MatrixXf uv = Project(X, Eigen::Vector3f(0.2f, 0.1f, 0.3f), Eigen::Vector3f(0, 0, 5), false);
  // Unequal weights, so a Jacobian that leaves them out of some rows shows up.
  const Eigen::VectorXf w = Eigen::VectorXf::LinSpaced(8, 0.5f, 2.0f);
  Eigen::VectorXf x(6);
  // The parameters are the rotation vector followed by the translation. The point is near the true
  // pose but not at it, so the residuals are not zero where the derivatives are compared.
  x << 0.25f, 0.05f, 0.3f, 0.1f, -0.1f, 4.5f;
  for (bool weak : {false, true}) {
    // The last argument selects finite differences in place of the formulas; the rest of the two
    // losses is the same.
    solve_pose::PnPLoss analytic(&X, &uv, &w, weak, false), numeric(&X, &uv, &w, weak, true);
    Eigen::MatrixXf Ja, Jn;
    ASSERT_EQ(analytic.df(x, Ja), 0);
    ASSERT_EQ(numeric.df(x, Jn), 0);
    // Two rows per point, one for each image coordinate: 8 points give 16.
    ASSERT_EQ(Ja.rows(), 16);
    // The bound leaves room for the truncation and rounding of finite differences in single
    // precision.
    EXPECT_LT((Ja - Jn).cwiseAbs().maxCoeff(), 2e-3f) << "weak " << weak;
  }
}

TEST(PnPSolver, LossRefusesWrongParameterCount) {
  const Eigen::MatrixXf X = Cloud(4, 1), uv = Eigen::MatrixXf::Zero(2, 4);
  solve_pose::PnPLoss loss(&X, &uv, nullptr, false);
  // The buffers have shapes that fit no valid call here and hold a sentinel, so a resize or a
  // write before the check on the count would be seen.
  Eigen::VectorXf fvec = Eigen::VectorXf::Constant(3, 7.0f);
  Eigen::MatrixXf fjac = Eigen::MatrixXf::Constant(2, 2, 7.0f);
  // Six parameters are required. Five and seven are tried, one on each side, and the answer is a
  // nonzero status rather than an assertion.
  EXPECT_EQ(loss(Eigen::VectorXf::Zero(5), fvec), 1);
  EXPECT_EQ(loss.df(Eigen::VectorXf::Zero(7), fjac), 1);
  EXPECT_EQ(fvec, Eigen::VectorXf::Constant(3, 7.0f));
  EXPECT_EQ(fjac, Eigen::MatrixXf::Constant(2, 2, 7.0f));
}

TEST(PnPSolver, WeightsShapeTheCostLikeTheirAbsoluteValue) {
  const Eigen::MatrixXf X = Cloud(12, 9);
  const Eigen::Vector3f r0(0.1f, -0.3f, 0.05f), t0(0.0f, 0.1f, 5.0f);
  Eigen::MatrixXf uv = Project(X, r0, t0, false);
  uv(0, 11) += 0.5f;  // an outlier
  Eigen::VectorXf w = Eigen::VectorXf::Ones(12);
  // Weight 0 takes the outlier out of the cost altogether, so the pose and the tiny residual are
  // those of the eleven exact points.
  w[11] = 0.0f;
  Eigen::Vector3f r, t;
  EXPECT_LT(EstimatePose(X, uv, &w, r, t, false, false), 1e-5f);
  EXPECT_TRUE(RotationOf(r).isApprox(RotationOf(r0), 1e-4f));

  // The outlier now counts, with the largest weight of 1.5, so the residual is clearly not zero
  // and comparing the two solves means something.
  Eigen::VectorXf negative = Eigen::VectorXf::LinSpaced(12, 0.5f, 1.5f), positive = negative;
  // One sign is changed, from about 0.773 to -0.773. A starting estimate that summed signed
  // weights would differ between the two runs.
  negative[3] = -negative[3];
  Eigen::Vector3f rn, tn, rp, tp;
  const float a = EstimatePose(X, uv, &negative, rn, tn, false, false);
  const float b = EstimatePose(X, uv, &positive, rp, tp, false, false);
  EXPECT_FLOAT_EQ(a, b);
  EXPECT_TRUE(rn.isApprox(rp, 1e-6f));
  EXPECT_TRUE(tn.isApprox(tp, 1e-6f));
}

TEST(PnPSolver, PointsThatAreNotFiniteGiveNoPose) {
  const Eigen::MatrixXf X = Cloud(12, 9);
  const Eigen::MatrixXf uv = Project(X, Eigen::Vector3f(0.1f, -0.3f, 0.05f), Eigen::Vector3f(0, 0.1f, 5), false);
  const float nan = std::nanf("");
  Eigen::MatrixXf bad_uv = uv, bad_X = X;
  bad_uv(1, 4) = nan;
  bad_X(2, 7) = INFINITY;
  Eigen::VectorXf w = Eigen::VectorXf::Ones(12);
  w[2] = nan;
  // A recognisable value in the outputs: r and t must keep it exactly, so a partial write would
  // show.
  const Eigen::Vector3f start(0.5f, 0.25f, 2.0f);
  // Each row spoils one input and leaves the others finite: the image points, the object points,
  // then the weights.
  const struct {
    const Eigen::MatrixXf* X;
    const Eigen::MatrixXf* uv;
    const Eigen::VectorXf* w;
  } cases[] = {{&X, &bad_uv, nullptr}, {&bad_X, &uv, nullptr}, {&X, &uv, &w}};
  for (const auto& c : cases) {
    Eigen::Vector3f r = start, t = start;
    // A return of 0 means no solve took place here, although an exact fit is close to 0 as well.
    // The return value alone cannot tell the two apart.
    EXPECT_EQ(EstimatePose(*c.X, *c.uv, c.w, r, t, false, false), 0.0f);
    EXPECT_EQ(r, start);
    EXPECT_EQ(t, start);
  }
}

// Two points give four equations for six unknowns, so there is no unique pose to refine. What is
// checked is that the result is finite, wrapped and in front of the camera.
TEST(PnPSolver, FewerThanThreePointsGiveTheInitialEstimate) {
  const Eigen::MatrixXf X = Cloud(2, 4);
  const Eigen::MatrixXf uv = Project(X, Eigen::Vector3f(0.1f, 0.2f, 0.0f), Eigen::Vector3f(0, 0, 3), false);
  // The start value has a norm of about 15.6, well above pi, so the check on the norm also proves
  // that r was written.
  Eigen::Vector3f r = Eigen::Vector3f::Constant(9.0f), t = r;
  EstimatePose(X, uv, nullptr, r, t, false, false);
  EXPECT_TRUE(r.allFinite());
  EXPECT_LE(r.norm(), kPi + 1e-5f);
  EXPECT_FLOAT_EQ(t.x(), 0.0f);
  EXPECT_FLOAT_EQ(t.y(), 0.0f);
  EXPECT_GT(t.z(), 0.0f);
}

// Every refusal has to come before the first write to r or t, so a caller can keep its previous
// pose when the call returns false.
TEST(PnPSolver, RefusedInputsLeaveOutputsUntouched) {
  struct Case {
    const char* name;
    Eigen::MatrixXf img, obj;
    Eigen::VectorXf w;
    int width, height;
  };
  const Eigen::MatrixXf X = Cloud(5, 2);
  const Eigen::MatrixXf uv = Eigen::MatrixXf::Constant(2, 5, 100.0f);
  // Each row breaks one condition. The empty set agrees in all its counts, so it needs a check of
  // its own beside the size comparison.
  const Case cases[] = {
      {"image points 3 x N", Eigen::MatrixXf::Ones(3, 5), X, Eigen::VectorXf::Ones(5), 640, 480},
      {"object points 2 x N", uv, Eigen::MatrixXf::Ones(2, 5), Eigen::VectorXf::Ones(5), 640, 480},
      {"count mismatch", uv, Cloud(4, 2), Eigen::VectorXf::Ones(5), 640, 480},
      {"weight count", uv, X, Eigen::VectorXf::Ones(4), 640, 480},
      {"empty set", Eigen::MatrixXf(2, 0), Eigen::MatrixXf(3, 0), Eigen::VectorXf(0), 640, 480},
      {"zero width", uv, X, Eigen::VectorXf::Ones(5), 0, 480},
      {"negative height", uv, X, Eigen::VectorXf::Ones(5), 640, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero takes the weak-perspective path and 50 the pinhole path, and both have to refuse the
    // same inputs.
    for (float fovy : {0.0f, 50.0f}) {
      Eigen::Vector3f r(1, 2, 3), t(4, 5, 6);
      EXPECT_FALSE(EstimatePoseInImage(c.img, r, t, c.obj, c.w, false, c.width, fovy, c.height));
      EXPECT_EQ(r, Eigen::Vector3f(1, 2, 3));
      EXPECT_EQ(t, Eigen::Vector3f(4, 5, 6));
    }
  }
  // A field of view that is not a number has no camera to solve in, whatever the points.
  for (float fovy : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(fovy);
    Eigen::Vector3f r(1, 2, 3), t(4, 5, 6);
    // The points, weights and frame size are all valid here, so the field of view is the sole
    // cause of the refusal.
    EXPECT_FALSE(EstimatePoseInImage(uv, r, t, X, Eigen::VectorXf::Ones(5), false, 640, fovy, 480));
    EXPECT_EQ(r, Eigen::Vector3f(1, 2, 3));
    EXPECT_EQ(t, Eigen::Vector3f(4, 5, 6));
  }
  Eigen::Vector3f r(1, 2, 3), t(4, 5, 6);
  // EstimatePose has no success flag: an empty set and a mismatch of 5 object points with 4 image
  // points both return 0.
  EXPECT_EQ(EstimatePose(Eigen::MatrixXf(3, 0), Eigen::MatrixXf(2, 0), nullptr, r, t, false, false), 0.0f);
  EXPECT_EQ(EstimatePose(X, Eigen::MatrixXf::Ones(2, 4), nullptr, r, t, false, false), 0.0f);
  EXPECT_EQ(r, Eigen::Vector3f(1, 2, 3));
}

TEST(PnPSolver, WeakPerspectiveScalesImageXByAspect) {
  const Eigen::MatrixXf X = Cloud(16, 12);
  const Eigen::Vector3f r0(0.2f, 0.1f, -0.1f), t0(0.05f, -0.02f, 3.0f);
  const int width = 640, height = 480;
  Eigen::MatrixXf px = Project(X, r0, t0, true);
  // The entry multiplies x by width / height in the weak form, so the test divides first: 0.4
  // becomes 0.3 at 640 x 480. The cast keeps this from being an integer division, which would give
  // 1.
  px.row(0) /= static_cast<float>(width) / height;
  Eigen::Vector3f r, t;
  EXPECT_TRUE(EstimatePoseInImage(px, r, t, X, Eigen::VectorXf::Ones(16), false, width, 0.0f, height));
  EXPECT_TRUE(RotationOf(r).isApprox(RotationOf(r0), 1e-4f));
  // Without the aspect correction the image would be squeezed in x, and neither the rotation nor
  // this depth would come back.
  EXPECT_NEAR(t.z(), 3.0f, 1e-4f);
}

TEST(RotationConversions, EdgeCases) {
  Eigen::Vector3f out;
  // 3 pi / 2 about an axis wraps to -pi / 2 about it.
  const Eigen::Vector3f axis = Eigen::Vector3f(1, 2, 2) / 3.0f;
  solve_pose::ConvertRotationVector(axis * (1.5f * kPi), out, 0);
  EXPECT_TRUE(out.isApprox(-axis * (0.5f * kPi), 1e-5f)) << out.transpose();
  // Input and output are the same object, so the conversion must finish reading before it writes.
  Eigen::Vector3f inPlace = axis * 0.5f;
  solve_pose::ConvertRotationVector(inPlace, inPlace, 0);
  EXPECT_TRUE(inPlace.isApprox(axis * 0.5f, 1e-6f));
  solve_pose::ConvertRotationVector(Eigen::Vector3f::Zero(), out, 0);
  EXPECT_EQ(out, Eigen::Vector3f::Zero());

  // Euler XYZ: the gimbal case and a general rotation R = Rx Ry Rz.
  solve_pose::ConvertRotationVector(Eigen::Vector3f(0, kPi / 2, 0), out, 2);
  // At a y angle of 90 degrees x and z turn about the same axis and cannot be told apart, so only
  // y is checked, with a wider tolerance.
  EXPECT_NEAR(out.y(), kPi / 2, 1e-3f);
  const Eigen::Vector3f angles(0.3f, -0.4f, 0.5f);
  const Eigen::Matrix3f R = (Eigen::AngleAxisf(angles.x(), Eigen::Vector3f::UnitX()) *
                             Eigen::AngleAxisf(angles.y(), Eigen::Vector3f::UnitY()) *
                             Eigen::AngleAxisf(angles.z(), Eigen::Vector3f::UnitZ()))
                                .toRotationMatrix();
  // Turns the matrix back into a rotation vector, the form the conversion takes as input.
  const Eigen::AngleAxisf aa(R);
  solve_pose::ConvertRotationVector(aa.axis() * aa.angle(), out, 2);
  EXPECT_TRUE(out.isApprox(angles, 1e-5f)) << out.transpose();

  // N is a rotation R times diag(1, -1, -1), the layout that the solver's matrix M has.
  struct MirrorCase {
    const char* name;
    Eigen::Matrix3f N;
    Eigen::Vector3f expected;
  };
  // The diagonal is one float step beyond 1. Undoing the flip gives a trace slightly above 3, and
  // an arc cosine without a clamp would then return a value that is not a number.
  Eigen::Matrix3f nearIdentity = Eigen::Vector3f(1.0000001f, -1.0000001f, -1.0000001f).asDiagonal();
  nearIdentity(1, 2) = 2e-7f;  // cosine term rounds above 1
  // For the half turn about x, R is diag(1, -1, -1), and the flip turns it into the identity. In
  // the half turns the off-diagonal entries are zero, so the axis has to come from the diagonal.
  const MirrorCase mirrors[] = {
      {"identity pose", Eigen::Vector3f(1, -1, -1).asDiagonal(), Eigen::Vector3f::Zero()},
      {"half turn x", Eigen::Vector3f(1, 1, 1).asDiagonal(), Eigen::Vector3f(kPi, 0, 0)},
      {"half turn y", Eigen::Vector3f(-1, -1, 1).asDiagonal(), Eigen::Vector3f(0, kPi, 0)},
      {"half turn z", Eigen::Vector3f(-1, 1, -1).asDiagonal(), Eigen::Vector3f(0, 0, kPi)},
      {"cosine above 1", nearIdentity, Eigen::Vector3f::Zero()},
  };
  for (const MirrorCase& c : mirrors) {
    SCOPED_TRACE(c.name);
    solve_pose::MirroredRotationToVector(c.N, out);
    EXPECT_TRUE(out.allFinite());
    EXPECT_LT((out - c.expected).norm(), 1e-6f) << out.transpose();
  }
  // General turns: N = R diag(1, -1, -1) with R from OpenCV's Rodrigues gives r back, each axis
  // component from its own pair of off-diagonal entries.
  for (const Eigen::Vector3f& r : {Eigen::Vector3f(0.3f, -0.5f, 0.2f), Eigen::Vector3f(-1.1f, 0.7f, 1.4f)}) {
    SCOPED_TRACE(::testing::Message() << "r " << r.transpose());
    cv::Mat R;
    cv::Rodrigues(cv::Mat(cv::Vec3d(r.x(), r.y(), r.z())), R);
    Eigen::Matrix3f N;
    const float flip[3] = {1.0f, -1.0f, -1.0f};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) N(row, col) = static_cast<float>(R.at<double>(row, col)) * flip[col];
    solve_pose::MirroredRotationToVector(N, out);
    // Compared as vectors, since these turns are shorter than pi and have one representation;
    // swapped or negated components would fail.
    EXPECT_LT((out - r).norm(), 2e-5f) << out.transpose();
  }
}

TEST(CameraMatrixTest, IntegerPrincipalPointAndFocalLength) {
  // Odd sizes separate the two halvings: the principal point uses integer division, 641 / 2 = 320,
  // while the focal length uses the exact half height of 240.5.
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(641, 481, 60.0f);
  EXPECT_EQ(K(0, 2), 320.0f);
  EXPECT_EQ(K(1, 2), 240.0f);
  // Half of the 60 degree field of view is 30 degrees, so the focal length is 240.5 / 0.57735,
  // about 416.6 pixels.
  EXPECT_FLOAT_EQ(K(0, 0), 240.5f / std::tan(static_cast<float>(60.0 * M_PI / 360.0)));
  EXPECT_EQ(K(0, 0), K(1, 1));
  EXPECT_EQ(K(2, 2), 1.0f);
  EXPECT_EQ(K(1, 0), 0.0f);

  // ProjectPoints agrees with the pinhole projection and the weak form.
  const Eigen::MatrixXf X = Cloud(6, 8);
  const Eigen::Vector3f r(0.1f, 0.2f, 0.3f), t(0.1f, 0.2f, 4.0f);
  Eigen::MatrixXf px;
  EXPECT_EQ(solve_pose::ProjectPoints(X, r, t, K, px), 1);
  EXPECT_TRUE(px.isApprox(ToPixels(Project(X, r, t, false), K), 1e-5f));
  // A zero camera matrix selects the weak form, and the output is then in normalised coordinates,
  // without any mapping to pixels.
  solve_pose::ProjectPoints(X, r, t, Eigen::Matrix3f::Zero(), px);
  EXPECT_TRUE(px.isApprox(Project(X, r, t, true), 1e-5f));
}

}  // namespace
