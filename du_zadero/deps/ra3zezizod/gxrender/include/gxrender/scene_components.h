// Components of scene game objects: the base, the light, and the renderer
// components whose drawing the scene-format and particle layers provide.
// The mesh renderers here keep what the scene graph itself reads and writes
// (bounds, the mesh entity, blend-shape weights); their draws do nothing
// until the scene-format layer fills them in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/math.h"

namespace gxrender {

class BaseMaterial;
class CMeshEntity;
class GameObject;
class MeshBuffer;
struct LegacyMaterial;
struct StandardMaterialDef;
struct SubmeshMapping;
struct ToonMaterialDef;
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
  // Both out of line: the material tables hold types only declared here.
  explicit MeshRenderer(GameObject* owner);
  ~MeshRenderer() override;
  // Ready while there is no entity or its model has loaded.
  bool IsReady() override;
  // One pass (0 opaque, 1 transparent) of one render-object instance: the
  // instance's legacy material alone when it has one, else its standard,
  // toon and material-object entries, each drawn only in its own pass.
  virtual void Draw(const RenderContext* context, const Mat4& world, int pass, int instance);
  // a and b are handed through from the occluder pass.
  virtual void DrawOcclusion(const RenderContext* context, const void* a, const void* b, const Mat4& model);
  // The pass test of the instance's first material (legacy, standard, toon,
  // object); false without any.
  virtual bool MatchesPass(int pass, int instance);
  // Union of the selected mesh buffers' boxes.
  virtual void UpdateBounds();
  virtual CMeshEntity* GetMeshEntity() { return meshEntity; }
  virtual CMeshEntity* GetAnimatedMeshEntity() { return meshEntity; }
  // A renderer of the same class for the new owner (CopyFrom).
  virtual MeshRenderer* Clone(GameObject* newOwner);
  // Shadow-map depth pass: legacy and standard entries of exactly this
  // instance, the toon and object entries with the shared fallback.
  virtual void DrawShadow(const RenderContext* context, const Mat4& world, int instance);

  // Lookups: the instance's entry, else the shared one (-1), else null.
  LegacyMaterial* GetLegacyMaterial(int instance) const;
  StandardMaterialDef* GetLegacyStandardMaterial(int instance) const;
  ToonMaterialDef* GetToonMaterial(int instance) const;
  BaseMaterial* GetStandardMaterial(int instance) const;
  // The selection named mSubMeshName, resolved once the asset can.
  std::shared_ptr<SubmeshMapping> GetSubMeshIndices();
  // Uploads the instance's face-mesh vertices with recomputed normals.
  bool RefreshFaceMesh(int instance);
  // Stores the detected points (3 floats each) through the entity's
  // dictionary as the instance's face-mesh vertices; vertices the
  // dictionary does not map, or maps past the points, hold 0.
  bool UpdateFacemeshVertices(const std::vector<float>& points, int instance);
  // Deletes the exact instance entry of the legacy table, else of the
  // standard table; false when neither has it.
  bool RemoveInstanceMaterial(int instance);
  // Box, selection, name, entity and deep copies of the legacy and standard
  // tables.
  void CopyFrom(const MeshRenderer& source);

  BoundingBox bounds;
  CMeshEntity* meshEntity = nullptr;  // not owned
  // Materials by render-object instance; -1 is the entry all instances
  // share (the only one scene documents write).
  std::map<int, std::unique_ptr<LegacyMaterial>> mLegacyMaterials;
  std::map<int, std::unique_ptr<StandardMaterialDef>> mLegacyStandardMaterials;
  std::map<int, std::unique_ptr<ToonMaterialDef>> mLegacyToonMaterials;
  std::map<int, std::unique_ptr<BaseMaterial>> mMaterials;
  // The selection's name inside the mesh asset, and the selection.
  std::string mSubMeshName;
  std::shared_ptr<SubmeshMapping> mSelection;
  // Per instance: face-mesh vertex positions, 3 floats per vertex.
  std::map<int, std::vector<float>> mFaceMeshVertices;
  // Set when the skinned renderer already wrote the face mesh for the
  // coming draw; every draw clears it.
  bool mSkipFaceMeshRefresh = false;

  // Welded-vertex normals: vertices within 1e-5 on every axis share one
  // normal, the sum of their triangles' unit normals, except that a vertex
  // whose triangle faces against its group's sum so far is split into a
  // group of its own. Positions hold 3 floats per vertex, indices 3 per
  // triangle; triangles naming a vertex beyond the positions are skipped.
  // The grouping is cached and reused while the vertex count stays.
  bool CalculateFaceMeshNormal(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                               std::vector<float>& normals);
  // Unit normal of (p1 - p0) x (p2 - p0); zero for a degenerate triangle.
  static Vec3 CalculateFaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2);
  // Normal cache: group per vertex, and 3 floats per group (column-major).
  std::vector<int> mNormalGroupOfVertex;
  std::vector<float> mGroupNormals;

 protected:
  // The computation without the count messages (also used by the skinned
  // renderer's blend-shape normals).
  void ComputeWeldedNormals(const float* positions, size_t vertexCount, const uint32_t* indices,
                            size_t triangleCount, float* normals);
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
