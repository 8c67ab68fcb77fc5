// Camera and placement math of the 3D renderer: the view, perspective and
// unprojection of its camera, and the model matrices that put a 3D model on
// a tracked face, foot, wrist or hand. 4 x 4 matrices are column-major
// (index 4c + r), 3 x 3 matrices row-major (index 3r + c) as the pose
// services deliver them. Poses arrive in camera coordinates (x right, y
// down, z forward) and leave in the engine's (y up, z backward).
#pragma once

#include <array>
#include <cstdint>

namespace dovoradad {
namespace ar {
namespace effect {

using Mat4f = std::array<float, 16>;
using Vec3f = std::array<float, 3>;
using Quat4f = std::array<float, 4>;  // x, y, z, w

// a * b (Hamilton).
Quat4f HamiltonProduct(const Quat4f& a, const Quat4f& b);
// The unit quaternion of a turn about axis 0 (x), 1 (y) or 2 (z).
Quat4f AxisQuaternion(int axis, float degrees);

Mat4f IdentityMat4();
// Column-major a * b.
Mat4f MultiplyMat4(const Mat4f& a, const Mat4f& b);

// A rotation and its correction (both row-major 3 x 3, identity at first);
// placement stores the last pose's rotation here.
struct RotationRecord {
  std::array<float, 9> rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::array<float, 9> correction{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
};

// Right-handed view matrix; a zero-length axis stays unnormalised.
Mat4f LookAtMatrix(const Vec3f& eye, const Vec3f& target, const Vec3f& up);
// False, and out unchanged, for a projection that has no finite matrix
// (fovy 0 or 180, aspect 0, near = far, non-finite values).
bool PerspectiveMatrix(float fovy, float aspect, float nearPlane, float farPlane, Mat4f& out);

// What unprojecting a screen point needs: inverse(projection * view), the eye
// and the unit view direction.
struct Unprojection {
  Mat4f inverseProjectionView = IdentityMat4();
  Vec3f eye{{0, 0, 1}};
  Vec3f direction{{0, 0, -1}};
};
Unprojection MakeUnprojection(const Mat4f& projection, const Mat4f& view, const Vec3f& eye,
                              const Vec3f& target);

// Track bits of the modules' transformTrack.
constexpr int32_t kTrackTranslation = 0x1;
constexpr int32_t kTrackRotation = 0x10;

// inverseView * P, where P holds the Rodrigues rotation of r (times the
// record's correction) and the translation t, as the bits ask, turned into
// engine axes. The record's rotation becomes R * diag(1, -1, -1).
Mat4f PoseToModelMatrix(const float t[3], const float r[3], int32_t bits, RotationRecord& record,
                        const Mat4f& inverseView);
// inverseView * P from a row-major 3 x 4 wrist pose, without a change of axes.
Mat4f WristPoseToModelMatrix(const float pose[12], int32_t bits, RotationRecord& record,
                             const Mat4f& inverseView);
// A * m0 * C * D: A mirrors x for a mirrored pose, C maps the wrist model's
// axes onto the engine's at the wrist scale, D mirrors x for an unmirrored
// pose seen by the front camera.
Mat4f WristModelMatrix(const Mat4f& m0, bool mirrored, bool frontCamera);
// m * diag(-1, 1, 1, 1): the model's x axis mirrored (right foot).
Mat4f MirrorModelX(const Mat4f& m);

// The point 0.1 in front of the eye along the viewing ray through the frame
// point (x, y) of a frame of w x h turned by rotation quarter turns.
Vec3f HandAnchor(float x, float y, int32_t rotation, int32_t w, int32_t h, const Unprojection& u);

// The camera that a device orientation q (x, y, z, w) gives: looking from
// the origin towards R * (0, 0, -1) with up R * (0, 1, 0), R the rotation of
// c1 * q (c2 * c1 * q for the front camera), c1 = qX(-90) * qZ(90),
// c2 = qY(180).
void CameraFromOrientation(const float q[4], bool frontCamera, Vec3f& target, Vec3f& up);

// Slot of a target: the index whose key equals key, else count; -1 when that
// is no valid instance slot (0-9).
int32_t SlotOfTarget(const int32_t* keys, int32_t count, int32_t key);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
