// Foot pose: record checks, the mirrored model of label 2, rotated frames,
// agreement with OpenCV's iterative solver, and the model-view matrix.
#include "head_pose/foot_pose_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>
#include <vector>

#include "pose_test_kit.h"
#include "utils/trs/trs_math.h"

namespace {

using dovoradad::FootPoseSolver;

// Tests the foot pose solver by projecting its own 11-point model from known poses and asking for
// those poses back. The helpers turn projected pixels into the records the solver reads. Clean
// points are tried for each accepted label and rotation, noisy ones are compared with OpenCV, and
// bad records must return 0 with the outputs untouched. The model-view matrix is checked against
// the solved pose and against a second conversion.
gx_foot_record_t FootRecord(std::vector<gx_pointf_t>& pts, int label) {
  gx_foot_record_t foot{};
  // The record only points into the vector, so pts must outlive it and must not be resized while
  // the record is in use.
  foot.p_key_points = pts.data();
  foot.key_points_count = static_cast<int>(pts.size());
  foot.left_right = label;
  return foot;
}

std::vector<gx_pointf_t> Points(const Eigen::MatrixXf& px) {
  std::vector<gx_pointf_t> pts(px.cols());
  for (Eigen::Index j = 0; j < px.cols(); ++j) pts[j] = {px(0, j), px(1, j)};
  return pts;
}

TEST(FootPose, ModelAndRecordChecks) {
  const FootPoseSolver solver;
  ASSERT_EQ(solver.model().cols(), 11);
  EXPECT_FLOAT_EQ(solver.model()(0, 6), -0.048581f);
  EXPECT_FLOAT_EQ(solver.model()(2, 4), -0.117059f);
  EXPECT_FLOAT_EQ(solver.model()(1, 4), 0.028797f);  // y is the written z
  EXPECT_EQ(solver.weights()[0], 2.0f);
  EXPECT_EQ(solver.weights()[6], 1.0f);
  EXPECT_EQ(solver.weights()[7], 0.5f);

  std::vector<gx_pointf_t> ten(10, gx_pointf_t{1, 1}), eleven(11, gx_pointf_t{1, 1});
  struct Case {
    const char* name;
    gx_foot_record_t foot;
    int rotate, width, height;
    float fovy = 50.0f;
  };
  gx_foot_record_t nullPoints = FootRecord(eleven, 1);
  nullPoints.p_key_points = nullptr;
  const Case cases[] = {
      {"10 key points", FootRecord(ten, 1), 0, 640, 480},
      {"label 0", FootRecord(eleven, 0), 0, 640, 480},
      {"null key points", nullPoints, 0, 640, 480},
      {"zero width", FootRecord(eleven, 1), 0, 0, 480},
      {"rotation 5", FootRecord(eleven, 1), 5, 640, 480},
      // No camera: the solve leaves the pose as it was, which is no pose.
      {"fovy NaN", FootRecord(eleven, 1), 0, 640, 480, std::numeric_limits<float>::quiet_NaN()},
      {"fovy infinite", FootRecord(eleven, 1), 0, 640, 480, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marker values: a refused call must leave the caller's arrays as they were, not zero them.
    float t[3] = {1, 2, 3}, r[3] = {4, 5, 6}, m[16] = {9};
    EXPECT_EQ(solver.SolvePose(c.foot, c.rotate, c.width, c.height, t, r, c.fovy), 0);
    EXPECT_EQ(solver.SolvePoseAndModelView(c.foot, c.rotate, c.width, c.height, m, t, r, c.fovy), 0);
    EXPECT_EQ(solver.SolveModelView(c.foot, c.rotate, c.width, c.height, m, c.fovy), 0);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(r[2], 6.0f);
    EXPECT_EQ(m[0], 9.0f);
  }
}

TEST(FootPose, RecoversPosesForLabelsAndRotations) {
  const FootPoseSolver solver;
  const Eigen::Vector3f r0(0.4f, -0.3f, 0.2f), t0(0.02f, 0.05f, 0.6f);
  const int W = 720, H = 1280;
  for (int label : {1, 2, 3}) {
    for (int rotate : {0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "label " << label << " rotate " << rotate);
      Eigen::MatrixXf model = solver.model();
      // Label 2 uses the model mirrored in x; labels 1 and 3 share the unmirrored one.
      if (label == 2) model.row(0) = -model.row(0);
      const bool turned = rotate % 2 == 1;
      // The projection is made in the upright frame, where an odd turn swaps 720 x 1280 to 1280 x
      // 720. The expected pose is therefore the same for all rotations.
      const int uw = turned ? H : W, uh = turned ? W : H;
      const Eigen::MatrixXf up = pose_test::ProjectToPixels(model, r0, t0, uw, uh, 50.0f);
      std::vector<gx_pointf_t> pts(11);
      for (int j = 0; j < 11; ++j) {  // back from upright to input coordinates
        const float X = up(0, j), Y = up(1, j);
        // Inverse of the solver's turn to upright. For rotation 1, upright (1080, 100) goes back
        // to input (100, 1280 - 1080) = (100, 200).
        pts[j] = rotate == 1   ? gx_pointf_t{Y, H - X}
                 : rotate == 2 ? gx_pointf_t{W - X, H - Y}
                 : rotate == 3 ? gx_pointf_t{W - Y, X}
                               : gx_pointf_t{X, Y};
      }
      float t[3], r[3];
      ASSERT_EQ(solver.SolvePose(FootRecord(pts, label), rotate, W, H, t, r, 50.0f), 1);
      EXPECT_LT((Eigen::Vector3f(r[0], r[1], r[2]) - r0).norm(), 1e-3f);
      EXPECT_LT((Eigen::Vector3f(t[0], t[1], t[2]) - t0).norm(), 1e-3f);
      float m[16], t2[3], r2[3];
      ASSERT_EQ(solver.SolvePoseAndModelView(FootRecord(pts, label), rotate, W, H, m, t2, r2, 50.0f), 1);
      const std::array<float, 16> expected = dovoradad::PoseToModelView(t2, r2);
      // Exact equality is meant: the matrix must come from the very pose returned with it.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]);
      ASSERT_EQ(solver.SolveModelView(FootRecord(pts, label), rotate, W, H, m, 50.0f), 1);
      EXPECT_EQ(m[12], expected[12]);
    }
  }
}

TEST(FootPose, NoisyPointsMatchOpenCvWithWeightsAsCopies) {
  const FootPoseSolver solver;
  const int W = 1280, H = 720;
  const float fovy = 45.0f;
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(W, H, fovy);
  const cv::Matx33d Kcv = pose_test::ToCv(K);
  std::mt19937 rng(21);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  const Eigen::Vector3f poses[][2] = {
      {Eigen::Vector3f(1.2f, 0.1f, -0.2f), Eigen::Vector3f(0.03f, -0.02f, 0.5f)},
      {Eigen::Vector3f(-0.3f, 0.8f, 0.1f), Eigen::Vector3f(-0.05f, 0.04f, 0.7f)},
  };
  // Points 0 and 4 count double, 1-3 and 5-6 once, the upper points 7-10 half.
  const float weights[11] = {2, 1, 1, 1, 2, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
  for (const auto& pose : poses) {
    Eigen::MatrixXf px = pose_test::ProjectToPixels(solver.model(), pose[0], pose[1], W, H, fovy);
    for (Eigen::Index j = 0; j < px.size(); ++j) px(j) += noise(rng);
    std::vector<cv::Point3d> obj;
    std::vector<cv::Point2d> img;
    for (int j = 0; j < 11; ++j) {
      const float w = weights[j];
      // OpenCV's solver takes no weights, so points are repeated instead. A weight that scales the
      // residual counts as its square in the squared error, and the factor 4 makes 0.5 come out as
      // one whole copy without moving the minimum. Weights 2, 1 and 0.5 give 16, 4 and 1 copies,
      // 56 points in all.
      const int copies = static_cast<int>(std::lround(4.0f * w * w));  // 16 / 4 / 1
      for (int c = 0; c < copies; ++c) {
        // Negating y and z puts the model into the axes in which the solver states its pose, so r
        // and t can be compared directly.
        obj.emplace_back(solver.model()(0, j), -solver.model()(1, j), -solver.model()(2, j));
        img.emplace_back(px(0, j), px(1, j));
      }
    }
    cv::Vec3d rcv, tcv;
    // The false means no starting guess is used, so OpenCV finds its pose independently of ours.
    ASSERT_TRUE(cv::solvePnP(obj, img, Kcv, cv::noArray(), rcv, tcv, false, cv::SOLVEPNP_ITERATIVE));
    std::vector<gx_pointf_t> pts = Points(px);
    float t[3], r[3];
    ASSERT_EQ(solver.SolvePose(FootRecord(pts, 1), 0, W, H, t, r, fovy), 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r[i], rcv[i], 1e-3);
      EXPECT_NEAR(t[i], tcv[i], 1e-3);
    }
  }
}

TEST(FootPose, ModelViewMatchesTheGlConversionAndDeviceQueries) {
  const float t0[3] = {0, 0, 2}, r0[3] = {0, 0, 0};
  const std::array<float, 16> m0 = dovoradad::PoseToModelView(t0, r0);
  // Column-major, with the translation in elements 12 to 14: a distance of 2 in front of the
  // camera becomes -2, as a GL camera looks along negative z.
  const float expected0[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m0[i], expected0[i]) << i;
  // A general turn, one of about 2.91 radians, close to a half turn, and one near zero, where
  // dividing by the angle to get the axis is delicate.
  const float rs[][3] = {{0.3f, -0.2f, 0.9f}, {2.9f, 0.1f, 0.2f}, {1e-5f, 0, 0}};
  for (const auto& r : rs) {
    const float t[3] = {0.1f, -0.2f, 0.7f};
    const std::array<float, 16> ours = dovoradad::PoseToModelView(t, r);
    const std::array<float, 16> gl = dovoradad::rotation_vector_to_gl_matrix(t, r);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], gl[i], 2e-6f) << i;
  }
  EXPECT_GT(dovoradad::DevicePhysicalMemory(), 1u << 20);
  const std::string tmp = dovoradad::TemporaryDirectoryPath();
  EXPECT_EQ(tmp.front(), '/');
  // The trailing slash lets a file name be appended directly.
  EXPECT_EQ(tmp.back(), '/');
}

}  // namespace
