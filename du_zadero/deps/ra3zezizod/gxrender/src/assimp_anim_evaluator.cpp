/*
 * Samples one Assimp animation at a given time and keeps the result as local transforms by node
 * name, plus morph target weights. The constructor fills the transforms with the bind pose;
 * Evaluate then turns time into a position in ticks and overwrites what the channels animate. Only
 * the clock is kept per instance: transforms and morph weights are shared, so they have to be read
 * before another instance is evaluated. The morph getters return weights only after an Evaluate
 * call has built the channel states.
 */
#include "gxrender/assimp_anim_evaluator.h"

#include <assimp/anim.h>
#include <assimp/scene.h>

#include <cmath>
#include <deque>
#include <limits>

#include "dz/saturate.h"
#include "gxrender/ai_math.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/mesh_group.h"
#include "gxrender/report.h"

namespace gxrender {
namespace {

constexpr double kTiny = 2.220446049250313e-16;  // 2^-52

// Index of the key at or before t, searched from the first key, with its
// neighbour and the factor between them; false when the value is key i's.
template <typename Key>
bool FindKeySegment(const Key* keys, unsigned n, double t, double duration, bool finalLoop,
                    unsigned& i, unsigned& j, float& factor) {
  // Both indices are set before any return, because callers read keys[i] when the result is false.
  // n must be at least 1, which Usable ensures, or the modulo below would divide by zero.
  i = 0;
  while (i + 1 < n && t >= keys[i + 1].mTime) ++i;
  j = (i + 1) % n;
  double span = keys[j].mTime - keys[i].mTime;
  // Past the last key, j wraps to 0 and the span is negative. Adding the duration blends back to
  // the first key: with keys at 0, 10 and 20, duration 30 and t = 25, the span is -20 + 30 = 10
  // and the factor 0.5. On the final loop the span stays negative and the last key is held.
  if (span < kTiny && !finalLoop) span += duration;
  if (span > kTiny) {
    factor = float((t - keys[i].mTime) / span);
    return true;
  }
  return false;
}

Vec3 VectorAt(const aiVectorKey* keys, unsigned n, double t, double duration, bool finalLoop) {
  unsigned i, j;
  float f = 0.0f;
  if (!FindKeySegment(keys, n, t, duration, finalLoop, i, j, f)) {
    const aiVector3D& v = keys[i].mValue;
    return Vec3(v.x, v.y, v.z);
  }
  const aiVector3D& p = keys[i].mValue;
  const aiVector3D& q = keys[j].mValue;
  return Vec3(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f);
}

Quat RotationAt(const aiQuatKey* keys, unsigned n, double t, double duration, bool finalLoop) {
  unsigned i, j;
  float f = 0.0f;
  if (!FindKeySegment(keys, n, t, duration, finalLoop, i, j, f)) {
    const aiQuaternion& v = keys[i].mValue;
    return Quat(v.w, v.x, v.y, v.z);
  }
  const aiQuaternion r = SlerpKeys(keys[i].mValue, keys[j].mValue, f);
  return Quat(r.w, r.x, r.y, r.z);
}

// Key lists count only with their array present; the root-position switch
// asks for two keys.
unsigned Usable(unsigned count, const void* keys) {
  if (!keys) return 0;
  // Returning 0 makes Evaluate skip the component. With the switch on, a list of one key is
  // ignored and the node keeps the value it had.
  const unsigned needed = RootPositionOnly() ? 2u : 1u;
  return count >= needed ? count : 0u;
}

// Position of target in the key's value list, -1 when absent.
int32_t SlotOf(const aiMeshMorphKey& key, int32_t target) {
  if (!key.mValues) return -1;
  for (unsigned v = 0; v < key.mNumValuesAndWeights; ++v) {
    // Compared in 64 bits so that a large unsigned value cannot wrap round to a negative target.
    if (static_cast<int64_t>(key.mValues[v]) == target) return static_cast<int32_t>(v);
  }
  return -1;
}

double WeightAt(const aiMeshMorphKey& key, int32_t slot) {
  return key.mWeights && slot >= 0 && static_cast<unsigned>(slot) < key.mNumValuesAndWeights ? key.mWeights[slot]
                                                                                                : 0.0;
}

// Finds the last key at or before tick, then searches forward from it for two keys that list this
// target and blends their weights. Weights of 0.2 at tick 10 and 0.6 at tick 20 give 0.4 at tick
// 15. If only one key is found its weight is used, and if none is found the earlier weight stays.
void UpdateMorphTarget(const aiMeshMorphAnim& channel, MorphTargetState& s, int32_t tick) {
  const unsigned n = channel.mNumKeys;
  unsigned c = 0;
  while (c < n && channel.mKeys[c].mTime <= tick) ++c;
  const unsigned start = c > 0 ? c - 1 : 0;
  s.keyIndex = s.valueSlot = -1;
  for (unsigned k = start; k < n; ++k) {
    const int32_t slot = SlotOf(channel.mKeys[k], s.targetIndex);
    if (slot >= 0) {
      s.keyIndex = static_cast<int32_t>(k);
      s.valueSlot = slot;
      break;
    }
  }
  s.nextKeyIndex = s.keyIndex;
  s.nextValueSlot = s.valueSlot;
  if (s.keyIndex >= 0) {
    for (unsigned k = unsigned(s.keyIndex) + 1; k < n; ++k) {
      const int32_t slot = SlotOf(channel.mKeys[k], s.targetIndex);
      if (slot >= 0) {
        s.nextKeyIndex = static_cast<int32_t>(k);
        s.nextValueSlot = slot;
        break;
      }
    }
  }
  if (s.keyIndex < 0 || s.nextKeyIndex < 0) return;
  const aiMeshMorphKey& key = channel.mKeys[s.keyIndex];
  if (s.keyIndex == s.nextKeyIndex) {
    s.weight = float(WeightAt(key, s.valueSlot));
    return;
  }
  const aiMeshMorphKey& next = channel.mKeys[s.nextKeyIndex];
  float f = float((tick - key.mTime) / (next.mTime - key.mTime));
  // The key found may lie after tick: with keys at 10 and 20 and tick 5, the factor is -0.5 and
  // becomes 0. Two keys at the same time divide by zero, and the NaN or infinity is caught by
  // these two clamps.
  if (!(f >= 0.0f)) f = 0.0f;  // NaN too
  if (f > 1.0f) f = 1.0f;
  s.weight = float(WeightAt(next, s.nextValueSlot) * f + WeightAt(key, s.valueSlot) * (1.0 - f));
}

}  // namespace

AssimpAnimEvaluator::AssimpAnimEvaluator(const aiAnimation* animation, const SceneAnimNode* root)
    : animation_(animation) {
  const double tps = animation ? animation->mTicksPerSecond : 0.0;
  // A missing or zero rate falls back to 25 ticks per second, which also keeps the division below
  // valid.
  ticksPerSecond_ = tps > kTiny ? tps : 25.0;
  secondsPerTick_ = 1.0 / ticksPerSecond_;
  std::deque<const SceneAnimNode*> queue;
  if (root) queue.push_back(root);
  while (!queue.empty()) {
    const SceneAnimNode* node = queue.front();
    queue.pop_front();
    // Nodes are visited level by level, so if two share a name the one visited later supplies the
    // bind pose.
    nodeTransforms[node->name] = LocalTransform(node->BindLocal());
    for (const SceneAnimNode* child : node->children) queue.push_back(child);
  }
}

void AssimpAnimEvaluator::Evaluate(uint32_t instance, double time, int relativeToStart) {
  if (!animation_) return;
  if (relativeToStart) time -= startTime;
  // Creates the clock on first use; IsFinished returns false for an instance that has none.
  AnimInstanceClock& clock = instances_[instance];
  double ticks;
  if (useRealTime_) {
    ticks = time * ticksPerSecond_;
  } else {
    // In stepped mode a call advances by one tick at most, however much time has passed. At 25
    // ticks per second a tick is 0.04 s, so calls at 0.50 and 0.70 move the counter by one each,
    // not by five. A late frame therefore slows the clip instead of skipping ticks.
    if (clock.lastStepTime <= kTiny || time - clock.lastStepTime >= secondsPerTick_) {
      if (clock.stepCounter < std::numeric_limits<int32_t>::max()) ++clock.stepCounter;
      clock.lastStepTime = time;
    }
    ticks = clock.stepCounter;
  }
  const double duration = animation_->mDuration;
  const double t = duration > 0.0 ? std::fmod(ticks, duration) : 0.0;
  // Tells the key search whether to hold the last key or blend back to the first. With loopNum_ 3
  // and duration 100, the final loop starts at tick 200; with 0 no loop is final.
  const bool finalLoop = loopNum_ == 1 || (loopNum_ >= 1 && ticks / duration >= double(loopNum_) - 1.0);

  for (unsigned c = 0; animation_->mChannels && c < animation_->mNumChannels; ++c) {
    const aiNodeAnim* ch = animation_->mChannels[c];
    if (!ch) continue;
    // Creates an entry if the channel names a node outside the tree. Components without usable
    // keys keep their present value, which is the bind pose until something writes them.
    LocalTransform& entry = nodeTransforms[ch->mNodeName.C_Str()];
    if (unsigned n = Usable(ch->mNumPositionKeys, ch->mPositionKeys))
      entry.SetPosition(VectorAt(ch->mPositionKeys, n, t, duration, finalLoop));
    if (unsigned n = Usable(ch->mNumRotationKeys, ch->mRotationKeys))
      entry.SetRotation(RotationAt(ch->mRotationKeys, n, t, duration, finalLoop));
    if (unsigned n = Usable(ch->mNumScalingKeys, ch->mScalingKeys))
      entry.SetScale(VectorAt(ch->mScalingKeys, n, t, duration, finalLoop));
  }
  if (HasMorphAnimation()) UpdateMorphChannels(dz::saturate_f64_to_i32(t));
}

void AssimpAnimEvaluator::UpdateMorphChannels(int32_t tick) {
  const unsigned count = animation_->mNumMorphMeshChannels;
  if (morphChannels_.size() != count) {
    morphChannels_.resize(count);
    for (unsigned c = 0; c < count; ++c) {
      const aiMeshMorphAnim* ch = animation_->mMorphMeshChannels[c];
      morphChannels_[c].name = ch ? ch->mName.C_Str() : "";
    }
  }
  for (unsigned c = 0; c < count; ++c) {
    const aiMeshMorphAnim* ch = animation_->mMorphMeshChannels[c];
    if (!ch || !ch->mKeys || ch->mNumKeys == 0) continue;
    MorphChannelState& state = morphChannels_[c];
    // Targets come from the channel's first key and are built once, so an index that appears only
    // in later keys is not tracked. Keeping the list between calls also lets a target retain its
    // weight when no key is found for it.
    if (state.targets.empty()) {
      const aiMeshMorphKey& first = ch->mKeys[0];
      for (unsigned v = 0; first.mValues && v < first.mNumValuesAndWeights; ++v) {
        MorphTargetState target;
        // Indices past INT32_MAX cannot name a target anyone asks for.
        target.targetIndex = first.mValues[v] > unsigned(std::numeric_limits<int32_t>::max())
                                 ? std::numeric_limits<int32_t>::max()
                                 : int32_t(first.mValues[v]);
        state.targets.push_back(target);
      }
    }
    for (MorphTargetState& target : state.targets) UpdateMorphTarget(*ch, target, tick);
  }
}

float AssimpAnimEvaluator::GetDurationInSeconds() const {
  return animation_ ? float(animation_->mDuration / ticksPerSecond_) : 0.0f;
}

// Real-time mode compares seconds and uses elapsed; stepped mode ignores elapsed and compares the
// instance's counter with the duration in ticks. For 50 ticks at 25 per second, that means 2 s or
// a counter of 50.
bool AssimpAnimEvaluator::IsFinished(uint32_t instance, float elapsed) const {
  auto it = instances_.find(instance);
  if (it == instances_.end() || !animation_) return false;
  if (useRealTime_) return float(animation_->mDuration / ticksPerSecond_) <= elapsed;
  return double(it->second.stepCounter) >= animation_->mDuration;
}

bool AssimpAnimEvaluator::HasMorphAnimation() const {
  return animation_ && animation_->mMorphMeshChannels && animation_->mNumMorphMeshChannels > 0;
}

int AssimpAnimEvaluator::FindMorphChannel(const std::string& name) const {
  if (!HasMorphAnimation()) return -1;
  for (unsigned c = 0; c < animation_->mNumMorphMeshChannels; ++c) {
    const aiMeshMorphAnim* ch = animation_->mMorphMeshChannels[c];
    if (!ch) continue;
    std::string channel = ch->mName.C_Str();
    const size_t star = channel.find('*');
    // The name is compared only up to the first '*', so channel "face*1" matches "face". If
    // several channels match, the first is returned.
    if (star != std::string::npos) channel.resize(star);
    if (channel == name) return static_cast<int>(c);
  }
  return -1;
}

std::map<int, float> AssimpAnimEvaluator::GetMorphWeights(int channel) const {
  std::map<int, float> out;
  if (channel < 0 || size_t(channel) >= morphChannels_.size()) return out;
  // emplace keeps the first entry, so a target listed twice reports the weight of its first
  // occurrence.
  for (const MorphTargetState& t : morphChannels_[channel].targets) out.emplace(t.targetIndex, t.weight);
  return out;
}

// Reads the first position key of the channel named exactly "Bip001", independent of the evaluated
// time. Returns -6 without an animation and -7 if the channel or its position keys are absent; out
// is written only on success.
int AssimpAnimEvaluator::GetRootBonePosition(Vec3& out) const {
  if (!animation_) return -6;
  for (unsigned c = 0; animation_->mChannels && c < animation_->mNumChannels; ++c) {
    const aiNodeAnim* ch = animation_->mChannels[c];
    if (!ch || std::string(ch->mNodeName.C_Str()) != "Bip001") continue;
    if (!ch->mPositionKeys || ch->mNumPositionKeys == 0) {
      GX3D_REPORT("==== de3rido error ==== position key of root bone node %s is invalid.", "Bip001");
      return -7;
    }
    const aiVector3D& v = ch->mPositionKeys[0].mValue;
    out = Vec3(v.x, v.y, v.z);
    return 0;
  }
  return -7;
}

}  // namespace gxrender
