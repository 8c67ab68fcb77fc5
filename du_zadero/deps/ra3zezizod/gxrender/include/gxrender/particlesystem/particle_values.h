// The value types every particle setting is made of: a scalar that may follow
// a curve or vary at random between particles (MinMaxCurve), a colour ramp
// (Gradient) and a colour setting built on it (MinMaxGradient), and the
// engine-wide xorshift128 generator all particle code draws from.
#pragma once

#include <cstdint>
#include <vector>

#include "gxrender/animation_curve.h"
#include "gxrender/math.h"

namespace gxrender {

struct MinMaxCurve {
  int32_t mode = 0;  // 0 constant, 1 curve, 2 two curves, 3 two constants
  float curveMultiplier = 1.0f;
  float constant = 0.0f;
  float constantMin = 0.0f;
  float constantMax = 0.0f;
  AnimationCurve curveMin;
  AnimationCurve curveMax;

  float Evaluate(float t) const;
  float EvaluateRandom(float t, float r) const;
  // The random evaluation for modes 2 and 3, the plain one otherwise.
  float EvaluateByMode(float t, float r) const { return mode == 2 || mode == 3 ? EvaluateRandom(t, r) : Evaluate(t); }
  static MinMaxCurve Constant(float value);
};

// Colour and alpha keys interpolate separately. Arrays that break their
// lengths (an alpha per alpha time, three floats per colour time) count as
// keyless: alpha 1, white.
struct Gradient {
  std::vector<float> alphaTimes;
  std::vector<float> alphaValues;
  std::vector<float> colorTimes;
  std::vector<float> colorValues;  // r, g, b per key

  Vec3 EvaluateColor(float t) const;
  float EvaluateAlpha(float t) const;
  Vec4 Evaluate(float t) const;
};

class MinMaxGradient {
 public:
  MinMaxGradient() = default;
  MinMaxGradient(const MinMaxGradient&) = default;
  MinMaxGradient& operator=(const MinMaxGradient&) = default;
  virtual ~MinMaxGradient();

  // 0 colour, 1 gradient, 2 two colours, 3 two gradients, 4 unrecognised word.
  uint8_t mode = 0;
  Vec4 color;
  Vec4 colorMin;
  Vec4 colorMax;
  Gradient gradientMin;
  Gradient gradientMax;

  Vec4 Evaluate(float t) const;
  Vec4 EvaluateRandom(float t, float r) const;
  Vec4 EvaluateByMode(float t, float r) const { return mode == 2 || mode == 3 ? EvaluateRandom(t, r) : Evaluate(t); }
};

inline Vec4 MultiplyColors(const Vec4& a, const Vec4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// ---- random numbers ----
struct RandomState {
  uint32_t x = 0, y = 0, z = 0, w = 0;
};

// The calling thread's state, seeded from the clock when the thread first
// draws (threads never share one).
RandomState& GetGlobalRandom();
// x = seed, then each further word 1812433253 * previous + 1 (mod 2^32).
void SeedRandom(RandomState& state, uint32_t seed);

// xorshift128 with shifts 11, 8 and 19; returns the new w.
inline uint32_t NextRandom(RandomState& s) {
  const uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}
inline uint32_t NextRandom() { return NextRandom(GetGlobalRandom()); }
// The low 23 bits as a fraction in [0, 1).
inline float RandomUnit(uint32_t word) { return float(word & 0x7FFFFFu) * (1.0f / 8388608.0f); }
// min + word mod (max + 1 - min), unsigned; a span that wraps to 0 gives min + word.
inline uint32_t RandomInteger(uint32_t word, uint32_t min, uint32_t max) {
  const uint32_t span = max + 1u - min;
  return min + (span == 0 ? word : word % span);
}
constexpr float kTwoPi = 6.2831855f;

}  // namespace gxrender
