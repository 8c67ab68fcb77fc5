// Clip side of the skeleton animator: which clip each instance plays, the
// per-frame step, loop count, clip end and the cross-fade between clips.
#include <assimp/anim.h>

#include <algorithm>
#include <deque>

#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {
// Shorter fades count as an immediate switch, which also keeps BlendStep from dividing by a zero
// duration.
constexpr double kMinFade = 1e-6;

// The result has exactly kMorphWeights entries, because BlendStep indexes it up to that size.
// Missing values become 0 and surplus ones are dropped.
std::vector<float> FirstWeights(const float* weights, size_t count) {
  std::vector<float> w(AnimCrossFade::kMorphWeights, 0.0f);
  if (weights) std::copy_n(weights, std::min<size_t>(count, w.size()), w.begin());
  return w;
}
}  // namespace

// Checks the clip before the instance, so a bad clip id neither creates an instance nor disturbs
// what is playing. The instance is created here if it doesn't exist.
bool AssimpSceneAnimator::SetAnimation(int clipId, uint32_t id, const float* weights, size_t count,
                                       double fadeSeconds) {
  const aiAnimation* clip = owner_ ? owner_->GetAnimationById(clipId) : nullptr;
  if (!clip) {
    GX3D_REPORT("==== de3rido error ==== target animation of index: %d is null.", clipId);
    return false;
  }
  SceneAnimNode* root = GetInstanceRootNode(id);
  if (!root) {
    GX3D_REPORT("==== de3rido error ==== instance %u root node not found.", id);
    return false;
  }
  clipIds_[id] = clipId;
  auto entry = evaluators_.find(id);
  if (entry == evaluators_.end()) {
    auto made = std::make_unique<AssimpAnimEvaluator>(clip, root);
    made->SetUseRealTime(useRealTime_);
    AssimpAnimEvaluator* next = made.get();
    evaluators_[id] = std::move(made);
    // With no earlier clip, the fade starts from the pose the nodes have now.
    if (fadeSeconds > kMinFade) StartCrossFade(nullptr, id, next, weights, count, fadeSeconds);
    return true;
  }
  std::unique_ptr<AssimpAnimEvaluator> previous = std::move(entry->second);
  if (fadeSeconds > kMinFade && previous) {
    auto made = std::make_unique<AssimpAnimEvaluator>(clip, root);
    // The old evaluator must live through this call: StartCrossFade asks it for its clock, and a
    // running fade may still target it until it is pointed at the new one.
    StartCrossFade(previous.get(), id, made.get(), weights, count, fadeSeconds);
    previous.reset();
    entry->second = std::move(made);
  } else {
    previous.reset();
    // A fade left in place would keep a raw pointer to the evaluator just destroyed.
    crossFades_.erase(id);
    auto made = std::make_unique<AssimpAnimEvaluator>(clip, root);
    made->SetUseRealTime(useRealTime_);
    entry->second = std::move(made);
  }
  std::vector<std::string> keep;
  auto disabled = disabledBones_.find(id);
  if (disabled != disabledBones_.end()) keep.assign(disabled->second.begin(), disabled->second.end());
  // Bones the new clip has no channel for would otherwise stay frozen in the old clip's pose.
  // Disabled bones are spared. This must come after StartCrossFade, which takes its snapshot from
  // the current locals.
  ResetBoneTransforms(id, keep);
  return true;
}

// Blends from a fixed snapshot to the new clip's pose at time 0, so neither clip advances during
// the fade. next stays owned by the caller, and the fade just refers to it.
void AssimpSceneAnimator::StartCrossFade(AssimpAnimEvaluator* previous, uint32_t id, AssimpAnimEvaluator* next,
                                         const float* weights, size_t count, double seconds) {
  std::vector<float> w = FirstWeights(weights, count);
  next->SetUseRealTime(useRealTime_);
  std::map<std::string, LocalTransform> snapshot = GetBoneLocalPoses(id);
  auto existing = crossFades_.find(id);
  if (existing != crossFades_.end()) {
    AnimCrossFade& fade = *existing->second;
    if (fade.active) {
      // Retarget: continue from the pose last shown when the running fade
      // wrote every node of its source pose.
      if (fade.blendedPose.size() == fade.sourcePose.size()) {
        for (auto& source : fade.sourcePose) {
          auto blended = fade.blendedPose.find(source.first);
          if (blended != fade.blendedPose.end()) source.second = blended->second;
        }
      }
      // BlendStep adds or replaces entries but removes none, so bones driven only by the former
      // target would otherwise linger here.
      fade.blendedPose.clear();
      fade.sourceWeights = w;
      fade.duration = seconds;
      fade.target = next;
      next->Evaluate(0, 0.0, 0);
      fade.targetPose = next->nodeTransforms;
      next->startTime = fade.duration;
      return;
    }
    crossFades_.erase(existing);
  }
  if (previous && !previous->HasAnyClock()) return;  // never shown: the new clip starts at once
  auto fade = std::make_unique<AnimCrossFade>();
  fade->duration = seconds;
  fade->target = next;
  fade->sourcePose = std::move(snapshot);
  fade->sourceWeights = std::move(w);
  next->Evaluate(0, 0.0, 0);
  fade->targetPose = next->nodeTransforms;
  // The clip's own time is counted from the end of the fade, matching the subtraction in
  // IsClipFinished.
  next->startTime = seconds;
  crossFades_[id] = std::move(fade);
}

void AssimpSceneAnimator::SetUseRealTime(bool flag, uint32_t id) {
  // Kept for the clips set later, also when the instance has none yet.
  useRealTime_ = flag;
  auto entry = evaluators_.find(id);
  if (entry != evaluators_.end() && entry->second) entry->second->SetUseRealTime(flag);
}

// The count belongs to the current evaluator. SetAnimation builds a new one and doesn't carry it
// over, so set it after the clip.
void AssimpSceneAnimator::SetLoopNum(uint32_t id, int loopNum) {
  auto entry = evaluators_.find(id);
  if (entry == evaluators_.end()) {
    GX3D_REPORT("==== de3rido error ==== instance: %u not found while AssimpSceneAnimator::SetLoopNum", id);
    return;
  }
  if (entry->second) entry->second->SetLoopNum(loopNum);
}

// Computes one frame of the fade. At t = 0.1 and a duration of 0.4, f is 0.25, and a morph weight
// going from 0.8 to 0.4 becomes 0.8 * 0.75 + 0.4 * 0.25 = 0.7.
void AssimpSceneAnimator::BlendStep(AnimCrossFade& fade, double t) {
  float f = float(t / fade.duration);
  f = f < 0.0f ? 0.0f : std::min(f, 1.0f);
  if (!fade.target) {
    fade.blendedPose.clear();
    return;
  }
  const aiAnimation* clip = fade.target->animation();
  for (unsigned c = 0; clip && clip->mChannels && c < clip->mNumChannels; ++c) {
    if (!clip->mChannels[c]) continue;
    const std::string name = clip->mChannels[c]->mNodeName.C_Str();
    auto source = fade.sourcePose.find(name);
    auto target = fade.targetPose.find(name);
    // Bones lacking either end are left out of blendedPose, so ApplyPose doesn't change their
    // local.
    if (source == fade.sourcePose.end() || target == fade.targetPose.end()) continue;
    fade.blendedPose[name] = LocalTransform::Interpolate(source->second, target->second, f);
  }
  // Weights the clip doesn't mention stay 0, so the source values fade out instead of holding.
  std::vector<float> target(AnimCrossFade::kMorphWeights, 0.0f);
  for (const auto& e : fade.target->GetMorphWeights(0)) {
    if (e.first >= 0 && e.first < AnimCrossFade::kMorphWeights) target[size_t(e.first)] = e.second;
  }
  fade.blendedWeights.resize(AnimCrossFade::kMorphWeights);
  for (size_t i = 0; i < target.size(); ++i)
    fade.blendedWeights[i] = fade.sourceWeights[i] * (1.0f - f) + target[i] * f;
}

namespace {
// A node's interpolate factor w weighs its animated rotation against the
// identity, element by element (R + (I - R)(1 - w)), before scale and
// position compose the local transform around it.
Mat4 WeightedLocal(LocalTransform& pose, float w) {
  if (w == 1.0f) return pose.GetMatrix();
  const Mat4 r = Mat4::Compose(Vec3(1.0f, 1.0f, 1.0f), pose.GetRotation(), Vec3());
  const Mat4& identity = Mat4::Identity();
  const float keep = 1.0f - w;
  const Vec3& s = pose.GetScale();
  const float scale[3] = {s.x, s.y, s.z};
  Mat4 local;
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) {
      const int k = 4 * c + row;
      // Equals w * R + (1 - w) * I, scaled per column. With w = 0.25, a diagonal element of 0 in R
      // becomes 0.75, and a scale of 2 makes it 1.5. Scale and position are not weighted, so they
      // apply in full even at w = 0.
      local[k] = (r[k] + (identity[k] - r[k]) * keep) * scale[c];
    }
  }
  const Vec3& p = pose.GetPosition();
  local[12] = p.x;
  local[13] = p.y;
  local[14] = p.z;
  return local;
}
}  // namespace

// Sets the local and then the world of each node in one breadth-first pass, so a child reads a
// parent that is already final. A bone that is disabled or absent from the pose keeps its local
// but still follows its parent.
void AssimpSceneAnimator::ApplyPose(uint32_t id, std::map<std::string, LocalTransform>& pose) {
  auto root = mSkeletonInstanceList.find(id);
  if (root == mSkeletonInstanceList.end()) return;
  auto disabled = disabledBones_.find(id);
  std::deque<SceneAnimNode*> queue{root->second};
  while (!queue.empty()) {
    SceneAnimNode* node = queue.front();
    queue.pop_front();
    auto entry = pose.find(node->name);
    if (entry != pose.end() && !(disabled != disabledBones_.end() && disabled->second.count(node->name)))
      node->local = WeightedLocal(entry->second, node->weight);
    node->UpdateTransform();
    for (SceneAnimNode* child : node->children) queue.push_back(child);
  }
}

void AssimpSceneAnimator::Animate(uint64_t key, int, double time) {
  // The upper 32 bits of the key hold the instance id: 0x0000000300000007 means instance 3. The
  // lower half is not used here.
  const uint32_t id = static_cast<uint32_t>(key >> 32);
  auto root = mSkeletonInstanceList.find(id);
  if (root == mSkeletonInstanceList.end()) {
    GX3D_REPORT("==== de3rido error ==== instance %u not found in mSkeletonInstanceList, maybe not created first.", id);
    return;
  }
  auto fade = crossFades_.find(id);
  if (fade != crossFades_.end() && fade->second->active) {
    // The end is inclusive, so time == duration shows the pure target pose.
    if (time <= fade->second->duration) {
      BlendStep(*fade->second, time);
      ApplyPose(id, fade->second->blendedPose);
      return;
    }
    // The fade is marked inactive but stays in the map, because IsClipFinished still needs its
    // duration. The same call then goes on to evaluate the clip, so no frame is lost.
    fade->second->active = false;
  }
  auto entry = evaluators_.find(id);
  if (entry != evaluators_.end() && entry->second) {
    entry->second->Evaluate(id, time, 1);
    ApplyPose(id, entry->second->nodeTransforms);
    return;
  }
  root->second->UpdateTransformFromRoot();
}

void AssimpSceneAnimator::RestartClip(uint64_t key) {
  if (AssimpAnimEvaluator* e = GetEvaluator(static_cast<uint32_t>(key >> 32))) e->RemoveInstance(uint32_t(key >> 32));
}

// Time includes the fade: with a fade of 0.5 and time 2.5, the clip is tested at 2.0. While the
// fade is running the clip can't be finished, and an instance without a clip gives false.
bool AssimpSceneAnimator::IsClipFinished(uint32_t id, float time) const {
  auto fade = crossFades_.find(id);
  const float f = fade != crossFades_.end() ? float(fade->second->duration) : 0.0f;
  if (f > time) return false;
  const AssimpAnimEvaluator* e = GetEvaluator(id);
  return e && e->IsFinished(id, time - f);
}

// The length is that of the clip alone, without the fade before it; 0 means there is no evaluator.
float AssimpSceneAnimator::GetClipLength(uint32_t id) const {
  const AssimpAnimEvaluator* e = GetEvaluator(id);
  return e ? e->GetDurationInSeconds() : 0.0f;
}

int AssimpSceneAnimator::GetCurrentClipId(uint32_t id) const {
  auto it = clipIds_.find(id);
  return it == clipIds_.end() ? -1 : it->second;
}

std::string AssimpSceneAnimator::GetClipName(int clipId) const {
  const aiAnimation* clip = owner_ ? owner_->GetAnimationById(clipId) : nullptr;
  if (!clip) {
    GX3D_REPORT("==== de3rido error ==== target animation of index: %d is null.", clipId);
    return std::string();
  }
  return clip->mName.C_Str();
}

std::string AssimpSceneAnimator::GetCurrentClipName(uint32_t id) const {
  const int clip = GetCurrentClipId(id);
  // The check keeps an instance without a clip from being reported as an error by GetClipName.
  return clip >= 0 ? GetClipName(clip) : std::string();
}

// During a fade the blended weights decide, and these are empty until the first BlendStep has run.
bool AssimpSceneAnimator::HasInstanceMorphWeights(uint32_t id) const {
  auto fade = crossFades_.find(id);
  if (fade != crossFades_.end() && fade->second->active) return !fade->second->blendedWeights.empty();
  const AssimpAnimEvaluator* e = GetEvaluator(id);
  return e && e->HasMorphAnimation();
}

bool AssimpSceneAnimator::GetInstanceMorphWeights(int channel, uint32_t id, std::map<int, float>& out) const {
  out.clear();
  auto fade = crossFades_.find(id);
  if (fade != crossFades_.end() && fade->second->active) {
    // While a fade is active, channel is ignored and every blended weight is returned, zeros
    // included. Afterwards the map comes from the clip's own channel.
    for (size_t i = 0; i < fade->second->blendedWeights.size(); ++i) out[int(i)] = fade->second->blendedWeights[i];
  } else if (const AssimpAnimEvaluator* e = GetEvaluator(id)) {
    out = e->GetMorphWeights(channel);
  }
  return !out.empty();
}

int AssimpSceneAnimator::FindFirstMorphChannel(const std::string& name) const {
  if (evaluators_.empty()) return -1;
  // Asks just the first stored evaluator, so the index found refers to that evaluator's clip.
  const AssimpAnimEvaluator* e = evaluators_.begin()->second.get();
  return e ? e->FindMorphChannel(name) : -1;
}

// The animator keeps ownership. The pointer goes stale when SetAnimation replaces the clip or the
// instance is destroyed, so it should not be stored.
AssimpAnimEvaluator* AssimpSceneAnimator::GetEvaluator(uint32_t id) const {
  auto entry = evaluators_.find(id);
  return entry == evaluators_.end() ? nullptr : entry->second.get();
}

// A fade that has ended is returned too, so check active before treating it as running.
const AnimCrossFade* AssimpSceneAnimator::GetCrossFade(uint32_t id) const {
  auto fade = crossFades_.find(id);
  return fade == crossFades_.end() ? nullptr : fade->second.get();
}

}  // namespace gxrender
