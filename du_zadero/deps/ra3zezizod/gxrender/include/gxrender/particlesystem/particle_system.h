// A particle effect's shareable description: its start values and the
// optional modules (emission, shape, colour, size, rotation, velocity,
// texture sheet, sub-emitters, trails) plus the render settings. It holds
// no particles; a ParticleSystemRenderer runs it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/particlesystem/particle_values.h"

namespace gxrender {

class ParticleSystem;
class ParticleSystemRenderer;
struct ParticleStorage;
struct ParticleInstance;
struct EmissionAccumulator;

class ParticleBaseModule {
 public:
  virtual ~ParticleBaseModule();
};

class ParticleStartupModule : public ParticleBaseModule {
 public:
  float duration = 5.0f;
  bool looping = true;
  bool prewarm = false;
  int32_t maxParticles = 100;
  bool playOnWake = true;
  float randomizeRotation = 0.0f;
  int32_t scalingMode = 1;      // 0 hierarchy, 1 local, 2 shape
  int32_t simulationSpace = 0;  // 0 local, 1 world, 2 custom
  float simulationSpeed = 1.0f;
  MinMaxCurve startDelay;
  MinMaxCurve startLifetime;
  MinMaxCurve startSpeed;
  bool startSize3D = false;
  MinMaxCurve startSize;
  MinMaxCurve startSizeY;
  MinMaxCurve startSizeZ;
  bool startRotation3D = false;
  MinMaxCurve startRotationX;
  MinMaxCurve startRotationY;
  MinMaxCurve startRotationZ;
  MinMaxGradient startColor;
  MinMaxCurve gravityModifier;

  // Start values of particles first .. end of the store (see the renderer).
  // R is the emitter position recorded before this step; time is the
  // instance time.
  void InitParticles(const ParticleSystem& system, const Vec3& recorded, ParticleStorage& store, const Mat4& birth,
                     size_t first, uint64_t key, bool interpolate, float time) const;
};

class ParticleBurst {
 public:
  struct State {
    int32_t cyclesLeft = 0;
    double sinceLastFiring = 0.0;
  };
  // A minimum above the maximum is lowered to it.
  ParticleBurst(double time, int32_t minCount, int32_t maxCount, int32_t cycles, double interval);
  // Particles to add for the instance this step (tau: instance time).
  uint32_t Evaluate(uint64_t key, double tau, double dt);

  double time = 0.0;
  int32_t minCount = 0;
  int32_t maxCount = 0;
  int32_t cycles = 0;
  double interval = 0.0;
  std::map<uint64_t, State> states;
};

class ParticleEmissionModule : public ParticleBaseModule {
 public:
  MinMaxCurve rateOverDistance;
  MinMaxCurve rateOverTime;
  float rateMultiplier = 1.0f;
  std::vector<ParticleBurst> bursts;

  // c and p are the instance's current and previous times; tau its time
  // since start. Duration <= 0 or not finite: cycle time 0 and no emission
  // over time (bursts still fire).
  void Accumulate(EmissionAccumulator& time, EmissionAccumulator& distance, uint64_t key, float p, float c,
                  float tau, float duration, float moved);
  void ResetBursts();
};

enum ParticleShape : int32_t {
  kShapeSphere = 0,
  kShapeSphereShell = 1,
  kShapeHemisphere = 2,
  kShapeHemisphereShell = 3,
  kShapeCone = 4,
  kShapeBox = 5,
  kShapeConeShell = 7,
  kShapeConeVolume = 8,
  kShapeConeVolumeShell = 9,
  kShapeCircle = 10,
  kShapeCircleEdge = 11,
  kShapeSingleSidedEdge = 12,
  kShapeBoxEdge = 16,
};

class ParticleShapeModule : public ParticleBaseModule {
 public:
  int32_t shape = kShapeSphere;
  int32_t shapeMode = 0;
  float shapeSpread = 0.0f;
  float radius = 1.0f;
  float angle = 0.0f;  // cone half-angle, degrees
  float arc = 0.0f;
  float length = 1.0f;
  Vec3 boxSize;
  bool alignToDirection = false;
  float randomDirectionAmount = 0.0f;
  float spherizeDirection = 0.0f;

  // One sample from the global generator: position and direction.
  void Sample(Vec3& position, Vec3& direction) const;
  // Places particles first .. end; transform: map samples through E.
  void Apply(const Mat4& emitter, bool transform, ParticleStorage& store, size_t first) const;
};

class ParticleColorModule : public ParticleBaseModule {
 public:
  MinMaxGradient color;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleColorBySpeedModule : public ParticleBaseModule {
 public:
  float minSpeed = 0.0f;
  float maxSpeed = 0.0f;
  MinMaxGradient color;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleSizeModule : public ParticleBaseModule {
 public:
  bool separateAxes = false;
  MinMaxCurve sizeX, sizeY, sizeZ;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleSizeBySpeedModule : public ParticleBaseModule {
 public:
  float minSpeed = 0.0f;
  float maxSpeed = 0.0f;
  bool separateAxes = false;
  MinMaxCurve sizeX, sizeY, sizeZ;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleRotationModule : public ParticleBaseModule {
 public:
  bool separateAxes = false;
  MinMaxCurve rotateX, rotateY, rotateZ;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleRotationBySpeedModule : public ParticleBaseModule {
 public:
  float minSpeed = 0.0f;
  float maxSpeed = 0.0f;
  bool separateAxes = false;
  MinMaxCurve rotateX, rotateY, rotateZ;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleVelocityModule : public ParticleBaseModule {
 public:
  int32_t space = 0;
  MinMaxCurve xSpeed, ySpeed, zSpeed;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleUVModule : public ParticleBaseModule {
 public:
  int32_t mode = 0;
  int32_t cycleCount = 1;
  bool flipU = false;
  bool flipV = false;
  int32_t tilesX = 1;  // below 1 counts as 1
  int32_t tilesY = 1;
  MinMaxCurve frameOverTime;
  MinMaxCurve startFrame;
  bool randomRow = false;
  uint32_t TilesX() const { return tilesX < 1 ? 1u : uint32_t(tilesX); }
  uint32_t TilesY() const { return tilesY < 1 ? 1u : uint32_t(tilesY); }
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

struct ParticleSubEmitter {
  int32_t type = 0;  // 0 none, 1 birth, 2 death, 3 collision
  int32_t instanceId = -1;
  ParticleSystemRenderer* renderer = nullptr;  // not owned
  int32_t inherit = 255;                       // bit 0 colour, 1 size, 2 rotation
};

class ParticleSubEmissionModule : public ParticleBaseModule {
 public:
  std::vector<ParticleSubEmitter> subEmitters;
};

class ParticleTrailModule : public ParticleBaseModule {
 public:
  ParticleTrailModule();
  int32_t mode = 0;
  float ratio = 1.0f;
  MinMaxCurve lifetime;
  float minVertexDistance = 0.2f;
  int32_t textureMode = 0;  // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment
  bool worldSpace = false;
  bool dieWithParticles = true;
  bool sizeAffectsLifetime = false;
  bool sizeAffectsWidth = false;
  bool inheritParticleColor = false;
  MinMaxGradient colorOverLifetime;
  MinMaxCurve widthOverTrail;
  MinMaxGradient colorOverTrail;
  void Update(ParticleStorage& store, size_t first, size_t end) const;
};

class ParticleRenderModule {
 public:
  ParticleRenderModule() = default;
  ParticleRenderModule(const ParticleRenderModule&) = delete;
  ParticleRenderModule& operator=(const ParticleRenderModule&) = delete;
  int32_t alignment = 0;
  int32_t renderMode = 0;  // 0 billboard, 1 stretched, 2 horizontal, 3 vertical, 4 mesh, 5 none
  int32_t sortMode = 0;
  float maxSize = 0.0f;
  float minSize = 0.0f;
  float sortFudge = 0.0f;
  float normalDirection = 0.0f;
  float cameraScale = 0.0f;
  float lengthScale = 0.0f;
  float velocityScale = 0.0f;
  std::unique_ptr<LegacyMaterial> particleMaterial;
  std::unique_ptr<LegacyMaterial> trailMaterial;
};

// Registered in the resource cache by path when a scene document shares it.
class ParticleSystem : public ParticleSystemBase {
 public:
  explicit ParticleSystem(const std::string& path = std::string());
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;
  ~ParticleSystem() override;

  // A fresh module with its defaults in the slot of that class name
  // (replacing the one held); null for a null or any other name.
  ParticleBaseModule* AddModule(const char* className);

  std::string name;
  std::string path;
  std::unique_ptr<ParticleStartupModule> startup;
  std::unique_ptr<ParticleRenderModule> render;
  std::unique_ptr<ParticleColorBySpeedModule> colorBySpeed;
  std::unique_ptr<ParticleColorModule> color;
  std::unique_ptr<ParticleEmissionModule> emission;
  std::unique_ptr<ParticleRotationBySpeedModule> rotationBySpeed;
  std::unique_ptr<ParticleRotationModule> rotation;
  std::unique_ptr<ParticleShapeModule> shape;
  std::unique_ptr<ParticleSizeBySpeedModule> sizeBySpeed;
  std::unique_ptr<ParticleSizeModule> size;
  std::unique_ptr<ParticleUVModule> uv;
  std::unique_ptr<ParticleVelocityModule> velocity;
  std::unique_ptr<ParticleSubEmissionModule> subEmission;
  std::unique_ptr<ParticleTrailModule> trail;
};

}  // namespace gxrender
