// The playback states the face-geometry kinds keep apart from the base
// module's map, keyed by target (a face's tracking id, or 0 for the face
// exchange's one state), and the per-face module base that deformation and
// face stretch share.
#pragma once

#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXTargetStateMap {
 public:
  // The state of a key; a new invisible one (frame count 1, the module's
  // clock and discard flag) when there is none.
  GXModuleInstanceState& getOrCreate(GXInsideBaseModule& module, int key);
  GXModuleInstanceState* find(int key);
  // Applies a transition and reports its event through the module.
  static void apply(GXInsideBaseModule& module, GXModuleInstanceState& state, int32_t newState,
                    const GXBaseParam* param, GXEventList& events);
  // Every state, or (target >= 0) the target's, created when missing.
  void applyTo(GXInsideBaseModule& module, int32_t target, int32_t newState,
               const GXBaseParam* param, GXEventList& events);
  std::vector<GXModuleStateInfo> snapshot(int32_t moduleId) const;
  void resetAll(GXInsideBaseModule::ResetStops& stops);
  // Steps the state of each face that has one, asks a render instance for
  // the visible ones, then drops the states of faces not in this frame.
  void stepFaces(GXInsideBaseModule& module, int32_t frameNumber,
                 const du_zadero_human_action_t* detection, GXEventList& events, float elapsedMs);
  bool empty() const { return states_.empty(); }
  size_t size() const { return states_.size(); }

 private:
  std::unordered_map<int, GXModuleInstanceState> states_;
};

// A module kind with one playback state per tracked face.
class GXFaceTargetModule : public GXInsideBaseModule {
 public:
  using GXInsideBaseModule::GXInsideBaseModule;
  uint64_t detectConfig() override { return 1; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  GXTargetStateMap& targetStates() { return targets_; }

 protected:
  GXTargetStateMap targets_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
