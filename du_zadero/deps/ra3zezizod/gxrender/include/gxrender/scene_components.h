// Components of scene game objects: the base, the light, and the renderer
// components whose drawing the scene-format and particle layers provide.
// The mesh renderers here keep what the scene graph itself reads and writes
// (bounds, the mesh entity, blend-shape weights); their draws do nothing
// until the scene-format layer fills them in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gxrender/math.h"

namespace gxrender {

class CMeshEntity;
class GameObject;
class RenderContext;
// The particle component: gxrender/particlesystem/particle_system_renderer.h.
class ParticleSystemRenderer;

class Component {
 public:
  explicit Component(GameObject* owner) : owner_(owner) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;
  virtual bool IsReady() { return true; }
  // Hooks no component of the engine overrides or calls.
  virtual void OnAwake() {}
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnDestroy() {}
  GameObject* owner() const { return owner_; }

 private:
  GameObject* owner_;
};

enum LightType : int32_t { kLightDirectional = 1, kLightPoint = 2, kLightSpot = 3 };

class Light : public Component {
 public:
  using Component::Component;
  int32_t type = kLightDirectional;
  float color[4] = {1, 1, 1, 1};
  float intensity = 1.0f;
  float intensityMultiplier = 1.0f;
  float range = 10.0f;
  float angleRange = 30.0f;
  Mat4 transform;
  Vec3 position;
  Vec3 direction;
};

class MeshRenderer : public Component {
 public:
  using Component::Component;
  // Ready while there is no entity or its model has loaded.
  bool IsReady() override;
  virtual void Draw(const RenderContext* context, const Mat4& world, int pass, int instance);
  // a and b are handed through from the occluder pass.
  virtual void DrawOcclusion(const RenderContext* context, const void* a, const void* b, const Mat4& model);
  virtual bool MatchesPass(int pass, int instance);
  virtual void UpdateBounds() {}
  virtual CMeshEntity* GetMeshEntity() { return meshEntity; }
  virtual CMeshEntity* GetAnimatedMeshEntity() { return meshEntity; }
  // A renderer of the same class for the new owner.
  virtual MeshRenderer* Clone(GameObject* newOwner);
  virtual void DrawShadow(const RenderContext* context, const Mat4& world, int instance);

  BoundingBox bounds;
  CMeshEntity* meshEntity = nullptr;  // not owned
};

class SkinnedMeshRenderer : public MeshRenderer {
 public:
  using MeshRenderer::MeshRenderer;
  MeshRenderer* Clone(GameObject* newOwner) override;
  // The instance's weights without the leading base weight; empty when none.
  void GetBlendShapeWeights(uint32_t instance, std::vector<float>& out) const;
  std::map<uint32_t, std::vector<float>> blendShapeWeights;
};

}  // namespace gxrender
