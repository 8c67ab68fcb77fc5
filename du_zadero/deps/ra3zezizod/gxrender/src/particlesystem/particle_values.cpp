#include <atomic>
#include <cstddef>
#include <ctime>

#include "gxrender/particlesystem/particle_values.h"

namespace gxrender {

namespace {
// Linear interpolation between keys (stride floats per value, channel c):
// the first value at or before the first time, the last after the last
// time or for a NaN t; weight (time[i] - t) / span on key i - 1.
float InterpolateKeys(const std::vector<float>& times, const std::vector<float>& values, size_t stride, size_t c,
                      float t) {
  const size_t n = times.size();
  if (n == 1) return values[c];
  size_t i = 0;
  while (i < n && !(t <= times[i])) ++i;
  if (i == 0) return values[c];
  if (i == n) return values[(n - 1) * stride + c];
  const float w = (times[i] - t) / (times[i] - times[i - 1]);
  return w * values[(i - 1) * stride + c] + (1.0f - w) * values[i * stride + c];
}

Vec4 Lerp4(const Vec4& a, const Vec4& b, float r) {
  return {a.x + (b.x - a.x) * r, a.y + (b.y - a.y) * r, a.z + (b.z - a.z) * r, a.w + (b.w - a.w) * r};
}

// Each thread draws from its own state: two effect handles rendering
// particles on two threads shared one unlocked state, a data race. The
// clock alone would give threads started in the same second one sequence,
// so the thread's order of first drawing is mixed in.
RandomState SeededForThread() {
  static std::atomic<uint32_t> threads{0};
  const uint32_t order = threads.fetch_add(1, std::memory_order_relaxed);
  RandomState s;
  SeedRandom(s, uint32_t(uint64_t(std::time(nullptr))) ^ (order * 2654435761u));
  return s;
}
thread_local RandomState g_random = SeededForThread();
}  // namespace

float MinMaxCurve::Evaluate(float t) const { return mode == 1 ? curveMultiplier * curveMin.Evaluate(t) : constant; }

float MinMaxCurve::EvaluateRandom(float t, float r) const {
  switch (mode) {
    case 1:
      return curveMultiplier * curveMin.Evaluate(t);
    case 2:
      return curveMultiplier * ((1.0f - r) * curveMin.Evaluate(t) + r * curveMax.Evaluate(t));
    case 3:
      return (1.0f - r) * constantMin + r * constantMax;
    default:
      return constant;
  }
}

MinMaxCurve MinMaxCurve::Constant(float value) {
  MinMaxCurve c;
  c.constant = c.constantMin = c.constantMax = value;
  return c;
}

float Gradient::EvaluateAlpha(float t) const {
  if (alphaTimes.empty() || alphaValues.size() != alphaTimes.size()) return 1.0f;
  return InterpolateKeys(alphaTimes, alphaValues, 1, 0, t);
}

Vec3 Gradient::EvaluateColor(float t) const {
  if (colorTimes.empty() || colorValues.size() != colorTimes.size() * 3) return {1.0f, 1.0f, 1.0f};
  return {InterpolateKeys(colorTimes, colorValues, 3, 0, t), InterpolateKeys(colorTimes, colorValues, 3, 1, t),
          InterpolateKeys(colorTimes, colorValues, 3, 2, t)};
}

Vec4 Gradient::Evaluate(float t) const {
  const Vec3 c = EvaluateColor(t);
  return {c.x, c.y, c.z, EvaluateAlpha(t)};
}

MinMaxGradient::~MinMaxGradient() = default;

Vec4 MinMaxGradient::Evaluate(float t) const {
  if (mode == 0) return color;
  if (mode == 1) return gradientMin.Evaluate(t);
  return colorMin;
}

Vec4 MinMaxGradient::EvaluateRandom(float t, float r) const {
  switch (mode) {
    case 0:
      return color;
    case 1:
      return gradientMin.Evaluate(t);
    case 2:
      return Lerp4(colorMin, colorMax, r);
    case 3:
      return Lerp4(gradientMin.Evaluate(t), gradientMax.Evaluate(t), r);
    default:
      return colorMin;
  }
}

RandomState& GetGlobalRandom() { return g_random; }

void SeedRandom(RandomState& state, uint32_t seed) {
  state.x = seed;
  state.y = 1812433253u * state.x + 1u;
  state.z = 1812433253u * state.y + 1u;
  state.w = 1812433253u * state.z + 1u;
}

}  // namespace gxrender
