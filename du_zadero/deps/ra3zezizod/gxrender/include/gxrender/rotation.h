// Conversions between the engine's rotation forms. Stateless; any thread.
// The view matrix of an eye looking at a target lives in look_at.h.
#pragma once

#include "gxrender/math.h"

namespace gxrender {

// Quaternion of the rotation in m's upper 3x3; not normalised.
Quat QuatFromMatrix(const Mat4& m);

// v normalised (a zero vector stays zero), then rotated by q (q·v·q*).
Vec3 RotateVectorByQuat(const Quat& q, const Vec3& v);

// The rotation turning the unit vector `from` into the unit vector `to`
// (Möller and Hughes, 1999); nearly parallel or opposite pairs go through an
// auxiliary axis, so x to -x gives a half turn without dividing by zero.
Mat3 RotationBetween(const Vec3& from, const Vec3& to);

// Transpose of Rz(c)·Ry(b)·Rx(a); angles in degrees, converted in double,
// sine and cosine in single precision. (90, 0, 0) is the engine's up-axis
// matrix.
Mat3 EulerDegreesToMat3(float a, float b, float c);

}  // namespace gxrender
