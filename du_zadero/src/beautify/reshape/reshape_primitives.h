// Point arithmetic and the moves the reshape operations are made of: shift,
// scale about a centre, rotation, local translation by controls, radial
// pull, and the barycentric triangle test. A move whose divisor is zero
// (a degenerate face) moves nothing.
#pragma once

#include <cmath>
#include <vector>

namespace dovoradad {
namespace beautify {

struct Vec2 {
  float x = 0.0f, y = 0.0f;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) { return a = a + b; }
inline Vec2& operator-=(Vec2& a, Vec2 b) { return a = a - b; }
inline float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float Dist(Vec2 a, Vec2 b) { return Length(a - b); }
// v / |v| when |v|^2 > 0, else v.
inline Vec2 Unit(Vec2 v) {
  const float l2 = v.x * v.x + v.y * v.y;
  return l2 > 0.0f ? v * (1.0f / std::sqrt(l2)) : v;
}
// a / b, or 0 when b is 0 (the move that needs it does not happen).
inline float SafeRatio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

using DensePixels = std::vector<Vec2>;  // 460 points, pixels

// A local translation: points within radius of the anchor (read from the
// current points) move along vector = target - origin (fixed when the
// operation starts), by weight (1 - d / radius) min(radius, |vector|) / |vector|.
struct LocalControl {
  int anchor;
  Vec2 vector;
  float radius;
};
void ApplyControl(const DensePixels& points, Vec2& p, const LocalControl& c, float weight);

// The pull toward a target of the long, goddess and natural faces: h is the
// point's distance from a line fixed at the start (through origin, along
// dir) divided by |dir|, clamped to [hMin, 1]; a zero dir moves nothing.
struct LinePull {
  Vec2 origin, dir;
  float hMin, k, s;
  void apply(Vec2& p, Vec2 target, float factor) const {
    const float len2 = dir.x * dir.x + dir.y * dir.y;
    if (!(len2 > 0.0f)) return;
    const Vec2 d = p - origin;
    const float h = Clamp(std::fabs(d.x * dir.y - d.y * dir.x) / len2, hMin, 1.0f);
    p += Unit(target - p) * (h * s * k * factor);
  }
};

// P += (C - P) * factor.
inline void ScaleAbout(Vec2& p, Vec2 centre, float factor) { p += (centre - p) * factor; }
// P = C + R(theta) (P - C).
void RotateAbout(Vec2& p, Vec2 centre, float theta);
// P += s min(|C - P| / D, 1) k unit(C - P); nothing for D = 0.
void RadialPull(Vec2& p, Vec2 centre, float s, float k, float diagonal);

// Barycentric test in double: alpha and beta are the coefficients of C - A
// and B - A; true when both lie in [0, 1] and 0 < alpha + beta <= 1.
bool pointInTriangle(Vec2 a, Vec2 b, Vec2 c, Vec2 p, double* alpha, double* beta);

}  // namespace beautify
}  // namespace dovoradad
