// Clips of animated render objects: loading, removal, queries, playback
// with cross-fades, pauses, stops and the playback callback. An object made
// from a model file plays under key (slot, 0); a node object plays on every
// skinned renderer of its tree under (slot, that node's id).
#include <assimp/anim.h>

#include <cmath>
#include <string>
#include <vector>

#include "de3rido/bones_clips.h"
#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "skinned_lookup.h"

using namespace gxrender;
using de3rido::SkinnedEntity;

namespace {

// Loads clips into a render object's skinned entity and drives their playback per instance slot.
// Both load calls share one path that checks the arguments, switches the cache's current package,
// loads and switches back. Starting a clip has a fixed order: the entity's Animate selects it with
// the current blend shape weights, and only on success does playback begin. Playback goes to the
// node tree if the object has one, otherwise to the entity under the key built here. That key
// holds the slot in its high 32 bits, so slot 3 gives 0x300000000.
uint64_t ModelPlayKey(int slot) { return uint64_t(uint32_t(slot)) << 32; }

// The weights of the first skinned renderer of the tree (depth first) that
// has some for the instance; with first_only, only the first renderer asks.
std::vector<float> TreeBlendWeights(GameObject* top, int slot, bool first_only) {
  std::vector<float> weights;
  if (top == nullptr) return weights;
  std::vector<MeshRenderer*> renderers;
  top->CollectSkinnedMeshRenderers(renderers);
  for (MeshRenderer* r : renderers) {
    // A renderer that is not a SkinnedMeshRenderer adds no weights, yet with first_only it still
    // ends the search, so the result can be empty although a later renderer has some.
    if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r)) skinned->GetBlendShapeWeights(uint32_t(slot), weights);
    if (first_only || !weights.empty()) break;
  }
  return weights;
}

// The scene's package is the cache's current one while a node's clip loads.
class CurrentPackageScope {
 public:
  // Saves the cache's current package and replaces it with the scene's name. Without a node
  // object, a scene or a cache it returns early with cache_ still null, which tells the destructor
  // that there is nothing to restore.
  CurrentPackageScope(gx_render_handle_t* handle, gx_render_object_t* object) {
    if (object->game_object == nullptr || object->game_object->scene() == nullptr || !handle->cache) return;
    cache_ = handle->cache.get();
    saved_ = cache_->GetCurrentPak();
    cache_->SetCurrentPak(object->game_object->scene()->name);
  }
  ~CurrentPackageScope() {
    if (cache_ == nullptr) return;
    if (saved_.empty()) {
      cache_->ClearCurrentPak();
    } else {
      cache_->SetCurrentPak(saved_);
    }
  }

 private:
  CCacheResourceManager* cache_ = nullptr;
  std::string saved_;
};

// Returns -2 for a null handle, -1 for bad arguments or an object without a skinned entity, -8
// when the entity yields no clip id, and 0 otherwise. A null data pointer is refused only when
// loading from memory, since the path variant passes null and size 0.
int LoadClip(gx_render_handle_t* handle, gx_render_object_t* object, const void* data, int64_t size,
             const char* name, bool from_memory, gx3d_animation_check_policy_t policy, int* clip_id,
             const char* missing_entity) {
  if (handle == nullptr) return -2;
  if (object == nullptr || name == nullptr || (from_memory && data == nullptr)) return -1;
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("%s", missing_entity);
    return -1;
  }
  int id = -1;
  {
    // The inner block ends the scope right after loading, so the previous package is current again
    // before the result is handed out.
    CurrentPackageScope scope(handle, object);
    id = entity->AddAnimationClip(data, size, name, from_memory, policy);
  }
  // Written on failure too: the caller then finds -1 in clip_id along with the -8 result.
  if (clip_id) *clip_id = id;
  return id == -1 ? -8 : 0;
}

void ReportClipSelection(int clip_id) {
  GX3D_REPORT("==== de3rido error ==== set animation index failed, clip index: %d", clip_id);
}

}  // namespace

int gx_load_render_object_animation_clip(gx_render_handle_t* handle, gx_render_object_t* object, const char* path,
                                         gx3d_animation_check_policy_t policy, int* clip_id) {
  return LoadClip(handle, object, nullptr, 0, path, false, policy, clip_id,
                  "==== de3rido error ==== gx_load_render_object_animation_clip - no AnimatedMeshEntity in "
                  "render_object");
}

int gx_load_render_object_animation_clip_from_buffer(gx_render_handle_t* handle, gx_render_object_t* object,
                                                     const void* data, int64_t size, const char* name,
                                                     gx3d_animation_check_policy_t policy, int* clip_id) {
  return LoadClip(handle, object, data, size, name, true, policy, clip_id,
                  "==== de3rido error ==== gx_load_render_object_animation_clip_from_buffer - no "
                  "AnimatedMeshEntity in render_object");
}

int gx_remove_render_object_animation_clip(void*, gx_render_object_t* object, int clip_id) {
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) return -1;
  return entity->RemoveAnimationClip(clip_id);
}

int gx_get_render_object_animation_count(gx_render_handle_t* handle, gx_render_object_t* object) {
  CAnimatedMeshEntity* entity = handle ? SkinnedEntity(object) : nullptr;
  if (entity == nullptr || !entity->mesh()) return 0;
  return int(entity->mesh()->GetAnimationCount());
}

int gx_get_render_object_first_clip_id(gx_render_handle_t* handle, gx_render_object_t* object, int* clip_id) {
  CAnimatedMeshEntity* entity = handle ? SkinnedEntity(object) : nullptr;
  // clip_id is written only on success, so the caller's value survives each -1 return.
  if (entity == nullptr || clip_id == nullptr || !entity->mesh()) return -1;
  const std::vector<int> ids = entity->mesh()->GetAnimationClipIds();
  if (ids.empty()) {
    GX3D_REPORT("==== de3rido error ==== current render object has no animation");
    return -1;
  }
  *clip_id = ids.front();
  return 0;
}

int gx_is_render_object_clip_ready(gx_render_object_t* object, int clip_id) {
  if (object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== Null render object");
    return 0;
  }
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no AnimatedMeshEntity in render_object");
    return 0;
  }
  if (!entity->mesh()) {
    GX3D_REPORT("==== de3rido error ==== Empty mesh");
    return 0;
  }
  // Both conditions are needed for 1: the mesh must report the clip as ready and must also return
  // a clip for that id.
  return entity->mesh()->IsAnimationReady(clip_id) && entity->mesh()->GetAnimationById(clip_id) != nullptr ? 1 : 0;
}

int gx_set_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                                   int restart, int loop, float blend_seconds) {
  if (handle == nullptr || object == nullptr) return -1;
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  // Only the first skinned renderer is asked, and an object without a node tree passes an empty
  // vector on to Animate.
  const std::vector<float> weights = TreeBlendWeights(object->game_object, slot, true);
  const float t0 = handle->Now();
  // Animate must succeed before anything plays; a refused clip is reported and returns -1 before
  // the tree or the entity is told to play.
  if (entity == nullptr || !entity->Animate(clip_id, uint32_t(slot), weights, blend_seconds)) {
    ReportClipSelection(clip_id);
    return -1;
  }
  // A node object passes the clip on to its tree and starts it with a time read after that call.
  // An object without a tree plays on the entity itself, with the time read before Animate.
  if (object->game_object) {
    object->game_object->SetAnimationIndex(clip_id, uint32_t(slot), blend_seconds);
    const float t1 = handle->Now();
    object->game_object->PlayAnimation(uint32_t(slot), restart != 0, loop != 0, t1);
  } else {
    entity->Play(ModelPlayKey(slot), restart != 0, loop != 0, t0);
  }
  return 0;
}

int gx_smooth_to_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int clip_id,
                           int restart, int loop, float duration) {
  // The negated comparison refuses NaN together with negative durations: NaN >= 0 is false, so its
  // negation is true. A duration of 0 passes.
  if (!(duration >= 0.0f) || clip_id < 0 || handle == nullptr || object == nullptr) return -1;
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== only GameObject supported with gx_smooth_to_animation");
    return -1;
  }
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no AnimatedMeshEntity found in render_object: %s", object->name.c_str());
    return -1;
  }
  // Unlike gx_set_render_object_animation, this goes on past renderers without weights until one
  // has some.
  const std::vector<float> weights = TreeBlendWeights(object->game_object, slot, false);
  if (!entity->Animate(clip_id, uint32_t(slot), weights, duration)) {
    ReportClipSelection(clip_id);
    return -1;
  }
  object->game_object->PlayAnimation(uint32_t(slot), restart != 0, loop != 0, handle->Now());
  return 0;
}

void gx_set_render_object_animation_progress(gx_render_handle_t* handle, int slot, gx_render_object_t* object,
                                             int clip_id, float percent) {
  if (handle == nullptr || object == nullptr || !object->animated_entity) return;
  const std::vector<float> weights = TreeBlendWeights(object->game_object, slot, true);
  // The clip is selected with a blend time of 0 before the progress is set, so the position
  // applies to the requested clip.
  if (!object->animated_entity->Animate(clip_id, uint32_t(slot), weights, 0.0)) {
    ReportClipSelection(clip_id);
    return;
  }
  // NaN and both infinities become 0; finite values are passed on without clamping.
  const float p = std::isfinite(percent) ? percent : 0.0f;
  if (object->game_object) {
    object->game_object->SetAnimationProgress(uint32_t(slot), p);
  } else {
    // An object made from a model file holds its playback itself.
    object->animated_entity->SetPlayPercent(ModelPlayKey(slot), p);
  }
}

int gx_stop_render_object_animation(gx_render_handle_t* handle, int slot, gx_render_object_t* object, int) {
  if (handle == nullptr || object == nullptr) return -1;
  // The tree takes precedence over the entity, as in gx_set_render_object_animation. With neither
  // there is nothing to stop, and the call still returns 0.
  if (object->game_object) {
    object->game_object->StopAnimation(uint32_t(slot), 0);
  } else if (object->animated_entity) {
    object->animated_entity->Stop(ModelPlayKey(slot));
  }
  return 0;
}

int gx_set_render_object_animation_callback(gx_render_object_t* object, AnimationCallback callback,
                                            void* user_data) {
  if (object == nullptr) return -1;
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no AnimatedMeshEntity found in render_object: %s", object->name.c_str());
    return -1;
  }
  entity->SetAnimationCallback(object, callback, user_data);
  return 0;
}

void gx_set_render_object_animation_flag(gx_render_handle_t* handle, gx_render_object_t* object, int flag) {
  if (handle == nullptr || object == nullptr) return;
  if (object->animated_entity) object->animated_entity->SetUseRealTime(flag != 0);
  if (object->metascene) object->metascene->SetAnimationFlag(flag != 0);
}

// Hands out the position keys of the "Bip001" channel in the clip that the slot's evaluator holds.
// The pointer refers to the clip's own key array, not to a copy, so it is usable only while that
// clip exists, and the caller must not free it. Returns -1 for an unsuitable object and -4 when
// the animator, the evaluator or the channel is missing.
int gx_switch_animation_recursive(int slot, gx_render_object_t* object, int, const aiVectorKey** keys, int* count) {
  if (object == nullptr || object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== only GameObject supported with gx_switch_animation_recursive");
    return -1;
  }
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no AnimatedMeshEntity found in render_object: %s", object->name.c_str());
    return -1;
  }
  AssimpSceneAnimator* animator = entity->mesh() && entity->mesh()->IsReady() ? entity->animator() : nullptr;
  if (animator == nullptr) return -4;
  const AssimpAnimEvaluator* evaluator = animator->EvaluatorEntry(uint32_t(slot)).get();
  if (evaluator == nullptr) return -4;
  Vec3 first;
  // The position itself is not used; the call serves as a check that ends the function before the
  // channel search.
  if (evaluator->GetRootBonePosition(first) != 0) return -4;  // reports a channel without keys
  const aiAnimation* clip = evaluator->animation();
  for (unsigned c = 0; c < clip->mNumChannels; ++c) {
    const aiNodeAnim* channel = clip->mChannels[c];
    if (channel == nullptr || std::string(channel->mNodeName.C_Str()) != "Bip001") continue;
    if (keys) *keys = channel->mPositionKeys;
    if (count) *count = int(channel->mNumPositionKeys);
    return 0;
  }
  return -4;
}
