// Skinned entity: playback states, skinning, bounds and bone forwarding.
#include "gxrender/animated_mesh_entity.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "gxrender/ai_math.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/engine_common.h"
#include "gxrender/mesh_group.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

namespace gxrender {

namespace {
// The upper 32 bits of a play-state key hold the instance id, so key 0x0000000500000002 gives 5.
// Keys that differ only in the lower half share one animator instance, which RetainInstances has
// to allow for.
uint32_t IdOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

void Transform3(const Mat4& m, const float* v, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = (m(r, 0) * v[0] + m(r, 1) * v[1]) + m(r, 2) * v[2];
}
}  // namespace

// A null node gives an empty mapping, not a null pointer, so UpdateBoundingBox can dereference the
// result directly.
std::shared_ptr<SubmeshMapping> MappingOfNode(const aiNode* node) {
  auto mapping = std::make_shared<SubmeshMapping>();
  if (!node) return mapping;
  mapping->nodeName = node->mName.C_Str();
  for (unsigned i = 0; node->mMeshes && i < node->mNumMeshes; ++i) {
    // An index past INT32_MAX names no mesh; -1 is skipped by every reader.
    const unsigned index = node->mMeshes[i];
    mapping->meshIndices.push_back(index > 0x7FFFFFFFu ? -1 : static_cast<int>(index));
  }
  return mapping;
}

// Tries to resolve the animator early. If the mesh is not ready yet, animator_ stays null and a
// later Animator() call tries again.
CAnimatedMeshEntity::CAnimatedMeshEntity(std::shared_ptr<CAssimpMesh> mesh, void* settings)
    : CMeshEntity(std::move(mesh), settings) {
  Animator();
}

// animator_ is a borrowed pointer into mesh_->animator, so it is cleared here and not deleted.
CAnimatedMeshEntity::~CAnimatedMeshEntity() { animator_ = nullptr; }

// Caches the cast so that it runs only until it first succeeds. The readiness test comes first, so
// the result is null while the mesh is not ready, and each caller has to handle null.
AssimpSceneAnimator* CAnimatedMeshEntity::Animator() {
  if (!Ready()) return nullptr;
  if (!animator_) animator_ = dynamic_cast<AssimpSceneAnimator*>(mesh_->animator.get());
  return animator_;
}

// ---- clips and playback ------------------------------------------------------

void CAnimatedMeshEntity::SetUseRealTime(bool flag) {
  if (AssimpSceneAnimator* a = Animator()) a->SetUseRealTime(flag, 0);
}

int CAnimatedMeshEntity::AddAnimationClip(const void* data, int64_t size, const std::string& name, bool fromMemory,
                                          gx3d_animation_check_policy_t policy) {
  if (!Ready()) return -1;
  return static_cast<int>(mesh_->AddAnimationClip(data, size, name, fromMemory, policy));
}

int CAnimatedMeshEntity::RemoveAnimationClip(int clipId) {
  if (!Ready()) return -1;
  return mesh_->RemoveAnimationClipById(clipId);
}

bool CAnimatedMeshEntity::Animate(int clipId, uint32_t instanceId, const std::vector<float>& weights,
                                  double fadeSeconds) {
  AssimpSceneAnimator* a = Animator();
  return a && a->SetAnimation(clipId, instanceId, weights.data(), weights.size(), fadeSeconds);
}

// Without a renderer the weight list stays empty and the clip is still started.
bool CAnimatedMeshEntity::AnimateWithRendererWeights(int clipId, uint32_t instanceId, double fadeSeconds) {
  std::vector<float> weights;
  if (skinnedRenderer) skinnedRenderer->GetBlendShapeWeights(instanceId, weights);
  return Animate(clipId, instanceId, weights, fadeSeconds);
}

// Finds the state for a key or creates it, registering the instance with the animator on creation.
// For an existing state only a time above 0 moves the clock, so callers pass 0 or -1 to look it up
// without disturbing it. A new state takes the given time as it is, whatever its sign.
AnimPlayState* CAnimatedMeshEntity::GetPlayState(uint64_t key, float time) {
  auto it = playStates_.find(key);
  if (it != playStates_.end()) {
    AnimPlayState& s = it->second;
    if (time > 0.0f) {
      // Only states 1 (once) and 2 (looping) follow the caller's clock. State 3 keeps the time
      // that SetPlayPercent computed, and state 0 keeps the time at which it stopped.
      if (s.state == 1 || s.state == 2) s.currentTime = time;
      s.lastTime = time;
    }
    return &s;
  }
  AssimpSceneAnimator* a = Animator();
  if (!a) return nullptr;
  AnimPlayState& s = playStates_[key];
  s.key = key;
  s.startTime = s.currentTime = s.lastTime = time;
  a->CreateInstance(IdOf(key));
  return &s;
}

const AnimPlayState* CAnimatedMeshEntity::FindPlayState(uint64_t key) const {
  auto it = playStates_.find(key);
  return it == playStates_.end() ? nullptr : &it->second;
}

void CAnimatedMeshEntity::Notify(uint64_t key, int event) {
  AssimpSceneAnimator* a = Animator();
  if (!a || !callback_) return;
  const uint32_t id = IdOf(key);
  const int clip = a->GetCurrentClipId(id);
  const std::string name = a->GetClipName(clip);
  // The source struct and the name string live only for the duration of the call, so a callback
  // must copy what it wants to keep.
  const AnimationEventSource source{id, callbackContext_};
  // The callback may re-enter (Stop, Play, RetainInstances): nothing of the
  // play state is touched after it returns.
  callback_(&source, event, clip, name.c_str(), userData_);
}

void CAnimatedMeshEntity::StopPlayback(uint64_t key) {
  auto it = playStates_.find(key);
  if (it == playStates_.end()) return;
  AnimPlayState& s = it->second;
  // A key that is already stopped leaves here, so a repeated stop sends no second event.
  if (s.state < 1 || s.state > 3) return;
  s.stopTime = static_cast<float>(gx3d_now_seconds());
  // Cleared before Notify, so that a Stop made from inside the callback finds state 0 and returns
  // instead of recursing.
  s.state = 0;
  Notify(key, 3);
}

// Advances one key by a frame. For states 1 and 2 it derives the elapsed time from the clock that
// GetPlayState maintains and passes it to the animator. A clip played once is checked for its end
// first, so the call that stops it neither animates nor reaches OnAnimated.
void CAnimatedMeshEntity::StepPlayback(uint64_t key, int frameIndex) {
  AssimpSceneAnimator* a = Animator();
  auto it = playStates_.find(key);
  if (!a || it == playStates_.end()) return;
  AnimPlayState& s = it->second;
  if (s.state == 1 || s.state == 2) {
    // Keeps elapsed from going negative when the clock runs backwards: with a start of 5.0 and a
    // current time of 3.0, the start becomes 3.0 and elapsed is 0.
    if (s.currentTime < s.startTime) s.startTime = s.currentTime;
    const float elapsed = s.currentTime - s.startTime;
    if (s.state == 1 && a->IsClipFinished(IdOf(key), elapsed)) {
      StopPlayback(key);
      // Must return at once: the stop callback may have erased this entry through RetainInstances,
      // which would leave s dangling.
      return;
    }
    a->Animate(key, frameIndex, elapsed);
    s.lastStepFrame = frameIndex;
  }
  a->OnAnimated(key, frameIndex, s.lastTime);
}

void CAnimatedMeshEntity::Play(uint64_t key, bool restart, bool loop, float now) {
  AssimpSceneAnimator* a = Animator();
  if (!a) return;
  // Runs before the state changes, so a stopped key keeps its old currentTime for the step below
  // unless restart is set. A new key starts at now.
  AnimPlayState* s = GetPlayState(key, now);
  if (!s) return;
  const int32_t previous = s->state;
  s->state = loop ? 2 : 1;
  a->SetLoopNum(IdOf(key), loop ? 0 : 1);
  if (restart) {
    s->startTime = s->currentTime = now;
    // Any frame index from 0 up is greater than -1, so the next AdvanceInstanceClock call is
    // accepted after a restart.
    s->lastAdvanceFrame = -1;
    a->RestartClip(key);
  }
  StepPlayback(key, 0);
  // The step may have stopped the clip and called back; look the state up again.
  const AnimPlayState* after = FindPlayState(key);
  // Event 0 is sent only if the state really changed. Playing a looping key again as looping sends
  // nothing. If a stopped key finishes within the step above, it is back at 0, equal to previous,
  // and only the stop event 3 has gone out.
  if (after && callback_ && after->state != previous) Notify(key, 0);
}

int CAnimatedMeshEntity::SetPlayPercent(uint64_t key, float percent) {
  AssimpSceneAnimator* a = Animator();
  if (!a) return 0;
  AnimPlayState* s = GetPlayState(key, 0.0f);
  if (!s) return 0;
  s->state = 3;
  // NaN is tested first because the min/max clamp is not a dependable filter for it. The result
  // lies in 0 to 100, so with a clip length of 4, a percent of 50 gives 50 * 4 / 100 = 2, and 150
  // gives 4.
  const float p = std::isnan(percent) ? 0.0f : std::min(std::max(percent, 0.0f), 100.0f);
  // The key's own clip: instances may play clips of different lengths.
  s->currentTime = p * a->GetClipLength(IdOf(key)) / 100.0f;
  return 0;
}

void CAnimatedMeshEntity::Stop(uint64_t key) {
  // Without a cached animator there are no play states to stop.
  if (!FindPlayState(key) && !Animator()) return;
  // The time of -1 leaves the clock of an existing state untouched; the call may still create a
  // state for an unknown key.
  GetPlayState(key, -1.0f);
  StopPlayback(key);
}

// Any state other than 0 counts as playing, including the fixed position of state 3. The query is
// not free of side effects: an unknown key gets a play state and an animator instance.
bool CAnimatedMeshEntity::IsPlaying(uint64_t key) {
  if (!Animator()) return false;
  const AnimPlayState* s = GetPlayState(key, 0.0f);
  return s && s->state != 0;
}

void CAnimatedMeshEntity::UpdateInstance(uint64_t key, int frameIndex, float time) {
  if (!GetPlayState(key, time)) return;
  StepPlayback(key, frameIndex);
}

// Moves the clock without stepping the animator, whereas UpdateInstance does both.
void CAnimatedMeshEntity::AdvanceInstanceClock(uint64_t key, int frameIndex, float time) {
  AnimPlayState* s = GetPlayState(key, time);
  if (!s || s->lastAdvanceFrame >= frameIndex) return;
  if (s->state == 1 || s->state == 2) s->currentTime = time;
  s->lastTime = time;
  s->lastAdvanceFrame = frameIndex;
}

// The list names the instances to keep, so an empty list drops every play state. Ids are compared,
// not whole keys, so all keys of a dropped instance go together.
void CAnimatedMeshEntity::RetainInstances(const std::vector<uint32_t>& ids) {
  std::vector<uint32_t> removed;
  for (auto it = playStates_.begin(); it != playStates_.end();) {
    const uint32_t id = IdOf(it->first);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      removed.push_back(id);
      it = playStates_.erase(it);
    } else {
      ++it;
    }
  }
  // Several keys can share an id, and unique only merges neighbours, hence the sort. Dropping keys
  // with ids 2, 7 and 2 gives 2, 2, 7 and then 2, 7, so each instance is destroyed once.
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  if (animator_) {
    for (uint32_t id : removed) animator_->DestroyInstance(id);
  }
}

// Returns only the previous function; its context and user data are overwritten, so a caller that
// wants to restore them must have kept them. A null callback turns notifications off.
AnimationCallback CAnimatedMeshEntity::SetAnimationCallback(void* context, AnimationCallback callback, void* userData) {
  AnimationCallback previous = callback_;
  callbackContext_ = context;
  callback_ = callback;
  userData_ = userData;
  return previous;
}

// ---- bones ---------------------------------------------------------------------

void CAnimatedMeshEntity::SetDynamicBoneWorldMatrix(const Mat4& m, uint32_t instanceId) {
  if (AssimpSceneAnimator* a = Animator()) a->SetSpringBoneWorldMatrix(m, instanceId);
}

// Uses the cached pointer alone, so a transform set before the animator has been resolved is
// dropped.
void CAnimatedMeshEntity::SetBoneUserTransform(uint32_t instanceId, const std::string& bone, const Mat4& m) {
  if (animator_) animator_->SetBoneUserTransform(instanceId, bone, m);
}

void CAnimatedMeshEntity::GetRelativeBoneTransforms(const std::string& attachName, const std::string& referenceBone,
                                                    uint32_t id,
                                                    std::map<std::string, AssimpSceneAnimator::Attachment>& attachments) {
  if (AssimpSceneAnimator* a = Animator()) a->GetRelativeBoneTransforms(attachName, referenceBone, id, attachments);
}

void CAnimatedMeshEntity::WriteSocketTransforms(const std::string& mesh, const std::string& referenceNode,
                                                uint32_t instance,
                                                std::map<std::pair<std::string, std::string>, Mat4>& transforms) {
  AssimpSceneAnimator* a = Animator();
  if (!a) return;
  // The map is sorted by mesh name first, so the entries of one mesh lie together and the loop can
  // end at the first other name.
  for (auto it = transforms.lower_bound({mesh, std::string()}); it != transforms.end() && it->first.first == mesh;
       ++it) {
    // Each socket goes through its own one-entry map, keyed by mesh name. The stored matrix is
    // handed in with the socket name and then replaced by the result, so a second call on the same
    // map starts from the previous output.
    std::map<std::string, AssimpSceneAnimator::Attachment> socket{{mesh, {it->first.second, it->second}}};
    a->GetRelativeBoneTransforms(mesh, referenceNode, instance, socket);
    it->second = socket[mesh].matrix;
    if (!a->HasInstance(instance)) return;  // reported once, not per socket
  }
}

// Overwrites the offset translation of each named bone and leaves its other matrix elements alone.
// The change is made in the scene held by the shared mesh, so other entities using that mesh see
// it too. Bones without an entry in the map are left as they are.
void CAnimatedMeshEntity::SetBoneOffsetTranslations(const std::shared_ptr<SubmeshMapping>& mapping,
                                                    const std::map<std::string, Vec3>& translations) {
  if (!mapping || !Animator() || !mesh_->scene) return;
  const aiScene* scene = mesh_->scene;
  for (int index : mapping->meshIndices) {
    if (index < 0 || unsigned(index) >= scene->mNumMeshes || !scene->mMeshes || !scene->mMeshes[index]) continue;
    aiMesh* mesh = scene->mMeshes[index];
    for (unsigned b = 0; mesh->mBones && b < mesh->mNumBones; ++b) {
      aiBone* bone = mesh->mBones[b];
      if (!bone) continue;
      auto t = translations.find(bone->mName.C_Str());
      if (t == translations.end()) continue;
      // Assimp keeps the translation in the fourth column, in elements a4, b4 and c4.
      bone->mOffsetMatrix.a4 = t->second.x;
      bone->mOffsetMatrix.b4 = t->second.y;
      bone->mOffsetMatrix.c4 = t->second.z;
    }
  }
}

// ---- skinning and bounds ----------------------------------------------------------

void CAnimatedMeshEntity::SkinVertices(const std::vector<Vertex>& source, const std::vector<Mat4>& palette,
                                       bool positionsOnly, std::vector<Vertex>& destination) {
  if (destination.size() > source.size()) {
    destination.resize(source.size());
  } else if (destination.size() < source.size()) {
    destination.resize(source.size(), Vertex{});
  }
  const int64_t limit = static_cast<int64_t>(palette.size());
  for (size_t v = 0; v < source.size(); ++v) {
    const Vertex& in = source[v];
    Vertex& out = destination[v];
    std::memcpy(out.uv, in.uv, sizeof(out.uv));
    std::memcpy(out.bone_indices, in.bone_indices, sizeof(out.bone_indices));
    std::memcpy(out.bone_weights, in.bone_weights, sizeof(out.bone_weights));
    // The blended matrix by columns; products rounded before each sum.
    float32x4_t c[4] = {vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f)};
    for (int k = 0; k < 4; ++k) {
      const float w = in.bone_weights[k];
      // Written as a negated comparison so that a NaN weight is skipped along with zero and
      // negative ones.
      if (!(w > 0.0f)) continue;
      const float raw = in.bone_indices[k];
      const int32_t index = dz::saturate_f32_to_i32(raw);
      // The conversion to an integer saturates, so raw is tested as well to reject NaN and
      // infinity. A rejected influence gets weight 0 in the destination only, and the remaining
      // influences still count.
      if (!std::isfinite(raw) || index < 0 || index >= limit) {
        GX3D_REPORT("==== de3rido error ==== vertex bone index [%d] exceeds limit: [%d]", index,
                    static_cast<int>(std::min<int64_t>(limit, 0x7FFFFFFF)));
        out.bone_weights[k] = 0.0f;
        continue;
      }
      const float* m = palette[static_cast<size_t>(index)].m;
      const float32x4_t wv = vdupq_n_f32(w);
      for (int j = 0; j < 4; ++j) c[j] = vaddq_f32(c[j], vmulq_f32(wv, vld1q_f32(m + 4 * j)));
    }
    // Lane r: ((b(r,0) x + b(r,1) y) + b(r,2) z) [+ b(r,3)].
    auto apply = [&c](const float* v, bool point, float* dst) {
      float32x4_t r = vaddq_f32(vmulq_f32(c[0], vdupq_n_f32(v[0])), vmulq_f32(c[1], vdupq_n_f32(v[1])));
      r = vaddq_f32(r, vmulq_f32(c[2], vdupq_n_f32(v[2])));
      if (point) r = vaddq_f32(r, c[3]);
      // The store writes four floats but the target holds three, so the result passes through a
      // local array to keep the fourth lane out of the next field.
      float lanes[4];
      vst1q_f32(lanes, r);
      std::memcpy(dst, lanes, 3 * sizeof(float));
    };
    apply(in.position, true, out.position);
    if (!positionsOnly) {
      apply(in.normal, false, out.normal);
      apply(in.tangent, false, out.tangent);
      apply(in.bitangent, false, out.bitangent);
    }
  }
}

const aiMesh* CAnimatedMeshEntity::SkinnedMeshAt(int index) const {
  const aiScene* scene = mesh_ ? mesh_->scene : nullptr;
  if (!scene || !scene->mMeshes || index < 0 || unsigned(index) >= scene->mNumMeshes) return nullptr;
  return scene->mMeshes[index];
}

// Two numbers are in play here: index selects the mesh in both the scene and the buffer list,
// while slot is the position within the mapping that ComputeSkinMatrices is given. Meshes without
// bones, or an entity without a cached animator, use the stored vertices unskinned.
void CAnimatedMeshEntity::ExtendBoundsWithNode(const SubmeshMapping& mapping, const Mat4& nodeWorld,
                                               BoundingBox& box) {
  if (!mesh_ || !mesh_->meshGroup) {
    GX3D_REPORT("==== de3rido error ==== mesh buffer is null, return directly. assimp mesh ptr: %p",
                static_cast<void*>(mesh_.get()));
    return;
  }
  const std::vector<MeshBuffer*>& buffers = mesh_->meshGroup->meshes;
  std::vector<Vertex> skinned;
  for (size_t slot = 0; slot < mapping.meshIndices.size(); ++slot) {
    const int index = mapping.meshIndices[slot];
    const aiMesh* mesh = SkinnedMeshAt(index);
    if (!mesh || size_t(index) >= buffers.size() || !buffers[size_t(index)]) continue;
    const std::vector<Vertex>* vertices = &buffers[size_t(index)]->vertices;
    if (mesh->mBones && mesh->mNumBones > 0 && animator_) {
      SkinVertices(*vertices, animator_->ComputeSkinMatrices(mapping, nullptr, 0, slot), true, skinned);
      vertices = &skinned;
    }
    for (const Vertex& v : *vertices) {
      Vec3 p;
      Transform3(nodeWorld, v.position, &p.x);
      BoundingBox::Extend(box, p);
    }
  }
}

// Visits a node before its children, combining each local matrix with its parent's result. An
// explicit stack replaces recursion, so deep hierarchies do not use up the call stack.
void CAnimatedMeshEntity::WalkScene(const Mat4& top,
                                    const std::function<void(const aiNode*, const Mat4&)>& visit) const {
  const aiScene* scene = mesh_ ? mesh_->scene : nullptr;
  if (!scene || !scene->mRootNode) return;
  std::vector<std::pair<const aiNode*, Mat4>> pending{{scene->mRootNode, top}};
  while (!pending.empty()) {
    // Copies the entry, since pop_back destroys the original.
    auto [node, parent] = pending.back();
    pending.pop_back();
    const Mat4 world = Mat4::Multiply(parent, FromAiMatrix(node->mTransformation));
    visit(node, world);
    // Children are pushed last to first, so the first child is popped, and its whole subtree
    // visited, before the second.
    for (unsigned c = node->mNumChildren; node->mChildren && c > 0; --c)
      if (node->mChildren[c - 1]) pending.emplace_back(node->mChildren[c - 1], world);
  }
}

void CAnimatedMeshEntity::UpdateBoundingBox() {
  // Reset comes first, so an entity that is not ready ends with an empty box and not the previous
  // bounds.
  bounding_box_.Reset();
  if (!Ready() || !mesh_->scene) return;
  // Called only to fill animator_, which ExtendBoundsWithNode reads directly to decide whether to
  // skin.
  Animator();
  // The visiting order does not change a union of points.
  WalkScene(Mat4(), [this](const aiNode* node, const Mat4& world) {
    if (node->mNumMeshes > 0) ExtendBoundsWithNode(*MappingOfNode(node), world, bounding_box_);
  });
}

}  // namespace gxrender
