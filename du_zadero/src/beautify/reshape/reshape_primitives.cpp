/*
 * Moves single points in place for the reshape and tests whether a point lies in a triangle. No
 * state is kept; results go into the caller's point or the optional alpha and beta.
 */
#include "beautify/reshape/reshape_primitives.h"

#include <algorithm>

namespace dovoradad {
namespace beautify {

void ApplyControl(const DensePixels& points, Vec2& p, const LocalControl& c, float weight) {
  const float d = Dist(p, points[static_cast<size_t>(c.anchor)]);
  const float length = Length(c.vector);
  // The negated comparisons also reject NaN, so a bad radius, vector or distance leaves p where it
  // is.
  if (!(c.radius > 0.0f) || !(length > 0.0f) || !(d <= c.radius)) return;
  // The min caps the shift at the radius: vector (20, 0), radius 10, d 5 and weight 1 move p by 5
  // along x.
  p += c.vector * (weight * (1.0f - d / c.radius) * std::min(c.radius, length) / length);
}

void RotateAbout(Vec2& p, Vec2 centre, float theta) {
  const float c = std::cos(theta), s = std::sin(theta);
  const Vec2 d = p - centre;
  p = centre + Vec2{c * d.x - s * d.y, s * d.x + c * d.y};
}

void RadialPull(Vec2& p, Vec2 centre, float s, float k, float diagonal) {
  if (!(diagonal > 0.0f)) return;
  const Vec2 toward = centre - p;
  p += Unit(toward) * (s * std::min(Length(toward) / diagonal, 1.0f) * k);
}

bool pointInTriangle(Vec2 a, Vec2 b, Vec2 c, Vec2 p, double* alpha, double* beta) {
  const double eps = 2.220446049250313e-16;
  const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  if (p.x < minX - eps || p.x > maxX + eps || p.y < minY - eps || p.y > maxY + eps) return false;
  const double e1x = static_cast<double>(c.x) - a.x, e1y = static_cast<double>(c.y) - a.y;
  const double e2x = static_cast<double>(b.x) - a.x, e2y = static_cast<double>(b.y) - a.y;
  const double wx = static_cast<double>(p.x) - a.x, wy = static_cast<double>(p.y) - a.y;
  const double m = e1x * e1x + e1y * e1y, o = e2x * e2x + e2y * e2y, r = e1x * e2x + e1y * e2y;
  const double t = m * o - r * r;
  if (std::fabs(t) <= eps) return false;
  const double e1w = e1x * wx + e1y * wy, e2w = e2x * wx + e2y * wy;
  // With A (0, 0), B (4, 0), C (0, 4) and P (1, 2), alpha = 16 * 8 / 256 = 0.5 and beta = 16 * 4 /
  // 256 = 0.25: inside.
  const double al = (o * e1w - r * e2w) / t;
  if (!(al >= 0.0 && al <= 1.0)) return false;
  const double be = (m * e2w - r * e1w) / t;
  if (!(be >= 0.0 && be <= 1.0)) return false;
  // Written before the sum is tested, so a false result may still have changed both outputs.
  if (alpha) *alpha = al;
  if (beta) *beta = be;
  return al + be > 0.0 && al + be <= 1.0;
}

}  // namespace beautify
}  // namespace dovoradad
