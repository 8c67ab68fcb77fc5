// A plain scalar particle simulator written straight from the rules (one
// struct per particle, its own generator state and curve evaluation), used
// as the oracle of the engine's structure-of-arrays renderer. It reads
// settings from its own copy of each system.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "gxrender/particlesystem/particle_system.h"

namespace refsim {

using gxrender::Mat4;
using gxrender::Vec3;
using gxrender::Vec4;

struct Point {
  Vec3 position, anchor;
  float age = 0, spacing = 0;
  Vec4 color;
};
struct Particle {
  Vec3 position, startVelocity, velocity, rotation, angular;
  float startSize = 0, size = 0, lifetime = 0, age = 0;
  Vec4 startColor, color;
  int32_t frame = 0;
  uint32_t seed = 0;
  float axis[3] = {0, 0, 0};
  uint64_t owner = 0;
  bool noTrail = false;
  float trailLifetime = 0, width = 0;
  Vec4 trailColor;
  std::deque<Point> points;
};
struct Instance {
  Vec3 recorded;
  bool hasPosition = false, reseed = false, started = false;
  int32_t state = 0;
  double start = 0, current = 0, previous = 0, startAt = 0;
  float carryT = 0, carryD = 0;
  int32_t countT = 0, countD = 0;
};
struct Burst {
  int32_t cyclesLeft = 0;
  double since = 0;
};

struct Emitter {
  gxrender::ParticleSystem* system = nullptr;  // the oracle's own copy
  uint32_t objectId = 0;
  Vec3 localTranslation;
  Vec3 worldScale{1, 1, 1};
  int32_t subType = 0;
  std::vector<Emitter*> subs;  // parallel to system->subEmission->subEmitters
  double duration = 1.0;
  Mat4 emitter;
  std::vector<Particle> particles;
  std::map<uint64_t, Instance> instances;
  std::map<std::pair<size_t, uint64_t>, Burst> bursts;

  void Update(uint32_t (*next)(), const Mat4& m, uint64_t key, double time);
  void Simulate(uint32_t (*next)(), double time);

 private:
  void Start(uint32_t (*next)(), const Mat4& m, uint64_t key, double time);
  void Emit(uint32_t (*next)(), const Mat4& m, uint64_t key);
  void Trigger(uint32_t (*next)(), size_t i, int32_t type);
  Vec3 Position(const Mat4& m) const;
};

// The oracle's generator: seeded like the engine's, advanced separately.
void Seed(uint32_t seed);
uint32_t Next();

}  // namespace refsim
