/*
 * Builds the camera and placement matrices for the 3D scene from tracked poses, device orientation
 * and image points. Matrices are column-major and multiply column vectors, while the 3 x 3
 * rotations kept in a RotationRecord are row-major and get transposed on the way in. View and
 * projection feed MakeUnprojection, whose result HandAnchor uses to turn an image point into a
 * world point. The two pose functions read the record's correction, overwrite its rotation and
 * finish by applying the inverse view, so their results are in world space.
 */
#include "effect3d/render3d_math.h"

#include <cmath>

#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

Vec3f Sub3(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot3(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3f Cross3(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero-length vector stays as it is rather than turning into NaNs.
Vec3f NormalizeOrKeep3(const Vec3f& v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length == 0.0f) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

// The upper-left 3 x 3 of a column-major matrix from a row-major 3 x 3.
void SetUpperLeft(Mat4f& m, const std::array<float, 9>& rowMajor) {
  // Row-major index 1 (row 0, column 1) lands in m[4]. The translation column and the bottom row
  // stay as they were.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * c + r] = rowMajor[3 * r + c];
}

std::array<float, 9> Multiply3(const std::array<float, 9>& a, const std::array<float, 9>& b) {
  std::array<float, 9> out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
  return out;
}

}  // namespace

Mat4f IdentityMat4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product applies b first, then a, so the order of the arguments matters.
Mat4f MultiplyMat4(const Mat4f& a, const Mat4f& b) {
  Mat4f out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
      out[4 * c + r] = sum;
    }
  return out;
}

// The axes form the rows of the rotation, and the last column moves the eye to the origin. With up
// parallel to the viewing line, x and y become zero vectors: the matrix is then singular but holds
// no NaNs.
Mat4f LookAtMatrix(const Vec3f& eye, const Vec3f& target, const Vec3f& up) {
  const Vec3f z = NormalizeOrKeep3(Sub3(eye, target));
  const Vec3f x = NormalizeOrKeep3(Cross3(up, z));
  const Vec3f y = Cross3(z, x);
  return {x[0], y[0], z[0], 0,
          x[1], y[1], z[1], 0,
          x[2], y[2], z[2], 0,
          -Dot3(x, eye), -Dot3(y, eye), -Dot3(z, eye), 1};
}

// fovy is in degrees. Depth maps to -1..1: with near 1 and far 3 the third row gives -2z - 3, so z
// = -1 yields -1/1 and z = -3 yields 3/3. On false, out is left untouched.
bool PerspectiveMatrix(float fovy, float aspect, float nearPlane, float farPlane, Mat4f& out) {
  const float f = 1.0f / std::tan(fovy * 0.017453292f * 0.5f);
  const float depth = farPlane - nearPlane;
  if (!std::isfinite(f) || !std::isfinite(nearPlane) || !std::isfinite(farPlane) ||
      !std::isfinite(aspect) || aspect == 0.0f || depth == 0.0f || f == 0.0f)
    return false;
  out = {f / aspect, 0, 0, 0,
         0, f, 0, 0,
         0, 0, -(nearPlane + farPlane) / depth, -1,
         0, 0, -2.0f * farPlane * nearPlane / depth, 0};
  return true;
}

// Inverting projection * view as one matrix lets a normalised device point go straight to world
// space, after division by w.
Unprojection MakeUnprojection(const Mat4f& projection, const Mat4f& view, const Vec3f& eye,
                              const Vec3f& target) {
  Unprojection u;
  const Mat4f product = MultiplyMat4(projection, view);
  invertMatrix4x4(product.data(), u.inverseProjectionView.data());
  u.eye = eye;
  u.direction = NormalizeOrKeep3(Sub3(target, eye));
  return u;
}

// r is an axis-angle vector whose length is the angle in radians. The record's rotation is
// refreshed even when bits leaves rotation out.
Mat4f PoseToModelMatrix(const float t[3], const float r[3], int32_t bits, RotationRecord& record,
                        const Mat4f& inverseView) {
  const float theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // For a zero angle this axis has no effect, because s and v are both 0 and the matrix comes out
  // as the identity.
  float n[3] = {1.7320508f, 1.7320508f, 1.7320508f};
  if (theta != 0.0f)
    for (int i = 0; i < 3; ++i) n[i] = r[i] / theta;
  const float c = std::cos(theta), s = std::sin(theta), v = 1.0f - c;
  const std::array<float, 9> rodrigues{{
      c + v * n[0] * n[0], v * n[0] * n[1] - s * n[2], v * n[0] * n[2] + s * n[1],
      v * n[1] * n[0] + s * n[2], c + v * n[1] * n[1], v * n[1] * n[2] - s * n[0],
      v * n[2] * n[0] - s * n[1], v * n[2] * n[1] + s * n[0], c + v * n[2] * n[2]}};
  // Negating columns 1 and 2 here pairs with the negated rows 1 and 2 below. With r = 0 and an
  // identity correction, the record holds diag(1, -1, -1) and the row flip brings the model back
  // to the identity. Without rotation the flip starts at column 3, so the identity part is kept
  // and t = (1, 2, 3) becomes (1, -2, -3).
  for (int row = 0; row < 3; ++row) {
    record.rotation[3 * row] = rodrigues[3 * row];
    record.rotation[3 * row + 1] = -rodrigues[3 * row + 1];
    record.rotation[3 * row + 2] = -rodrigues[3 * row + 2];
  }
  Mat4f p = IdentityMat4();
  const bool rotate = (bits & kTrackRotation) != 0;
  if (rotate) SetUpperLeft(p, Multiply3(record.rotation, record.correction));
  if (bits & kTrackTranslation) {
    p[12] = t[0];
    p[13] = t[1];
    p[14] = t[2];
  }
  // Camera y down, z forward -> engine y up, z backward.
  for (int col = rotate ? 0 : 3; col < 4; ++col) {
    p[4 * col + 1] = -p[4 * col + 1];
    p[4 * col + 2] = -p[4 * col + 2];
  }
  return MultiplyMat4(inverseView, p);
}

// pose is a row-major 3 x 4 matrix with the translation at 3, 7 and 11. Unlike PoseToModelMatrix,
// no axis is flipped here.
Mat4f WristPoseToModelMatrix(const float pose[12], int32_t bits, RotationRecord& record,
                             const Mat4f& inverseView) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) record.rotation[3 * row + col] = pose[4 * row + col];
  Mat4f p = IdentityMat4();
  if (bits & kTrackRotation) SetUpperLeft(p, Multiply3(record.rotation, record.correction));
  if (bits & kTrackTranslation) {
    p[12] = pose[3];
    p[13] = pose[7];
    p[14] = pose[11];
  }
  return MultiplyMat4(inverseView, p);
}

// Negates the first column, which mirrors the model along its own x axis before m places it; the
// translation does not change.
Mat4f MirrorModelX(const Mat4f& m) {
  Mat4f out = m;
  for (int r = 0; r < 4; ++r) out[r] = -out[r];
  return out;
}

Mat4f WristModelMatrix(const Mat4f& m0, bool mirrored, bool frontCamera) {
  // The wrist model's unit in the engine's world (float bits 0x416F09B2).
  constexpr float g = 14.939867f;
  // Sends model x to +z, y to -x and z to -y, each scaled by g: a pure rotation with scale, so
  // handedness is kept.
  const Mat4f axes = {0, 0, g, 0, -g, 0, 0, 0, 0, -g, 0, 0, 0, 0, 0, 1};
  Mat4f m = MultiplyMat4(m0, axes);
  // The two mirrors exclude each other: mirrored wins whatever the camera, and it also negates the
  // x translation, which MirrorModelX leaves alone.
  if (!mirrored && frontCamera) m = MirrorModelX(m);
  if (mirrored) {
    // diag(-1, 1, 1, 1) * m negates the first row.
    for (int c = 0; c < 4; ++c) m[4 * c] = -m[4 * c];
  }
  return m;
}

// Finds the world point that lies under an image point at depth 0.1 along the view direction. The
// point is first turned upright: with w = 640, h = 480 and rotation 1, (100, 80) becomes (400,
// 100) in a 480 x 640 frame, giving ndc (0.667, 0.6875).
Vec3f HandAnchor(float x, float y, int32_t rotation, int32_t w, int32_t h, const Unprojection& u) {
  float ux = x, uy = y;
  switch (rotation) {
    case 0: break;
    case 1: ux = h - y; uy = x; break;
    case 2: ux = w - x; uy = h - y; break;
    case 3: ux = y; uy = w - x; break;
    default: break;  // the caller logs the unknown value
  }
  // The range check keeps unknown odd values such as 5 or -1 from swapping the sides, matching the
  // switch, which leaves their point unturned.
  const bool odd = (rotation & 1) != 0 && rotation >= 0 && rotation <= 3;
  const float hx = (odd ? h : w) * 0.5f, hy = (odd ? w : h) * 0.5f;
  const float ndcX = hx != 0.0f ? (ux - hx) / hx : 0.0f;
  const float ndcY = hy != 0.0f ? -(uy - hy) / hy : 0.0f;
  const Mat4f& m = u.inverseProjectionView;
  float q[4];
  // Subtracting the third column sets ndc z to -1, the near plane.
  for (int r = 0; r < 4; ++r) q[r] = m[r] * ndcX + m[4 + r] * ndcY - m[8 + r] + m[12 + r];
  Vec3f near{{q[0], q[1], q[2]}};
  if (q[3] != 0.0f) near = {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
  const Vec3f d = NormalizeOrKeep3(Sub3(near, u.eye));
  const float along = Dot3(d, u.direction);
  // A ray parallel to the image plane has no point at that depth: the anchor
  // then sits on the view axis.
  if (along == 0.0f || !std::isfinite(along))
    return {u.eye[0] + u.direction[0] * 0.1f, u.eye[1] + u.direction[1] * 0.1f,
            u.eye[2] + u.direction[2] * 0.1f};
  // Dividing by the cosine fixes depth rather than distance: at along = 0.5 the point is 0.2 down
  // the ray, still 0.1 deep.
  const float k = 0.1f / along;
  return {u.eye[0] + d[0] * k, u.eye[1] + d[1] * k, u.eye[2] + d[2] * k};
}

// Components are ordered x, y, z, w; the product rotates by b first, then by a.
Quat4f HamiltonProduct(const Quat4f& a, const Quat4f& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// axis must be 0, 1 or 2, since 3 would overwrite w. Axis 2 with 90 degrees gives (0, 0, 0.7071,
// 0.7071).
Quat4f AxisQuaternion(int axis, float degrees) {
  const float half = degrees * 0.017453292f * 0.5f;
  Quat4f q{0, 0, 0, std::cos(half)};
  q[axis] = std::sin(half);
  return q;
}

namespace {

// Fixed at load time: the device frame to the engine's camera frame.
const Quat4f kBackCameraFrame = HamiltonProduct(AxisQuaternion(0, -90.0f), AxisQuaternion(2, 90.0f));
// Must stay below kBackCameraFrame, which it reads: initialisation within a file runs in order of
// definition.
const Quat4f kFrontCameraFrame = HamiltonProduct(AxisQuaternion(1, 180.0f), kBackCameraFrame);

}  // namespace

// The camera looks down its negative z axis, so target is the negated third column and up the
// second. No eye position is added, so target is relative to the origin.
void CameraFromOrientation(const float q[4], bool frontCamera, Vec3f& target, Vec3f& up) {
  const Quat4f turned =
      HamiltonProduct(frontCamera ? kFrontCameraFrame : kBackCameraFrame, {q[0], q[1], q[2], q[3]});
  float r[9];  // column-major
  quaternion_to_rotation3x3(turned.data(), r);
  target = {-r[6], -r[7], -r[8]};
  up = {r[3], r[4], r[5]};
}

// Returns the first matching slot, or count, the next free one, for a key not found. With 3 keys a
// new key gets 3; with 10 it gets -1, as slots end at 9. Null keys skip the search, and a negative
// count acts as 0.
int32_t SlotOfTarget(const int32_t* keys, int32_t count, int32_t key) {
  int32_t slot = count < 0 ? 0 : count;
  for (int32_t i = 0; keys && i < count; ++i)
    if (keys[i] == key) {
      slot = i;
      break;
    }
  return slot >= 0 && slot <= 9 ? slot : -1;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
