/*
 * Holds a camera's projection and its view and world matrices, and sends projection and view to
 * GL. Projection is rebuilt at once by the perspective and ortho setters and shares no state with
 * the view side. On the view side, rotation_ and position_ are the source: most changes set
 * dirty_, and the next view or world getter rebuilds both matrices from them. Matrices are
 * column-major, with translation in elements 12 to 14.
 */
#include "gxrender/camera_entity.h"

#include <cmath>

#include "gl/gl_headers.h"
#include "gxrender/look_at.h"
#include "gxrender/rotation.h"

namespace gxrender {

namespace {
constexpr double kPi = 3.141592653589793;
}

// Leaves dirty_ and world_ alone: view_ comes straight from the look-at, and rotation_ is taken
// from that view matrix, so it holds the world-to-camera turn. BuildPerspective reads fov_, near_
// and far_, so the initialiser list has to set them first.
CCameraEntity::CCameraEntity(const Vec3& eye, const Vec3& target, const Vec3& up, float fov, float near_plane,
                             float far_plane, float aspect)
    : position_(eye), fov_(fov), near_(near_plane), far_(far_plane) {
  BuildPerspective(aspect);
  view_ = LookAtMatrix(eye, target, up);
  rotation_ = QuatFromMatrix(view_);
}

// A field of view of 0 is stored for a parallel projection, where no angle applies.
CCameraEntity::CCameraEntity(const Vec3& eye, const Vec3& target, const Vec3& up, float left, float right,
                             float bottom, float top, float near_plane, float far_plane)
    : position_(eye), fov_(0.0f), near_(near_plane), far_(far_plane) {
  BuildOrtho(left, right, bottom, top);
  view_ = LookAtMatrix(eye, target, up);
  rotation_ = QuatFromMatrix(view_);
}

void CCameraEntity::BuildPerspective(float aspect) {
  // fov_ is the full vertical angle in degrees; dividing by 360 rather than 180 halves it on the
  // way to radians. For 90 degrees, f = tan(45 degrees) = 1, so p[5] = 1. An angle or aspect of 0
  // would divide by zero below.
  const float f = static_cast<float>(std::tan(double(fov_) * kPi / 360.0));
  Mat4 p;
  for (float& e : p.m) e = 0.0f;
  p[0] = 1.0f / (f * aspect);
  p[5] = 1.0f / f;
  // Together with p[14], maps the near plane to -1 and the far plane to 1 after the divide by w.
  // With near 1 and far 3, p[10] = -2 and p[14] = -3: at z = -1 the clip z is -1 over w 1, at z =
  // -3 it is 3 over w 3. Equal planes divide by zero.
  p[10] = -(near_ + far_) / (far_ - near_);
  // Copies -z into w, which makes the later divide shrink distant points.
  p[11] = -1.0f;
  p[14] = -2.0f * far_ * near_ / (far_ - near_);
  projection_ = p;
}

// Scales and shifts each axis of the box to -1..1, with w left at 1. With left 0 and right 800,
// p[0] = 0.0025 and p[12] = -1, so x = 0 lands on -1 and x = 800 on 1. Swapping bottom and top
// flips the picture; an equal pair divides by zero.
Mat4 OrthographicMatrix(float left, float right, float bottom, float top, float near_plane, float far_plane) {
  Mat4 p;
  for (float& e : p.m) e = 0.0f;
  p[0] = 2.0f / (right - left);
  p[5] = 2.0f / (top - bottom);
  p[10] = -2.0f / (far_plane - near_plane);
  p[12] = -(left + right) / (right - left);
  p[13] = -(bottom + top) / (top - bottom);
  p[14] = -(near_plane + far_plane) / (far_plane - near_plane);
  p[15] = 1.0f;
  return p;
}

void CCameraEntity::BuildOrtho(float left, float right, float bottom, float top) {
  projection_ = OrthographicMatrix(left, right, bottom, top, near_, far_);
}

// The aspect is used here but not stored, so a caller changing only the angle has to pass it
// again. The view side and dirty_ are untouched.
void CCameraEntity::SetPerspective(float fov, float aspect, float near_plane, float far_plane) {
  fov_ = fov;
  near_ = near_plane;
  far_ = far_plane;
  BuildPerspective(aspect);
}

// Marks the view dirty even though view_ is already current, because world_ is not: the next
// getter derives both from rotation_ and position_.
void CCameraEntity::LookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  position_ = eye;
  view_ = LookAtMatrix(eye, target, up);
  rotation_ = QuatFromMatrix(view_);
  dirty_ = true;
}

void CCameraEntity::SetOrtho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
  fov_ = 0.0f;
  near_ = near_plane;
  far_ = far_plane;
  BuildOrtho(left, right, bottom, top);
}

// The camera's position is the translation column of the inverted view, not of the view itself.
// Pass a rotation plus translation: the next getter rebuilds view_ from the extracted quaternion
// and position.
void CCameraEntity::SetViewMatrix(const Mat4& view) {
  view_ = view;
  rotation_ = QuatFromMatrix(view);
  world_ = Mat4::Inverse(view);
  position_ = Vec3(world_[12], world_[13], world_[14]);
  dirty_ = true;
}

// locations[0] is the projection and locations[1] the view; -1, GL's value for a uniform not
// found, skips the upload. The uniforms go to the program currently in use, so bind it first. The
// view goes through its getter so that pending changes are applied.
void CCameraEntity::UploadUniforms(const int locations[2]) {
  if (locations[1] != -1) glUniformMatrix4fv(locations[1], 1, GL_FALSE, GetViewMatrix().m);
  if (locations[0] != -1) glUniformMatrix4fv(locations[0], 1, GL_FALSE, projection_.m);
}

// q is the world-to-camera rotation, the inverse of the camera's own orientation in the world.
void CCameraEntity::SetRotation(const Quat& q) {
  rotation_ = q;
  RebuildFromRotation();
  dirty_ = true;
}

// Only marks the change; view_ and world_ keep their old values until a getter rebuilds them, so
// several moves in a row cost one rebuild.
void CCameraEntity::SetPosition(const Vec3& p) {
  position_ = p;
  dirty_ = true;
}

// The quaternion is used as stored, unnormalised.
void CCameraEntity::RebuildFromRotation() {
  const float w = rotation_.w, x = rotation_.x, y = rotation_.y, z = rotation_.z;
  Mat4 r;
  // Fills the rotation column by column. For a quarter turn about z, w = z = 0.7071, giving r[0] =
  // 0 and r[1] = 1: the x axis goes to y.
  r[0] = 1 - 2 * (y * y + z * z);
  r[1] = 2 * (x * y + z * w);
  r[2] = 2 * (x * z - y * w);
  r[4] = 2 * (x * y - z * w);
  r[5] = 1 - 2 * (x * x + z * z);
  r[6] = 2 * (y * z + x * w);
  r[8] = 2 * (x * z + y * w);
  r[9] = 2 * (y * z - x * w);
  r[10] = 1 - 2 * (x * x + y * y);
  r[3] = r[7] = r[11] = r[12] = r[13] = r[14] = 0.0f;
  r[15] = 1.0f;
  // Inverting the view rotation gives the camera's axes in world space. The position is written
  // after the inversion because it is already a world-space value; placed in r beforehand, it
  // would be inverted too.
  world_ = Mat4::Inverse(r);
  world_[12] = position_.x;
  world_[13] = position_.y;
  world_[14] = position_.z;
  // Inverting the finished world matrix gives the view its matching translation, so the two stay
  // inverses of each other.
  view_ = Mat4::Inverse(world_);
}

void CCameraEntity::RebuildIfDirty() {
  if (!dirty_) return;
  RebuildFromRotation();
  dirty_ = false;
}

// Not const, since reading may trigger the rebuild. The reference points at the member, so later
// changes to the camera show through it.
const Mat4& CCameraEntity::GetViewMatrix() {
  RebuildIfDirty();
  return view_;
}

const Mat4& CCameraEntity::GetWorldMatrix() {
  RebuildIfDirty();
  return world_;
}

Vec3 CCameraEntity::GetPosition() {
  DeriveWorld();
  return {world_[12], world_[13], world_[14]};
}

// The camera looks down its own negative z axis, so forward is the third world column negated.
// With an identity world matrix this is (0, 0, -1).
Vec3 CCameraEntity::GetForward() {
  DeriveWorld();
  return {-world_[8], -world_[9], -world_[10]};
}

Vec3 CCameraEntity::GetUp() {
  DeriveWorld();
  return {world_[4], world_[5], world_[6]};
}

Vec3 CCameraEntity::GetRight() {
  DeriveWorld();
  return {world_[0], world_[1], world_[2]};
}

}  // namespace gxrender
