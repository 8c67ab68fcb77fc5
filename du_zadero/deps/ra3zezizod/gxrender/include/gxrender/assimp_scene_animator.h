// Per-instance skeletons of an imported, skinned model: every instance id
// gets its own tree of nodes copied from the imported hierarchy (instance 0,
// the template, from construction on), with bone lookup, overrides, skinning
// palettes, disabled bones, spring-bone evaluators, and the clip playback
// with loop count and cross-fade. GL thread only; no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/math.h"
#include "gxrender/node_transform.h"

struct aiNode;

namespace gxrender {

class BoneEvaluator;
class DynamicBoneColliderBase;

struct SceneAnimNode {
  SceneAnimNode(const std::string& name, const aiNode* source, SceneAnimNode* parent);
  SceneAnimNode(const SceneAnimNode&) = delete;
  SceneAnimNode& operator=(const SceneAnimNode&) = delete;
  // Frees the subtree without recursion.
  ~SceneAnimNode();

  // world = parent.world · (local · user) · override. Skipped nodes stay.
  void UpdateTransform();
  // UpdateTransform on the root, then down the path to this node.
  void UpdateTransformFromRoot();
  // skip off, local back to the bind pose, user identity, for the subtree.
  void ResetSubtree();
  // The imported node's transformation (the identity without one).
  Mat4 BindLocal() const;

  std::string name;
  const aiNode* source = nullptr;
  SceneAnimNode* parent = nullptr;
  bool skip = false;
  std::vector<SceneAnimNode*> children;  // owned
  Mat4 local;
  Mat4 world;
  Mat4 override_;
  Mat4 user;
  // The interpolate factor: weighs the animated rotation against the
  // identity when a clip's pose is applied (1 keeps it, 0 removes it).
  float weight = 1.0f;
};

// What a spring-bone evaluator is configured from.
struct SpringBoneConfig {
  double params[6] = {0, 0, 0, 0, 0, 0};
  std::string rootBoneName;
  uint64_t value = 0;
  std::vector<std::shared_ptr<DynamicBoneColliderBase>> colliders;
  std::vector<std::string> colliderNames;
};

// Cross-fade of one instance from the pose shown towards a new clip's first frame.
struct AnimCrossFade {
  static constexpr int kMorphWeights = 52;
  double duration = 0.0;
  AssimpAnimEvaluator* target = nullptr;  // owned by the instance's evaluator entry
  std::map<std::string, LocalTransform> targetPose;
  std::map<std::string, LocalTransform> sourcePose;
  std::vector<float> sourceWeights;
  std::map<std::string, LocalTransform> blendedPose;
  std::vector<float> blendedWeights;  // empty until the first blend step
  bool active = true;
};

class AssimpSceneAnimator : public SkeletonAnimatorBase {
 public:
  using NodeIndex = std::map<std::string, SceneAnimNode*>;

  AssimpSceneAnimator(const aiScene* scene, CAssimpMesh* owner, int initialClipId);
  ~AssimpSceneAnimator() override;
  AssimpSceneAnimator(const AssimpSceneAnimator&) = delete;
  AssimpSceneAnimator& operator=(const AssimpSceneAnimator&) = delete;

  // ---- instances and nodes ----
  bool CreateInstance(uint32_t id);
  bool HasInstance(uint32_t id) const { return mSkeletonInstanceList.count(id) != 0; }
  void DestroyInstance(uint32_t id);
  void DestroyInstancesPlaying(const aiAnimation* animation);
  void RemoveAnimation(const aiAnimation* animation) override { DestroyInstancesPlaying(animation); }
  SceneAnimNode* GetInstanceRootNode(uint32_t id);
  SceneAnimNode* FindBoneNode(const std::string& name, uint32_t id) const;
  size_t GetInstanceCount() const { return mSkeletonInstanceList.size(); }
  const NodeIndex* GetNodeIndex(uint32_t id) const;

  // ---- transforms ----
  void UpdateInstanceTransforms(uint32_t id, int unused = 0);
  void UpdateAllInstances();
  Mat4 GetBoneWorldTransform(const std::string& name, uint32_t id) const;
  Mat4 GetBoneLocalTransform(const std::string& name, uint32_t id) const;
  bool GetBindLocalTransform(uint32_t id, const std::string& name, bool withOverride, Mat4& out) const;
  bool GetBindWorldTransform(uint32_t id, const std::string& name, bool withOverride, Mat4& out) const;
  void SetBoneWorldTransform(const std::string& name, const Mat4& world, uint32_t id);
  void SetBoneOverrides(const std::map<std::string, Mat4>& overrides, uint32_t id, bool relativeToBind);
  void SetAllBoneLocalTransforms(const std::map<std::string, Mat4>& locals, uint32_t id);
  SceneAnimNode* SetBoneUserTransform(uint32_t id, const std::string& name, const Mat4& m);
  void ResetBoneTransforms(uint32_t id, const std::vector<std::string>& keep);
  std::map<std::string, LocalTransform> GetBoneLocalPoses(uint32_t id) const;
  std::map<std::string, LocalTransform> GetBindPoseTransforms() const;
  struct Attachment {
    std::string boneName;
    Mat4 matrix;
  };
  void GetRelativeBoneTransforms(const std::string& attachName, const std::string& referenceBone, uint32_t id,
                                 std::map<std::string, Attachment>& attachments) const;

  // ---- skinning ----
  // settingValue: the entity's setting record value, null without one.
  // A slot or mesh index outside the mapping or scene gives an empty palette.
  const std::vector<Mat4>& ComputeSkinMatrices(const SubmeshMapping& mapping, const double* settingValue,
                                               uint32_t id, size_t slot);
  // Rows 0..2 of every skin matrix, 12 floats a bone.
  const std::vector<float>& ComputePackedSkinMatrices(const SubmeshMapping& mapping, const double* settingValue,
                                                      uint32_t id, size_t slot);

  // ---- bones with animation switched off ----
  void DisableBoneAnimation(const std::string& name, uint32_t id) { disabledBones_[id].insert(name); }
  bool EnableBoneAnimation(const std::string& name, uint32_t id);
  bool IsBoneAnimationDisabled(const std::string& name, uint32_t id) const;
  void ClearDisabledBones(uint32_t id);

  // ---- spring bones ----
  bool HasSpringBones(uint32_t id) const;
  bool StopSpringBones(uint32_t id);
  bool RestartSpringBones(uint32_t id);
  void ResetAllSpringBones();
  void SetSpringBoneWorldMatrix(const Mat4& m, uint32_t id);
  void AddSpringBone(const SpringBoneConfig& config);
  const std::vector<std::unique_ptr<BoneEvaluator>>* GetSpringBones(uint32_t id) const;
  void OnAnimated(uint64_t, int, double) {}
  void OnSpringBoneMatrixSet() {}

  // ---- clips ----
  bool SetAnimation(int clipId, uint32_t id, const float* weights, size_t count, double fadeSeconds);
  void SetUseRealTime(bool flag, uint32_t id);
  void SetLoopNum(uint32_t id, int loopNum);
  void Animate(uint64_t key, int unused, double time);
  void RestartClip(uint64_t key);
  bool IsClipFinished(uint32_t id, float time) const;
  float GetClipLength(uint32_t id) const;
  int GetCurrentClipId(uint32_t id) const;
  std::string GetClipName(int clipId) const;
  std::string GetCurrentClipName(uint32_t id) const;
  bool HasInstanceMorphWeights(uint32_t id) const;
  bool GetInstanceMorphWeights(int channel, uint32_t id, std::map<int, float>& out) const;
  int FindFirstMorphChannel(const std::string& name) const;
  AssimpAnimEvaluator* GetEvaluator(uint32_t id) const;
  // The entry the root-bone query inserts: present, possibly without evaluator.
  std::unique_ptr<AssimpAnimEvaluator>& EvaluatorEntry(uint32_t id) { return evaluators_[id]; }
  const AnimCrossFade* GetCrossFade(uint32_t id) const;

  const aiScene* scene() const { return scene_; }
  CAssimpMesh* owner() const { return owner_; }

 private:
  SceneAnimNode* BuildTree(const aiNode* node, SceneAnimNode* parent, NodeIndex& index);
  void StartCrossFade(AssimpAnimEvaluator* previous, uint32_t id, AssimpAnimEvaluator* next, const float* weights,
                      size_t count, double seconds);
  void ApplyPose(uint32_t id, std::map<std::string, LocalTransform>& pose);
  void BlendStep(AnimCrossFade& fade, double t);

  const aiScene* scene_;
  CAssimpMesh* owner_;
  std::map<uint32_t, SceneAnimNode*> mSkeletonInstanceList;
  std::map<uint32_t, NodeIndex> nodesByName_;
  std::map<uint32_t, std::unique_ptr<AssimpAnimEvaluator>> evaluators_;
  std::map<uint32_t, std::unique_ptr<AnimCrossFade>> crossFades_;
  std::map<uint32_t, int32_t> clipIds_;
  std::map<uint32_t, std::vector<std::unique_ptr<BoneEvaluator>>> springBones_;
  std::map<uint32_t, std::unordered_set<std::string>> disabledBones_;
  bool useRealTime_ = true;
  std::vector<Mat4> skinMatrices_;
  std::vector<float> packedSkinMatrices_;
  uint32_t templateInstance_ = 0;
};

// Makes the engine's animator for a loaded skinned model.
std::unique_ptr<SkeletonAnimatorBase> MakeSceneAnimator(aiScene* scene, CAssimpMesh* mesh, int clipId);

}  // namespace gxrender
