// Particles as a structure of arrays (index i in every array is particle i,
// storage order is drawing order), their trails, and the per-instance
// emission accumulators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "gxrender/math.h"

namespace gxrender {

struct TrailPoint {
  Vec3 position;
  float age = 0.0f;      // normalised; the point is dropped at 1
  float spacing = 0.0f;  // squared distance from the anchor
  Vec3 anchor;
  Vec4 color;
};

struct ParticleTrail {
  bool noTrail = false;
  float lifetime = 0.0f;
  Vec4 color;
  std::deque<TrailPoint> points;  // oldest first
  float width = 0.0f;
};

struct ParticleStorage {
  std::vector<Vec3> position;
  std::vector<Vec3> startVelocity;
  std::vector<float> startSize;
  std::vector<Vec4> startColor;
  std::vector<Vec3> velocity;
  std::vector<float> size;
  std::vector<Vec4> color;
  std::vector<Vec3> rotation;
  std::vector<Vec3> angularVelocity;
  std::vector<float> lifetime;
  std::vector<float> age;
  std::vector<int32_t> sheetFrame;
  std::vector<uint32_t> randomSeed;
  std::vector<Vec3> axisRandoms;  // three random words, each as the nearest float
  std::vector<uint64_t> owner;
  std::vector<ParticleTrail> trail;

  size_t Count() const { return position.size(); }
  // New elements zero, new trails empty; throws std::bad_alloc like vectors.
  void Resize(size_t n);
  void Copy(size_t to, size_t from);
  // Moves the last particle into i and decrements count (when positive).
  void Kill(size_t i, size_t& count);
};

struct EmissionAccumulator {
  float carry = 0.0f;
  int32_t count = 0;
};

// |velocity| mapped into [0, 1] between min and max.
float NormalizedSpeed(const Vec3& velocity, float min, float max);

}  // namespace gxrender
