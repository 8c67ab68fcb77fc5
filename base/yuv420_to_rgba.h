// The plug-in's own I420 to RGBA conversion of host frames: BT.601 limited
// range (the range the library writes I420 in, so a frame read back into the
// host keeps its levels), evaluated in double precision, rounded and clamped
// to a byte. Planes are tightly packed (luma stride width, chroma
// stride width / 2).
#pragma once

#include <cstdint>

namespace glimmerix {

// Writes width x height RGBA pixels (alpha 255); nothing when either side is
// below 1. With AVX2 (the build's x86-64-v3 level) eight pixels go per step,
// bit-identical to the scalar path.
void YUV420_To_RGBA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba, int width,
                    int height);
// The scalar path alone, the reference of the vector one.
void YUV420_To_RGBA_Scalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba,
                           int width, int height);

}  // namespace glimmerix
