// Conversions and key blends shared by the code that reads imported
// scene records directly.
#pragma once

#include <assimp/matrix4x4.h>
#include <assimp/quaternion.h>

#include "gxrender/math.h"

namespace gxrender {

// The imported row-major matrix as the engine's column-major Mat4 (same matrix).
Mat4 FromAiMatrix(const aiMatrix4x4& a);

// Key-frame rotation blend: b is negated when on the longer arc; sine
// weights unless 1 - cosine is at most 1e-4, then a straight blend. Single
// precision; not renormalised.
aiQuaternion SlerpKeys(const aiQuaternion& a, aiQuaternion b, float factor);

}  // namespace gxrender
