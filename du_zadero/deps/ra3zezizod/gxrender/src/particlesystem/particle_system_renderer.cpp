// Emitter instances of a particle renderer: starting, emission, the
// simulation step with its fixed module order, the death pass, time-outs and
// sub-emitters.
#include <algorithm>
#include <limits>
#include <new>

#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/report.h"
#include "particle_math.h"

namespace gxrender {

using particles::Narrow;

namespace {
bool g_particles_enabled = true;
// Age is a fraction of the lifetime. Ten float steps of 0.1 add up to 1.0000001, which does not
// yet count as dead.
constexpr float kDeathAge = 1.0000001f;
}  // namespace

void SetParticlesEnabled(bool enabled) { g_particles_enabled = enabled; }
bool ParticlesEnabled() { return g_particles_enabled; }

ParticleSystemRenderer::~ParticleSystemRenderer() {
  // A system that is not shared belongs to this renderer.
  if (!shared_) delete system_;
}

void ParticleSystemRenderer::SetParticleSystem(ParticleSystem* system, bool shared) {
  // Setting the same system again must not delete it, hence the comparison.
  if (!shared_ && system_ != system) delete system_;
  system_ = system;
  shared_ = shared;
  if (!system_) return;
  // These are copies: later changes to the startup module's space or scaling do not reach the
  // renderer until this is called again.
  simulationSpace = system_->startup->simulationSpace;
  scalingMode = system_->startup->scalingMode;
}

// The point whose movement between emissions drives the rate over distance. Where neither space
// applies it stays at the origin, so no distance is covered.
Vec3 ParticleSystemRenderer::EmitterPosition(const Mat4& m) const {
  if (simulationSpace == 1) return particles::Translation(m);
  if (simulationSpace == 0 && owner()) return owner()->translation;
  return Vec3();
}

Vec3 ParticleSystemRenderer::OwnerScale(int32_t mode) const {
  if (!owner() || mode == 2) return Vec3(1, 1, 1);
  return mode == 0 ? owner()->GetWorldScale() : owner()->scale;
}

Mat4 ParticleSystemRenderer::OwnerEmitterMatrix() const { return owner() ? owner()->GetEmitterMatrix() : Mat4(); }

// Scans the whole store, so the cost grows with the particles of all instances, not just this
// key's.
size_t ParticleSystemRenderer::LiveCount(uint64_t key) const {
  return size_t(std::count(store.owner.begin(), store.owner.end(), key));
}

// Creates the instance on first sight of its key, drawing one random word for the start delay, and
// starts it once that delay has passed. The matrix is stored on the renderer, not per instance, so
// EmitInstance must follow before another key is handled.
void ParticleSystemRenderer::StartInstance(const Mat4& m, uint64_t key, double time) {
  const ParticleStartupModule& startup = *system_->startup;
  auto found = instances.find(key);
  if (found == instances.end()) {
    ParticleInstance created;
    created.startTime = time;
    created.startAtTime = time + startup.startDelay.EvaluateRandom(0.0f, RandomUnit(NextRandom()));
    found = instances.emplace(key, created).first;
  }
  ParticleInstance& in = found->second;
  // State -1, set by StopInstance, keeps a stopped instance from starting again while its entry
  // exists.
  if (startup.playOnWake && !in.started && in.state != -1 && in.startAtTime <= time) {
    in.started = true;
    // All three times are equal, so the first step has length zero.
    in.startTime = in.currentTime = in.previousTime = time;
    duration = startup.duration;
    in.state = startup.looping ? 1 : 0;
  }
  emitterMatrix = m;
  in.currentTime = time;
}

void ParticleSystemRenderer::UpdateInstance(const Mat4& emitter, int32_t /*index*/, uint64_t key, double time) {
  if (!ParticlesEnabled() || !system_) return;
  StartInstance(emitter, key, time);
  // Sub-emitters are only prepared here; their particles come from TriggerSubEmitters.
  if (instances[key].started && !IsSubEmitter()) EmitInstance(emitter, key);
}

// Adds up to wanted particles at the end of the store and returns how many were added. The limit
// is reported once per renderer.
size_t ParticleSystemRenderer::Grow(size_t wanted) {
  const size_t count = store.Count();
  size_t room = count < kMaxStoredParticles ? kMaxStoredParticles - count : 0;
  if (wanted > room && !capLogged_) {
    capLogged_ = true;
    GX3D_REPORT("==== de3rido error ==== particle store is limited to %d particles", int(kMaxStoredParticles));
  }
  const size_t n = std::min(wanted, room);
  try {
    store.Resize(count + n);
  } catch (const std::bad_alloc&) {
    // A failed Resize may have grown only some arrays; going back to count makes their lengths
    // equal again.
    store.Resize(count);
    return 0;
  }
  return n;
}

// Turns the elapsed time and the distance moved into births, then places them with the shape.
// StartInstance must have set the current time and emitterMatrix before.
void ParticleSystemRenderer::EmitInstance(const Mat4& m, uint64_t key) {
  const Vec3 p = EmitterPosition(m);
  ParticleInstance& in = instances[key];
  // Without a recorded position there is nothing to measure from, so the first emission covers no
  // distance.
  const float moved = in.hasPosition ? (p - in.recordedPosition).Length() : 0.0f;
  const ParticleStartupModule& startup = *system_->startup;
  if (ParticleEmissionModule* emission = system_->emission.get()) {
    emission->Accumulate(in.timeAccumulator, in.distanceAccumulator, key, Narrow(in.previousTime),
                         Narrow(in.currentTime), Narrow(in.currentTime - in.startTime), startup.duration, moved);
  }
  const int32_t nt = in.timeAccumulator.count;
  const int32_t nd = in.distanceAccumulator.count;
  if (nt > 0 || nd > 0) {
    Mat4 birth;
    const bool placed = simulationSpace == 1 || IsSubEmitter();
    if (placed) {
      const Vec3 s = OwnerScale(0);
      Mat4 unscale;
      // Divides the owner's world scale out of the axes, because InitParticles uses the z column
      // as the direction of the start velocity and a scaled column would change the speed.
      unscale[0] = 1.0f / s.x;
      unscale[5] = 1.0f / s.y;
      unscale[10] = 1.0f / s.z;
      birth = Mat4::Multiply(emitterMatrix, unscale);
    }
    // Taken before both batches, so the shape is applied to the time births and the distance
    // births alike.
    const size_t first = store.Count();
    const float tau = Narrow(in.currentTime - in.startTime);
    const int64_t cap = startup.maxParticles;
    const auto births = [&](int32_t wanted, bool interpolate) {
      const int64_t live = int64_t(LiveCount(key));
      int64_t n = wanted;
      // With cap 100, 95 live and 10 wanted, 5 are born. The maximum with 0 covers an instance
      // already above its cap. 64 bits keep the sum from overflowing.
      if (n + live > cap) n = std::max<int64_t>(cap - live, 0);
      const size_t from = store.Count();
      if (Grow(size_t(n)) == 0) return;
      startup.InitParticles(*system_, in.recordedPosition, store, birth, from, key, interpolate, tau);
      // LiveCount goes by owner, so this must be set before the second batch counts.
      for (size_t i = from; i < store.Count(); ++i) store.owner[i] = key;
    };
    if (nt > 0) {
      if (system_->subEmission) {
        for (ParticleSubEmitter& sub : system_->subEmission->subEmitters) {
          // An entry naming this renderer is ignored throughout.
          ParticleSystem* child = sub.renderer && sub.renderer != this ? sub.renderer->system() : nullptr;
          // New parent particles let the child's bursts fire again. The reset covers all keys of
          // the child's module.
          if (child && child->emission) child->emission->ResetBursts();
        }
      }
      births(nt, false);
    }
    if (nd > 0) births(nd, true);
    if (system_->shape) system_->shape->Apply(emitterMatrix, placed, store, first);
  }
  in.hasPosition = true;
  // Recorded last, since the interpolated births above need the previous position.
  in.recordedPosition = p;
}

// Moves particles with the values from the previous step, then lets the modules compute new ones.
// Where two modules write the same field, such as rotationBySpeed and rotation, the later one
// wins.
void ParticleSystemRenderer::Simulate(double time) {
  if (!ParticlesEnabled() || !system_ || store.Count() == 0) return;
  for (auto& entry : instances) entry.second.currentTime = time;
  Integrate();
  const ParticleSystem& s = *system_;
  const size_t n = store.Count();
  if (s.rotationBySpeed) s.rotationBySpeed->Update(store, 0, n);
  if (s.rotation) s.rotation->Update(store, 0, n);
  // Comes before colorBySpeed, which reads the velocity written here.
  if (s.velocity) s.velocity->Update(store, 0, n);
  if (s.colorBySpeed) s.colorBySpeed->Update(store, 0, n);
  if (s.color) s.color->Update(store, 0, n);
  if (s.sizeBySpeed) s.sizeBySpeed->Update(store, 0, n);
  if (s.size) s.size->Update(store, 0, n);
  if (s.uv) s.uv->Update(store, 0, n);
  if (s.trail) s.trail->Update(store, 0, n);
  // Keys are collected first, because erasing inside the loop would invalidate its iterator.
  std::vector<uint64_t> finished;
  for (auto& entry : instances) {
    ParticleInstance& in = entry.second;
    // Must follow Integrate, which takes its time step from the difference of the two times.
    in.previousTime = in.currentTime;
    // State 0 is an instance that does not loop. Started at 10 with duration 5, it ends at the
    // first step past 15, and its live particles go with it.
    if (in.state == 0 && duration < time - in.startTime) {
      StopInstance(entry.first);
      finished.push_back(entry.first);
    }
  }
  for (uint64_t key : finished) instances.erase(key);
}

namespace {
// Age by dt over a lifetime; a lifetime that is not positive ends at the
// first step that moves time, without dividing.
float Aged(float age, double dt, float lifetime) {
  // A step of 0.5 in a lifetime of 2 adds 0.25.
  if (lifetime > 0.0f) return age + Narrow(dt / lifetime);
  return dt > 0.0 ? std::numeric_limits<float>::infinity() : age;
}
}  // namespace

// Ages and moves every particle with its trail, triggers the sub-emitters of type 1, then removes
// the dead in a second pass.
void ParticleSystemRenderer::Integrate() {
  const ParticleTrailModule* trailModule = system_->trail.get();
  const size_t count = store.Count();
  // Neighbours mostly share an owner: the map is searched only when it changes.
  const ParticleInstance* owner = nullptr;
  uint64_t ownerKey = 0;
  for (size_t i = 0; i < count && i < store.Count(); ++i) {
    if (!owner || store.owner[i] != ownerKey) {
      ownerKey = store.owner[i];
      owner = &instances[ownerKey];
    }
    const ParticleInstance& in = *owner;
    const double dt = in.currentTime - in.previousTime;
    const float dtf = Narrow(dt);
    store.age[i] = Aged(store.age[i], dt, store.lifetime[i]);
    store.position[i] += store.velocity[i] * dtf;
    store.rotation[i] += store.angularVelocity[i] * dtf;
    ParticleTrail& trail = store.trail[i];
    if (trailModule && !trail.noTrail) {
      for (TrailPoint& point : trail.points) point.age = Aged(point.age, dt, trail.lifetime);
      if (!trail.points.empty()) {
        const float d = trailModule->minVertexDistance;
        TrailPoint& head = trail.points.back();
        head.position += store.velocity[i] * dtf;
        // The spacing is a squared length and is compared with d * d, which saves a square root.
        head.spacing = (head.position - head.anchor).SquaredLength();
        if (head.spacing > d * d) {
          TrailPoint added;
          added.position = added.anchor = head.position;
          added.age = Aged(0.0f, dt, trail.lifetime);
          Vec3 direction = store.startVelocity[i];
          direction.Normalize();
          // The old head is fixed at distance d from its anchor, along the start direction. The
          // added point has already copied its true position and becomes the new head.
          head.position = head.anchor + direction * d;
          trail.points.push_back(added);
        }
        while (!trail.points.empty() && trail.points.front().age >= 1.0f) trail.points.pop_front();
      }
    }
    TriggerSubEmitters(i, 1);
  }
  size_t live = store.Count();
  for (size_t i = 0; i < live;) {
    if (store.age[i] > kDeathAge) {
      // Both calls read particle i and so must come before Kill overwrites it.
      MarkSubEmitterRestart(i);
      TriggerSubEmitters(i, 2);
      store.Kill(i, live);
    } else {
      ++i;
    }
  }
  store.Resize(live);
}

// Ends the instance and removes its particles at once, without triggering sub-emitters. The index
// stays put after Kill, as another particle now sits there.
void ParticleSystemRenderer::StopInstance(uint64_t key) {
  ParticleInstance& in = instances[key];
  in.started = false;
  in.state = -1;
  size_t live = store.Count();
  for (size_t i = 0; i < live;) {
    if (store.owner[i] == key) {
      store.Kill(i, live);
    } else {
      ++i;
    }
  }
  store.Resize(live);
}

namespace {
uint64_t ChildKey(uint64_t parentKey, const ParticleSystemRenderer* child) {
  const uint32_t id = child->owner() ? uint32_t(child->owner()->objectId) : 0u;
  // Keeps the parent's upper 32 bits and puts the child's object id in the lower:
  // 0x0000000500000007 with id 9 gives 0x0000000500000009. All particles of one parent instance
  // therefore share one child instance.
  return (parentKey & 0xFFFFFFFF00000000ull) | id;
}
}  // namespace

void ParticleSystemRenderer::PlaceSubEmitterInstance(ParticleSystemRenderer* child, const Mat4& n, uint64_t key) {
  ParticleInstance& in = child->instances[key];
  // Moves the recorded position to the new parent particle, so that distance and interpolation do
  // not reach back to the dead one.
  if (in.reseedPosition) {
    in.recordedPosition = child->EmitterPosition(n);
    in.reseedPosition = false;
  }
}

void ParticleSystemRenderer::TriggerSubEmitters(size_t i, int32_t type) {
  if (!system_->subEmission) return;
  for (const ParticleSubEmitter& sub : system_->subEmission->subEmitters) {
    ParticleSystemRenderer* c = sub.renderer;
    // An entry naming this renderer would emit into the store being walked.
    if (sub.type != type || !c || c == this || !c->system()) continue;
    ParticleStartupModule& startup = *c->system()->startup;
    // The inherit bits combine: 5 passes on colour and rotation. The values are written into the
    // child's startup module, so they stay there until overwritten.
    if (sub.inherit & 1) {
      MinMaxGradient colour;
      colour.color = store.color[i];
      startup.startColor = colour;
    }
    if (sub.inherit & 2) {
      const MinMaxCurve size = MinMaxCurve::Constant(store.size[i]);
      startup.startSize = startup.startSizeY = startup.startSizeZ = size;
    }
    if (sub.inherit & 4) {
      startup.startRotationX = MinMaxCurve::Constant(store.rotation[i].x);
      startup.startRotationY = MinMaxCurve::Constant(store.rotation[i].y);
      startup.startRotationZ = MinMaxCurve::Constant(store.rotation[i].z);
    }
    Mat4 n;
    n[12] = store.position[i].x;
    n[13] = store.position[i].y;
    n[14] = store.position[i].z;
    const uint64_t key = ChildKey(store.owner[i], c);
    PlaceSubEmitterInstance(c, n, key);
    // The child runs on the parent instance's clock.
    const double t = instances[store.owner[i]].currentTime;
    if (ParticlesEnabled() && c->IsSubEmitter()) {
      // The child instance is shared by many triggers; without the reset, its bursts would have
      // used up their cycles after the first few.
      if (c->system()->emission) c->system()->emission->ResetBursts();
      c->StartInstance(n, key, t);
      c->EmitInstance(n, key);
    }
  }
}

void ParticleSystemRenderer::MarkSubEmitterRestart(size_t i) {
  if (!system_->subEmission) return;
  for (const ParticleSubEmitter& sub : system_->subEmission->subEmitters) {
    // Type 2 is triggered by the death itself, so only the other entries are marked for a new
    // starting position.
    if (sub.type == 2 || !sub.renderer || sub.renderer == this) continue;
    sub.renderer->instances[ChildKey(store.owner[i], sub.renderer)].reseedPosition = true;
  }
}

}  // namespace gxrender
