// Spring-bone chain record of one skeleton instance, kept by the animator:
// its configuration, the chain of nodes under its root bone with their
// build-time matrices, and the world matrix fed every frame. The frame loop
// moves bones through the DynamicBone components, not through these records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/assimp_scene_animator.h"

namespace gxrender {

struct SimulatedNode {
  int32_t parentIndex = -1;
  Mat4 current;   // world matrix x node world at build time
  Mat4 previous;  // the same at build time
  float length = 0.0f;  // to the parent's current translation; 0 at the root
  Mat4 rest;            // node world at build time
  SceneAnimNode* node = nullptr;
};

class BoneEvaluator {
 public:
  explicit BoneEvaluator(AssimpSceneAnimator* animator) : animator_(animator) {}

  // Stores the record and looks its root bone up in the instance; running
  // only when found (reported otherwise).
  void Configure(const SpringBoneConfig& config, uint32_t instance);
  // Rebuilds the chain; false without a root node name.
  bool Restart(uint32_t instance);
  // Appends the named node and its subtree in pre-order; a name missing from
  // the instance is reported and ends that branch.
  void BuildChain(uint32_t instance, const std::string& name, int32_t parentIndex);
  void BeginWarmUp() {
    warmUp_ = true;
    warmUpFrames_ = 3;
  }
  void SetWorldMatrix(const Mat4& m) { world_ = m; }
  // Back to the state after the last build: clock, motion and warm-up
  // cleared, every chain node at its build-time matrices.
  void ResetSimulatedNodes();

  bool running = false;
  const SpringBoneConfig& config() const { return config_; }
  const std::vector<std::shared_ptr<SimulatedNode>>& chain() const { return chain_; }
  const std::string& root_node_name() const { return rootNodeName_; }
  const Mat4& world_matrix() const { return world_; }
  bool warm_up() const { return warmUp_; }
  int32_t warm_up_frames() const { return warmUpFrames_; }

 private:
  AssimpSceneAnimator* animator_;
  double timeAccumulator_ = 0.0;
  Mat4 world_;
  Mat4 inverseWorld_;
  Mat4 previousWorld_;
  Vec3 rootMotion_;
  std::string rootNodeName_;
  std::vector<std::shared_ptr<SimulatedNode>> chain_;
  SpringBoneConfig config_;
  float previousTime_ = -1.0f;
  bool warmUp_ = false;
  int32_t warmUpFrames_ = 0;
};

}  // namespace gxrender
