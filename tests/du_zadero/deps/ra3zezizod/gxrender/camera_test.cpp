// Rotation helpers, the camera entity and camera animation, against Eigen
// and the hand-computed cases of their definitions.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "gxrender/animation_curve.h"
#include "gxrender/camera_animator.h"
#include "gxrender/camera_entity.h"
#include "gxrender/look_at.h"
#include "gxrender/rotation.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Eigen stores matrices by column unless told otherwise, so the raw 16 floats map straight across
// and elements 12 to 14 become the translation column. The result is returned by value and does
// not alias m.
Eigen::Matrix4f ToEigen(const Mat4& m) { return Eigen::Map<const Eigen::Matrix4f>(m.m); }
Eigen::Matrix3f ToEigen(const Mat3& m) { return Eigen::Map<const Eigen::Matrix3f>(m.m); }
Mat4 FromEigen(const Eigen::Matrix4f& e) {
  Mat4 m;
  Eigen::Map<Eigen::Matrix4f>(m.m) = e;
  return m;
}
Eigen::Vector3f ToEigen(const Vec3& v) { return {v.x, v.y, v.z}; }

// Random inputs from a fixed seed, so a failing iteration number can be reproduced with the same
// standard library. Each draw advances one shared generator: adding or removing a draw in a test
// shifts all the inputs that follow it.
class Seeded {
 public:
  explicit Seeded(unsigned seed) : rng_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  // Four draws scaled to length 1 form a valid rotation quaternion. The first one is w, as Eigen's
  // constructor takes w, x, y, z.
  Eigen::Quaternionf Rotation() {
    Eigen::Vector4f v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    v.normalize();
    return Eigen::Quaternionf(v[0], v[1], v[2], v[3]);
  }
  Vec3 Point(float r) { return {Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)}; }
  // Normalises a point of the cube from -1 to 1, so directions towards the cube's corners turn up
  // somewhat more often than others.
  Vec3 Unit() { return Point(1.0f).Normalized(); }

 private:
  std::mt19937 rng_;
};

Mat4 RotationMat4(const Eigen::Quaternionf& q) {
  Eigen::Matrix4f e = Eigen::Matrix4f::Identity();
  e.topLeftCorner<3, 3>() = q.toRotationMatrix();
  return FromEigen(e);
}

// ---------------------------------------------------------------- helpers

TEST(RotationHelpersTest, DefinedCases) {
  // A default Mat4 is the identity, which must come back as exactly w = 1 with no rounding.
  const Quat identity = QuatFromMatrix(Mat4());
  EXPECT_EQ(identity.w, 1.0f);
  EXPECT_EQ(identity.x, 0.0f);
  // Half turn about x: trace -1 takes the x branch.
  Mat4 half;
  half(1, 1) = -1.0f;
  half(2, 2) = -1.0f;
  const Quat q = QuatFromMatrix(half);
  EXPECT_FLOAT_EQ(q.w, 0.0f);
  EXPECT_FLOAT_EQ(q.x, 1.0f);
  EXPECT_FLOAT_EQ(q.y, 0.0f);
  EXPECT_FLOAT_EQ(q.z, 0.0f);

  // The rotated vector also comes back with length 1: (3, 0, 4) has length 5, so the identity
  // rotation gives (0.6, 0, 0.8).
  const Vec3 normalised = RotateVectorByQuat(Quat(), {3, 0, 4});
  EXPECT_FLOAT_EQ(normalised.x, 0.6f);
  EXPECT_FLOAT_EQ(normalised.z, 0.8f);
  // A zero vector has no direction to normalise. It must stay exactly zero instead of turning into
  // NaN through a division by its length.
  const Vec3 zero = RotateVectorByQuat(Quat(0.5f, 0.5f, 0.5f, 0.5f), {0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);

  const Eigen::Matrix3f same = ToEigen(RotationBetween({0, 1, 0}, {0, 1, 0}));
  EXPECT_TRUE(same.isApprox(Eigen::Matrix3f::Identity(), 1e-6f)) << same;
  // Equal and opposite vectors take the near-parallel branch: the identity,
  // and a proper half turn. The vectors lean towards each helper axis.
  const Vec3 units[] = {{1, 0, 0}, {0, 0.6f, 0.8f}, {0.48f, 0.6f, 0.64f}, {0.8f, 0, 0.6f}, {0.6f, 0.8f, 0}};
  for (const Vec3& u : units) {
    const Eigen::Vector3f from = ToEigen(u);
    const Eigen::Matrix3f keep = ToEigen(RotationBetween(u, u));
    EXPECT_TRUE(keep.isApprox(Eigen::Matrix3f::Identity(), 1e-5f)) << from.transpose() << "\n" << keep;
    // Many half turns take u to -u, so no particular matrix is expected. The checks ask only for
    // the properties that each valid answer has.
    const Eigen::Matrix3f flip = ToEigen(RotationBetween(u, {-u.x, -u.y, -u.z}));
    EXPECT_TRUE(flip.allFinite());
    EXPECT_TRUE((flip * from).isApprox(-from, 1e-5f)) << from.transpose() << "\n" << flip;
    EXPECT_TRUE((flip * flip.transpose()).isApprox(Eigen::Matrix3f::Identity(), 1e-5f)) << flip;
    // Negating every axis would also map u to -u and pass the orthogonality check, but its
    // determinant is -1. This line is what rules out a mirror image.
    EXPECT_NEAR(flip.determinant(), 1.0f, 1e-5f);
  }

  const Mat3 up = EulerDegreesToMat3(90, 0, 0);
  // Read by columns, this takes y to -z and z to y, the transpose of the usual column-vector
  // matrix for 90 degrees about x. The small tolerance allows for the cosine of 90 degrees not
  // being exactly 0 in floating point.
  const float expected[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(up.m[i], expected[i], 1e-7f) << i;
}

TEST(RotationHelpersTest, RandomRotationsAgainstEigen) {
  Seeded rng(86);
  for (int n = 0; n < 2000; ++n) {
    const Eigen::Quaternionf e = rng.Rotation();
    const Quat q = QuatFromMatrix(RotationMat4(e));
    // Same rotation, either sign.
    const float dot = q.w * e.w() + q.x * e.x() + q.y * e.y() + q.z * e.z();
    EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-5f) << n;

    const Vec3 v = rng.Point(5.0f);
    const Vec3 r = RotateVectorByQuat(Quat(e.w(), e.x(), e.y(), e.z()), v);
    const Eigen::Vector3f expected = e * ToEigen(v).normalized();
    EXPECT_TRUE(ToEigen(r).isApprox(expected, 1e-5f)) << n;

    const Vec3 from = rng.Unit(), to = rng.Unit();
    const Eigen::Matrix3f between = ToEigen(RotationBetween(from, to));
    const Eigen::Matrix3f reference =
        Eigen::Quaternionf::FromTwoVectors(ToEigen(from), ToEigen(to)).toRotationMatrix();
    // For nearly opposite vectors the rotation axis is barely determined, so two correct answers
    // may differ widely. The matrices are compared only away from that case, while the check that
    // from lands on to runs for every pair.
    if (Vec3::Dot(from, to) > -0.999f) {
      EXPECT_TRUE(between.isApprox(reference, 2e-4f)) << n << "\n" << between << "\n" << reference;
    }
    EXPECT_TRUE((between * ToEigen(from)).isApprox(ToEigen(to), 2e-4f)) << n;

    const float a = rng.Uniform(-180, 180), b = rng.Uniform(-180, 180), c = rng.Uniform(-180, 180);
    // Converts in double and rounds once at the end, so the reference angle adds as little error
    // as possible to the comparison.
    const auto rad = [](float d) { return float(double(d) * 3.141592653589793 / 180.0); };
    // The reference turns about x first, then y, then z, and is transposed as a whole. That
    // matches the layout of the hand-computed 90 degree case above.
    const Eigen::Matrix3f euler = (Eigen::AngleAxisf(rad(c), Eigen::Vector3f::UnitZ()) *
                                   Eigen::AngleAxisf(rad(b), Eigen::Vector3f::UnitY()) *
                                   Eigen::AngleAxisf(rad(a), Eigen::Vector3f::UnitX()))
                                      .toRotationMatrix()
                                      .transpose();
    EXPECT_TRUE(ToEigen(EulerDegreesToMat3(a, b, c)).isApprox(euler, 1e-5f)) << n;
  }
}

// ---------------------------------------------------------------- camera

Eigen::Matrix4f EigenLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  // Builds a right-handed view matrix independently of the camera: the rows are right, up and
  // backward. u needs no normalising because s and f are perpendicular and of length 1.
  const Eigen::Vector3f f = (ToEigen(target) - ToEigen(eye)).normalized();
  const Eigen::Vector3f s = f.cross(ToEigen(up)).normalized();
  const Eigen::Vector3f u = s.cross(f);
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  m.row(0).head<3>() = s;
  m.row(1).head<3>() = u;
  m.row(2).head<3>() = -f;
  // The translation is the eye rotated into view space and negated. With the eye at (0, 1, 8)
  // looking along -z, the y entry is -1 and the z entry is f.dot(eye) = -8.
  m(0, 3) = -s.dot(ToEigen(eye));
  m(1, 3) = -u.dot(ToEigen(eye));
  m(2, 3) = f.dot(ToEigen(eye));
  return m;
}

// The arguments are eye, target, up, vertical field of view in degrees, near, far and aspect
// ratio. The second vector is a point to look at, not a direction: from (0, 1, 8) to (0, 1, -1)
// the camera looks straight along -z.
CCameraEntity EngineDefaultPerspective() { return CCameraEntity({0, 1, 8}, {0, 1, -1}, {0, 1, 0}, 40, 0.1f, 100, 1.5f); }

TEST(CameraEntityTest, FreshCameraFromEngineDefaults) {
  CCameraEntity camera = EngineDefaultPerspective();
  // Clean: the world matrix is still the identity.
  EXPECT_TRUE(ToEigen(camera.GetWorldMatrix()).isIdentity());
  const Quat q = camera.GetRotation();
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  EXPECT_FLOAT_EQ(q.x, 0.0f);
  const Mat4& view = camera.GetViewMatrix();
  EXPECT_FLOAT_EQ(view[12], 0.0f);
  EXPECT_FLOAT_EQ(view[13], -1.0f);
  EXPECT_FLOAT_EQ(view[14], -8.0f);
  const Vec3 position = camera.GetPosition();
  EXPECT_FLOAT_EQ(position.y, 1.0f);
  EXPECT_FLOAT_EQ(position.z, 8.0f);
  const Vec3 forward = camera.GetForward();
  EXPECT_FLOAT_EQ(forward.z, -1.0f);
  EXPECT_FLOAT_EQ(camera.GetUp().y, 1.0f);
  EXPECT_FLOAT_EQ(camera.GetRight().x, 1.0f);

  // Tangent of half the 40 degree angle, about 0.364. That makes p[5] about 2.747, and p[0] that
  // value divided by the aspect ratio 1.5, about 1.832.
  const float f = float(std::tan(40.0 * 3.141592653589793 / 360.0));
  const Mat4& p = camera.projection();
  EXPECT_FLOAT_EQ(p[0], 1.0f / (f * 1.5f));
  EXPECT_FLOAT_EQ(p[5], 1.0f / f);
  // Entries 10 and 14 are the OpenGL depth mapping to -1..1, with near 0.1 and far 100: -(far +
  // near) / (far - near) and -2 * far * near / (far - near).
  EXPECT_FLOAT_EQ(p[10], -100.1f / 99.9f);
  EXPECT_EQ(p[11], -1.0f);
  EXPECT_FLOAT_EQ(p[14], -2.0f * 100.0f * 0.1f / 99.9f);
  EXPECT_EQ(p[15], 0.0f);

  // An orthographic projection has no angle, so the field of view reads 0. The width is 3, hence 2
  // / 3 in p[0], and p[15] = 1 keeps w constant so there is no perspective divide.
  camera.SetOrtho(-1.5f, 1.5f, -1, 1, 0.1f, 100);
  EXPECT_EQ(camera.GetFov(), 0.0f);
  EXPECT_FLOAT_EQ(camera.projection()[0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(camera.projection()[14], -100.1f / 99.9f);
  EXPECT_EQ(camera.projection()[15], 1.0f);
  // The angle is already 0 after SetOrtho, so this checks that a matrix set directly does not
  // bring one back.
  camera.SetProjectionMatrix(Mat4());
  EXPECT_EQ(camera.GetFov(), 0.0f);
}

TEST(CameraEntityTest, PositionFollowsTheViewAsLastBuilt) {
  CCameraEntity camera = EngineDefaultPerspective();
  camera.SetPosition({2, 3, 4});
  EXPECT_FLOAT_EQ(camera.GetPosition().z, 8.0f);  // not rebuilt yet
  // Called for its side effect: it rebuilds the view from the new position. GetPosition reads the
  // last built view, so without this call it would still return the old point.
  camera.GetViewMatrix();
  const Vec3 p = camera.GetPosition();
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 3.0f);
  EXPECT_FLOAT_EQ(p.z, 4.0f);
}

// LookAt stores the rotation as a quaternion and rebuilds the view from it
// (unnormalised); SetViewMatrix round-trips; SetRotation rebuilds at once.
TEST(CameraEntityTest, RandomLookAtsAndViewsAgainstEigen) {
  Seeded rng(1086);
  // One camera serves all iterations, so state left over from an earlier round would show up as a
  // mismatch in a later one.
  CCameraEntity camera = EngineDefaultPerspective();
  for (int n = 0; n < 500; ++n) {
    const Vec3 eye = rng.Point(10.0f), target = rng.Point(10.0f);
    Vec3 up = rng.Unit();
    // Skips an up vector within about 18 degrees of the viewing line, in either direction. There
    // the cross product becomes short and rounding would swamp the tolerance.
    if (std::fabs(Vec3::Dot((target - eye).Normalized(), up)) > 0.95f) continue;
    camera.LookAt(eye, target, up);
    const Eigen::Matrix4f reference = EigenLookAt(eye, target, up);
    EXPECT_TRUE(ToEigen(camera.GetViewMatrix()).isApprox(reference, 1e-4f)) << n;
    EXPECT_TRUE(ToEigen(camera.GetWorldMatrix()).isApprox(reference.inverse(), 1e-4f)) << n;
    const Eigen::Vector3f forward = ToEigen(camera.GetForward());
    EXPECT_TRUE(forward.isApprox((ToEigen(target) - ToEigen(eye)).normalized(), 1e-4f)) << n;

    const Eigen::Quaternionf r = rng.Rotation();
    Eigen::Matrix4f view = Eigen::Matrix4f::Identity();
    view.topLeftCorner<3, 3>() = r.toRotationMatrix();
    view.topRightCorner<3, 1>() = ToEigen(rng.Point(5.0f));
    camera.SetViewMatrix(FromEigen(view));
    EXPECT_TRUE(ToEigen(camera.GetViewMatrix()).isApprox(view, 1e-4f)) << n;

    camera.SetRotation(Quat(r.w(), r.x(), r.y(), r.z()));
    Eigen::Matrix4f world = Eigen::Matrix4f::Identity();
    // The quaternion describes the rotation of the view, so the world matrix holds its transpose.
    world.topLeftCorner<3, 3>() = r.toRotationMatrix().transpose();
    // SetRotation keeps the camera where the preceding view matrix put it; only the orientation
    // changes.
    world.topRightCorner<3, 1>() = view.inverse().topRightCorner<3, 1>();
    EXPECT_TRUE(ToEigen(camera.GetWorldMatrix()).isApprox(world, 1e-4f)) << n;
  }
}

// ---------------------------------------------------------------- paths

CamPose Pose(float first, float rest = 0.0f) {
  // Fills all nine components first and then overwrites component 0, so a test can watch one
  // moving value beside eight constant ones.
  CamPose p = CamPose::Filled(rest);
  p.v[0] = first;
  return p;
}

struct Recorded {
  int calls = 0;
  uint64_t a = 0, b = 0;
};
// The animator is given a plain function, which cannot capture test variables, so the calls are
// recorded here. A test that uses Record has to reset this first.
Recorded g_recorded;
void Record(uint64_t a, uint64_t b) {
  g_recorded.calls += 1;
  g_recorded.a = a;
  g_recorded.b = b;
}

TEST(CameraCurveTest, InterpolationCases) {
  // The expected values can be worked by hand. Hermite at u = 0.25 gives 3u^2 - 2u^3 = 0.15625.
  // Bezier at u = 0.5 weights three keys by 0.25, 0.5 and 0.25. The quadratic from 2 to 2 is 2 + u
  // - u^2 = 2.25 at the middle. The cubic through 0, 1, 0 has zero curvature at its ends and -3 at
  // the middle key, giving 0.75 - 0.0625 = 0.6875.
  struct Case {
    const char* what;
    int kind;
    std::vector<float> times;
    std::vector<float> first;  // first component per key; the others 2
    float t;
    float expected;
    float rest_expected;
  } cases[] = {
      {"hermite ease with two keys (kind 4)", 4, {0, 1}, {0, 1}, 0.25f, 0.15625f, 2.0f},
      {"hermite", 1, {0, 1, 3}, {0, 1, 5}, 2.0f, 3.0f, 2.0f},
      {"bezier weights ignore the middle time", 0, {0, 0.1f, 1}, {0, 4, 8}, 0.5f, 0.5f * 4 + 0.25f * 8, 2.0f},
      {"linear", 2, {0, 2, 4}, {0, 2, 6}, 3.0f, 4.0f, 2.0f},
      {"quadratic starts with slope 1: equal poses bulge", 3, {0, 1}, {2, 2}, 0.5f, 2.25f, 2.25f},
      {"cubic reproduces a line", 4, {0, 1, 2, 3}, {1, 3, 5, 7}, 1.75f, 4.5f, 2.0f},
      {"cubic through 0, 1, 0", 4, {0, 1, 2}, {0, 1, 0}, 0.5f, 0.6875f, 2.0f},
      {"before the first key", 3, {1, 2}, {4, 8}, 0.0f, 4.0f, 2.0f},
      {"after the last key", 0, {1, 2}, {4, 8}, 5.0f, 8.0f, 2.0f},
      {"single key", 2, {1}, {7}, 0.5f, 7.0f, 2.0f},
  };
  for (const Case& c : cases) {
    std::vector<CamPose> poses;
    for (float f : c.first) poses.push_back(Pose(f, 2.0f));
    CameraCurve curve;
    curve.SetKeys(static_cast<int>(c.times.size()), c.times.data(), poses.data());
    const CamPose p = curve.Evaluate(c.kind, c.t);
    EXPECT_NEAR(p.v[0], c.expected, 1e-5f) << c.what;
    // The other components are 2 in every key and must stay 2, except on the quadratic, where the
    // starting slope lifts each of them alike.
    for (int i = 1; i < 9; ++i) EXPECT_NEAR(p.v[i], c.rest_expected, 1e-5f) << c.what << " component " << i;
  }
  // Without keys the result is a pose of zeros, not an error.
  CameraCurve empty;
  EXPECT_EQ(empty.Evaluate(0, 1.0f).v[4], 0.0f);
}

// More keys than the binomial table holds would read past it: such a curve
// evaluates as Hermite.
TEST(CameraCurveTest, BezierBeyondItsTableFallsBackToHermite) {
  std::vector<float> times;
  std::vector<CamPose> poses;
  for (int k = 0; k < 33; ++k) {
    times.push_back(float(k));
    poses.push_back(Pose(float(k * k)));
  }
  CameraCurve curve;
  curve.SetKeys(33, times.data(), poses.data());
  // Halfway between keys 10 and 11 the ease is 0.75 - 0.25 = 0.5, so the expected value is 110.5.
  const float u = 0.5f, ease = 3 * u * u - 2 * u * u * u;
  EXPECT_FLOAT_EQ(curve.Evaluate(0, 10.5f).v[0], 100.0f + (121.0f - 100.0f) * ease);
  EXPECT_FLOAT_EQ(curve.Evaluate(0, 10.5f).v[0], curve.Evaluate(1, 10.5f).v[0]);
  // 32 keys still use the Bezier weights.
  curve.SetKeys(32, times.data(), poses.data());
  // Bernstein weights over 32 keys with values k squared give about 117.2 at this time, well apart
  // from the Hermite 110.5.
  EXPECT_NE(curve.Evaluate(0, 10.5f).v[0], curve.Evaluate(1, 10.5f).v[0]);
}

TEST(CameraAnimatorTest, UpdatesMoveTheCameraAndReportTheEnd) {
  CCameraEntity camera = EngineDefaultPerspective();
  g_recorded = Recorded();
  // Kind 2 is linear, 11 and 22 are handed back to the callback, and 100 is the start time that
  // Update subtracts from the time it is given.
  CameraAnimator animator(&camera, 2, Record, 11, 22, 100.0f);
  const float times[] = {0, 2};
  CamPose poses[2];
  // Each pose is eye, target and up. Both x values go from 0 to 4, so the camera slides sideways
  // and keeps looking along -z.
  const float a[9] = {0, 0, 5, 0, 0, 0, 0, 1, 0}, b[9] = {4, 0, 5, 4, 0, 0, 0, 1, 0};
  std::copy(a, a + 9, poses[0].v);
  std::copy(b, b + 9, poses[1].v);
  animator.SetKeys(2, times, poses);

  // Time 101 is 1 second into a 2 second path, hence x = 2. Status 1 means still running and 2
  // means the end has been reached.
  EXPECT_EQ(animator.Update(101.0f), 1);
  EXPECT_NEAR(camera.GetPosition().x, 2.0f, 1e-5f);
  EXPECT_EQ(g_recorded.calls, 0);
  EXPECT_EQ(animator.Update(102.0f), 2);  // exactly the last key time
  EXPECT_EQ(g_recorded.calls, 1);
  EXPECT_EQ(g_recorded.a, 11u);
  EXPECT_EQ(g_recorded.b, 22u);
  // Past the end the last pose is held, and the callback fires again on each further update, not
  // just once.
  EXPECT_EQ(animator.Update(150.0f), 2);
  EXPECT_EQ(g_recorded.calls, 2);
  EXPECT_NEAR(camera.GetPosition().x, 4.0f, 1e-5f);

  // Negative times step a frame counter: t = 0, 1, 2.
  CameraAnimator frames(&camera, 2, nullptr, 0, 0, 100.0f);
  frames.SetKeys(2, times, poses);
  // The counter is used before it is advanced, so the first update shows the pose at t = 0. The
  // last one reaches the end with a null callback, which must be tolerated.
  const float expected_x[] = {0.0f, 2.0f, 4.0f};
  const uint8_t expected_status[] = {1, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames.Update(-1.0f), expected_status[i]) << i;
    EXPECT_NEAR(camera.GetPosition().x, expected_x[i], 1e-5f) << i;
  }

  // An animation without keys reports its end on the first update.
  CameraAnimator no_keys(&camera, 1, nullptr, 0, 0, 0.0f);
  EXPECT_EQ(no_keys.Update(0.0f), 2);
}

TEST(CameraAnimatorTest, KindIsTakenModuloFive) {
  const struct {
    // The negative cases match a remainder taken on the 32-bit unsigned value. 2^32 leaves 1 when
    // divided by 5, so -1 gives 0, -2 gives 4 and -6 gives 0.
    int given, kind;
  } cases[] = {{-1, 0}, {7, 2}, {4, 4}, {-6, 0}, {-2, 4}};
  for (const auto& c : cases) EXPECT_EQ(CameraAnimator(nullptr, c.given, nullptr, 0, 0, 0).kind(), c.kind) << c.given;
}

TEST(CameraAnimatorTest, BadKeysLeaveTheAnimationUnchanged) {
  gxtest::ReportCapture reports;
  CameraAnimator animator(nullptr, 2, nullptr, 0, 0, 0);
  const float good[] = {0, 1};
  CamPose poses[3] = {Pose(0), Pose(1), Pose(2)};
  animator.SetKeys(2, good, poses);
  const float nan = std::nanf("");
  // Key times must be finite and strictly increasing. NaN compares false with everything, so a
  // check that only looks for a decrease would let it through.
  const struct {
    const char* what;
    int count;
    std::vector<float> times;
    bool reported;
  } cases[] = {
      {"negative count", -1, {0, 1, 2}, true},
      {"equal times", 3, {0, 1, 1}, true},
      {"decreasing times", 3, {0, 2, 1}, true},
      {"NaN time", 3, {0, nan, 2}, true},
      {"infinite time", 2, {0, INFINITY, 2}, true},
  };
  for (const auto& c : cases) {
    reports.Clear();
    animator.SetKeys(c.count, c.times.data(), poses);
    EXPECT_EQ(animator.curve().times().size(), 2u) << c.what;
    // The infinite case also has two keys, so the size alone could not tell it from the good set.
    // The second time can.
    EXPECT_EQ(animator.curve().times()[1], 1.0f) << c.what;
    EXPECT_EQ(reports.lines().size(), c.reported ? 1u : 0u) << c.what;
  }
  reports.Clear();
  animator.SetKeys(3, nullptr, poses);
  // Null arrays are ignored without a report. The array of good times holds 2 entries while the
  // count says 3, so the null poses have to be noticed before the times are read.
  animator.SetKeys(3, good, nullptr);
  EXPECT_EQ(animator.curve().times().size(), 2u);
  EXPECT_TRUE(reports.lines().empty());
}

TEST(LinearCurveTest, Cases) {
  AnimationCurve curve;
  EXPECT_EQ(EvaluateLinearCurve(curve, 3.0f), 0.0f);
  // The first two keys are almost at the same time. Such a short step is not interpolated: 0.00002
  // gives the later value 2, where a plain blend would give 1.4.
  curve.times = {0, 0.00005f, 1};
  curve.values = {1, 2, 3};
  const struct {
    float x, expected;
  } cases[] = {{-1, 1}, {0, 1}, {0.00002f, 2}, {0.5f, 2.5f}, {1, 3}, {2, 3}};
  for (const auto& c : cases) EXPECT_NEAR(EvaluateLinearCurve(curve, c.x), c.expected, 1e-4f) << c.x;
  // A single key holds its value at every x.
  curve.times = {4};
  curve.values = {9};
  EXPECT_EQ(EvaluateLinearCurve(curve, 100.0f), 9.0f);
}

}  // namespace
}  // namespace gxrender
