// Face pose calculator: faces projected from known poses across frames (a
// face turning, a second arriving, one leaving, a rotation change, no faces),
// the point window against a plain transcription, and the refusals.
#include "head_pose/face_pose_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "head_pose/keypoint_model.h"
#include "pose_test_kit.h"

namespace {

using dovoradad::GXFacePoseCalc;
using dovoradad::PointHistoryFilter;
using pose_test::FaceAt;

Eigen::Vector3f PoseOf(const GXFacePoseCalc& calc, int id, Eigen::Vector3f* position = nullptr) {
  float p[3], o[3];
  EXPECT_EQ(calc.getPose(id, p, o), 0) << "id " << id;
  if (position) *position = Eigen::Vector3f(p[0], p[1], p[2]);
  return Eigen::Vector3f(o[0], o[1], o[2]);
}

// Plain transcription of the window filter over a list of frames.
std::vector<float> WindowReference(const std::vector<std::vector<float>>& frames) {
  const std::vector<float>& last = frames.back();
  float ex = 0, ey = 0, mx = 0, my = 0;
  for (int i = 52; i < 64; ++i) ex += last[2 * i], ey += last[2 * i + 1];
  for (int i = 84; i < 104; ++i) mx += last[2 * i], my += last[2 * i + 1];
  const float dx = ex / 12 - mx / 20, dy = ey / 12 - my / 20;
  const float sigma = std::sqrt(dx * dx + dy * dy) * 0.0625f;
  const float tw[4] = {0.0474198f, 0.1631799f, 0.3444909f, 0.4449093f};
  std::vector<float> out(last.size());
  for (size_t k = 0; k < last.size(); ++k) {
    float sum = 0, wsum = 0;
    for (int i = 0; i < 4; ++i) {
      const float d = frames[i][k] - last[k];
      const float w = tw[i] * std::exp(-(d * d) / (sigma * sigma));
      sum += w * frames[i][k];
      wsum += w;
    }
    out[k] = sum / wsum;
  }
  return out;
}

TEST(PointHistoryFilterTest, MatchesTranscriptionAndHandlesZeroScale) {
  PointHistoryFilter filter;
  std::vector<std::vector<float>> window;
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const Eigen::MatrixXf points = pose_test::FacePixels(Eigen::Vector3f(0, 0.04f * f, 0),
                                                         Eigen::Vector3f(0.01f * f, 0, 0.5f), 640, 480, 40.0f);
    const std::vector<float> flat(points.data(), points.data() + points.size());
    if (window.empty()) window.assign(4, flat);
    window.erase(window.begin());
    window.push_back(flat);
    const Eigen::MatrixXf out = filter.filter(points);
    const std::vector<float> ref = WindowReference(window);
    ASSERT_EQ(0, std::memcmp(out.data(), ref.data(), ref.size() * 4));
    if (f == 0) {
      EXPECT_TRUE(out.isApprox(points, 1e-6f));  // four copies of the first frame
    }
  }
  // All points in one place: no scale to weigh by, the newest frame passes.
  const Eigen::MatrixXf same = Eigen::MatrixXf::Constant(2, 106, 50.0f);
  EXPECT_EQ(filter.filter(same), same);
}

// A new face, and a face whose state was reset (as on a rotation change),
// alike: two solves as the solver gives them, smoothing from the third on.
TEST(FacePoseCalcTest, FirstSolvesFollowTheSolverThenSmoothing) {
  for (const bool afterReset : {false, true}) {
    SCOPED_TRACE(afterReset);
    GXFacePoseCalc calc;
    ASSERT_GT(calc.modelRadius(), 0.05f);
    const int W = 640, H = 480;
    const float fovy = 40.0f;
    Eigen::Vector3f o1 = Eigen::Vector3f::Zero(), p1 = o1, o0 = o1, p0 = o1;
    PointHistoryFilter window;
    if (afterReset) {
      // Solved three times before the reset; the point window keeps its frames.
      for (int f = 0; f < 3; ++f) {
        const Eigen::Vector3f r(0.0f, 0.1f - 0.03f * f, 0.0f), t(0.01f, 0.0f, 0.5f);
        du_zadero_face_t face = FaceAt(7, r, t, 0, W, H, fovy);
        calc.updateFaces(&face, 1, 0, W, H, fovy);
        window.filter(pose_test::FacePixels(r, t, W, H, fovy));
      }
      calc.resetStates();
    }
    for (int f = 0; f < 4; ++f) {
      SCOPED_TRACE(f);
      const Eigen::Vector3f r(0.02f * f, 0.1f + 0.03f * f, 0.0f), t(0.01f, 0.0f, 0.5f + 0.002f * f);
      du_zadero_face_t face = FaceAt(7, r, t, 0, W, H, fovy);
      calc.updateFaces(&face, 1, 0, W, H, fovy);
      ASSERT_TRUE(calc.isUpdated(7));
      // Expected: window filter, solver, prediction fallback, smoothing.
      const Eigen::MatrixXf filtered = window.filter(pose_test::FacePixels(r, t, W, H, fovy));
      std::vector<gx_pointf_t> got;
      ASSERT_TRUE(calc.getFilteredPoints(7, got));
      for (int i = 0; i < 106; ++i) {
        ASSERT_EQ(got[i].x, filtered(0, i));
        ASSERT_EQ(got[i].y, filtered(1, i));
      }
      EXPECT_EQ(calc.getFilteredPoint(5, 7).x, filtered(0, 5));
      Eigen::Vector3f o = 2.0f * o1 - o0, p = 2.0f * p1 - p0;
      solve_pose::EstimateFacePose(filtered, o, p, pose_test::FaceModel(), false, 1, W, H, fovy, 0);
      if (f >= 2) {
        const float s = ((o - o1).norm() * calc.modelRadius() + (p - p1).norm()) / 0.0013333333f;
        const float w = (std::tanh(std::log(s)) + 1.0f) * 0.5f;
        for (int k = 0; k < 3; ++k) {
          o[k] = w * o[k] + (1 - w) * (0.19999999f * o[k] + 0.8f * o1[k]);
          p[k] = w * p[k] + (1 - w) * (0.19999999f * p[k] + 0.8f * p1[k]);
        }
      }
      Eigen::Vector3f position;
      const Eigen::Vector3f orientation = PoseOf(calc, 7, &position);
      EXPECT_EQ(orientation, o);
      EXPECT_EQ(position, p);
      if (f == 0 && !afterReset) {  // unfiltered and unsmoothed: the known pose
        EXPECT_LT((orientation - r).norm(), 1e-3f);
        EXPECT_LT((position - t).norm(), 1e-3f);
      }
      o0 = o1, p0 = p1, o1 = o, p1 = p;
    }
  }
}

TEST(FacePoseCalcTest, SceneOfTurningArrivingLeavingAndRotatedFaces) {
  GXFacePoseCalc calc;
  const int W = 720, H = 1280;
  const float fovy = 60.0f;
  for (int f = 0; f < 10; ++f) {
    SCOPED_TRACE(f);
    const int rotate = f >= 8 ? 1 : 0;
    std::vector<du_zadero_face_t> faces;
    const Eigen::Vector3f rA(0, 0.05f * f, 0), tA(-0.05f, 0.0f, 0.6f);
    if (f < 7) faces.push_back(FaceAt(1, rA, tA, rotate, W, H, fovy));
    if (f >= 4) faces.push_back(FaceAt(2, Eigen::Vector3f(0.1f, -0.2f, 0.05f), Eigen::Vector3f(0.06f, 0.02f, 0.7f), rotate, W, H, fovy));
    if (f == 8) calc.resetStates();  // what the service does on a rotation change
    calc.updateFaces(faces.data(), static_cast<int>(faces.size()), rotate, W, H, fovy);
    if (f < 7) {
      EXPECT_TRUE(calc.isUpdated(1));
      // The turning face is followed closely (smoothing lags by little at
      // this speed).
      EXPECT_LT((PoseOf(calc, 1) - rA).norm(), 0.02f);
    } else {
      EXPECT_FALSE(calc.isUpdated(1));
      float p[3], o[3];
      EXPECT_EQ(calc.getPose(1, p, o), 0);  // the face that left keeps its last pose
      if (f == 7) {
        EXPECT_NEAR(o[1], 0.3f, 0.02f);
      } else {
        EXPECT_EQ(o[1], 0.0f);  // reset by the rotation change, not solved since
      }
    }
    if (f >= 4) {
      EXPECT_TRUE(calc.isUpdated(2));
      EXPECT_LT((PoseOf(calc, 2) - Eigen::Vector3f(0.1f, -0.2f, 0.05f)).norm(), 2e-3f);
    } else {
      EXPECT_FALSE(calc.isUpdated(2));
    }
  }
  // Rotation 1: (100, 200) of the 720 x 1280 input is (1080, 100) upright.
  du_zadero_face_t face = FaceAt(3, Eigen::Vector3f::Zero(), Eigen::Vector3f(0, 0, 0.6f), 0, W, H, fovy);
  face.face106.points_array[0] = {100.0f, 200.0f};
  calc.updateFaces(&face, 1, 1, W, H, fovy);
  EXPECT_EQ(calc.getFilteredPoint(0, 3).x, 1080.0f);
  EXPECT_EQ(calc.getFilteredPoint(0, 3).y, 100.0f);
  // The other turns as well: rotation 2 puts it at (620, 1080), rotation 3
  // at (200, 620). (The jump is far beyond the point filter's reach.)
  const struct {
    int turn;
    float x, y;
  } turns[] = {{2, 620.0f, 1080.0f}, {3, 200.0f, 620.0f}};
  for (const auto& t : turns) {
    calc.updateFaces(&face, 1, t.turn, W, H, fovy);
    EXPECT_TRUE(calc.isUpdated(3)) << t.turn;
    EXPECT_NEAR(calc.getFilteredPoint(0, 3).x, t.x, 1e-2f) << t.turn;
    EXPECT_NEAR(calc.getFilteredPoint(0, 3).y, t.y, 1e-2f) << t.turn;
  }

  // A face that left keeps its state for 30 updates without it, then goes.
  std::vector<gx_pointf_t> kept;
  for (int k = 0; k < 30; ++k) calc.updateFaces(nullptr, 0, 0, W, H, fovy);
  EXPECT_TRUE(calc.getFilteredPoints(3, kept));
  calc.updateFaces(nullptr, 0, 0, W, H, fovy);
  EXPECT_FALSE(calc.getFilteredPoints(3, kept));

  calc.clearStates();
  float p[3] = {9, 9, 9}, o[3] = {9, 9, 9};
  EXPECT_EQ(calc.getPose(2, p, o), -4);
  EXPECT_EQ(o[0], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
}

TEST(FacePoseCalcTest, VisibilityCheckAndStabiliserThreshold) {
  const int W = 640, H = 480;
  du_zadero_face_t face = FaceAt(4, Eigen::Vector3f(0, 0.1f, 0), Eigen::Vector3f(0, 0, 0.5f), 0, W, H, 40.0f);
  face.face106.visibility_array[33] = 0.4f;
  for (bool check : {true, false}) {
    GXFacePoseCalc calc;
    calc.setCheckVisibility(check);
    calc.updateFaces(&face, 1, 0, W, H, 40.0f);
    EXPECT_EQ(calc.isUpdated(4), !check);
    float p[3], o[3];
    ASSERT_EQ(calc.getPose(4, p, o), 0);  // the state exists either way
    if (check) {
      EXPECT_EQ(o[1], 0.0f);
    }
  }
  // Half visible is visible enough for the check.
  face.face106.visibility_array[33] = 0.5f;
  {
    GXFacePoseCalc calc;
    calc.setCheckVisibility(true);
    calc.updateFaces(&face, 1, 0, W, H, 40.0f);
    EXPECT_TRUE(calc.isUpdated(4));
  }
  face.face106.visibility_array[33] = 0.4f;
  // List 0 does not hold point 33.
  GXFacePoseCalc calc;
  calc.setCheckVisibility(true);
  calc.setPoseSolution(0);
  calc.updateFaces(&face, 1, 0, W, H, 40.0f);
  EXPECT_TRUE(calc.isUpdated(4));

  // 15 points at visibility <= 0.5 run the stabilisers from the second frame
  // on; with 14 the filtered points are the window's. A frame with fewer
  // hidden points ends their history: the next hidden frame starts anew.
  const struct {
    std::vector<int> hidden;  // per frame
    bool same;                // the last frame's points are the window's
  } runs[] = {{{14, 14}, true}, {{15, 15}, false}, {{15, 15, 0, 15}, true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.hidden.size());
    GXFacePoseCalc c;
    PointHistoryFilter window;
    Eigen::MatrixXf filtered;
    for (int f = 0; f < static_cast<int>(run.hidden.size()); ++f) {
      du_zadero_face_t g = FaceAt(5, Eigen::Vector3f(0, 0.1f + 0.01f * f, 0), Eigen::Vector3f(0, 0, 0.5f), 0, W, H, 40.0f);
      for (int i = 0; i < run.hidden[static_cast<size_t>(f)]; ++i) g.face106.visibility_array[i] = 0.5f;
      c.updateFaces(&g, 1, 0, W, H, 40.0f);
      filtered = window.filter(pose_test::FacePixels(Eigen::Vector3f(0, 0.1f + 0.01f * f, 0), Eigen::Vector3f(0, 0, 0.5f), W, H, 40.0f));
    }
    const bool same = c.getFilteredPoint(40, 5).x == filtered(0, 40) && c.getFilteredPoint(40, 5).y == filtered(1, 40);
    EXPECT_EQ(same, run.same);
  }
}

// A frame the solver cannot take (no camera: the field of view is not a number) carries the last
// two frames' motion on, damped by the smoothing: o2 = o1 + k (o1 - o0) with k in [0.2, 1].
TEST(FacePoseCalcTest, UnsolvedFrameExtrapolatesTheLastMotion) {
  GXFacePoseCalc calc;
  const int W = 640, H = 480;
  Eigen::Vector3f o[3], p[3];
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    du_zadero_face_t face = FaceAt(3, Eigen::Vector3f(0.02f, 0.1f + 0.05f * f, 0.0f),
                                   Eigen::Vector3f(0.01f * f, 0.0f, 0.5f), 0, W, H, 40.0f);
    calc.updateFaces(&face, 1, 0, W, H, f < 2 ? 40.0f : std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(calc.isUpdated(3));
    o[f] = PoseOf(calc, 3, &p[f]);
  }
  for (const Eigen::Vector3f* v : {o, p}) {
    const Eigen::Vector3f step = v[1] - v[0], next = v[2] - v[1];
    ASSERT_GT(step.norm(), 1e-3f);
    const float k = next.dot(step) / step.squaredNorm();
    EXPECT_GE(k, 0.2f - 1e-4f);
    EXPECT_LE(k, 1.0f + 1e-4f);
    EXPECT_LT((next - k * step).norm(), 1e-5f) << next.transpose() << " / " << step.transpose();
  }
}

TEST(FacePoseCalcTest, RefusalsLeaveStatesAlone) {
  const int W = 640, H = 480;
  du_zadero_face_t face = FaceAt(6, Eigen::Vector3f(0, 0.1f, 0), Eigen::Vector3f(0, 0, 0.5f), 0, W, H, 40.0f);

  // Model not readable: no solve, no drift on the prediction.
  GXFacePoseCalc unread("no_such_resource");
  EXPECT_EQ(unread.modelRadius(), -1.0f);
  unread.updateFaces(&face, 1, 0, W, H, 40.0f);
  EXPECT_FALSE(unread.isUpdated(6));
  float p[3], o[3];
  std::vector<gx_pointf_t> pts;
  ASSERT_TRUE(unread.getFilteredPoints(6, pts));
  EXPECT_EQ(pts[10].x, 0.0f);

  GXFacePoseCalc calc;
  calc.setPoseSolution(2);
  EXPECT_EQ(calc.poseSolution(), 1);
  calc.setPoseSolution(-1);
  EXPECT_EQ(calc.poseSolution(), 1);
  EXPECT_NO_THROW(calc.updateFaces(&face, 1, 0, W, H, 40.0f));
  ASSERT_TRUE(calc.isUpdated(6));
  const Eigen::Vector3f before = PoseOf(calc, 6);

  struct Case {
    const char* name;
    const du_zadero_face_t* faces;
    int count, rotate, width, height;
  };
  const Case cases[] = {
      {"null faces", nullptr, 1, 0, W, H}, {"zero width", &face, 1, 0, 0, H},
      {"negative height", &face, 1, 0, W, -1}, {"rotation 4", &face, 1, 4, W, H},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calc.updateFaces(c.faces, c.count, c.rotate, c.width, c.height, 40.0f);
    EXPECT_TRUE(calc.isUpdated(6));
    EXPECT_EQ(PoseOf(calc, 6), before);
  }
  calc.updateFaces(nullptr, 0, 0, W, H, 40.0f);  // no faces: nothing updated
  EXPECT_FALSE(calc.isUpdated(6));

  // Unknown ids and indices give zero points and make no state.
  EXPECT_EQ(calc.getFilteredPoint(0, 99).x, 0.0f);
  EXPECT_EQ(calc.getFilteredPoint(106, 6).x, 0.0f);
  EXPECT_EQ(calc.getFilteredPoint(-1, 6).y, 0.0f);
  EXPECT_EQ(calc.getPose(99, p, o), -4);
  EXPECT_EQ(calc.getOrientation(99, o), -4);
  EXPECT_FALSE(calc.getFilteredPoints(99, pts));

  // A pose holding a NaN is reported, outputs zeroed.
  du_zadero_face_t bad = face;
  bad.face106.ID = 8;
  for (auto& pt : bad.face106.points_array) pt.x = std::numeric_limits<float>::quiet_NaN();
  calc.updateFaces(&bad, 1, 0, W, H, 40.0f);
  p[0] = 5.0f;
  EXPECT_EQ(calc.getPose(8, p, o), -4);
  EXPECT_EQ(p[0], 0.0f);
}

TEST(FacePoseCalcTest, EulerDegreesOfRotation) {
  // R = Rz(30 deg): column-major.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  const float R[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  const std::array<float, 3> e = dovoradad::rotationToEulerDegrees(R);
  EXPECT_NEAR(e[2], 30.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(e[0]), 180.0f, 1e-4f);
  EXPECT_NEAR(e[1], 0.0f, 1e-4f);
  const float gimbal[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // R00 = R10 = 0
  EXPECT_NEAR(dovoradad::rotationToEulerDegrees(gimbal)[1], 90.0f, 1e-4f);
  EXPECT_EQ(dovoradad::rotationToEulerDegrees(gimbal)[2], 0.0f);

  // All three turns, R = Rz(50) Ry(-35) Rx(20): the angles come back in
  // that order, the first half a turn off (a face seen from the camera).
  const double d = 3.14159265358979 / 180;
  const Eigen::Matrix3d turns = (Eigen::AngleAxisd(50 * d, Eigen::Vector3d::UnitZ()) *
                                 Eigen::AngleAxisd(-35 * d, Eigen::Vector3d::UnitY()) *
                                 Eigen::AngleAxisd(20 * d, Eigen::Vector3d::UnitX()))
                                    .toRotationMatrix();
  float M[9];
  for (int i = 0; i < 9; ++i) M[i] = static_cast<float>(turns.data()[i]);  // column-major
  const std::array<float, 3> all = dovoradad::rotationToEulerDegrees(M);
  EXPECT_NEAR(all[0], -160.0f, 1e-3f);
  EXPECT_NEAR(all[1], -35.0f, 1e-3f);
  EXPECT_NEAR(all[2], 50.0f, 1e-3f);
  // Straight up, Ry(90) Rx(30): the roll goes into the first angle.
  const float sx = std::sin(static_cast<float>(30 * d)), cx = std::cos(static_cast<float>(30 * d));
  const float up[9] = {0, 0, -1, sx, cx, 0, cx, -sx, 0};
  const std::array<float, 3> locked = dovoradad::rotationToEulerDegrees(up);
  EXPECT_NEAR(locked[0], -150.0f, 1e-3f);
  EXPECT_NEAR(locked[1], 90.0f, 1e-3f);
  EXPECT_EQ(locked[2], 0.0f);
  // Near the lock but off it, Rz(30) Ry(89.99) Rx(20): every angle still
  // comes back on its own.
  const Eigen::Matrix3d near = (Eigen::AngleAxisd(30 * d, Eigen::Vector3d::UnitZ()) *
                                Eigen::AngleAxisd(89.99 * d, Eigen::Vector3d::UnitY()) *
                                Eigen::AngleAxisd(20 * d, Eigen::Vector3d::UnitX()))
                                   .toRotationMatrix();
  for (int i = 0; i < 9; ++i) M[i] = static_cast<float>(near.data()[i]);
  const std::array<float, 3> off = dovoradad::rotationToEulerDegrees(M);
  EXPECT_NEAR(off[0], -160.0f, 0.05f);
  EXPECT_NEAR(off[1], 89.99f, 1e-3f);
  EXPECT_NEAR(off[2], 30.0f, 0.05f);
}

}  // namespace
