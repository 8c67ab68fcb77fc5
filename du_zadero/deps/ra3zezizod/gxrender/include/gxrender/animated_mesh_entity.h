// The legacy skinned entity: draws an imported skinned model for any number
// of instances, each with its own skeleton and clip playback, skinning each
// sub-mesh on the GPU (up to boneLimit bones) or on the CPU. Keeps a small
// play state per instance (once, loop, held, stopped) with a callback on
// start and stop. GL thread only; every operation re-checks that the model
// has loaded and caches its animator on first success.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"

struct aiMesh;
struct aiNode;

namespace gxrender {

class SkinnedMeshRenderer;

struct AnimPlayState {
  uint64_t key = 0;
  int32_t state = 0;  // 0 stopped, 1 once, 2 loop, 3 held
  float startTime = 0.0f;
  float currentTime = 0.0f;
  float lastTime = 0.0f;
  float stopTime = 0.0f;
  int32_t lastStepFrame = -1;
  int32_t lastAdvanceFrame = -1;
};

struct AnimationEventSource {
  uint64_t instance;
  void* context;
};
// event 0: Play changed the state; 3: playback stopped.
using AnimationCallback = void (*)(const AnimationEventSource* source, int event, int clipId, const char* clipName,
                                   void* userData);

class CAnimatedMeshEntity : public CMeshEntity {
 public:
  static constexpr int kDefaultBoneLimit = 60;

  CAnimatedMeshEntity(std::shared_ptr<CAssimpMesh> mesh, void* settings);
  ~CAnimatedMeshEntity() override;

  // ---- clips and playback ----
  void SetUseRealTime(bool flag);
  int AddAnimationClip(const void* data, int64_t size, const std::string& name, bool fromMemory,
                       gx3d_animation_check_policy_t policy);
  int RemoveAnimationClip(int clipId);
  bool Animate(int clipId, uint32_t instanceId, const std::vector<float>& weights, double fadeSeconds);
  bool AnimateWithRendererWeights(int clipId, uint32_t instanceId, double fadeSeconds);
  void Play(uint64_t key, bool restart, bool loop, float now);
  int SetPlayPercent(uint64_t key, float percent);
  void Stop(uint64_t key);
  bool IsPlaying(uint64_t key);
  void UpdateInstance(uint64_t key, int frameIndex, float time);
  virtual void AdvanceInstanceClock(uint64_t key, int frameIndex, float time);
  void RetainInstances(const std::vector<uint32_t>& ids);
  AnimationCallback SetAnimationCallback(void* context, AnimationCallback callback, void* userData);
  // Null when the key has no play state.
  const AnimPlayState* FindPlayState(uint64_t key) const;

  // ---- bones ----
  void SetDynamicBoneWorldMatrix(const Mat4& m, uint32_t instanceId);
  void SetBoneUserTransform(uint32_t instanceId, const std::string& bone, const Mat4& m);
  void GetRelativeBoneTransforms(const std::string& attachName, const std::string& referenceBone, uint32_t id,
                                 std::map<std::string, AssimpSceneAnimator::Attachment>& attachments);
  void SetBoneOffsetTranslations(const std::shared_ptr<SubmeshMapping>& mapping,
                                 const std::map<std::string, Vec3>& translations);
  // Particle sockets of this entity's model for one instance: every entry
  // of `transforms` keyed (mesh, socket bone) becomes the bone's world
  // matrix relative to the reference node (the drawn sub-mesh's node), as
  // GetRelativeBoneTransforms computes it. Entries of other meshes, and
  // sockets that name no bone of the instance, keep their matrix.
  void WriteSocketTransforms(const std::string& mesh, const std::string& referenceNode, uint32_t instance,
                             std::map<std::pair<std::string, std::string>, Mat4>& transforms);

  // ---- drawing (one instance per call) ----
  void DrawScene(const RenderContext* context, int passIndex, uint32_t instanceId);
  void DrawSceneShadow(const RenderContext* context, uint32_t instanceId);
  void DrawNode(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping, LegacyMaterial* legacy,
                StandardMaterialDef* standard, ToonMaterialDef* toon, const Mat4& model, int passIndex,
                uint32_t instanceId);
  void DrawNodeWithMaterial(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping,
                            BaseMaterial* material, const Mat4& model, int passIndex, uint32_t instanceId);
  void DrawNodeShadow(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping,
                      LegacyMaterial* legacy, StandardMaterialDef* standard, const Mat4& model, uint32_t instanceId);
  void DrawNodeShadowWithMaterial(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& mapping,
                                  BaseMaterial* material, const Mat4& model, uint32_t instanceId);
  // The static entity's slots route to the skinned draws.
  void DrawPass(const RenderContext* context, int pass, int instance) override {
    DrawScene(context, pass, static_cast<uint32_t>(instance));
  }
  void DrawShadowCaster(const RenderContext* context) override { DrawSceneShadow(context, 0); }
  void DrawMeshes(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                  LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon, const Mat4& model,
                  int pass, int instance) override {
    DrawNode(context, selection, legacy, standard, toon, model, pass, static_cast<uint32_t>(instance));
  }
  void DrawMeshesWithMaterial(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                              BaseMaterial* material, const Mat4& model, int pass, int instance) override {
    DrawNodeWithMaterial(context, selection, material, model, pass, static_cast<uint32_t>(instance));
  }
  void DrawShadowCasterMeshes(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                              LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef*,
                              const Mat4& model) override {
    DrawNodeShadow(context, selection, legacy, standard, model, 0);
  }
  void DrawShadowCasterMeshesWithMaterial(const RenderContext* context,
                                          const std::shared_ptr<SubmeshMapping>& selection, BaseMaterial* material,
                                          const Mat4& model) override {
    DrawNodeShadowWithMaterial(context, selection, material, model, 0);
  }

  // ---- bounds ----
  void UpdateBoundingBox() override;
  void ExtendBoundsWithNode(const SubmeshMapping& mapping, const Mat4& nodeWorld, BoundingBox& box);

  // Linear-blend skinning of source into destination (resized to match):
  // an index outside the palette (or not finite) is reported and its weight
  // written as 0. positionsOnly leaves normal, tangent and bitangent alone.
  static void SkinVertices(const std::vector<Vertex>& source, const std::vector<Mat4>& palette, bool positionsOnly,
                           std::vector<Vertex>& destination);

  AssimpSceneAnimator* animator() { return Animator(); }
  // The imported mesh and buffer at a mesh index of a ready model: false
  // when either is missing or the mesh has no bones; an index outside the
  // scene or the mesh group is reported with pastMessage (two counts).
  bool SkinnedSubmesh(int index, const char* pastMessage, const aiMesh*& mesh, MeshBuffer*& buffer) const;
  Mat4 instanceTransform;
  int32_t boneLimit = kDefaultBoneLimit;
  SkinnedMeshRenderer* skinnedRenderer = nullptr;

 private:
  // The cached animator of a ready model, or null.
  AssimpSceneAnimator* Animator();
  AnimPlayState* GetPlayState(uint64_t key, float time);
  // By key: callbacks may remove play states while these run.
  void StepPlayback(uint64_t key, int frameIndex);
  void StopPlayback(uint64_t key);
  void Notify(uint64_t key, int event);
  // CPU skinning of one sub-mesh into its GL vertex buffer.
  void SkinOnCpu(const SubmeshMapping& mapping, size_t slot, uint32_t instanceId, MeshBuffer& buffer);
  const aiMesh* SkinnedMeshAt(int index) const;
  // Pre-order over the imported nodes, children in order, with world =
  // parent world x transformation from `top` above the root.
  void WalkScene(const Mat4& top, const std::function<void(const aiNode*, const Mat4&)>& visit) const;

  AssimpSceneAnimator* animator_ = nullptr;
  std::vector<Vertex> skinnedVertices_;
  std::map<uint64_t, AnimPlayState> playStates_;
  AnimationCallback callback_ = nullptr;
  void* callbackContext_ = nullptr;
  void* userData_ = nullptr;
};

// The mapping of an imported node (its name and mesh indices).
std::shared_ptr<SubmeshMapping> MappingOfNode(const aiNode* node);

}  // namespace gxrender
