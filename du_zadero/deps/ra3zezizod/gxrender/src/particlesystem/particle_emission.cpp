// How many particles an instance emits in a step (rate over time, rate over
// distance, bursts), their start values and their place on the emission
// shape. Random words are drawn in a fixed order: results repeat for the
// same seed and the same call order.
#include <cmath>

#include "dz/saturate.h"
#include "gxrender/particlesystem/particle_storage.h"
#include "gxrender/particlesystem/particle_system.h"
#include "particle_math.h"

namespace gxrender {

using particles::CycleTime;
using particles::NonNegative;

// Returns how many particles this burst adds in the step, 0 when it does not fire. State is kept
// per instance key, so instances sharing the module fire independently. A random word is drawn
// only when the burst fires.
uint32_t ParticleBurst::Evaluate(uint64_t key, double tau, double dt) {
  auto found = states.find(key);
  if (found == states.end()) {
    // The first firing is not held back by the interval.
    found = states.emplace(key, State{cycles, interval}).first;
  } else {
    found->second.sinceLastFiring += dt;
  }
  State& s = found->second;
  if (s.cyclesLeft < 1 || tau < time || s.sinceLastFiring < interval) return 0;
  s.sinceLastFiring = dt;
  s.cyclesLeft -= 1;
  return RandomInteger(NextRandom(), uint32_t(minCount), uint32_t(maxCount));
}

// Drops the state of every key, so the next Evaluate starts with all cycles and no wait.
void ParticleEmissionModule::ResetBursts() {
  for (ParticleBurst& b : bursts) b.states.clear();
}

namespace {
// Whole particles of x into count, the rest carried (a non-finite sum carries nothing).
void Settle(EmissionAccumulator& a, float x) {
  // With x = 2.5 the step emits 2 and carries 0.5, so a low rate still emits after enough steps.
  a.count = dz::saturate_f32_to_i32(x);
  a.carry = std::isfinite(x) ? x - float(a.count) : 0.0f;
}
}  // namespace

void ParticleEmissionModule::Accumulate(EmissionAccumulator& time, EmissionAccumulator& distance, uint64_t key,
                                        float p, float c, float tau, float duration, float moved) {
  float sum = 0.0f;
  if (particles::UsableDuration(duration)) {
    float cc = CycleTime(c, duration);
    const float pp = CycleTime(p, duration);
    // The step crossed the end of a cycle. With duration 5, p = 4.75 and c = 5.25, 0.25 is counted
    // in the new cycle and the other 0.25 at the end of the old one.
    if (pp > cc) {
      sum = cc * NonNegative(rateOverTime.Evaluate(cc / duration) * rateMultiplier);
      cc = duration;
    }
    sum += (cc - pp) * NonNegative(rateOverTime.Evaluate(cc / duration) * rateMultiplier);
  }
  // Bursts are evaluated even when the duration is unusable, and share the carry of the time rate.
  for (ParticleBurst& b : bursts) sum += float(b.Evaluate(key, tau, double(c - p)));
  Settle(time, sum + time.carry);
  // The distance curve is read at one fixed point, so the time within the cycle does not change
  // this rate.
  const float q = rateOverDistance.Evaluate(0.05f);
  Settle(distance, distance.carry + q * moved);
}

// Fills the particles from first to the end of the store, which the caller has already grown. One
// fraction u drives speed, colour, size, lifetime and rotation, so these vary together. The draws
// come as u, v if interpolating, the seed, three axis words, then w with a trail module;
// reordering them changes the results for a given seed.
void ParticleStartupModule::InitParticles(const ParticleSystem& system, const Vec3& recorded, ParticleStorage& store,
                                          const Mat4& birth, size_t first, uint64_t /*key*/, bool interpolate,
                                          float time) const {
  const Vec3 t = particles::Translation(birth);
  const Vec3 z(birth[8], birth[9], birth[10]);
  // Time 7 with duration 5 gives 0.4.
  const float tc = particles::UsableDuration(duration) ? CycleTime(time, duration) / duration : 0.0f;
  RandomState& random = GetGlobalRandom();
  for (size_t i = first; i < store.Count(); ++i) {
    const float u = RandomUnit(NextRandom(random));
    const float speed = startSpeed.EvaluateRandom(tc, u) * simulationSpeed;
    if (interpolate) {
      const float v = RandomUnit(NextRandom(random));
      // Spreads births along the path since the last step: v = 0.25 lands a quarter of the way
      // from recorded to t.
      store.position[i] = t * v + recorded * (1.0f - v);
    } else {
      store.position[i] = t;
    }
    store.startVelocity[i] = store.velocity[i] = z * speed;
    store.startColor[i] = store.color[i] = startColor.EvaluateRandom(tc, u);
    store.startSize[i] = store.size[i] = NonNegative(startSize.EvaluateRandom(tc, u));
    // Speed was multiplied by simulationSpeed, so dividing the lifetime by it keeps the distance
    // travelled the same.
    store.lifetime[i] = NonNegative(startLifetime.EvaluateRandom(tc, u)) / simulationSpeed;
    store.age[i] = 0.0f;
    store.randomSeed[i] = NextRandom(random);
    // Declarators run left to right. As constructor arguments these calls would have no fixed
    // order.
    const uint32_t w1 = NextRandom(random), w2 = NextRandom(random), w3 = NextRandom(random);
    store.axisRandoms[i] = Vec3(float(w1), float(w2), float(w3));
    store.rotation[i] = Vec3(startRotationX.EvaluateRandom(tc, u), startRotationY.EvaluateRandom(tc, u),
                             startRotationZ.EvaluateRandom(tc, u));
    if (const ParticleTrailModule* trail = system.trail.get()) {
      const float w = RandomUnit(NextRandom(random));
      ParticleTrail& record = store.trail[i];
      // With ratio 0.3, a w of 0.4 means no trail.
      record.noTrail = trail->ratio < w;
      record.points.clear();
      if (!record.noTrail) {
        record.lifetime = store.lifetime[i] * trail->lifetime.EvaluateRandom(tc, u);
        record.color = trail->colorOverLifetime.EvaluateRandom(tc, u);
        TrailPoint point;
        point.position = point.anchor = store.position[i];
        // Two points from the start: Integrate moves the last with the particle while the first
        // stays at the birth place.
        record.points.push_back(point);
        record.points.push_back(point);
      }
    }
  }
}

void ParticleShapeModule::Sample(Vec3& position, Vec3& direction) const {
  RandomState& random = GetGlobalRandom();
  const auto next = [&random] { return RandomUnit(NextRandom(random)); };
  const float r = radius;
  switch (shape) {
    case kShapeCone: {
      const float theta = kTwoPi * next();
      // The square root spreads points evenly over the disc; a plain fraction would crowd the
      // centre.
      const float rho = std::sqrt(next());
      const float ct = std::cos(theta), st = std::sin(theta);
      position = Vec3(r * (ct * rho), r * (st * rho), 0.0f);
      // The lean grows from the axis to the rim: angle 30 degrees and rho 0.5 give 15 degrees, in
      // radians.
      const float phi = rho * angle * 0.017453279f;
      const float cp = std::cos(phi);
      // On the axis (rho 0) the particle leaves along +z.
      if (rho == 0.0f) {
        direction = Vec3(0.0f, 0.0f, 1.0f);
      } else {
        // This is sin(phi) / rho. Multiplying by rho below cancels the division, so the direction
        // has unit length.
        const float k = std::sqrt(1.0f - cp * cp) / rho;
        direction = Vec3(ct * rho * k, st * rho * k, cp);
      }
      return;
    }
    case kShapeBox: {
      const Vec3 h = boxSize / 2.0f;
      const float u1 = next(), u2 = next(), u3 = next();
      position = Vec3(h.x * (2.0f * u1 - 1.0f), h.y * (2.0f * u2 - 1.0f), h.z * (2.0f * u3 - 1.0f));
      direction = Vec3(0.0f, 0.0f, 1.0f);
      return;
    }
    case kShapeCircle:
    case kShapeCircleEdge: {
      const float theta = kTwoPi * next();
      const float rho = std::sqrt(next());
      const Vec3 q(std::cos(theta) * rho, std::sin(theta) * rho, 0.0f);
      if (shape == kShapeCircle) {
        position = q * r;
        direction = position.Normalized();
      } else {
        // The edge draws rho too, though normalizing removes it, so both circle shapes use two
        // random words.
        direction = q.Normalized();
        position = direction * r;
      }
      return;
    }
    default:
      break;
  }
  // A uniform z with a uniform theta covers the sphere evenly. These three draws are also made for
  // a shape value the switches do not list.
  const float z = 2.0f * next() - 1.0f;
  const float theta = kTwoPi * next();
  const float s = std::sqrt(1.0f - z * z);
  // The cube root fills the volume evenly: a draw of 0.125 gives half the radius, which encloses
  // an eighth of the ball.
  const float rho = std::pow(next(), 0.33333334f);
  const Vec3 q(s * std::cos(theta) * rho, s * std::sin(theta) * rho, rho * z);
  switch (shape) {
    case kShapeSphere:
      position = q * r;
      direction = position.Normalized();
      break;
    case kShapeSphereShell:
      direction = q.Normalized();
      position = direction * r;
      break;
    case kShapeHemisphere:
      position = Vec3(q.x * r, q.y * r, std::fabs(q.z * r));
      direction = position.Normalized();
      break;
    case kShapeHemisphereShell:
      direction = q.Normalized();
      direction.z = std::fabs(direction.z);
      position = direction * r;
      break;
    default:
      position = Vec3();
      direction = q.Normalized();
      break;
  }
}

// Runs after InitParticles: it replaces the position and direction chosen there and keeps only the
// speed, as the length of startVelocity.
void ParticleShapeModule::Apply(const Mat4& emitter, bool transform, ParticleStorage& store, size_t first) const {
  for (size_t i = first; i < store.Count(); ++i) {
    Vec3 p, d;
    Sample(p, d);
    if (transform) {
      p = particles::TransformPoint(emitter, p);
      // The matrix may scale, so the direction is normalized again before the speed is applied.
      d = particles::TransformVector(emitter, d).Normalized();
    }
    store.position[i] = p;
    const float s = store.startVelocity[i].Length();
    store.startVelocity[i] = store.velocity[i] = d * s;
    // The trail points still hold the old birth place and would otherwise draw a line from it.
    for (TrailPoint& point : store.trail[i].points) point.position = point.anchor = p;
  }
}

}  // namespace gxrender
