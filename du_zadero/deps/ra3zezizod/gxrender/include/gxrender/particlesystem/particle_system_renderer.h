// The scene component that runs a ParticleSystem: one particle store shared
// by any number of emitter instances (one per shown render-object instance,
// each with its own clock, emitter position, accumulators and particles),
// the per-frame update, emission, simulation and sub-emitter steps, and the
// quad and trail geometry with its drawing. GL thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gxrender/math.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/particlesystem/particle_storage.h"
#include "gxrender/particlesystem/particle_system.h"
#include "gxrender/scene_components.h"

namespace gxrender {

class CShader;

// Process-wide switch: when off nothing updates, simulates or draws.
void SetParticlesEnabled(bool enabled);
bool ParticlesEnabled();

struct ParticleInstance {
  Vec3 recordedPosition;
  bool hasPosition = false;
  bool reseedPosition = false;
  bool started = false;
  int32_t state = 0;  // -1 stopped, 0 plays once, 1 loops
  double startTime = 0.0;
  double currentTime = 0.0;
  double previousTime = 0.0;
  double startAtTime = 0.0;
  EmissionAccumulator timeAccumulator;
  EmissionAccumulator distanceAccumulator;
};

// One interleaved vertex of quads and trails: position (location 0),
// colour (1), texture coordinate (3).
struct ParticleVertex {
  float position[3];
  float color[4];
  float uv[2];
};
static_assert(sizeof(ParticleVertex) == 36, "particle vertex layout");

class ParticleSystemRenderer : public Component {
 public:
  static constexpr size_t kMaxQuads = 10000;
  static constexpr size_t kQuadVertices = 40000;
  static constexpr size_t kQuadIndices = 60000;
  static constexpr size_t kTrailVertices = 100000;
  static constexpr size_t kTrailIndices = 299994;
  // 16-bit indices address this many trail vertices per draw.
  static constexpr size_t kTrailVertexLimit = 65536;
  // Live particles one renderer keeps at most, whatever a document asks.
  static constexpr size_t kMaxStoredParticles = 100000;

  explicit ParticleSystemRenderer(GameObject* owner);
  ~ParticleSystemRenderer() override;

  void SetParticleSystem(ParticleSystem* system, bool shared);
  ParticleSystem* system() const { return system_; }
  // False when the renderer owns its system.
  bool shared() const { return shared_; }
  void SetSubEmitterType(int32_t type) { subEmitterType = type; }
  bool IsSubEmitter() const { return subEmitterType != 0; }

  // Per frame: every shown instance, then one simulation, then one draw per
  // shown instance. index plays no part.
  virtual void UpdateInstance(const Mat4& emitter, int32_t index, uint64_t key, double time);
  virtual void Simulate(double time);
  virtual void Draw(const RenderContext* context, uint64_t key);

  void StartInstance(const Mat4& m, uint64_t key, double time);
  void EmitInstance(const Mat4& m, uint64_t key);
  void StopInstance(uint64_t key);
  void Integrate();
  void TriggerSubEmitters(size_t i, int32_t type);
  void MarkSubEmitterRestart(size_t i);
  static void PlaceSubEmitterInstance(ParticleSystemRenderer* child, const Mat4& n, uint64_t key);

  // CPU geometry of key's particles: quads into quadVertices, trails into
  // trailVertices and trailIndices. W is the owner's emitter matrix.
  struct Geometry {
    size_t quads = 0;
    size_t trailVertices = 0;
    size_t trailTriangles = 0;
  };
  Geometry BuildVertices(const RenderContext& context, uint64_t key);
  // 2N vertices of particle i's trail from base; false when they would pass
  // the 16-bit limit.
  bool BuildTrailVertices(const RenderContext& context, size_t i, size_t base);
  void SetTrailUniforms(CShader* program, const RenderContext& context, const LegacyMaterial& material);

  ParticleInstance& Instance(uint64_t key) { return instances[key]; }

  int32_t subEmitterType = 0;  // 0 none, 1 birth, 2 death, 3 collision
  double duration = 1.0;
  int32_t scalingMode = 0;
  int32_t simulationSpace = 0;
  Mat4 emitterMatrix;
  ParticleStorage store;
  std::map<uint64_t, ParticleInstance> instances;

  std::vector<ParticleVertex> quadVertices;
  std::vector<uint32_t> quadIndices;
  std::vector<ParticleVertex> trailVertices;
  std::vector<uint32_t> trailIndices;

 private:
  Vec3 EmitterPosition(const Mat4& m) const;
  Vec3 OwnerScale(int32_t mode) const;
  Mat4 OwnerEmitterMatrix() const;
  size_t LiveCount(uint64_t key) const;
  // How many of `wanted` births fit the renderer-wide cap and the store.
  size_t Grow(size_t wanted);
  void PrepareDrawBuffers();
  void PrepareTrailBuffers();
  void EnsureGpuBuffers();
  void DrawTrails(const RenderContext& context, const Geometry& g);

  bool shared_ = true;
  ParticleSystem* system_ = nullptr;
  bool capLogged_ = false;
  bool trailLimitLogged_ = false;
  bool gpuReady_ = false;
  CVertexBuffer quadVertexBuffer_{GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW};
  CIndexBuffer16 quadIndexBuffer_;
  CVertexBuffer trailVertexBuffer_{GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW};
  CIndexBuffer16 trailIndexBuffer_;
  bool trailGpuReady_ = false;
};

}  // namespace gxrender
