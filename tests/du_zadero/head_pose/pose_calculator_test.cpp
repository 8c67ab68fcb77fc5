// Head-pose service: projection sets across frames, face and animal poses by
// id with rotation compensation, head-model fits against the 13 fitted
// values, sticker points placed on their landmarks through the orthographic
// fit, degenerate projections and a missing head model.
#include "head_pose/pose_calculator.h"
#include "head_pose/animal_id_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pose_test_kit.h"

namespace {

using dovoradad::GXAnimalPoseCalc;
using dovoradad::GXPoseCalculator;
using dovoradad::ProjectionParams;

du_zadero_human_action_t ResultOf(std::vector<du_zadero_face_t>& faces) {
  du_zadero_human_action_t result{};
  result.p_face = faces.empty() ? nullptr : faces.data();
  result.face_count = static_cast<int>(faces.size());
  return result;
}

TEST(PoseCalculator, ProjectionSetsFollowTheFrame) {
  GXPoseCalculator calc;
  ASSERT_TRUE(calc.hasHeadModels());
  std::vector<du_zadero_face_t> none;
  du_zadero_human_action_t empty = ResultOf(none);

  EXPECT_EQ(calc.updateFaces(&empty, 0, 1280, 720), 0);
  EXPECT_EQ(calc.getProjection(false).fovy, 40.0f);
  EXPECT_FLOAT_EQ(calc.getProjection(false).aspect, 1.7777778f);
  calc.updateFaces(&empty, 1, 1280, 720);
  EXPECT_EQ(calc.getProjection(false).fovy, 60.0f);
  EXPECT_FLOAT_EQ(calc.getProjection(false).aspect, 0.5625f);
  EXPECT_EQ(calc.getProjection(true).rotate, 1);
  EXPECT_EQ(calc.getProjection(true).fovy, 40.0f);  // the orthographic set keeps its own
  calc.updateFaces(&empty, 3, 1280, 720);  // a half turn: same shape, the new rotation
  EXPECT_EQ(calc.getProjection(true).rotate, 3);
  EXPECT_EQ(calc.getProjection(false).rotate, 3);
  calc.updateFaces(&empty, 0, 720, 720);  // only a frame wider than high takes the narrow view
  EXPECT_EQ(calc.getProjection(false).fovy, 60.0f);

  // The first 720 x 1280 frame refits the initial box: 2 / 0.5625 high.
  GXPoseCalculator fresh;
  fresh.updateFaces(&empty, 0, 720, 1280);
  EXPECT_FLOAT_EQ(fresh.getProjection(true).top, 1.7777778f);
  EXPECT_FLOAT_EQ(fresh.getProjection(true).bottom, -1.7777778f);
  EXPECT_EQ(fresh.getProjection(true).left, -1.0f);

  // A box whose shape is off the frame's by more than 0.01 is refitted to it
  // (2 / 1.05 high for a 1050 x 1000 frame); one within 0.01 is kept.
  const struct {
    int w, h;
    float top;
  } boxes[] = {{1050, 1000, 1.0f / 1.05f}, {1005, 1000, 1.0f}};
  for (const auto& b : boxes) {
    GXPoseCalculator square;
    square.updateFaces(&empty, 0, b.w, b.h);
    EXPECT_FLOAT_EQ(square.getProjection(true).top, b.top) << b.w;
    EXPECT_FLOAT_EQ(square.getProjection(true).bottom, -b.top) << b.w;
  }

  // Setters report whether a value changed.
  EXPECT_EQ(fresh.setPerspectiveProjection(true, 60.0f, 0.5625f, 0.01f, 20.0f), 0);
  EXPECT_EQ(fresh.setPerspectiveProjection(false, 50.0f, 0.5625f, 0.01f, 20.0f), 1);
  EXPECT_FALSE(fresh.isAutoFov());
  EXPECT_EQ(fresh.setOrthoProjection(-1, 1, -1.7777778f, 1.7777778f, -1, 1), 0);
  EXPECT_EQ(fresh.setOrthoProjection(-1, 1, -2, 2, -3, 3), 1);
  EXPECT_EQ(fresh.getProjection(true).orthoNear, -3.0f);
  EXPECT_EQ(fresh.setOrthoScale(2.0f), 1);
  EXPECT_FLOAT_EQ(fresh.getProjection(true).right, 0.5625f * 2.0f);
  EXPECT_EQ(fresh.getProjection(true).bottom, -2.0f);
}

TEST(PoseCalculator, FacePosesAcrossFramesResetsAndCompensation) {
  GXPoseCalculator calc;
  const int W = 720, H = 1280;
  std::vector<du_zadero_face_t> faces = {
      pose_test::FaceAt(1, Eigen::Vector3f(0, 0.2f, 0), Eigen::Vector3f(0, 0, 0.6f), 0, W, H, 60.0f),
      pose_test::FaceAt(2, Eigen::Vector3f(0.1f, 0, 0), Eigen::Vector3f(0.1f, 0, 0.6f), 0, W, H, 40.0f)};
  du_zadero_human_action_t result = ResultOf(faces);
  calc.updateFaces(&result, 0, W, H);
  float p[3], o[3];
  // The perspective calculator solves with fovy 60 (portrait), the
  // orthographic one with its fovy 40.
  ASSERT_EQ(calc.getFacePose(1, p, o, false, false), 0);
  EXPECT_NEAR(o[1], 0.2f, 1e-3f);
  ASSERT_EQ(calc.getFacePose(2, p, o, true, false), 0);
  EXPECT_NEAR(o[0], 0.1f, 1e-3f);

  // Face 2 leaves; the same frame size resets nothing, so it keeps its pose.
  faces.pop_back();
  result = ResultOf(faces);
  calc.updateFaces(&result, 0, W, H);
  ASSERT_EQ(calc.getFacePose(2, p, o, true, false), 0);
  EXPECT_NEAR(o[0], 0.1f, 1e-3f);
  // A rotation change resets every state: face 2's pose restarts at zero.
  faces[0] = pose_test::FaceAt(1, Eigen::Vector3f(0, 0.2f, 0), Eigen::Vector3f(0, 0, 0.6f), 3, W, H, 40.0f);
  calc.updateFaces(&result, 3, W, H);
  ASSERT_EQ(calc.getFacePose(2, p, o, true, false), 0);
  EXPECT_EQ(o[0], 0.0f);
  // Compensation subtracts rotate x pi / 2 from the third component.
  float plain[3], compensated[3];
  ASSERT_EQ(calc.getFacePose(1, p, plain, false, false), 0);
  ASSERT_EQ(calc.getFacePose(1, p, compensated, false, true), 0);
  EXPECT_EQ(compensated[2], static_cast<float>(static_cast<double>(plain[2]) -
                                               3.0 * static_cast<double>(3.1415927f) / 2.0));
  EXPECT_EQ(compensated[0], plain[0]);
  // An unknown face: -4, and compensation still applies to the zeroed output.
  EXPECT_EQ(calc.getFacePose(77, p, o, false, true), -4);
  EXPECT_FLOAT_EQ(o[2], -4.712389f);

  // No faces: every state goes.
  std::vector<du_zadero_face_t> none;
  du_zadero_human_action_t empty = ResultOf(none);
  calc.updateFaces(&empty, 3, W, H);
  EXPECT_EQ(calc.getFacePose(1, p, o, false, false), -4);
  EXPECT_EQ(calc.getFacePose(1, p, o, true, false), -4);
  float M[16] = {0};
  EXPECT_EQ(calc.fitPoseModel(1, M, 0x11, true), 0);

  // Refused updates change nothing.
  EXPECT_EQ(calc.updateFaces(nullptr, 0, W, H), 0);
  EXPECT_EQ(calc.updateFaces(&empty, 0, 0, H), 0);
  for (const int rotate : {-1, 4}) EXPECT_EQ(calc.updateFaces(&empty, rotate, W, H), 0) << rotate;
  EXPECT_EQ(calc.getProjection(false).rotate, 3);
  calc.setPoseSolution(5);
  EXPECT_EQ(calc.faces(false).poseSolution(), 1);
  calc.setPoseSolution(0);
  EXPECT_EQ(calc.faces(true).poseSolution(), 0);
}

// A frame without faces drops both head models' priors: the next fit is not
// held towards the pose of the face that left. (Its iteration still starts
// from that pose, so it settles within rounding of a new calculator's fit.)
TEST(PoseCalculator, AFrameWithoutFacesDropsTheHeadModelPriors) {
  const int W = 720, H = 1280;
  std::vector<du_zadero_face_t> none;
  std::vector<du_zadero_face_t> before = {
      pose_test::FaceAt(1, Eigen::Vector3f(0, 0.3f, 0), Eigen::Vector3f(0, 0, 0.6f), 0, W, H, 60.0f)};
  std::vector<du_zadero_face_t> after = {
      pose_test::FaceAt(1, Eigen::Vector3f(0.1f, -0.1f, 0), Eigen::Vector3f(0, 0, 0.6f), 0, W, H, 60.0f)};
  du_zadero_human_action_t empty = ResultOf(none), first = ResultOf(before), next = ResultOf(after);
  for (const bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    GXPoseCalculator seen, fresh;
    float earlier[16] = {0}, got[16] = {0}, want[16] = {0};
    seen.updateFaces(&first, 0, W, H);
    ASSERT_EQ(seen.fitPoseModel(1, earlier, 0x11, ortho), 1);
    seen.updateFaces(&empty, 0, W, H);
    seen.updateFaces(&next, 0, W, H);
    fresh.updateFaces(&next, 0, W, H);
    ASSERT_EQ(seen.fitPoseModel(1, got, 0x11, ortho), 1);
    ASSERT_EQ(fresh.fitPoseModel(1, want, 0x11, ortho), 1);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
  }
}

// The model matrix built from the 13 fitted values, as the service composes it.
void ExpectedFit(const float v[13], bool ortho, int flags, float M[16]) {
  const float s = v[0];
  if (flags & 0x10)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) M[4 * c + r] = v[1 + 3 * r + c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M[4 * c + r] *= s;
  if (flags & 1)
    for (int r = 0; r < 3; ++r) M[12 + r] = v[10 + r];
  Eigen::Map<Eigen::Matrix4f> m(M);
  const Eigen::Matrix4f D = Eigen::Vector4f(0.01f, 0.01f, 0.01f, 1).asDiagonal();
  const Eigen::Matrix4f Dinv = Eigen::Vector4f(100, 100, 100, 1).asDiagonal();
  Eigen::Matrix4f out = D * m * Dinv;
  if (ortho) {
    Eigen::Matrix4f Z = Eigen::Matrix4f::Identity();
    Z(2, 3) = -s;
    out = Z * out;
  }
  Eigen::Matrix4f Y = Eigen::Matrix4f::Identity();
  Y(1, 3) = -0.015f;
  m = out * Y;
}

TEST(PoseCalculator, HeadModelFitComposesTheFittedValues) {
  const int W = 720, H = 1280;
  const du_zadero_face_t face =
      pose_test::FaceAt(3, Eigen::Vector3f(0, 0.1f, 0), Eigen::Vector3f(0, 0, 0.6f), 0, W, H, 60.0f);
  std::vector<float> points;
  for (const gx_pointf_t& p : face.face106.points_array) points.insert(points.end(), {p.x, p.y});
  for (bool ortho : {true, false}) {
    for (int flags : {0x11, 0x10, 0x1, 0x0}) {
      SCOPED_TRACE(::testing::Message() << "ortho " << ortho << " flags " << flags);
      ProjectionParams params;
      params.aspect = 0.5625f;
      params.fovy = 60.0f;
      params.top = 1.7777778f;
      params.bottom = -1.7777778f;
      auto a = dovoradad::loadHeadPoseModel(), b = dovoradad::loadHeadPoseModel();
      ASSERT_EQ(dovoradad::applyProjection(a, ortho, W, H, params), 1);
      ASSERT_EQ(dovoradad::applyProjection(b, ortho, W, H, params), 1);
      float v[13];
      ASSERT_EQ(solve_pose::pose_model_fit(b.get(), points.data(), 106, v), 0);
      float got[16], want[16];
      for (int i = 0; i < 16; ++i) got[i] = want[i] = (i % 5 == 0) ? 1.0f : 0.25f * i;
      for (int i = 3; i < 12; i += 4) got[i] = want[i] = 0.0f;  // bottom row 0 0 0 1
      ASSERT_EQ(dovoradad::fitHeadPoseModel(a, ortho, points.data(), 106, flags, got), 1);
      ExpectedFit(v, ortho, flags, want);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f * (1 + std::fabs(want[i]))) << i;
    }
  }
  // Through the service: a known face fits, an unknown one does not.
  GXPoseCalculator calc;
  std::vector<du_zadero_face_t> faces = {face};
  du_zadero_human_action_t result = ResultOf(faces);
  calc.updateFaces(&result, 0, W, H);
  float M[16];
  for (float& m : M) m = 0.0f;
  M[15] = 1.0f;
  EXPECT_EQ(calc.fitPoseModel(3, M, 0x11, true), 1);
  EXPECT_EQ(calc.fitPoseModel(3, M, 0x11, false), 1);
  float before[16];
  std::memcpy(before, M, sizeof(M));
  EXPECT_EQ(calc.fitPoseModel(4, M, 0x11, false), 0);
  EXPECT_EQ(0, std::memcmp(before, M, sizeof(M)));
}

// The orthographic camera of a frame turned by a quarter or three quarters
// has the view's horizontal and vertical extents exchanged.
TEST(PoseCalculator, OrthographicCameraOfATurnedFrame) {
  ProjectionParams p;
  p.left = -0.2f;   // x from -20 to 60
  p.right = 0.6f;
  p.bottom = -0.5f;  // y from -50 to 70
  p.top = 0.7f;
  const float upright[4] = {2.0f / 80, 2.0f / 120, -40.0f / 80, -20.0f / 120};
  const float turned[4] = {2.0f / 120, 2.0f / 80, -20.0f / 120, -40.0f / 80};
  auto holder = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(holder);
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    p.rotate = rotate;
    ASSERT_EQ(dovoradad::applyProjection(holder, true, 640, 480, p), 1);
    const float* want = rotate % 2 ? turned : upright;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(holder->projection[i], want[i], 1e-6f) << i;
  }
  // The perspective set: f / aspect, f, -(n + f) / (f - n), -2 f n / (f - n)
  // with f = 1 / tan(fovy / 2); 90 degrees, aspect 2, planes 1 and 3 here.
  p.fovy = 90.0f;
  p.aspect = 2.0f;
  p.near = 1.0f;
  p.far = 3.0f;
  ASSERT_EQ(dovoradad::applyProjection(holder, false, 640, 480, p), 1);
  const float perspective[4] = {0.5f, 1.0f, -2.0f, -3.0f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(holder->projection[i], perspective[i], 1e-6f) << i;
}

// A 3D sticker is modelled in the frame of the face key-point model (metres),
// the frame the perspective camera places it in. Under the orthographic
// camera it is placed by the head-model fit: its points, through the fitted
// matrix and the orthographic box the renderer draws with (extents exchanged
// for turned frames), land on the face's own points whatever the rotation
// and frame shape. A head model off that frame drew every such sticker a
// quarter of the eyes' distance below the face.
TEST(PoseCalculator, OrthographicHeadFitPlacesStickerPointsOnTheirLandmarks) {
  struct Case {
    int rotate, width, height;
    float yaw, pitch;
  };
  const Case cases[] = {{0, 720, 1280, 0.0f, 0.0f},  {1, 1280, 720, 0.2f, 0.0f},
                        {2, 720, 1280, 0.0f, 0.15f}, {3, 1280, 720, -0.2f, -0.1f},
                        {0, 1280, 720, 0.1f, 0.1f},  {1, 720, 1280, 0.0f, 0.0f},
                        {0, 640, 640, 0.0f, -0.15f}};
  // Marker points: the eyes' centres and the nose tip.
  struct Marker {
    int first, last;
  };
  const Marker markers[] = {{52, 57}, {58, 63}, {46, 46}};
  const Eigen::MatrixXf& model = pose_test::FaceModel().basePoints;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotate " << c.rotate << ", " << c.width << " x "
                                      << c.height << ", yaw " << c.yaw << ", pitch " << c.pitch);
    const bool turned = c.rotate % 2 != 0;
    const int uw = turned ? c.height : c.width, uh = turned ? c.width : c.height;
    const float fovy = uw > uh ? 40.0f : 60.0f;
    const Eigen::Vector3f r(c.pitch, c.yaw, 0.0f), t(0.0f, 0.0f, 0.6f);
    std::vector<du_zadero_face_t> faces = {
        pose_test::FaceAt(2, r, t, c.rotate, c.width, c.height, fovy)};
    const Eigen::MatrixXf landmarks = pose_test::FacePixels(r, t, uw, uh, fovy);
    // As the 3D renderer sets the service up.
    GXPoseCalculator calc;
    calc.setOrthoProjection(-0.25f, 0.25f, -0.25f, 0.25f, -10.0f, 10.0f);
    calc.setOrthoScale(0.25f);
    du_zadero_human_action_t result = ResultOf(faces);
    calc.updateFaces(&result, c.rotate, c.width, c.height);
    Eigen::Matrix4f M = Eigen::Matrix4f::Identity();
    ASSERT_EQ(calc.fitPoseModel(2, M.data(), 0x11, true), 1);
    const ProjectionParams& O = calc.getProjection(true);
    const float l = turned ? O.bottom : O.left, rt = turned ? O.top : O.right;
    const float b = turned ? O.left : O.bottom, tp = turned ? O.right : O.top;
    const float eyes = (landmarks.middleCols(52, 6).rowwise().mean() -
                        landmarks.middleCols(58, 6).rowwise().mean())
                           .norm();
    for (const Marker& m : markers) {
      const int n = m.last - m.first + 1;
      const Eigen::Vector3f v = model.middleCols(m.first, n).rowwise().mean();
      const Eigen::Vector4f placed = M * Eigen::Vector4f(v.x(), v.y(), v.z(), 1.0f);
      const float xn = (2.0f * placed.x() - (rt + l)) / (rt - l);
      const float yn = (2.0f * placed.y() - (tp + b)) / (tp - b);
      const Eigen::Vector2f drawn(0.5f * (xn + 1.0f) * uw, 0.5f * (1.0f - yn) * uh);
      const Eigen::Vector2f want = landmarks.middleCols(m.first, n).rowwise().mean();
      EXPECT_LT((drawn - want).norm(), 0.1f * eyes)
          << "points " << m.first << "-" << m.last << " drawn at " << drawn.transpose()
          << ", face at " << want.transpose() << ", eyes " << eyes << " apart";
    }
  }
}

TEST(PoseCalculator, DegenerateProjectionsAndMissingModelAreNoOps) {
  struct Case {
    const char* name;
    bool ortho;
    ProjectionParams p;
  };
  auto with = [](auto change) {
    ProjectionParams p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"left = right", true, with([](ProjectionParams& p) { p.right = p.left; })},
      {"top = bottom", true, with([](ProjectionParams& p) { p.top = p.bottom; })},
      {"far = near", false, with([](ProjectionParams& p) { p.far = p.near; })},
      {"aspect 0", false, with([](ProjectionParams& p) { p.aspect = 0.0f; })},
      {"fovy 0", false, with([](ProjectionParams& p) { p.fovy = 0.0f; })},
  };
  auto holder = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(holder);
  dovoradad::applyProjection(holder, false, 640, 480, ProjectionParams());
  const float before[4] = {holder->projection[0], holder->projection[1], holder->projection[2],
                           holder->projection[3]};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dovoradad::applyProjection(holder, c.ortho, 640, 480, c.p), 0);
    EXPECT_EQ(0, std::memcmp(before, holder->projection, sizeof(before)));
  }
  // An empty holder: every operation is a no-op and fits give 0.
  dovoradad::HeadPoseModelHolder empty(nullptr, solve_pose::pose_model_destroy);
  const float points[4] = {1, 2, 3, 4};
  float M[16] = {7};
  EXPECT_EQ(dovoradad::applyProjection(empty, false, 640, 480, ProjectionParams()), 0);
  EXPECT_EQ(dovoradad::resetHeadPoseModel(empty), 0);
  EXPECT_EQ(dovoradad::fitHeadPoseModel(empty, false, points, 2, 0x11, M), 0);
  EXPECT_EQ(dovoradad::fitHeadPoseModel(holder, false, nullptr, 106, 0x11, M), 0);
  EXPECT_EQ(dovoradad::fitHeadPoseModel(holder, false, points, 0, 0x11, M), 0);
  EXPECT_EQ(M[0], 7.0f);
  dovoradad::releaseHeadPoseModel(holder);
  EXPECT_FALSE(holder);
  EXPECT_EQ(dovoradad::PoseCalculatorPixelFormat(), 6408);
}

// Animal records whose upright key points are the reference set seen from
// (r, t): perspective through the solver's camera, or weak perspective.
gx_animal_face_t AnimalAt(int id, int kind, const Eigen::Vector3f& r, const Eigen::Vector3f& t,
                          bool ortho, int W, int H, std::vector<gx_pointf_t>& storage) {
  const Eigen::MatrixXf ref =
      kind == 0 ? dovoradad::CatReferencePoints() : dovoradad::DogReferencePoints();
  const Eigen::MatrixXf px = pose_test::ProjectToPixels(ref, r, t, W, H, ortho ? 0.0f : 60.0f);
  storage.resize(px.cols());
  for (Eigen::Index j = 0; j < px.cols(); ++j) storage[j] = {px(0, j), px(1, j)};
  gx_animal_face_t a{};
  a.id = id;
  a.animal_type = kind;
  a.p_key_points = storage.data();
  a.key_points_count = static_cast<int>(storage.size());
  return a;
}

TEST(AnimalPoses, KindsIdsAndRecoveredPoses) {
  const int W = 720, H = 1280;
  const Eigen::Vector3f r(0.1f, -0.25f, 0.05f);
  const Eigen::Vector3f tPers(0.01f, 0.02f, 0.5f), tOrth(0.1f, 0.2f, 0.0004f);
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    std::vector<gx_pointf_t> dogPts, catPts;
    const Eigen::Vector3f& t = ortho ? tOrth : tPers;
    gx_animal_face_t records[2] = {AnimalAt(3, 10, r, t, ortho, W, H, dogPts),
                                   AnimalAt(3, 0, r, t, ortho, W, H, catPts)};
    GXAnimalPoseCalc dogs(ortho, 10), cats(ortho, 0);
    dogs.update(records, 2, 0, W, H, 60.0f);
    cats.update(records, 2, 0, W, H, 60.0f);
    float p[3], o[3];
    for (GXAnimalPoseCalc* calc : {&dogs, &cats}) {
      const int offset = calc == &dogs ? 200003 : 100003;
      ASSERT_EQ(calc->getPose(offset, p, o), 0);
      EXPECT_LT((Eigen::Vector3f(o[0], o[1], o[2]) - r).norm(), 1e-3f);
      EXPECT_LT((Eigen::Vector3f(p[0], p[1], p[2]) - t).norm(), 1e-3f * t.norm());
      EXPECT_TRUE(calc->hasPose(3));
      EXPECT_EQ(calc->getPose(3, p, o), -4);  // ids are offset
    }
    EXPECT_EQ(dogs.getPose(100003, p, o), -4);  // each calculator sees its own kind

    // 98 dog points: points stored, no pose.
    records[0].key_points_count = 98;
    dogs.update(records, 1, 0, W, H, 60.0f);
    p[0] = 42.0f;
    EXPECT_EQ(dogs.getPose(200003, p, o), -4);
    EXPECT_EQ(p[0], 42.0f);
    // Count 0 empties the maps; a null array keeps them.
    cats.update(records, 0, 0, W, H, 60.0f);
    EXPECT_FALSE(cats.hasPose(3));
    dogs.update(records, 2, 0, W, H, 60.0f);
    cats.update(records + 1, 1, 0, W, H, 60.0f);
    cats.update(nullptr, 5, 0, W, H, 60.0f);
    EXPECT_TRUE(cats.hasPose(3));
    // A record of the other kind is passed over even with the calculator's
    // own number of points.
    gx_animal_face_t dogWithCatPoints = records[1];
    dogWithCatPoints.animal_type = 10;
    dogWithCatPoints.id = 4;
    cats.update(&dogWithCatPoints, 1, 0, W, H, 60.0f);
    EXPECT_FALSE(cats.hasPose(4));
  }
  // Rotation 3 of a 720 x 1280 input: (100, 200) is (200, 620) upright; the
  // solved pose is the same as for the upright record.
  std::vector<gx_pointf_t> pts;
  gx_animal_face_t upright = AnimalAt(9, 0, r, tPers, false, H, W, pts);
  std::vector<gx_pointf_t> turned(pts.size());
  for (size_t j = 0; j < pts.size(); ++j) turned[j] = {static_cast<float>(W) - pts[j].y, pts[j].x};
  gx_animal_face_t rotated = upright;
  rotated.p_key_points = turned.data();
  GXAnimalPoseCalc cats(false, 0);
  cats.update(&rotated, 1, 3, W, H, 60.0f);
  float p[3], o[3];
  ASSERT_EQ(cats.getPose(100009, p, o), 0);
  EXPECT_LT((Eigen::Vector3f(o[0], o[1], o[2]) - r).norm(), 1e-3f);
  // An id near the top of the range keys its pose at the saturated offset id.
  rotated.id = INT32_MAX - 5;
  cats.update(&rotated, 1, 3, W, H, 60.0f);
  EXPECT_EQ(cats.getPose(INT32_MAX, p, o), 0);
  EXPECT_TRUE(cats.hasPose(INT32_MAX - 5));
  // A perspective field of view that is not a number has no camera: no pose, as for 0.
  for (float fovy : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(fovy);
    cats.update(&rotated, 1, 3, W, H, fovy);
    EXPECT_FALSE(cats.hasPose(INT32_MAX - 5));
    EXPECT_EQ(cats.getPose(INT32_MAX, p, o), -4);
  }
}

// Both reference sets face the camera along +z (camera point R (x, -y, -z) + t): the cat's nose
// and the dog's snout stand out toward it, the dog's outline lies behind its face grid.
TEST(AnimalPoses, ReferenceSetsFaceTheCamera) {
  const Eigen::MatrixXf cat = dovoradad::CatReferencePoints(), dog = dovoradad::DogReferencePoints();
  Eigen::Index nearest;
  cat.row(2).maxCoeff(&nearest);
  EXPECT_EQ(nearest, 13);
  dog.row(2).maxCoeff(&nearest);
  EXPECT_GE(nearest, 33);
  EXPECT_GT(dog(2, nearest), 0.05f);
  EXPECT_LT(dog.block(2, 3, 1, 30).maxCoeff(), dog.block(2, 33, 1, 69).minCoeff());
  // The cat's chin, ear tips and eye centres weigh 1, its other points 0.5;
  // every dog point 1.
  const GXAnimalPoseCalc cats(false, 0), dogs(false, 10);
  ASSERT_EQ(cats.weights().size(), 20);
  for (int i = 0; i < 20; ++i) {
    const bool heavy = i == 0 || i == 3 || i == 6 || i == 18 || i == 19;
    EXPECT_EQ(cats.weights()[i], heavy ? 1.0f : 0.5f) << i;
  }
  EXPECT_EQ(dogs.weights().minCoeff(), 1.0f);
  EXPECT_EQ(dogs.weights().maxCoeff(), 1.0f);
}

TEST(AnimalPoses, ServiceKeysKindsAndCompensation) {
  EXPECT_EQ(dovoradad::AnimalPoseCalcKeys(),
            (std::vector<std::string>{"CatOrth", "CatPers", "DogOrth", "DogPers"}));
  EXPECT_EQ(dovoradad::OffsetAnimalId(1, 5), 100005);
  EXPECT_EQ(dovoradad::OffsetAnimalId(16, 5), 200005);
  EXPECT_EQ(dovoradad::OffsetAnimalId(3, 5), 5);

  GXPoseCalculator calc;
  const int W = 720, H = 1280;
  std::vector<du_zadero_face_t> none;
  du_zadero_human_action_t empty = ResultOf(none);
  calc.updateFaces(&empty, 0, W, H);  // portrait: perspective fovy 60
  std::vector<gx_pointf_t> pts;
  const Eigen::Vector3f r(0.0f, 0.2f, 0.1f);
  gx_animal_face_t cat = AnimalAt(4, 0, r, Eigen::Vector3f(0, 0, 0.5f), false, W, H, pts);
  EXPECT_EQ(calc.updateAnimalFaces(&cat, 1, 0, W, H), 0);
  float p[3], o[3];
  EXPECT_EQ(calc.getAnimalPose(100004, p, o, false, 5, false), -1);
  EXPECT_EQ(calc.getAnimalPose(100004, p, o, false, 10, false), -4);  // no dog of that id
  ASSERT_EQ(calc.getAnimalPose(100004, p, o, false, 0, false), 0);
  EXPECT_LT((Eigen::Vector3f(o[0], o[1], o[2]) - r).norm(), 1e-3f);
  ASSERT_EQ(calc.getAnimalPose(100004, p, o, true, 0, false), 0);  // "CatOrth" solved too
  // Animal poses survive frames without animals (no update is made then).
  ASSERT_EQ(calc.getAnimalPose(100004, p, o, false, 0, true), 0);
  EXPECT_NEAR(o[2], 0.1f, 1e-3f);  // rotation 0: nothing to compensate
}

}  // namespace
