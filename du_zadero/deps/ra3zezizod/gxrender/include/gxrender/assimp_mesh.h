// The engine's model asset: one model file imported with Assimp and converted
// into mesh buffers, legacy material records, a transform tree with its
// avatar table, per-node sub-mesh mappings and animation clips. Meshes and
// clips are held by shared pointers; queued imports co-own them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gxrender/asset_status.h"
#include "gxrender/math.h"
#include "gxrender/mesh_group.h"
#include "gxrender/model_layout.h"

struct aiScene;
struct aiNode;
struct aiAnimation;

namespace gxrender {

class CCacheResourceManager;
class CAssimpMesh;
struct LegacyMaterial;

// How strictly an added clip must fit the model's node tree.
enum gx3d_animation_check_policy_t : int32_t {
  GX3D_ANIMATION_CHECK_NONE = 0,
  GX3D_ANIMATION_CHECK_COLLECT = 1,   // channel names collected, nothing refused
  GX3D_ANIMATION_CHECK_CHAINS = 2,    // incompatible ancestor chains reported, clip kept
  GX3D_ANIMATION_CHECK_MISSING = 3,   // bones the model lacks listed, clip kept
  GX3D_ANIMATION_CHECK_STRICT = 4,    // listing, then the first incompatible chain refuses
};

// One node of the transform tree: local is the file's matrix made
// column-major, world = parent's world x local.
struct GXMeshNode {
  GXMeshNode(const std::string& name, const Mat4& local, GXMeshNode* parent);

  std::string name;
  Mat4 local;
  Mat4 world;
  GXMeshNode* parent = nullptr;
  std::vector<std::shared_ptr<GXMeshNode>> children;
};

struct GXAvatar {
  std::shared_ptr<GXMeshNode> root;
  // Every node's world transform; a later node (depth first) of the same name wins.
  std::map<std::string, Mat4> worldByName;
};

// A clip: the first animation of an imported file, or one of the model's own.
class AnimationData : public AssetStatus {
 public:
  AnimationData() = default;
  ~AnimationData() override;
  // Not ready while a load is pending; never ready without an animation.
  bool IsReady() override;

  aiAnimation* animation = nullptr;  // owned
  int32_t clipId = 0;
};

// The skeleton animator the conversion makes for skinned models
// (AssimpSceneAnimator unless a replacement is installed).
class SkeletonAnimatorBase {
 public:
  virtual ~SkeletonAnimatorBase() = default;
  // Every instance playing `animation` drops it (null allowed).
  virtual void RemoveAnimation(const aiAnimation* animation) = 0;
};
using SkeletonAnimatorFactory = std::unique_ptr<SkeletonAnimatorBase> (*)(aiScene* scene, CAssimpMesh* mesh,
                                                                            int index);
// Null restores the engine's own animator.
void SetSkeletonAnimatorFactory(SkeletonAnimatorFactory factory);
SkeletonAnimatorFactory GetSkeletonAnimatorFactory();

// Readers of ".smat2" material side documents, supplied by the scene-format
// layer. Records go to `out` (the caller owns them); false when the document
// did not parse or the file could not be read. None installed: no records.
struct SideMaterialReader {
  bool (*parse_materials)(CCacheResourceManager* manager, const unsigned char* data, uint32_t size,
                          std::vector<LegacyMaterial*>* out) = nullptr;
  bool (*parse_material_file)(CCacheResourceManager* manager, const std::string& directory,
                              const std::string& path, std::vector<LegacyMaterial*>* out) = nullptr;
};
void SetSideMaterialReader(const SideMaterialReader& reader);
SideMaterialReader GetSideMaterialReader();

class IMesh : public AssetStatus {
 public:
  using _model_layout = ModelLayout;

  IMesh();
  ~IMesh() override;

  virtual bool HasAnimator() const = 0;
  virtual uint32_t AddAnimationClip(const void* data, int64_t size, const std::string& name, bool fromMemory,
                                    gx3d_animation_check_policy_t policy) = 0;
  virtual int RemoveAnimationClipByName(const std::string& name) = 0;
  virtual int RemoveAnimationClipById(int clipId) = 0;
  virtual bool LoadMesh(const std::string& path, const _model_layout& layout, bool preTransform,
                        bool loadMaterials, bool fromMemory) = 0;

  std::unique_ptr<MeshGroup> meshGroup;  // never null
  std::shared_ptr<GXAvatar> avatar;
};

class CAssimpMesh : public IMesh {
 public:
  static constexpr uint32_t kInvalidClipId = 0xFFFFFFFFu;

  explicit CAssimpMesh(CCacheResourceManager* manager);
  ~CAssimpMesh() override;

  bool HasAnimator() const override { return animator != nullptr; }
  // The new clip's id (ids start at 1 and are never reused), the existing id
  // for a name already added, or kInvalidClipId while the mesh holds no
  // converted scene (or is still loading).
  uint32_t AddAnimationClip(const void* data, int64_t size, const std::string& name, bool fromMemory,
                            gx3d_animation_check_policy_t policy) override;
  // 0 removed, -4 no clip of that name, -1 the name's id has no clip.
  int RemoveAnimationClipByName(const std::string& name) override;
  // 0 removed, -4 no clip with that id.
  int RemoveAnimationClipById(int clipId) override;
  // Reads the material side file, then imports now or on the loader threads.
  // False only when a synchronous load set no scene.
  bool LoadMesh(const std::string& path, const _model_layout& layout, bool preTransform, bool loadMaterials,
                bool fromMemory) override;

  aiAnimation* GetAnimationById(int clipId);
  bool IsAnimationReady(int clipId);
  size_t GetAnimationCount() const;
  std::vector<int> GetAnimationClipIds() const;
  // The mapping of the node named `key` in any casing (SubmeshKey); a copy.
  std::shared_ptr<SubmeshMapping> GetSubmeshMapping(const std::string& key) const;

  bool CheckAnimationClip(const aiScene* clipScene, gx3d_animation_check_policy_t policy);
  // Same names at the same depths up to both roots; memoised per clip node name.
  static bool CompareNodeChains(const aiNode* clipNode, const aiNode* modelNode, std::map<std::string, bool>& memo);
  void AttachAnimationClip(aiScene* clipScene, AnimationData* clip);

  aiScene* scene = nullptr;  // owned by the resource cache
  std::mutex mutex;          // held while a loaded clip is attached
  std::vector<std::shared_ptr<AnimationData>> clips;
  std::map<std::string, uint32_t> clipIdsByName;
  uint32_t lastClipId = 0;
  std::string modelPath;
  SubmeshMap submeshMappings;
  std::unique_ptr<SkeletonAnimatorBase> animator;
  CCacheResourceManager* resourceManager = nullptr;

 private:
  AnimationData* FindClip(int clipId);
};

// Prints an imported scene to standard output (diagnostics only).
void DumpAssimpScene(const aiScene* scene);
// False when either is null; an empty suffix matches every text.
bool EndsWith(const char* text, const char* suffix);

}  // namespace gxrender
