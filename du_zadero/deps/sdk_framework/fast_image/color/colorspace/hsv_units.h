// Constants of the HSV conversions, shared by the 128-bit and native paths.
#pragma once

#include "dz/simd.h"

namespace velrix_hsv {

constexpr float kEps = 1.1920929e-7f;  // 2^-23
constexpr float kByteScale = 0.003921569f;
constexpr float kSixtieth = 0.016666668f;

// Hue scale and the offsets of the green and blue branches.
struct HueUnits {
  float k, o1, o2;
};
constexpr HueUnits kByteHue{30.0f, 60.0f, 120.0f};
constexpr HueUnits kFloatHue{60.0f, 120.0f, 240.0f};

// The float forward block for 4 pixels whatever they hold, out of line: the
// 128-bit and native paths both send blocks with lanes outside the reciprocal
// estimate's table here.
[[gnu::noinline]] void forward4_any_f32(float32x4_t b, float32x4_t g, float32x4_t r,
                                        float32x4_t* h, float32x4_t* s, float32x4_t* v);

}  // namespace velrix_hsv
