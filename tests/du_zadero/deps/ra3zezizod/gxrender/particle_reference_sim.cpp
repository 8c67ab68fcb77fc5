/*
 * Steps particle emitters on the CPU, one instance per key. Update starts an instance and emits
 * its births; Simulate then ages and moves the particles with the velocities of the step before,
 * removes the dead, and applies the modules to the survivors. The two are tied by the instance's
 * current and previous times, whose difference is the step and which Simulate makes equal at its
 * end. Living and dying particles start child emitters through Trigger. Random numbers come from
 * the passed function or from the shared generator, so the order of draws is part of the result.
 */
#include "particle_reference_sim.h"

#include <cmath>
#include <limits>

namespace refsim {

using namespace gxrender;

namespace {
// Zero until Seed runs, and from an all-zero state Next would return 0 for ever. Seed avoids that
// even for seed 0, which gives s_y = 1.
uint32_t s_x, s_y, s_z, s_w;

// Keeps the low 23 bits and divides by 2^23, so the result is an exact float from 0 up to but not
// including 1.
float Unit(uint32_t w) { return float(w & 0x7FFFFF) / 8388608.0f; }

// Linear between keys and flat outside them; empty or unequal lists give 0. With keys (0, 2) and
// (1, 4), t = 0.25 stops at i = 1 with w = 0.75, giving 0.75 * 2 + 0.25 * 4 = 2.5. The negated
// test in the scan sends a NaN t to the last key.
float Curve(const AnimationCurve& c, float t) {
  if (c.times.size() != c.values.size() || c.times.empty()) return 0.0f;
  const size_t n = c.times.size();
  if (n == 1) return c.values[0];
  size_t i = 0;
  while (i < n && !(t <= c.times[i])) ++i;
  if (i == 0) return c.values[0];
  if (i == n) return c.values[n - 1];
  const float d = c.times[i] - c.times[i - 1];
  if (d < 0.0001f) return c.values[i];
  const float w = (c.times[i] - t) / d;
  return w * c.values[i - 1] + (1 - w) * c.values[i];
}
// Modes 2 and 3 fall to m.constant here, so a caller that wants them blended has to go through
// Random or Rule.
float Plain(const MinMaxCurve& m, float t) { return m.mode == 1 ? m.curveMultiplier * Curve(m.curveMin, t) : m.constant; }
float Random(const MinMaxCurve& m, float t, float r) {
  if (m.mode == 1) return m.curveMultiplier * Curve(m.curveMin, t);
  if (m.mode == 2) return m.curveMultiplier * ((1 - r) * Curve(m.curveMin, t) + r * Curve(m.curveMax, t));
  if (m.mode == 3) return (1 - r) * m.constantMin + r * m.constantMax;
  return m.constant;
}
float Rule(const MinMaxCurve& m, float t, float r) { return m.mode == 2 || m.mode == 3 ? Random(m, t, r) : Plain(m, t); }

float Keys(const std::vector<float>& times, const std::vector<float>& values, size_t stride, size_t c, float t) {
  const size_t n = times.size();
  if (n == 1) return values[c];
  size_t i = 0;
  while (i < n && !(t <= times[i])) ++i;
  if (i == 0) return values[c];
  if (i == n) return values[(n - 1) * stride + c];
  // The scan leaves times[i - 1] < t <= times[i], so the divisor is above zero without the guard
  // that Curve has. Grad rules out empty lists before calling.
  const float w = (times[i] - t) / (times[i] - times[i - 1]);
  return w * values[(i - 1) * stride + c] + (1 - w) * values[i * stride + c];
}
Vec4 Grad(const Gradient& g, float t) {
  Vec4 out(1, 1, 1, 1);
  if (!g.colorTimes.empty() && g.colorValues.size() == 3 * g.colorTimes.size()) {
    out.x = Keys(g.colorTimes, g.colorValues, 3, 0, t);
    out.y = Keys(g.colorTimes, g.colorValues, 3, 1, t);
    out.z = Keys(g.colorTimes, g.colorValues, 3, 2, t);
  }
  if (!g.alphaTimes.empty() && g.alphaValues.size() == g.alphaTimes.size()) out.w = Keys(g.alphaTimes, g.alphaValues, 1, 0, t);
  return out;
}
Vec4 Mix(const Vec4& a, const Vec4& b, float r) {
  return {a.x + (b.x - a.x) * r, a.y + (b.y - a.y) * r, a.z + (b.z - a.z) * r, a.w + (b.w - a.w) * r};
}
Vec4 Plain(const MinMaxGradient& m, float t) { return m.mode == 0 ? m.color : m.mode == 1 ? Grad(m.gradientMin, t) : m.colorMin; }
Vec4 Random(const MinMaxGradient& m, float t, float r) {
  switch (m.mode) {
    case 0: return m.color;
    case 1: return Grad(m.gradientMin, t);
    case 2: return Mix(m.colorMin, m.colorMax, r);
    case 3: return Mix(Grad(m.gradientMin, t), Grad(m.gradientMax, t), r);
    default: return m.colorMin;
  }
}
Vec4 Rule(const MinMaxGradient& m, float t, float r) { return m.mode == 2 || m.mode == 3 ? Random(m, t, r) : Plain(m, t); }
Vec4 Times(const Vec4& a, const Vec4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

float Len(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 Unitized(const Vec3& v) {
  const float l = Len(v);
  if (l == 0) return v;
  const float k = 1.0f / l;
  return {v.x * k, v.y * k, v.z * k};
}
Vec3 Point3(const Mat4& m, const Vec3& p) {
  Vec3 o;
  float* out[3] = {&o.x, &o.y, &o.z};
  // Column-major, with the translation in 12 to 14, which Dir3 leaves out. The brackets fix the
  // order of the float additions; another grouping could change the last bits.
  for (int r = 0; r < 3; ++r) *out[r] = ((p.x * m[r] + p.y * m[4 + r]) + p.z * m[8 + r]) + m[12 + r];
  return o;
}
Vec3 Dir3(const Mat4& m, const Vec3& p) {
  Vec3 o;
  float* out[3] = {&o.x, &o.y, &o.z};
  for (int r = 0; r < 3; ++r) *out[r] = (p.x * m[r] + p.y * m[4 + r]) + p.z * m[8 + r];
  return o;
}
// With lo 2 and hi 6, a speed of 3 gives 0.25. A range of 0.001 or less acts as a step: 0 below
// lo, 1 from there on.
float Speed01(const Vec3& v, float lo, float hi) {
  const float s = Len(v);
  if (lo > s) return 0;
  if (s > hi || hi - lo <= 0.001f) return 1;
  return (s - lo) / (hi - lo);
}
float Mod(float x, float d) { return (x / d - std::trunc(x / d)) * d; }
bool GoodDuration(float d) { return d > 0 && std::isfinite(d); }
// Converting a float outside the integer's range is undefined in C++, so this and ToUnsigned clamp
// first and turn NaN into 0.
int32_t Trunc(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (x < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(x);
}
uint32_t ToUnsigned(float x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(x);
}
// Ages are fractions of a lifetime: 0.5 s of a 2 s life adds 0.25. A life of zero ends with the
// first step of positive length, since infinity passes the age limit.
float Age(float age, double dt, float life) {
  if (life > 0) return age + float(dt / life);
  return dt > 0 ? std::numeric_limits<float>::infinity() : age;
}

// Gives a place and direction in the emitter's own space. Shapes 4, 10 and 11 draw two numbers,
// the others three. Each draw sits in its own declarator, which C++ evaluates in order; as
// arguments of one call their order would not be fixed.
void Sample(const ParticleShapeModule& s, Vec3& p, Vec3& d) {
  const float R = s.radius;
  if (s.shape == 4) {
    const float th = 6.2831855f * Unit(Next()), rho = std::sqrt(Unit(Next()));
    p = Vec3(R * (std::cos(th) * rho), R * (std::sin(th) * rho), 0);
    // The tilt grows from 0 at the centre to s.angle degrees at the rim: angle 30 at rho 0.5 leans
    // 15 degrees. sqrt(1 - c * c) is the sine, and rho = 0 is split off because it would be a
    // divisor.
    const float phi = rho * s.angle * 0.017453279f, c = std::cos(phi);
    d = rho == 0 ? Vec3(0, 0, 1)
                 : Vec3(std::cos(th) * rho * (std::sqrt(1 - c * c) / rho), std::sin(th) * rho * (std::sqrt(1 - c * c) / rho), c);
    return;
  }
  if (s.shape == 5) {
    const float u1 = Unit(Next()), u2 = Unit(Next()), u3 = Unit(Next());
    p = Vec3(s.boxSize.x / 2 * (2 * u1 - 1), s.boxSize.y / 2 * (2 * u2 - 1), s.boxSize.z / 2 * (2 * u3 - 1));
    d = Vec3(0, 0, 1);
    return;
  }
  if (s.shape == 10 || s.shape == 11) {
    const float th = 6.2831855f * Unit(Next()), rho = std::sqrt(Unit(Next()));
    const Vec3 q(std::cos(th) * rho, std::sin(th) * rho, 0);
    if (s.shape == 10) {
      p = Vec3(q.x * R, q.y * R, q.z * R);
      d = Unitized(p);
    } else {
      d = Unitized(q);
      p = Vec3(d.x * R, d.y * R, d.z * R);
    }
    return;
  }
  const float z = 2 * Unit(Next()) - 1, th = 6.2831855f * Unit(Next());
  // The cube root spreads points evenly through the ball's volume, as the square root above does
  // over a disc's area; without it they would crowd at the centre.
  const float sn = std::sqrt(1 - z * z), rho = std::pow(Unit(Next()), 0.33333334f);
  const Vec3 q(sn * std::cos(th) * rho, sn * std::sin(th) * rho, rho * z);
  switch (s.shape) {
    case 0: p = Vec3(q.x * R, q.y * R, q.z * R); d = Unitized(p); break;
    case 1: d = Unitized(q); p = Vec3(d.x * R, d.y * R, d.z * R); break;
    case 2: p = Vec3(q.x * R, q.y * R, std::fabs(q.z * R)); d = Unitized(p); break;
    case 3: d = Unitized(q); d.z = std::fabs(d.z); p = Vec3(d.x * R, d.y * R, d.z * R); break;
    default: p = Vec3(); d = Unitized(q); break;
  }
}
}  // namespace

void Seed(uint32_t seed) {
  s_x = seed;
  s_y = 1812433253u * s_x + 1;
  s_z = 1812433253u * s_y + 1;
  s_w = 1812433253u * s_z + 1;
}
uint32_t Next() {
  // t has to be taken from the oldest word before the words shift down and overwrite it.
  const uint32_t t = s_x ^ (s_x << 11);
  s_x = s_y;
  s_y = s_z;
  s_z = s_w;
  s_w = s_w ^ (s_w >> 19) ^ t ^ (t >> 8);
  return s_w;
}

Vec3 Emitter::Position(const Mat4& m) const {
  const int space = system->startup->simulationSpace;
  if (space == 1) return Vec3(m[12], m[13], m[14]);
  if (space == 0) return localTranslation;
  return Vec3();
}

// A key not seen before gets an instance and uses up one random number for its delay; later calls
// draw none. current moves on even while the instance waits to start.
void Emitter::Start(uint32_t (*next)(), const Mat4& m, uint64_t key, double time) {
  const ParticleStartupModule& st = *system->startup;
  if (!instances.count(key)) {
    Instance in;
    in.start = time;
    in.startAt = time + Random(st.startDelay, 0, Unit(next()));
    instances[key] = in;
  }
  Instance& in = instances[key];
  if (st.playOnWake && !in.started && in.state != -1 && in.startAt <= time) {
    in.started = true;
    // The three times start equal, so the first Emit covers no time: the rate adds nothing, but a
    // burst at time 0 can fire.
    in.start = in.current = in.previous = time;
    duration = st.duration;
    in.state = st.looping ? 1 : 0;
  }
  emitter = m;
  in.current = time;
}

void Emitter::Update(uint32_t (*next)(), const Mat4& m, uint64_t key, double time) {
  Start(next, m, key, time);
  if (instances[key].started && subType == 0) Emit(next, m, key);
}

void Emitter::Emit(uint32_t (*next)(), const Mat4& m, uint64_t key) {
  const ParticleSystem& sys = *system;
  const ParticleStartupModule& st = *sys.startup;
  const Vec3 P = Position(m);
  Instance& in = instances[key];
  const Vec3 diff = P - in.recorded;
  const float h = in.hasPosition ? Len(diff) : 0.0f;
  if (const ParticleEmissionModule* em = sys.emission.get()) {
    const float c = float(in.current), p = float(in.previous), D = st.duration;
    float sum = 0;
    if (GoodDuration(D)) {
      float cc = Mod(c, D);
      const float pp = Mod(p, D);
      const auto rate = [&](float x) {
        const float v = Plain(em->rateOverTime, x / D) * em->rateMultiplier;
        return v > 0 ? v : 0.0f;
      };
      // The step ran over the end of the cycle. With D = 5 and a step from 4.9 to 5.2, this adds
      // 0.2 at rate(0.2), then moves cc to 5 so that the sum below adds the 0.1 before the end.
      if (pp > cc) {
        sum = cc * rate(cc);
        cc = D;
      }
      sum += (cc - pp) * rate(cc);
    }
    const double tau = double(float(in.current - in.start));
    for (size_t b = 0; b < em->bursts.size(); ++b) {
      const ParticleBurst& burst = em->bursts[b];
      const auto k = std::make_pair(b, key);
      if (!bursts.count(k)) {
        bursts[k] = Burst{burst.cycles, burst.interval};
      } else {
        bursts[k].since += double(c - p);
      }
      Burst& state = bursts[k];
      if (state.cyclesLeft < 1 || tau < burst.time || state.since < burst.interval) continue;
      state.since = double(c - p);
      state.cyclesLeft -= 1;
      // Both ends are included: min 2 and max 4 give a span of 3 and counts of 2 to 4. A span that
      // wraps to 0 cannot be a divisor, so w is then used whole.
      const uint32_t span = uint32_t(burst.maxCount) + 1u - uint32_t(burst.minCount);
      const uint32_t w = next();
      sum += float(uint32_t(burst.minCount) + (span ? w % span : w));
    }
    // 2.7 births emit 2 and carry 0.7 into the next step; without the carry, low rates would emit
    // nothing.
    float x = sum + in.carryT;
    in.countT = Trunc(x);
    in.carryT = std::isfinite(x) ? x - float(in.countT) : 0;
    x = in.carryD + Plain(em->rateOverDistance, 0.05f) * h;
    in.countD = Trunc(x);
    in.carryD = std::isfinite(x) ? x - float(in.countD) : 0;
  }
  const int space = st.simulationSpace;
  if (in.countT > 0 || in.countD > 0) {
    Mat4 B;
    const bool placed = space == 1 || subType != 0;
    if (placed) {
      Mat4 inv;
      inv[0] = 1 / worldScale.x;
      inv[5] = 1 / worldScale.y;
      inv[10] = 1 / worldScale.z;
      B = Mat4::Multiply(emitter, inv);
    }
    const size_t first = particles.size();
    const float tau = float(in.current - in.start);
    const float tc = GoodDuration(st.duration) ? Mod(tau, st.duration) / st.duration : 0.0f;
    // The limit holds per key: with maxParticles 100 and 95 live, n = 10 adds 5. One draw, u,
    // feeds speed, colour, size, life and rotation, so these vary together. Moving any next call
    // changes the particles that follow.
    const auto births = [&](int32_t n, bool interpolate) {
      int64_t live = 0;
      for (const Particle& q : particles) live += q.owner == key;
      int64_t count = n;
      if (count + live > st.maxParticles) count = std::max<int64_t>(st.maxParticles - live, 0);
      for (int64_t j = 0; j < count; ++j) {
        Particle q;
        const float u = Unit(next());
        const float speed = Random(st.startSpeed, tc, u) * st.simulationSpeed;
        const Vec3 T(B[12], B[13], B[14]);
        if (interpolate) {
          const float v = Unit(next());
          q.position = Vec3(T.x * v + in.recorded.x * (1 - v), T.y * v + in.recorded.y * (1 - v), T.z * v + in.recorded.z * (1 - v));
        } else {
          q.position = T;
        }
        q.startVelocity = q.velocity = Vec3(B[8] * speed, B[9] * speed, B[10] * speed);
        q.startColor = q.color = Random(st.startColor, tc, u);
        const float size = Random(st.startSize, tc, u);
        q.startSize = q.size = size > 0 ? size : 0;
        const float life = Random(st.startLifetime, tc, u);
        // At simulationSpeed 2 a particle starts twice as fast and lives half as long, so its path
        // at constant speed keeps its length.
        q.lifetime = (life > 0 ? life : 0) / st.simulationSpeed;
        q.seed = next();
        for (float& a : q.axis) a = float(next());
        q.rotation = Vec3(Random(st.startRotationX, tc, u), Random(st.startRotationY, tc, u), Random(st.startRotationZ, tc, u));
        if (sys.trail) {
          const float w = Unit(next());
          q.noTrail = sys.trail->ratio < w;
          if (!q.noTrail) {
            q.trailLifetime = q.lifetime * Random(sys.trail->lifetime, tc, u);
            q.trailColor = Random(sys.trail->colorOverLifetime, tc, u);
            Point pt;
            pt.position = pt.anchor = q.position;
            q.points = {pt, pt};
          }
        }
        q.owner = key;
        particles.push_back(q);
      }
    };
    if (in.countT > 0) {
      for (Emitter* child : subs)
        if (child && child != this) child->bursts.clear();
      births(in.countT, false);
    }
    if (in.countD > 0) births(in.countD, true);
    // Runs after the births, so the shape's draws follow all of theirs. It replaces place and
    // heading and keeps the length of startVelocity; trail points move along, or ribbons would
    // start at the old place.
    if (sys.shape) {
      for (size_t i = first; i < particles.size(); ++i) {
        Vec3 p, d;
        Sample(*sys.shape, p, d);
        if (placed) {
          p = Point3(emitter, p);
          d = Unitized(Dir3(emitter, d));
        }
        Particle& q = particles[i];
        q.position = p;
        const float s = Len(q.startVelocity);
        q.startVelocity = q.velocity = Vec3(d.x * s, d.y * s, d.z * s);
        for (Point& pt : q.points) pt.position = pt.anchor = p;
      }
    }
  }
  in.hasPosition = true;
  // Written last, because the distance h and the births spread along the path both need the
  // previous position.
  in.recorded = P;
}

void Emitter::Trigger(uint32_t (*next)(), size_t i, int32_t type) {
  if (!system->subEmission) return;
  const auto& entries = system->subEmission->subEmitters;
  for (size_t e = 0; e < entries.size(); ++e) {
    // subs is read with the same index as entries, so it needs a slot for each. An emitter listed
    // as its own child is skipped, as its births would grow the very vector q points into.
    Emitter* c = subs[e];
    if (entries[e].type != type || !c || c == this) continue;
    const Particle& q = particles[i];
    ParticleStartupModule& st = *c->system->startup;
    // Inherited values overwrite the child's own startup module, so they stay in force until a
    // later trigger replaces them.
    if (entries[e].inherit & 1) {
      st.startColor = MinMaxGradient();
      st.startColor.color = q.color;
    }
    if (entries[e].inherit & 2) st.startSize = st.startSizeY = st.startSizeZ = MinMaxCurve::Constant(q.size);
    if (entries[e].inherit & 4) {
      st.startRotationX = MinMaxCurve::Constant(q.rotation.x);
      st.startRotationY = MinMaxCurve::Constant(q.rotation.y);
      st.startRotationZ = MinMaxCurve::Constant(q.rotation.z);
    }
    Mat4 N;
    N[12] = q.position.x;
    N[13] = q.position.y;
    N[14] = q.position.z;
    // The upper half of the parent's key is kept and the lower half takes the child's id: owner
    // 0x300000007 with id 9 gives 0x300000009.
    const uint64_t key = (q.owner & 0xFFFFFFFF00000000ull) | c->objectId;
    Instance& child = c->instances[key];
    // Set when a particle of the parent has died. Taking the new place as recorded keeps the jump
    // there from counting as distance travelled.
    if (child.reseed) {
      child.recorded = c->Position(N);
      child.reseed = false;
    }
    const double t = instances[q.owner].current;
    if (c->subType != 0) {
      c->bursts.clear();
      c->Start(next, N, key, t);
      c->Emit(next, N, key);
    }
  }
}

void Emitter::Simulate(uint32_t (*next)(), double time) {
  if (particles.empty()) return;
  for (auto& e : instances) e.second.current = time;
  const ParticleSystem& sys = *system;
  const size_t count = particles.size();
  for (size_t i = 0; i < count; ++i) {
    Particle& q = particles[i];
    const Instance& in = instances[q.owner];
    const double dt = in.current - in.previous;
    const float f = float(dt);
    q.age = Age(q.age, dt, q.lifetime);
    q.position = q.position + q.velocity * f;
    q.rotation = q.rotation + q.angular * f;
    if (sys.trail && !q.noTrail) {
      for (Point& pt : q.points) pt.age = Age(pt.age, dt, q.trailLifetime);
      if (!q.points.empty()) {
        Point& H = q.points.back();
        H.position = H.position + q.velocity * f;
        const Vec3 gap = H.position - H.anchor;
        H.spacing = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z;
        const float d = sys.trail->minVertexDistance;
        if (H.spacing > d * d) {
          Point added;
          // The new head takes the true position before the old one is pulled back to d from its
          // anchor. spacing is squared: with d = 0.5, a gap of 0.6 compares 0.36 with 0.25.
          added.position = added.anchor = H.position;
          added.age = Age(0, dt, q.trailLifetime);
          H.position = H.anchor + Unitized(q.startVelocity) * d;
          q.points.push_back(added);
        }
      }
      while (!q.points.empty() && q.points.front().age >= 1) q.points.pop_front();
    }
    Trigger(next, i, 1);
  }
  for (size_t i = 0; i < particles.size();) {
    if (particles[i].age > 1.0000001f) {
      for (size_t e = 0; sys.subEmission && e < sys.subEmission->subEmitters.size(); ++e) {
        Emitter* c = subs[e];
        if (sys.subEmission->subEmitters[e].type == 2 || !c || c == this) continue;
        c->instances[(particles[i].owner & 0xFFFFFFFF00000000ull) | c->objectId].reseed = true;
      }
      // Trigger reads particles[i], so it runs before the last particle overwrites that slot. i
      // then stays put, so the moved particle is checked too.
      Trigger(next, i, 2);
      particles[i] = particles.back();
      particles.pop_back();
    } else {
      ++i;
    }
  }
  for (Particle& q : particles) {
    // The seed is fixed at birth, so a particle keeps its place between two curves from step to
    // step. Order matters below: rotation, color and size replace what their by-speed versions
    // wrote.
    const float r = Unit(q.seed);
    const float age = q.age;
    if (const auto* m = sys.rotationBySpeed.get()) {
      const float t = Speed01(q.velocity, m->minSpeed, m->maxSpeed);
      const bool rnd = m->rotateX.mode == 2 || m->rotateX.mode == 3;
      q.angular = rnd ? Vec3(Random(m->rotateX, t, r), Random(m->rotateY, t, r), Random(m->rotateZ, t, r))
                      : Vec3(Plain(m->rotateX, t), Plain(m->rotateY, t), Plain(m->rotateZ, t));
    }
    if (const auto* m = sys.rotation.get()) {
      const bool rnd = m->rotateX.mode == 2 || m->rotateX.mode == 3;
      q.angular = rnd ? Vec3(Random(m->rotateX, age, r), Random(m->rotateY, age, r), Random(m->rotateZ, age, r))
                      : Vec3(Plain(m->rotateX, age), Plain(m->rotateY, age), Plain(m->rotateZ, age));
    }
    if (const auto* m = sys.velocity.get()) {
      const bool rnd = m->xSpeed.mode == 2 || m->xSpeed.mode == 3;
      const Vec3 add = rnd ? Vec3(Random(m->xSpeed, age, Unit(ToUnsigned(q.axis[0]))),
                                  Random(m->ySpeed, age, Unit(ToUnsigned(q.axis[1]))),
                                  Random(m->zSpeed, age, Unit(ToUnsigned(q.axis[2]))))
                           : Vec3(Plain(m->xSpeed, age), Plain(m->ySpeed, age), Plain(m->zSpeed, age));
      // Built from startVelocity in each step, so the curve's value does not pile up. colorBySpeed
      // reads this result, while sizeBySpeed reads startVelocity.
      q.velocity = q.startVelocity + add;
    }
    if (const auto* m = sys.colorBySpeed.get())
      q.color = Times(Rule(m->color, Speed01(q.velocity, m->minSpeed, m->maxSpeed), r), q.startColor);
    if (const auto* m = sys.color.get()) q.color = Times(Rule(m->color, age, r), q.startColor);
    if (const auto* m = sys.sizeBySpeed.get())
      q.size = Rule(m->sizeX, Speed01(q.startVelocity, m->minSpeed, m->maxSpeed), r) * q.startSize;
    if (const auto* m = sys.size.get()) q.size = Rule(m->sizeX, age, r) * q.startSize;
    if (const auto* m = sys.uv.get()) {
      // Tile counts below 1 become 1, so frames is not 0 as a divisor. For 4 x 2 tiles and one
      // cycle, f = 0.7 gives 5.6 and frame 5, while f = 1 gives 8 and wraps to 0.
      const uint64_t tx = m->tilesX < 1 ? 1 : m->tilesX, ty = m->tilesY < 1 ? 1 : m->tilesY;
      const uint64_t frames = tx * ty;
      const float f = Rule(m->frameOverTime, age, r);
      q.frame = int32_t(uint32_t(ToUnsigned(float(double(m->cycleCount) * double(frames)) * f) % frames));
    }
    if (const auto* m = sys.trail.get()) {
      if (!q.noTrail) {
        q.trailColor = Times(Rule(m->colorOverLifetime, age, r), q.color);
        if (m->widthOverTrail.mode == 0) q.width = m->widthOverTrail.constant;
        // The oldest point reads the gradient at 1 and the newest at 0: of five points, k = 1
        // reads 0.75. A lone point takes 1, since n - 1 would be a zero divisor.
        const size_t n = q.points.size();
        for (size_t k = 0; k < n; ++k)
          q.points[k].color = Rule(m->colorOverTrail, n == 1 ? 1.0f : 1.0f - float(k) / float(n - 1), r);
      }
    }
  }
  // Keys are gathered first, because erasing an instance inside the loop over instances would
  // invalidate its iterator.
  std::vector<uint64_t> done;
  for (auto& e : instances) {
    e.second.previous = e.second.current;
    if (e.second.state == 0 && duration < time - e.second.start) done.push_back(e.first);
  }
  for (uint64_t key : done) {
    // The last particle fills each hole and is looked at in turn.
    for (size_t i = 0; i < particles.size();) {
      if (particles[i].owner == key) {
        particles[i] = particles.back();
        particles.pop_back();
      } else {
        ++i;
      }
    }
    // Its particles are gone by now; one left behind would make the next Simulate create a blank
    // instance for its owner.
    instances.erase(key);
  }
}

}  // namespace refsim
