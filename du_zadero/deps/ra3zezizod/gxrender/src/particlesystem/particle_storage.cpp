/*
 * Keeps particles as parallel arrays in which one index means the same particle. Dead ones are
 * removed by moving the last live particle into the gap, after which the caller shrinks the
 * arrays.
 */
#include <cmath>

#include "gxrender/particlesystem/particle_storage.h"

namespace gxrender {

// The arrays must keep equal lengths, so a new field has to be added both here and in Copy.
void ParticleStorage::Resize(size_t n) {
  position.resize(n);
  startVelocity.resize(n);
  startSize.resize(n);
  startColor.resize(n);
  velocity.resize(n);
  size.resize(n);
  color.resize(n);
  rotation.resize(n);
  angularVelocity.resize(n);
  lifetime.resize(n);
  age.resize(n);
  sheetFrame.resize(n);
  randomSeed.resize(n);
  axisRandoms.resize(n);
  owner.resize(n);
  trail.resize(n);
}

void ParticleStorage::Copy(size_t to, size_t from) {
  position[to] = position[from];
  startVelocity[to] = startVelocity[from];
  startSize[to] = startSize[from];
  startColor[to] = startColor[from];
  velocity[to] = velocity[from];
  size[to] = size[from];
  color[to] = color[from];
  rotation[to] = rotation[from];
  angularVelocity[to] = angularVelocity[from];
  lifetime[to] = lifetime[from];
  age[to] = age[from];
  sheetFrame[to] = sheetFrame[from];
  randomSeed[to] = randomSeed[from];
  axisRandoms[to] = axisRandoms[from];
  owner[to] = owner[from];
  ParticleTrail& a = trail[to];
  const ParticleTrail& b = trail[from];
  a.noTrail = b.noTrail;
  a.lifetime = b.lifetime;
  a.color = b.color;
  a.width = b.width;
  if (to != from) a.points = b.points;
}

// Order is not kept: with count 5, killing 1 moves particle 4 there, so a loop must look at index
// 1 again.
void ParticleStorage::Kill(size_t i, size_t& count) {
  if (count == 0) return;
  Copy(i, count - 1);
  --count;
}

float NormalizedSpeed(const Vec3& velocity, float min, float max) {
  const float s = velocity.Length();
  if (min > s) return 0.0f;
  // The second test avoids dividing by a range near zero. With min 2 and max 6, speed 3 gives
  // 0.25.
  if (s > max || max - min <= 0.001f) return 1.0f;
  return (s - min) / (max - min);
}

}  // namespace gxrender
