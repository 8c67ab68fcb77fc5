// View matrix of an eye looking at a target. Stateless; any thread.
#pragma once

#include "gxrender/math.h"

namespace gxrender {

// Rows of the rotation are side, up and the negated view direction; the
// result is that rotation times the translation by -eye. A zero view
// direction or an up vector parallel to it leaves the degenerate axes zero.
Mat4 LookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up);

}  // namespace gxrender
