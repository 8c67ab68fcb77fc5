/*
 * Builds a particle system and its modules. Startup and render exist from construction, while the
 * optional modules stay null until AddModule creates them by class name, so their users test the
 * pointer first.
 */
#include <cstring>

#include "gxrender/particlesystem/particle_system.h"

namespace gxrender {

ParticleBaseModule::~ParticleBaseModule() = default;

// A minimum above the maximum is lowered to it: 5 and 3 become 3 and 3, so the range is never
// reversed.
ParticleBurst::ParticleBurst(double time_, int32_t minCount_, int32_t maxCount_, int32_t cycles_, double interval_)
    : time(time_), minCount(minCount_ > maxCount_ ? maxCount_ : minCount_), maxCount(maxCount_), cycles(cycles_),
      interval(interval_) {}

ParticleTrailModule::ParticleTrailModule() {
  // InitParticles multiplies this by the particle's lifetime, so by default trail points last as
  // long as the particle.
  lifetime = MinMaxCurve::Constant(1.0f);
}

ParticleSystem::ParticleSystem(const std::string& path_)
    : path(path_), startup(new ParticleStartupModule), render(new ParticleRenderModule) {}

ParticleSystem::~ParticleSystem() = default;

namespace {
template <class Module>
ParticleBaseModule* Fresh(std::unique_ptr<Module>& slot) {
  // Any module already in the slot is deleted, so pointers to it from an earlier call become
  // invalid.
  slot.reset(new Module);
  return slot.get();
}
}  // namespace

// The system owns the returned module. A null or unlisted name gives nullptr and changes nothing.
ParticleBaseModule* ParticleSystem::AddModule(const char* className) {
  if (className == nullptr) return nullptr;
  const auto is = [className](const char* name) { return std::strcmp(className, name) == 0; };
  if (is("ParticleColorBySpeedModule")) return Fresh(colorBySpeed);
  if (is("ParticleColorModule")) return Fresh(color);
  if (is("ParticleEmissionModule")) return Fresh(emission);
  if (is("ParticleRotationBySpeedModule")) return Fresh(rotationBySpeed);
  if (is("ParticleRotationModule")) return Fresh(rotation);
  if (is("ParticleShapeModule")) return Fresh(shape);
  if (is("ParticleSizeBySpeedModule")) return Fresh(sizeBySpeed);
  if (is("ParticleSizeModule")) return Fresh(size);
  if (is("ParticleUVModule")) return Fresh(uv);
  if (is("ParticleVelocityModule")) return Fresh(velocity);
  if (is("ParticleSubEmissionModule")) return Fresh(subEmission);
  if (is("ParticleTrailModule")) return Fresh(trail);
  return nullptr;
}

}  // namespace gxrender
