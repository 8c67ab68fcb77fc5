// Camera and placement math of the 3D renderer against Eigen: view,
// perspective, face and foot poses, wrist mirrors, hand anchors, the device
// camera and target slots.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "effect3d/avatar_drive_math.h"
#include "effect3d/render3d_math.h"

namespace {

using namespace dovoradad::ar::effect;

Eigen::Matrix4f ToEigen(const Mat4f& m) { return Eigen::Map<const Eigen::Matrix4f>(m.data()); }

void ExpectNear(const Mat4f& got, const Eigen::Matrix4f& want, float tolerance = 1e-5f) {
  const Eigen::Matrix4f g = ToEigen(got);
  EXPECT_TRUE(g.isApprox(want, tolerance) || (g - want).cwiseAbs().maxCoeff() < tolerance)
      << "got\n" << g << "\nwant\n" << want;
}

Eigen::Matrix4f EigenLookAt(const Eigen::Vector3f& eye, const Eigen::Vector3f& target,
                            const Eigen::Vector3f& up) {
  const Eigen::Vector3f z = (eye - target).normalized();
  const Eigen::Vector3f x = up.cross(z).normalized();
  const Eigen::Vector3f y = z.cross(x);
  Eigen::Matrix4f rotation = Eigen::Matrix4f::Identity();
  rotation.block<1, 3>(0, 0) = x.transpose();
  rotation.block<1, 3>(1, 0) = y.transpose();
  rotation.block<1, 3>(2, 0) = z.transpose();
  Eigen::Matrix4f translation = Eigen::Matrix4f::Identity();
  translation.block<3, 1>(0, 3) = -eye;
  return rotation * translation;
}

Eigen::Matrix4f DefaultInverseView() {
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  m(2, 3) = 1.0f;
  return m;
}

TEST(Render3DMath, LookAtAndPerspectiveMatchEigen) {
  const Vec3f eye{{0.3f, -0.2f, 1.5f}}, target{{0.1f, 0.4f, -0.7f}}, up{{0.1f, 1.0f, 0.2f}};
  ExpectNear(LookAtMatrix(eye, target, up),
             EigenLookAt({0.3f, -0.2f, 1.5f}, {0.1f, 0.4f, -0.7f}, {0.1f, 1.0f, 0.2f}));
  // Short vectors (the eye half a unit from the target, an up of length
  // 0.3) are normalised all the same.
  ExpectNear(LookAtMatrix({{0.1f, 0.2f, 0.5f}}, {{0, 0, 0}}, {{0.0f, 0.3f, 0.05f}}),
             EigenLookAt({0.1f, 0.2f, 0.5f}, {0, 0, 0}, {0.0f, 0.3f, 0.05f}));
  // The default camera's inverse is a translation by (0, 0, 1).
  const Mat4f view = LookAtMatrix({{0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 0}});
  ExpectNear(view, DefaultInverseView().inverse());

  Mat4f p = IdentityMat4();
  ASSERT_TRUE(PerspectiveMatrix(40.0f, 0.75f, 0.1f, 20.0f, p));
  const float f = 1.0f / std::tan(40.0f * 0.017453292f * 0.5f);
  Eigen::Matrix4f want = Eigen::Matrix4f::Zero();
  want(0, 0) = f / 0.75f;
  want(1, 1) = f;
  want(2, 2) = -(20.1f) / 19.9f;
  want(2, 3) = -2.0f * 20.0f * 0.1f / 19.9f;
  want(3, 2) = -1.0f;
  ExpectNear(p, want);

  // Degenerate sets leave the previous matrix.
  const Mat4f before = p;
  for (const auto& bad : {std::array<float, 4>{0.0f, 1.0f, 0.1f, 20.0f},
                          std::array<float, 4>{40.0f, 1.0f, 5.0f, 5.0f},
                          std::array<float, 4>{40.0f, 0.0f, 0.1f, 20.0f},
                          std::array<float, 4>{40.0f, INFINITY, 0.1f, 20.0f}}) {
    EXPECT_FALSE(PerspectiveMatrix(bad[0], bad[1], bad[2], bad[3], p));
    EXPECT_EQ(p, before);
  }
}

// inverseView * diag(1, -1, -1, 1) * [R diag(1, -1, -1) | t], as the bits ask.
Eigen::Matrix4f EigenPose(const Eigen::Vector3f& t, const Eigen::Vector3f& r, int bits) {
  Eigen::Matrix4f p = Eigen::Matrix4f::Identity();
  const float angle = r.norm();
  Eigen::Matrix3f rotation = angle == 0.0f
                                 ? Eigen::Matrix3f::Identity()
                                 : Eigen::AngleAxisf(angle, r / angle).toRotationMatrix();
  rotation = rotation * Eigen::Vector3f(1, -1, -1).asDiagonal();
  if (bits & kTrackRotation) p.block<3, 3>(0, 0) = rotation;
  if (bits & kTrackTranslation) p.block<3, 1>(0, 3) = t;
  Eigen::Matrix4f flip = Eigen::Vector4f(1, -1, -1, 1).asDiagonal();
  if (!(bits & kTrackRotation)) {
    // Only the translation changes axes: the unrotated model stays upright.
    Eigen::Matrix4f q = p;
    q(1, 3) = -p(1, 3);
    q(2, 3) = -p(2, 3);
    return DefaultInverseView() * q;
  }
  return DefaultInverseView() * flip * p;
}

TEST(Render3DMath, FacePoseToModelMatrix) {
  const Mat4f inverseView = IdentityMat4();
  Mat4f iv = inverseView;
  iv[14] = 1.0f;
  struct Case {
    Eigen::Vector3f t, r;
    int bits;
  };
  for (const Case& c : {Case{{0, 0, 0.5f}, {0, 0, 0}, 0x111}, Case{{0.1f, -0.2f, 0.8f}, {0.1f, 0.2f, 0.3f}, 0x111},
                        Case{{0.1f, -0.2f, 0.8f}, {0.1f, 0.2f, 0.3f}, 0x1},
                        Case{{0.1f, -0.2f, 0.8f}, {0.1f, 0.2f, 0.3f}, 0x10}}) {
    RotationRecord record;
    const Mat4f m = PoseToModelMatrix(c.t.data(), c.r.data(), c.bits, record, iv);
    ExpectNear(m, EigenPose(c.t, c.r, c.bits));
  }
  // The spelled-out case: identity with translation (0, 0, 0.5).
  RotationRecord record;
  const float t[3] = {0, 0, 0.5f}, r[3] = {0, 0, 0};
  Eigen::Matrix4f want = Eigen::Matrix4f::Identity();
  want(2, 3) = 0.5f;
  ExpectNear(PoseToModelMatrix(t, r, 0x111, record, iv), want);
  // Translation only keeps the model unrotated whatever the head does.
  const float turned[3] = {0.4f, -0.3f, 0.2f};
  const Mat4f follow = PoseToModelMatrix(t, turned, 0x1, record, iv);
  const Eigen::Matrix3f upper = ToEigen(follow).block<3, 3>(0, 0);
  EXPECT_TRUE(upper.isIdentity(1e-6f));
  // Right foot: the model's x axis mirrored.
  ExpectNear(MirrorModelX(follow), ToEigen(follow) * Eigen::Vector4f(-1, 1, 1, 1).asDiagonal());
}

TEST(Render3DMath, WristMatrixMirrors) {
  const float pose[12] = {0, -1, 0, 0.1f, 1, 0, 0, 0.2f, 0, 0, 1, -0.5f};
  RotationRecord record;
  Mat4f iv = IdentityMat4();
  iv[14] = 1.0f;
  const Mat4f m0 = WristPoseToModelMatrix(pose, 0x111, record, iv);
  Eigen::Matrix4f p = Eigen::Matrix4f::Identity();
  p.block<3, 4>(0, 0) = Eigen::Map<const Eigen::Matrix<float, 3, 4, Eigen::RowMajor>>(pose);
  ExpectNear(m0, DefaultInverseView() * p);
  const float g = 14.939867f;
  Eigen::Matrix4f c = Eigen::Matrix4f::Zero();
  c.col(0) << 0, 0, g, 0;
  c.col(1) << -g, 0, 0, 0;
  c.col(2) << 0, -g, 0, 0;
  c(3, 3) = 1;
  const Eigen::Matrix4f mirror = Eigen::Vector4f(-1, 1, 1, 1).asDiagonal();
  const Eigen::Matrix4f id = Eigen::Matrix4f::Identity();
  for (int mirrored = 0; mirrored < 2; ++mirrored)
    for (int front = 0; front < 2; ++front) {
      const Eigen::Matrix4f a = mirrored ? mirror : id;
      const Eigen::Matrix4f d = (!mirrored && front) ? mirror : id;
      ExpectNear(WristModelMatrix(m0, mirrored != 0, front != 0), a * ToEigen(m0) * c * d, 1e-4f);
    }
}

TEST(Render3DMath, HandAnchorOnTheViewingRay) {
  const Vec3f eye{{0, 0, 1}}, target{{0, 0, 0}}, up{{0, 1, 0}};
  const Mat4f view = LookAtMatrix(eye, target, up);
  Mat4f projection;
  ASSERT_TRUE(PerspectiveMatrix(40.0f, 64.0f / 128.0f, 0.01f, 20.0f, projection));
  const Unprojection u = MakeUnprojection(projection, view, eye, target);
  // The frame centre, in every rotation.
  for (int rotation = 0; rotation < 4; ++rotation) {
    const Vec3f a = HandAnchor(32.0f, 64.0f, rotation, 64, 128, u);
    EXPECT_NEAR(a[0], 0.0f, 1e-5f);
    EXPECT_NEAR(a[1], 0.0f, 1e-5f);
    EXPECT_NEAR(a[2], 0.9f, 1e-5f);
  }
  // Off centre at rotation 1: the upright point (h - y, x) projects back onto
  // the anchor, which lies 0.1 in front of the eye.
  const Vec3f a = HandAnchor(10.0f, 100.0f, 1, 64, 128, u);
  EXPECT_NEAR(a[2], 0.9f, 1e-5f);
  const Eigen::Vector4f clip = ToEigen(projection) * ToEigen(view) * Eigen::Vector4f(a[0], a[1], a[2], 1);
  const float ndcX = clip.x() / clip.w(), ndcY = clip.y() / clip.w();
  // Upright frame 128 x 64: point (128 - 100, 10).
  EXPECT_NEAR(ndcX, (28.0f - 64.0f) / 64.0f, 1e-4f);
  EXPECT_NEAR(ndcY, -(10.0f - 32.0f) / 32.0f, 1e-4f);
}

TEST(Render3DMath, DeviceCameraFromOrientation) {
  const Eigen::Quaternionf c1 = Eigen::AngleAxisf(-M_PI / 2, Eigen::Vector3f::UnitX()) *
                                Eigen::AngleAxisf(M_PI / 2, Eigen::Vector3f::UnitZ());
  const Eigen::Quaternionf c2(Eigen::AngleAxisf(M_PI, Eigen::Vector3f::UnitY()));
  const Eigen::Quaternionf q = Eigen::Quaternionf(0.9f, 0.1f, -0.3f, 0.2f).normalized();
  const float qa[4] = {q.x(), q.y(), q.z(), q.w()};
  for (int front = 0; front < 2; ++front) {
    const Eigen::Matrix3f r = ((front ? c2 * c1 : c1) * q).toRotationMatrix();
    Vec3f target, up;
    CameraFromOrientation(qa, front != 0, target, up);
    const Eigen::Vector3f wantTarget = r * Eigen::Vector3f(0, 0, -1), wantUp = r * Eigen::Vector3f(0, 1, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(target[i], wantTarget[i], 1e-5f);
      EXPECT_NEAR(up[i], wantUp[i], 1e-5f);
    }
  }
}

TEST(Render3DMath, SlotOfTarget) {
  const int32_t keys[12] = {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27};
  struct Case {
    int32_t count, key, slot;
  };
  for (const Case& c : {Case{3, 7, 1}, Case{3, 8, 3}, Case{0, 8, 0}, Case{9, 4, 9},
                        // Ten or more targets: "count" is no slot of its own.
                        Case{10, 4, -1}, Case{12, 27, -1}, Case{12, 21, 8},
                        // A negative count holds no target: the first slot.
                        Case{-3, 8, 0}})
    EXPECT_EQ(SlotOfTarget(keys, c.count, c.key), c.slot) << c.count << " " << c.key;
}

// The record keeps R * diag(1, -1, -1), and a non-identity correction turns
// the model after the head: P's rotation is record.rotation * correction.
TEST(Render3DMath, FacePoseRecordAndCorrection) {
  Mat4f iv = IdentityMat4();
  iv[14] = 1.0f;
  const Eigen::Vector3f t(0.1f, -0.2f, 0.8f), r(0.1f, 0.2f, 0.3f);
  const Eigen::Matrix3f rotation = Eigen::AngleAxisf(r.norm(), r.normalized()).toRotationMatrix();
  const Eigen::Matrix3f flipped = rotation * Eigen::Vector3f(1, -1, -1).asDiagonal();
  const Eigen::Matrix3f correction = Eigen::AngleAxisf(0.7f, Eigen::Vector3f(0.3f, -0.5f, 0.8f).normalized())
                                         .toRotationMatrix();
  RotationRecord record;
  Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(record.correction.data()) = correction;
  const Mat4f m = PoseToModelMatrix(t.data(), r.data(), kTrackTranslation | kTrackRotation, record, iv);
  const Eigen::Matrix3f kept = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(record.rotation.data());
  EXPECT_TRUE(kept.isApprox(flipped, 1e-5f)) << kept;
  Eigen::Matrix4f p = Eigen::Matrix4f::Identity();
  p.block<3, 3>(0, 0) = flipped * correction;
  p.block<3, 1>(0, 3) = t;
  ExpectNear(m, DefaultInverseView() * Eigen::Matrix4f(Eigen::Vector4f(1, -1, -1, 1).asDiagonal()) * p);
}

// Each bit alone: rotation without translation leaves the model at the
// origin of the inverse view, translation without rotation keeps it upright;
// the correction applies to the wrist too.
TEST(Render3DMath, WristPoseBitsAndCorrection) {
  const float pose[12] = {0, -1, 0, 0.1f, 1, 0, 0, 0.2f, 0, 0, 1, -0.5f};
  Mat4f iv = IdentityMat4();
  iv[14] = 1.0f;
  const Eigen::Matrix<float, 3, 4> full = Eigen::Map<const Eigen::Matrix<float, 3, 4, Eigen::RowMajor>>(pose);
  const Eigen::Matrix3f correction = Eigen::AngleAxisf(0.4f, Eigen::Vector3f(1, 2, -1).normalized())
                                         .toRotationMatrix();
  for (const int bits : {kTrackRotation, kTrackTranslation}) {
    RotationRecord record;
    Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(record.correction.data()) = correction;
    Eigen::Matrix4f p = Eigen::Matrix4f::Identity();
    if (bits & kTrackRotation) p.block<3, 3>(0, 0) = full.block<3, 3>(0, 0) * correction;
    if (bits & kTrackTranslation) p.block<3, 1>(0, 3) = full.col(3);
    ExpectNear(WristPoseToModelMatrix(pose, bits, record, iv), DefaultInverseView() * p);
    const Eigen::Matrix3f kept =
        Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(record.rotation.data());
    EXPECT_TRUE(kept.isApprox(full.block<3, 3>(0, 0))) << kept;
  }
}

// Off-centre points in every rotation project back onto the upright point:
// (x, y), (h - y, x), (w - x, h - y), (y, w - x) in frames w x h, h x w,
// w x h, h x w. An unknown rotation reads the point unturned.
TEST(Render3DMath, HandAnchorEveryRotation) {
  const Vec3f eye{{0.2f, -0.1f, 1.5f}}, target{{0.1f, 0.1f, 0}}, up{{0, 1, 0}};
  const Mat4f view = LookAtMatrix(eye, target, up);
  Mat4f projection;
  ASSERT_TRUE(PerspectiveMatrix(50.0f, 0.8f, 0.01f, 20.0f, projection));
  const Unprojection u = MakeUnprojection(projection, view, eye, target);
  const Eigen::Vector3f e(eye[0], eye[1], eye[2]);
  const Eigen::Vector3f dir = (Eigen::Vector3f(target[0], target[1], target[2]) - e).normalized();
  const float w = 64.0f, h = 128.0f, x = 10.0f, y = 100.0f;
  struct Case {
    int32_t rotation;
    float ux, uy, fw, fh;
  };
  for (const Case& c : {Case{0, x, y, w, h}, Case{1, h - y, x, h, w}, Case{2, w - x, h - y, w, h},
                        Case{3, y, w - x, h, w}, Case{5, x, y, w, h}, Case{-1, x, y, w, h}}) {
    const Vec3f a = HandAnchor(x, y, c.rotation, 64, 128, u);
    const Eigen::Vector3f point(a[0], a[1], a[2]);
    EXPECT_NEAR((point - e).dot(dir), 0.1f, 1e-5f) << c.rotation;
    const Eigen::Vector4f clip = ToEigen(projection) * ToEigen(view) * point.homogeneous();
    EXPECT_NEAR(clip.x() / clip.w(), (c.ux - c.fw / 2) / (c.fw / 2), 1e-4f) << c.rotation;
    EXPECT_NEAR(clip.y() / clip.w(), -(c.uy - c.fh / 2) / (c.fh / 2), 1e-4f) << c.rotation;
  }
  // An empty frame has no point to turn: the anchor sits on the view axis.
  const Vec3f a = HandAnchor(x, y, 1, 0, 0, u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], e[i] + 0.1f * dir[i], 1e-5f) << i;
}

// Degenerate cameras give zeros where a direction has no length, never NaNs.
TEST(Render3DMath, DegenerateCameraStaysFinite) {
  const Vec3f eye{{0.3f, 0.2f, 1.0f}};
  const Unprojection u = MakeUnprojection(IdentityMat4(), IdentityMat4(), eye, eye);
  EXPECT_EQ(u.direction, (Vec3f{{0, 0, 0}}));
  // Up along the view: x has no length and stays zero, so does y.
  const Mat4f view = LookAtMatrix({{0, 0, 1}}, {{0, 0, 0}}, {{0, 0, 1}});
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(view[i])) << i;
  EXPECT_EQ(view[0], 0.0f);
  EXPECT_EQ(view[10], 1.0f);
  Mat4f p = IdentityMat4();
  EXPECT_FALSE(PerspectiveMatrix(40.0f, 1.0f, NAN, 20.0f, p));
  EXPECT_FALSE(PerspectiveMatrix(40.0f, 1.0f, 0.1f, INFINITY, p));
  EXPECT_EQ(p, IdentityMat4());
}

TEST(AvatarDrive, HeadAnglesAndCoefficients) {
  const float r[3] = {0.1f, 0.2f, 0.3f};
  const Vec3f angles = AvatarHeadAngles(r);
  EXPECT_FLOAT_EQ(angles[0], -5.729578f);
  EXPECT_FLOAT_EQ(angles[1], 11.459156f);
  EXPECT_FLOAT_EQ(angles[2], 17.188734f);

  std::vector<float> help(53);
  help[0] = 52.0f;
  for (int i = 1; i <= 52; ++i) help[i] = 0.01f * i;
  du_zadero_face_t face{};
  face.p_avatar_help_info = reinterpret_cast<unsigned char*>(help.data());
  face.avatar_help_info_length = 212;
  std::array<float, 53> coefficients;
  coefficients.fill(7.0f);  // what a reused record held before
  ASSERT_TRUE(ReadAvatarCoefficients(face, coefficients));
  EXPECT_FLOAT_EQ(coefficients[0], 0.01f);
  EXPECT_FLOAT_EQ(coefficients[51], 0.52f);
  EXPECT_EQ(coefficients[52], 0.0f);
  // 51 coefficients, a short buffer, no buffer: refused.
  help[0] = 51.0f;
  EXPECT_FALSE(ReadAvatarCoefficients(face, coefficients));
  help[0] = 52.0f;
  face.avatar_help_info_length = 208;
  EXPECT_FALSE(ReadAvatarCoefficients(face, coefficients));
  face.p_avatar_help_info = nullptr;
  face.avatar_help_info_length = 212;
  EXPECT_FALSE(ReadAvatarCoefficients(face, coefficients));
  // A buffer shorter than the count itself is refused before it is read.
  std::vector<unsigned char> two(2, 0);
  face.p_avatar_help_info = two.data();
  face.avatar_help_info_length = 2;
  EXPECT_FALSE(ReadAvatarCoefficients(face, coefficients));
}

TEST(AvatarDrive, EyeballsTurnByTheOrderTable) {
  // Each order puts the pitch and the yaw on their own axes. Right eyeball:
  // pitch c[1] - c[4], yaw c[3] - c[2]; left: pitch c[8] - c[11], yaw
  // c[9] - c[10]; 30 degrees each here, one eye turned at a time.
  using V = Eigen::Vector3f;
  struct Case {
    int order;
    V pitch_axis, yaw_axis;
  };
  const Case orders[] = {{0, V::UnitX(), V::UnitY()}, {1, V::UnitX(), V::UnitZ()},
                         {2, V::UnitY(), V::UnitX()}, {3, V::UnitZ(), V::UnitX()},
                         {4, V::UnitY(), V::UnitZ()}, {5, V::UnitZ(), V::UnitY()}};
  struct Turn {
    int coefficient;
    bool right, pitch;
  };
  const Turn turns[] = {{1, true, true}, {3, true, false}, {8, false, true}, {9, false, false}};
  for (const Case& k : orders) {
    for (const Turn& t : turns) {
      float c[52] = {};
      c[t.coefficient] = 1.0f;
      RotationRecord left, right;
      std::array<float, 9> l, rr;
      EyeballRotations(c, k.order, 30.0f, left, right, l, rr);
      const std::array<float, 9>& turned = t.right ? rr : l;
      const std::array<float, 9>& other = t.right ? l : rr;
      const Eigen::Matrix3f got = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(turned.data());
      const Eigen::Matrix3f want =
          Eigen::AngleAxisf(30.0f * float(M_PI) / 180.0f, t.pitch ? k.pitch_axis : k.yaw_axis)
              .toRotationMatrix();
      EXPECT_TRUE(got.isApprox(want, 1e-5f))
          << "order " << k.order << ", coefficient " << t.coefficient << "\n" << got;
      const Eigen::Matrix3f still = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(other.data());
      EXPECT_TRUE(still.isIdentity(1e-6f));
    }
  }
  // A bone's correction turns after the eyeball: out = R * correction.
  {
    float c[52] = {};
    c[1] = 1.0f;
    RotationRecord left, right;
    right.correction = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // 90 degrees about Z, row-major
    std::array<float, 9> l, rr;
    EyeballRotations(c, 0, 30.0f, left, right, l, rr);
    const Eigen::Matrix3f got = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(rr.data());
    const Eigen::Matrix3f want =
        (Eigen::AngleAxisf(30.0f * float(M_PI) / 180.0f, V::UnitX()) *
         Eigen::AngleAxisf(float(M_PI) / 2, V::UnitZ()))
            .toRotationMatrix();
    EXPECT_TRUE(got.isApprox(want, 1e-5f)) << got;
  }
  // Two angles compose as qX * qY * qZ; the bone keeps its rest translation.
  float both[52] = {};
  both[8] = 0.5f;  // left pitch 15
  both[9] = 1.0f;  // left yaw 30
  RotationRecord left, right;
  std::array<float, 9> l, rr;
  EyeballRotations(both, 0, 30.0f, left, right, l, rr);
  const Eigen::Matrix3f want = (Eigen::AngleAxisf(15.0f * float(M_PI) / 180.0f, Eigen::Vector3f::UnitX()) *
                                Eigen::AngleAxisf(30.0f * float(M_PI) / 180.0f, Eigen::Vector3f::UnitY()))
                                   .toRotationMatrix();
  const Eigen::Matrix3f got = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(l.data());
  EXPECT_TRUE(got.isApprox(want, 1e-5f));
  Mat4f rest = IdentityMat4();
  rest[12] = 0.3f, rest[13] = -0.2f, rest[14] = 0.1f;
  Eigen::Matrix4f turn = Eigen::Matrix4f::Identity();
  turn.block<3, 3>(0, 0) = want;
  ExpectNear(EyeballBoneTransform(rest, l), ToEigen(rest) * turn);
}

}  // namespace
