// One node of a scene tree: name, object id, a local transform with cached
// local, world and inverse world matrices, at most one light, mesh
// renderer, skinned renderer and particle renderer (owned), spring-bone
// definitions with their per-instance working copies, colliders, and the
// particle-socket tables kept on the scene's first object. One tree serves
// up to ten instances of a render object, each updated and drawn with its
// own instance matrix. GL thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gxrender/math.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/scene_components.h"

namespace gxrender {

class CShader;
class DynamicBone;
class DynamicBoneCollider;
class MetaScene;
struct GXMeshNode;

class GameObject {
 public:
  explicit GameObject(MetaScene* scene);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  // Components first, then the children (the whole subtree).
  virtual ~GameObject();

  // ---- components ----
  Light* GetOrCreateLight();
  MeshRenderer* GetOrCreateMeshRenderer();
  SkinnedMeshRenderer* GetOrCreateSkinnedMeshRenderer();
  ParticleSystemRenderer* GetOrCreateParticleSystemRenderer();
  // Takes ownership (replacing any renderer held); how clones receive theirs.
  void AdoptMeshRenderer(MeshRenderer* renderer);
  void AdoptSkinnedMeshRenderer(MeshRenderer* renderer);
  void AdoptParticleSystemRenderer(ParticleSystemRenderer* renderer);
  Light* light() const { return light_.get(); }
  MeshRenderer* meshRenderer() const { return meshRenderer_.get(); }
  MeshRenderer* skinnedRenderer() const { return skinnedRenderer_.get(); }
  ParticleSystemRenderer* particleRenderer() const { return particleRenderer_.get(); }

  // ---- copies ----
  // A new object of the same scene appended to this one's parent.
  GameObject* Clone();
  void CopyFrom(const GameObject& source);
  GameObject* DeepClone();

  // ---- hierarchy ----
  // False (reported) for this object itself or one of its descendants;
  // a null parent changes nothing.
  bool SetParent(GameObject* parent);
  bool AddChild(GameObject* child) { return child && child->SetParent(this); }
  void DetachFromParent();
  // Out of range: nothing.
  void RemoveChildAt(size_t index);
  void DeleteChildren();
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* FindByPath(const std::string& path);
  GameObject* FindById(int32_t id);
  std::vector<GameObject*> CollectSubtree(bool recursive);
  MeshRenderer* FindMeshRenderer();
  MeshRenderer* FindSkinnedMeshRenderer();
  void CollectMeshRenderers(std::vector<MeshRenderer*>& out);
  void CollectSkinnedMeshRenderers(std::vector<MeshRenderer*>& out);
  bool IsReady(bool recursive);
  bool NeedsShadowMap();
  bool IsHead() const { return name == "head"; }
  int32_t FindChildIdByName(const std::string& childName) const;

  // ---- transforms ----
  void ResetTransform();
  void ResetTransformRecursive();
  void MarkTransformChanged();
  void MarkSubtreeStale();
  void SetLocalTransform(const Vec3& t, const Quat& r, const Vec3& s);
  void SetLocalMatrix(const Mat4& m);
  void SetWorldMatrix(const Mat4& m);
  const Mat4& GetLocalMatrix();
  const Mat4& GetWorldMatrix();
  // A world matrix computed outside the tree (the scene's update under its
  // parent matrix) is kept as it is, beside the unchanged local transform,
  // with its inverse; the next transform change recomputes both.
  void StoreWorldMatrix(const Mat4& m);
  const Mat4& GetInverseWorldMatrix();
  const Mat4& GetInitialWorldMatrix();
  const Mat4& GetInitialInverseWorldMatrix();
  const Mat4& GetEmitterMatrix() const { return emitterMatrix_; }
  void SetEmitterMatrix(const Mat4& m) { emitterMatrix_ = m; }
  Vec3 GetWorldScale();
  Mat4 GetParentWorldMatrix();
  Vec3 GetWorldPosition() const { return Vec3(world_[12], world_[13], world_[14]); }
  Mat4 ComputeLocalMatrix() const;
  void UpdateMatrices();
  uint64_t MakeInstanceKey(uint32_t instance) const {
    return (uint64_t(instance) << 32) | uint64_t(uint32_t(objectId));
  }

  // ---- frame ----
  void Update(const Mat4& instanceMatrix, int32_t particleSwitch, uint32_t instance, int frameIndex, double t);
  void UpdateDynamicBoneWorldMatrix(const Mat4& matrix, uint32_t instance);
  void SimulateParticles(const Mat4& matrix, double t);
  void ApplyDynamicBones(uint32_t instance);
  void Draw(const RenderContext* context, const Mat4& instanceMatrix, int pass, uint32_t instance);
  void DrawWithoutParent(const RenderContext* context, const Mat4& matrix, int pass, uint32_t instance);
  void DrawShadowCasters(const RenderContext* context, const Mat4& instanceMatrix, uint32_t instance);
  void DrawOccluders(const RenderContext* context, const void* a, const void* b, const Mat4& matrix);
  // The occlusion pass of a render object bound to this node: the caller's
  // program (in use), its camera's view and projection, and the slot matrix.
  void DrawOccluders(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& matrix);
  void DrawParticlesWithMatrix(const RenderContext* context, const Mat4& matrix, uint32_t flags, uint32_t instance);
  void ComputeBounds();

  // ---- animation forwarding ----
  void SetAnimationIndex(int clip, uint32_t instance, double fadeSeconds);
  void PlayAnimation(uint32_t instance, bool restart, bool loop, float now);
  void SetAnimationProgress(uint32_t instance, float percent);
  void StopAnimation(uint32_t instance, int unused);
  void SetAnimationIndexAndPlay(int clip, uint32_t instance, bool restart, bool loop, float now);
  void RetainAnimationInstances(const std::vector<uint32_t>& ids);

  // ---- particle sockets (tables of the scene's first object) ----
  void AppendSocketList(const std::vector<std::pair<int32_t, std::string>>& pairs);
  void MergeSocketNames(const std::map<int32_t, std::string>& names);
  void SetSocketOffset(const std::pair<std::string, std::string>& key, const Mat4& m);
  Mat4 GetSocketOffset(const std::pair<std::string, std::string>& key) const;
  void RecordSkinnedMatrix(uint64_t key, const Mat4& m);
  void RegisterSocketParticle(GameObject* child);
  Mat4 ComputeSocketMatrix(uint32_t instance, const Mat4& m);
  void UpdateSocketParticles(const Mat4& m, int32_t particleSwitch, uint32_t instance, bool simulate, double t);

  // ---- spring bones and colliders ----
  void AddDynamicBone(const std::shared_ptr<DynamicBone>& bone);
  void PrepareDynamicBoneInstances(uint32_t instance, const Mat4& instanceMatrix);
  std::vector<std::shared_ptr<DynamicBone>> GetDynamicBones(uint32_t instance) const;
  void AddCollider(const std::shared_ptr<DynamicBoneCollider>& collider) { colliders_.push_back(collider); }
  const std::vector<std::shared_ptr<DynamicBoneCollider>>& GetColliders() const { return colliders_; }

  // Once: a child object per imported node (name and decomposed matrix).
  void BuildFromNodeTree(const std::shared_ptr<GXMeshNode>& root);

  // ---- fields the scene reader and the engine set ----
  bool rootOnly = false;
  int32_t objectId = 0;
  int32_t parentIndex = -1;
  std::string name;
  bool excluded = false;
  bool active = true;
  BoundingBox bounds;
  Vec3 scale{1, 1, 1};
  Quat rotation;
  Vec3 translation;
  bool socket = false;
  bool occluder = false;
  bool shadow = false;
  GameObject* root = nullptr;  // the scene's first object; null on that one and on clones
  int32_t skinnedObjectId = 0;
  MetaScene* scene() const { return scene_; }
  bool local_stale() const { return localStale_; }
  bool world_stale() const { return worldStale_; }
  GameObject* builtFirstChild = nullptr;
  std::vector<GameObject*> builtObjects;

  // Root tables (read on the first object).
  std::vector<std::pair<int32_t, std::string>> socketList;
  std::map<int32_t, std::string> socketNames;
  std::map<std::pair<std::string, std::string>, Mat4> socketOffsets;
  std::map<int32_t, GameObject*> socketParticles;
  std::map<uint64_t, Mat4> skinnedMatrices;

 private:
  GameObject* Tables() { return root ? root : this; }
  const GameObject* Tables() const { return root ? root : this; }
  void UpdateNode(const Mat4& instanceMatrix, const Mat4& parentMatrix, int32_t particleSwitch, uint32_t instance,
                  int frameIndex, double t);
  void DrawFrom(const RenderContext* context, const Mat4& instanceMatrix, const Mat4& parentDraw, int pass,
                uint32_t instance);
  MeshRenderer* SkinnedRendererForBones();

  Mat4 local_;
  Mat4 emitterMatrix_;
  Mat4 world_;
  Mat4 inverseWorld_;
  Vec3 worldScale_{1, 1, 1};
  bool initialCaptured_ = false;
  Mat4 initialWorld_;
  Mat4 initialInverseWorld_;
  bool localStale_ = true;
  bool worldStale_ = true;
  bool built_ = false;
  std::unique_ptr<Light> light_;
  std::unique_ptr<MeshRenderer> meshRenderer_;
  std::unique_ptr<MeshRenderer> skinnedRenderer_;
  std::unique_ptr<ParticleSystemRenderer> particleRenderer_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;  // owned
  MetaScene* scene_;
  std::vector<std::map<int32_t, std::shared_ptr<DynamicBone>>> dynamicBones_;
  std::vector<std::shared_ptr<DynamicBoneCollider>> colliders_;
};

}  // namespace gxrender
