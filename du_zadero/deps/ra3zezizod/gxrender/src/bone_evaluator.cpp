/*
 * Builds a flat chain of simulated nodes from a bone and its descendants, and returns them to
 * rest. Configure finds the root bone and records its name, Restart rebuilds chain_ from that
 * name, and ResetSimulatedNodes rewinds the existing chain without a new lookup. Parents precede
 * their children in chain_, so a parent index points backwards.
 */
#include "gxrender/bone_evaluator.h"

#include <cmath>
#include <utility>

#include "gxrender/report.h"

namespace gxrender {

void BoneEvaluator::Configure(const SpringBoneConfig& config, uint32_t instance) {
  config_ = config;
  SceneAnimNode* root = animator_ ? animator_->FindBoneNode(config.rootBoneName, instance) : nullptr;
  if (!root) {
    GX3D_REPORT("==== de3rido error ==== Set dynamic boneevaltor rootnode %s failed, cannot found",
                config.rootBoneName.c_str());
    return;
  }
  rootNodeName_ = root->name;
  running = true;
}

bool BoneEvaluator::Restart(uint32_t instance) {
  rootMotion_ = Vec3();
  chain_.clear();
  if (rootNodeName_.empty()) return false;
  BuildChain(instance, rootNodeName_, -1);
  running = true;
  return true;
}

void BoneEvaluator::BuildChain(uint32_t instance, const std::string& name, int32_t parentIndex) {
  // Explicit stack in place of recursion: (name, parent index), children
  // pushed in reverse so they are visited in order.
  std::vector<std::pair<std::string, int32_t>> pending{{name, parentIndex}};
  while (!pending.empty()) {
    // Moved out first, since pop_back destroys the entry.
    auto [next, parent] = std::move(pending.back());
    pending.pop_back();
    SceneAnimNode* node = animator_ ? animator_->FindBoneNode(next, instance) : nullptr;
    if (!node) {
      GX3D_REPORT("==== de3rido error ==== bone node with name: %s not found", next.c_str());
      // Its children were not pushed, so the whole branch is left out.
      continue;
    }
    auto sim = std::make_shared<SimulatedNode>();
    sim->parentIndex = parent;
    sim->rest = node->world;
    sim->current = sim->previous = Mat4::Multiply(world_, node->world);
    sim->node = node;
    // Elements 12 to 14 hold the translation: an offset of (0, 3, 4) from the parent gives length
    // 5.
    if (parent >= 0) {
      const Mat4& p = chain_[size_t(parent)]->current;
      const Vec3 d(sim->current[12] - p[12], sim->current[13] - p[13], sim->current[14] - p[14]);
      sim->length = d.Length();
    }
    chain_.push_back(sim);
    const int32_t index = int32_t(chain_.size() - 1);
    // For A with children B and C, and D under B, the chain is A, B, D, C with parents -1, 0, 1,
    // 0.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.emplace_back((*it)->name, index);
  }
}

void BoneEvaluator::ResetSimulatedNodes() {
  timeAccumulator_ = 0.0;
  rootMotion_ = Vec3();
  previousTime_ = -1.0f;
  warmUp_ = false;
  warmUpFrames_ = 0;
  // Uses the rest pose captured by BuildChain with the present world_.
  for (auto& sim : chain_) sim->current = sim->previous = Mat4::Multiply(world_, sim->rest);
}

}  // namespace gxrender
