// What each optional module does to particles first .. end - 1 in a step.
// A setting in mode 2 or 3 is evaluated with the particle's own random
// fraction (its seed's RandomUnit), otherwise plainly.
#include <cstdint>

#include "dz/saturate.h"
#include "gxrender/particlesystem/particle_storage.h"
#include "gxrender/particlesystem/particle_system.h"

namespace gxrender {

namespace {
// The seed is set once at birth, so a particle gets the same fraction in every step and its random
// settings do not flicker.
float Fraction(const ParticleStorage& store, size_t i) { return RandomUnit(store.randomSeed[i]); }

// Three per-axis curves; the x curve's mode decides the evaluation for all.
Vec3 EvaluateAxes(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, float t, float r) {
  if (x.mode == 2 || x.mode == 3) return {x.EvaluateRandom(t, r), y.EvaluateRandom(t, r), z.EvaluateRandom(t, r)};
  return {x.Evaluate(t), y.Evaluate(t), z.Evaluate(t)};
}
}  // namespace

void ParticleRotationBySpeedModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    // Uses the velocity left by the previous step, since Simulate runs the velocity module after
    // this one.
    const float t = NormalizedSpeed(store.velocity[i], minSpeed, maxSpeed);
    store.angularVelocity[i] = EvaluateAxes(rotateX, rotateY, rotateZ, t, Fraction(store, i));
  }
}

// The curve time is age, which Integrate keeps as a fraction of the lifetime, not in seconds.
void ParticleRotationModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i)
    store.angularVelocity[i] = EvaluateAxes(rotateX, rotateY, rotateZ, store.age[i], Fraction(store, i));
}

void ParticleVelocityModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const float t = store.age[i];
    Vec3 add;
    if (xSpeed.mode == 2 || xSpeed.mode == 3) {
      // One fraction per axis, from the axis randoms (stored as floats).
      const Vec3& a = store.axisRandoms[i];
      // A word near the top of the 32-bit range rounds up to 4294967296 as a float. That does not
      // fit uint32_t, and a plain conversion would be undefined, hence the saturating one.
      add = Vec3(xSpeed.EvaluateRandom(t, RandomUnit(dz::saturate_f32_to_u32(a.x))),
                 ySpeed.EvaluateRandom(t, RandomUnit(dz::saturate_f32_to_u32(a.y))),
                 zSpeed.EvaluateRandom(t, RandomUnit(dz::saturate_f32_to_u32(a.z))));
    } else {
      add = Vec3(xSpeed.Evaluate(t), ySpeed.Evaluate(t), zSpeed.Evaluate(t));
    }
    // Built from startVelocity each time, so the curve's value is an offset and does not add up
    // from step to step.
    store.velocity[i] = store.startVelocity[i] + add;
  }
}

void ParticleColorBySpeedModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const float t = NormalizedSpeed(store.velocity[i], minSpeed, maxSpeed);
    // Multiplies the birth colour, not the current one; otherwise the tint would compound every
    // step.
    store.color[i] = MultiplyColors(color.EvaluateByMode(t, Fraction(store, i)), store.startColor[i]);
  }
}

void ParticleColorModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i)
    store.color[i] = MultiplyColors(color.EvaluateByMode(store.age[i], Fraction(store, i)), store.startColor[i]);
}

void ParticleSizeBySpeedModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    // Measures the start velocity, so what the velocity module adds has no effect on this size.
    const float t = NormalizedSpeed(store.startVelocity[i], minSpeed, maxSpeed);
    store.size[i] = sizeX.EvaluateByMode(t, Fraction(store, i)) * store.startSize[i];
  }
}

void ParticleSizeModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i)
    store.size[i] = sizeX.EvaluateByMode(store.age[i], Fraction(store, i)) * store.startSize[i];
}

void ParticleUVModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  // Tiles below 1 count as 1, so frames is never 0; 64 bits hold the product.
  const uint64_t frames = uint64_t(TilesX()) * TilesY();
  for (size_t i = first; i < end; ++i) {
    const float f = frameOverTime.EvaluateByMode(store.age[i], Fraction(store, i));
    // With 16 frames, 2 cycles and f = 0.75 this is 24, which the remainder below turns into frame
    // 8. With f = 1 it is 32 and wraps to frame 0.
    const uint32_t at = dz::saturate_f32_to_u32(float(double(cycleCount) * double(frames)) * f);
    store.sheetFrame[i] = int32_t(uint32_t(at % frames));
  }
}

// Must run after the colour modules, because the trail colour is multiplied by the particle's
// current colour.
void ParticleTrailModule::Update(ParticleStorage& store, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    ParticleTrail& trail = store.trail[i];
    if (trail.noTrail) continue;
    const float r = Fraction(store, i);
    trail.color = MultiplyColors(colorOverLifetime.EvaluateByMode(store.age[i], r), store.color[i]);
    // Only a constant setting gives one width for the whole trail; in other modes trail.width is
    // left as it was.
    if (widthOverTrail.mode == 0) trail.width = widthOverTrail.constant;
    // Oldest point at 1, newest at 0; a single point at 1.
    const size_t n = trail.points.size();
    for (size_t k = 0; k < n; ++k) {
      // Points are added at the back, so k = 0 is the oldest. Three points get 1, 0.5 and 0; the
      // test for one point avoids 0 / 0.
      const float t = n == 1 ? 1.0f : 1.0f - float(k) / float(n - 1);
      trail.points[k].color = colorOverTrail.EvaluateByMode(t, r);
    }
  }
}

}  // namespace gxrender
