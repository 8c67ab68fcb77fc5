// Evaluates one imported clip into node poses and morph-target weights for a
// time and an instance. The clip stays owned by the model's clip record; the
// evaluator only reads it. Pose and weights are shared by all instances: a
// caller copies them before evaluating the next instance. GL thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gxrender/node_transform.h"

struct aiAnimation;

namespace gxrender {

struct SceneAnimNode;

struct AnimInstanceClock {
  double lastStepTime = 0.0;
  int32_t stepCounter = -1;
};

struct MorphTargetState {
  int32_t targetIndex = 0;
  int32_t keyIndex = -1;
  int32_t valueSlot = -1;
  int32_t nextKeyIndex = -1;
  int32_t nextValueSlot = -1;
  float weight = 0.0f;
};

struct MorphChannelState {
  std::string name;
  std::vector<MorphTargetState> targets;
};

class AssimpAnimEvaluator {
 public:
  // Captures the bind pose of every node of the tree under root (may be null).
  AssimpAnimEvaluator(const aiAnimation* animation, const SceneAnimNode* root);

  // relativeToStart non-zero: time is taken relative to startTime.
  void Evaluate(uint32_t instance, double time, int relativeToStart);
  void SetUseRealTime(bool on) { useRealTime_ = on; }
  bool UseRealTime() const { return useRealTime_; }
  float GetDurationInSeconds() const;
  bool IsFinished(uint32_t instance, float elapsed) const;
  int RemoveInstance(uint32_t instance) { return instances_.erase(instance) ? 1 : 0; }
  bool HasClock(uint32_t instance) const { return instances_.count(instance) != 0; }
  bool HasAnyClock() const { return !instances_.empty(); }
  void SetLoopNum(int loops) { loopNum_ = loops; }
  int GetLoopNum() const { return loopNum_; }
  bool HasMorphAnimation() const;
  // First channel whose name, cut before its first '*', equals name; -1 when none.
  int FindMorphChannel(const std::string& name) const;
  bool HasMorphChannel(const std::string& name) const { return FindMorphChannel(name) >= 0; }
  std::map<int, float> GetMorphWeights(int channel) const;
  std::map<int, float> GetMorphWeightsByName(const std::string& name) const {
    return GetMorphWeights(FindMorphChannel(name));
  }
  // 0 with the first position key of channel "Bip001"; -6 without a clip,
  // -7 without that channel or its position keys.
  int GetRootBonePosition(Vec3& out) const;

  const aiAnimation* animation() const { return animation_; }
  double ticks_per_second() const { return ticksPerSecond_; }
  const std::vector<MorphChannelState>& morph_channels() const { return morphChannels_; }

  std::map<std::string, LocalTransform> nodeTransforms;
  double startTime = 0.0;

 private:
  void UpdateMorphChannels(int32_t tick);

  const aiAnimation* animation_;
  bool useRealTime_ = true;
  double secondsPerTick_ = 0.0;
  double ticksPerSecond_ = 25.0;
  std::vector<MorphChannelState> morphChannels_;
  std::map<uint32_t, AnimInstanceClock> instances_;
  int32_t loopNum_ = 0;
};

}  // namespace gxrender
