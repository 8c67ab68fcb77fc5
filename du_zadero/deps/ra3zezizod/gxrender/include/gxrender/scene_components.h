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

#include "face3d/gx_face3d.h"
#include "gxrender/math.h"

namespace gxrender {

class BaseMaterial;
struct BlendShapes;
class CMeshEntity;
class CShader;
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
  // The occlusion pass proper: the entity draws the stored selection (not
  // resolved here) with the caller's program, which is already in use.
  virtual void DrawOcclusion(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& model);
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

  // The legacy material of the instance (else the shared one) alone, in
  // its own pass; nothing without one. The scene's legacy draw uses it.
  void DrawLegacy(const RenderContext* context, const Mat4& world, int instance);

  // Lookups: the instance's entry, else the shared one (-1), else null.
  LegacyMaterial* GetLegacyMaterial(int instance) const;
  StandardMaterialDef* GetLegacyStandardMaterial(int instance) const;
  ToonMaterialDef* GetToonMaterial(int instance) const;
  BaseMaterial* GetStandardMaterial(int instance) const;
  // The selection named mSubMeshName, resolved once the asset can. A loaded
  // asset without that node is reported once: the renderer draws nothing.
  std::shared_ptr<SubmeshMapping> GetSubMeshIndices();
  // False when the instance has no material of any kind: the renderer then
  // draws nothing, which is reported once (for a resolved selection).
  bool CheckHasMaterial(int instance);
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
  bool mSelectionMissReported = false;
  bool mNoMaterialReported = false;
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
  // Derived from the triangle indices and the vertex count of the last
  // computation (kept to tell when they change): the usable triangles (3
  // vertex indices each), and the cached grouping as sums to gather: the
  // ranks of the usable triangles that add to each group, in the order of
  // its sum, in blocks of groups (SumGroupTerms in welded_normal_kernels.h);
  // mGroupTermStart holds the block starts.
  std::vector<uint32_t> mWeldIndices;
  size_t mWeldVertexCount = 0;
  std::vector<uint32_t> mUsableTriangles;
  std::vector<uint32_t> mGroupTermStart;
  std::vector<uint32_t> mGroupTerms;

 protected:
  // The gather terms of the cached grouping (see mGroupTerms).
  void BuildGroupTerms(size_t usable, size_t groupCount);
  // The computation without the count messages (also used by the skinned
  // renderer's blend-shape normals).
  void ComputeWeldedNormals(const float* positions, size_t vertexCount, const uint32_t* indices,
                            size_t triangleCount, float* normals);
};

// A mesh renderer over an animated entity that also blends morph targets:
// one weight vector per render-object instance, written into the mesh
// buffer (positions, and normals recomputed from them) before each draw.
class SkinnedMeshRenderer : public MeshRenderer {
 public:
  explicit SkinnedMeshRenderer(GameObject* owner);
  ~SkinnedMeshRenderer() override;
  void Draw(const RenderContext* context, const Mat4& world, int pass, int instance) override;
  void UpdateBounds() override;
  MeshRenderer* Clone(GameObject* newOwner) override;

  // ---- weights ----
  // count weights at start (start 0 addresses shape 1 unless base-indexed);
  // additive adds them to the weights the instance started with; with
  // only-if-changed nothing is written unless one differs by 0.04 or more.
  void SetBlendShapeWeight2(const float* weights, int count, int start, int instance, bool baseIndexed,
                            bool additive, bool onlyIfChanged);
  void SetBlendShapeWeight(const float* weights, int count, int instance, bool baseIndexed, bool additive,
                           bool onlyIfChanged);
  void SetSingleBlendShapeWeight(int index, int instance, bool additive, bool onlyIfChanged, float value);
  void SetRandomBlendShapeWeights(int instance);
  void SetBlendShapeWeightFactor(const float* factors, int count, int start, int instance, bool baseIndexed);
  // The instance's weights without the base weight; out unchanged when none.
  void GetBlendShapeWeights(uint32_t instance, std::vector<float>& out) const;
  int GetBlendShapeCount();
  bool RemoveInstance(int instance);
  // Names, positions with every delta turned back into absolute positions,
  // and faces.
  bool GetBlendShapeData(BlendShapes& out) const;
  void SetBaseVertices(const std::vector<float>& positions);
  bool ApplyFaceMesh(std::vector<float>& positions, int instance);

  // ---- loading and update ----
  bool HasBlendShapes();
  bool LoadBlendShapes();
  // source: names[0] unused, names[k] and column k (k >= 1) per target;
  // targets named like "x_1" mark duplicate channels and are dropped.
  void SetBlendShapeData(const BlendShapes& source);
  bool UpdateBlendShapes(bool withNormals, int instance);
  bool RecalculateNormals(const float* positions, size_t floatCount);
  void StoreNormals(const float* normals, int vertexCount);
  bool CalculateVertexNormal(gx_face3d_mesh_t* mesh);

  std::unique_ptr<BlendShapes> mBlendShapes;
  int mExpressionCount = 0;
  std::map<int, std::vector<float>> mWeights;
  std::map<int, std::vector<float>> mWeightFactors;
  std::map<int, std::vector<float>> mInitialWeights;
  std::map<int, bool> mWeightsChanged;
  gx_face3d_mesh_t mNormalMesh = {};

 private:
  // (1, 0, ..., 0) of the column count.
  std::vector<float> BaseWeights() const;
  // Loads when nothing is loaded; false (with the message) when that fails.
  bool EnsureLoaded(const char* message);
  // False (reported with the two formats) for a range outside the columns.
  bool CheckRange(int64_t start, int64_t count, bool baseIndexed, const char* format1, const char* format2);
  MeshBuffer* TargetBuffer();
};

}  // namespace gxrender
