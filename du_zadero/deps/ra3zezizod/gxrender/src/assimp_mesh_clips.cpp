// Animation clips of an imported mesh: adding clips from files or memory
// blocks with a fit check against the model's node tree, and removing them.
#include <assimp/scene.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {

// Iterative: clip files are not trusted to be shallow.
const aiNode* FindNodeByName(const aiNode* root, const char* name) {
  std::vector<const aiNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const aiNode* node = stack.back();
    stack.pop_back();
    if (std::strcmp(node->mName.C_Str(), name) == 0) return node;
    if (!node->mChildren) continue;
    // Children are pushed last to first, so the first child is popped first. Among nodes of the
    // same name, the first in depth-first order is found.
    for (unsigned i = node->mNumChildren; i-- > 0;) {
      if (node->mChildren[i]) stack.push_back(node->mChildren[i]);
    }
  }
  return nullptr;
}

// Both nodes must be non-null; CompareNodeChains tests them before calling.
bool SameName(const aiNode* a, const aiNode* b) {
  return a->mName.length == b->mName.length && std::memcmp(a->mName.data, b->mName.data, a->mName.length) == 0;
}

// Deleting a slot that was nulled does nothing, so an animation already taken out survives.
// Clearing the array pointer and the count keeps the scene's destructor from freeing them again.
void FreeRemainingAnimations(aiScene* scene) {
  if (scene->mAnimations) {
    for (unsigned i = 0; i < scene->mNumAnimations; ++i) delete scene->mAnimations[i];
  }
  delete[] scene->mAnimations;
  scene->mAnimations = nullptr;
  scene->mNumAnimations = 0;
}

}  // namespace

// Returns the id as soon as the clip is registered; IsAnimationReady tells whether its animation
// has arrived. A name that is already registered yields its existing id without a new load.
uint32_t CAssimpMesh::AddAnimationClip(const void* data, int64_t size, const std::string& clipName, bool fromMemory,
                                       gx3d_animation_check_policy_t policy) {
  // A loader thread writes the scene until the mesh is ready.
  if (!IsReady() || !scene) {
    GX3D_REPORT("==== de3rido error ==== inner assimp scene null in AddAnimationClip");
    return kInvalidClipId;
  }
  auto known = clipIdsByName.find(clipName);
  if (known != clipIdsByName.end()) {
    GX3D_REPORT("==== de3rido error ==== animation %s has already been loaded with clipid %d", clipName.c_str(),
                static_cast<int>(known->second));
    return known->second;
  }
  // Ids come from the counter that ConvertScene also uses for the model's embedded clips. With the
  // counter at 2, the next clip gets 3, and removing a clip does not free its id for reuse.
  const uint32_t id = ++lastClipId;
  auto clip = std::make_shared<AnimationData>();
  clip->clipId = static_cast<int32_t>(id);
  clips.push_back(clip);
  clipIdsByName[clipName] = id;

  // The queued task co-owns the clip; the mesh may go away meanwhile.
  std::weak_ptr<AssetStatus> weak_mesh = weak_from_this();
  // False when no shared_ptr holds the mesh. The completion step then cannot notice a release, so
  // the owner must keep the mesh alive until the load has finished.
  const bool mesh_shared = !weak_mesh.expired();
  CAssimpMesh* self = this;
  auto complete = [weak_mesh, mesh_shared, self, policy](void* imported, AssetStatus* asset) -> bool {
    // Takes ownership of the imported scene, so every return below frees it together with whatever
    // animations are still in it.
    std::unique_ptr<aiScene> clip_scene(static_cast<aiScene*>(imported));
    auto* target = dynamic_cast<AnimationData*>(asset);
    if (!target) {
      GX3D_REPORT("==== de3rido error ==== load animation clip nullptr asset ptr");
      return false;
    }
    // Any earlier animation is dropped first. Nulling the pointer matters because the failure
    // returns below leave the clip as it is, and its destructor deletes whatever the pointer
    // holds.
    delete target->animation;
    target->animation = nullptr;
    if (!clip_scene || clip_scene->mNumAnimations == 0 || !clip_scene->mAnimations) {
      GX3D_REPORT("==== de3rido error ==== load animation clip from memory trunk scene failed");
      return false;
    }
    // The locked pointer is kept until the step returns, so the mesh cannot be destroyed while
    // self is checking and attaching.
    std::shared_ptr<AssetStatus> hold = weak_mesh.lock();
    if (mesh_shared && !hold) {
      GX3D_REPORT("==== de3rido error ==== load animation clip %s: its model was released", target->name.c_str());
      return false;
    }
    if (!self->CheckAnimationClip(clip_scene.get(), policy)) {
      GX3D_REPORT("==== de3rido error ==== check animation clip failed.");
      return false;
    }
    self->AttachAnimationClip(clip_scene.get(), target);
    return true;
  };

  // Without a manager the clip stays registered under its id, but no load is started for it.
  if (!resourceManager) return id;
  if (data && fromMemory) {
    // The size is narrowed to int for the import call, so anything above INT_MAX is refused here.
    // The id is still returned, although nothing is loaded.
    if (size <= 0 || size > INT_MAX) {
      GX3D_REPORT("==== de3rido error ==== animation clip %s has an unusable size %lld", clipName.c_str(),
                  static_cast<long long>(size));
      return id;
    }
    resourceManager->LoadAssimpMeshFromMemoryNoCached(data, static_cast<int>(size), clipName, false, false, complete,
                                                      clip.get());
  } else {
    // Also reached when data is given but fromMemory is false; clipName then serves as the file
    // path.
    resourceManager->LoadAssimpMeshNoCached(clipName, false, false, complete, clip.get());
  }
  return id;
}

// The result is false in two cases only: a null clip scene under a policy other than NONE, or an
// incompatible chain under STRICT. The MISSING and CHAINS policies report what they find and let
// the clip through.
bool CAssimpMesh::CheckAnimationClip(const aiScene* clipScene, gx3d_animation_check_policy_t policy) {
  if (policy == GX3D_ANIMATION_CHECK_NONE) return true;
  if (!clipScene) return false;
  const aiNode* model_root = scene ? scene->mRootNode : nullptr;
  std::vector<std::string> missing;
  std::set<std::string> names;
  for (unsigned a = 0; clipScene->mAnimations && a < clipScene->mNumAnimations; ++a) {
    const aiAnimation* animation = clipScene->mAnimations[a];
    if (!animation || !animation->mChannels) continue;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = animation->mChannels[c];
      if (!channel) continue;
      const char* node_name = channel->mNodeName.C_Str();
      // Skips the helper nodes that Assimp's FBX importer generates, and channels whose node is
      // absent from the clip's own tree, since those have no parent chain to compare.
      if (std::strstr(node_name, "$AssimpFbx$") || !FindNodeByName(clipScene->mRootNode, node_name)) continue;
      // A name may be listed once per channel here, while the set below keeps it once for the
      // chain check.
      if (!FindNodeByName(model_root, node_name)) missing.emplace_back(node_name);
      names.insert(node_name);
    }
  }
  const bool list_missing = policy == GX3D_ANIMATION_CHECK_MISSING || policy == GX3D_ANIMATION_CHECK_STRICT;
  if (list_missing && !missing.empty()) {
    GX3D_REPORT("==== de3rido error ==== there're %zu bones missed in base scene ==>", missing.size());
    for (const std::string& name : missing) GX3D_REPORT("==== de3rido error ==== %s", name.c_str());
    GX3D_REPORT("==== de3rido error ==== ==< end of bone name check");
  }
  // A missing bone is not refused at this point. Under STRICT it fails in the loop below, where
  // its model node is null and the chains cannot match.
  if (policy != GX3D_ANIMATION_CHECK_CHAINS && policy != GX3D_ANIMATION_CHECK_STRICT) return true;
  // Shared by all names of this call: bones under the same ancestors reuse the verdict for the
  // common part of the chain instead of walking to the root again.
  std::map<std::string, bool> memo;
  for (const std::string& name : names) {
    auto it = memo.find(name);
    const bool compatible =
        it != memo.end() ? it->second
                         : CompareNodeChains(FindNodeByName(clipScene->mRootNode, name.c_str()),
                                             FindNodeByName(model_root, name.c_str()), memo);
    if (compatible) continue;
    GX3D_REPORT("==== de3rido error ==== Error occured adding animation clip, incompatible tree structure at node %s",
                name.c_str());
    if (policy == GX3D_ANIMATION_CHECK_STRICT) return false;
  }
  return true;
}

// Two chains match when every ancestor has the same name and both end together. For clip chain
// hand, arm, root against model chain hand, arm, hips, the third step differs, so hand and arm are
// both recorded as false.
bool CAssimpMesh::CompareNodeChains(const aiNode* a, const aiNode* b, std::map<std::string, bool>& memo) {
  // Walks both chains upwards; every clip node passed takes the chain's result.
  std::vector<const aiNode*> passed;
  bool result = false;
  for (;;) {
    if (!a && !b) {
      result = true;
      break;
    }
    // The clip's chain ended first, so the model has extra ancestors above the matched part and
    // result stays false.
    if (!a) break;
    // The length test bounds the walk: after kMaxNodeDepth matching nodes the chain counts as
    // incompatible.
    if (!b || !SameName(a, b) || passed.size() >= static_cast<size_t>(kMaxNodeDepth)) {
      memo[a->mName.C_Str()] = false;
      break;
    }
    // An ancestor judged earlier settles the rest of the chain, so the walk stops with its result.
    auto it = memo.find(a->mName.C_Str());
    if (it != memo.end()) {
      result = it->second;
      break;
    }
    passed.push_back(a);
    a = a->mParent;
    b = b->mParent;
  }
  for (const aiNode* node : passed) memo[node->mName.C_Str()] = result;
  return result;
}

// Needs a scene with at least one animation slot, which the completion step has tested. The first
// animation moves to the clip; the others are deleted once the lock is released.
void CAssimpMesh::AttachAnimationClip(aiScene* clipScene, AnimationData* clip) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (clipScene->mNumAnimations != 1) {
      GX3D_REPORT("==== de3rido error ==== Load an animation %s with %d clips, only took first one", clip->name.c_str(),
                  static_cast<int>(clipScene->mNumAnimations));
    }
    aiAnimation* animation = clipScene->mAnimations[0];
    clip->animation = animation;
    // In this mode position keys survive only on the "Bip001" channel. Other channels keep their
    // rotation and scaling keys, so those bones turn but are not moved by the clip.
    if (animation && animation->mChannels && RootPositionOnly()) {
      for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        aiNodeAnim* channel = animation->mChannels[c];
        if (!channel || channel->mNumPositionKeys == 0 || std::strcmp(channel->mNodeName.C_Str(), "Bip001") == 0) {
          continue;
        }
        delete[] channel->mPositionKeys;
        // Pointer and count are cleared together; a count left above zero would send readers to
        // freed keys.
        channel->mPositionKeys = nullptr;
        channel->mNumPositionKeys = 0;
      }
    }
    // The clip owns this animation now. Without the null, the cleanup below would delete it while
    // the clip still points to it.
    clipScene->mAnimations[0] = nullptr;
  }
  FreeRemainingAnimations(clipScene);
}

// Returns 0 on success, -4 for an unknown name, and -1 when the name is registered but no clip
// carries its id.
int CAssimpMesh::RemoveAnimationClipByName(const std::string& clipName) {
  auto it = clipIdsByName.find(clipName);
  if (it == clipIdsByName.end()) {
    GX3D_REPORT("==== de3rido error ==== animation with name #%s not found.", clipName.c_str());
    return -4;
  }
  // The id is copied out first, because RemoveAnimationClipById erases the map entry that the
  // iterator points to.
  const int id = static_cast<int>(it->second);
  if (RemoveAnimationClipById(id) == 0) return 0;
  GX3D_REPORT("==== de3rido error ==== animation #%s found index: %d, but not in Animation array.", clipName.c_str(),
              id);
  return -1;
}

int CAssimpMesh::RemoveAnimationClipById(int clipId) {
  auto it = clips.begin();
  while (it != clips.end() && !(*it && (*it)->clipId == clipId)) ++it;
  if (it == clips.end()) {
    GX3D_REPORT("==== de3rido error ==== animation index: %d not found.", clipId);
    return -4;
  }
  // A clip still loading is played by nobody, and its animation is being
  // written by a loader thread.
  if (animator && (*it)->IsReady()) animator->RemoveAnimation((*it)->animation);
  clips.erase(it);
  // Embedded clips have no name entry, so the search may end without a match. One hit is enough
  // because AddAnimationClip registers one name per id, and the erased iterator could not be
  // advanced anyway.
  for (auto named = clipIdsByName.begin(); named != clipIdsByName.end(); ++named) {
    if (static_cast<int>(named->second) == clipId) {
      clipIdsByName.erase(named);
      break;
    }
  }
  return 0;
}

}  // namespace gxrender
